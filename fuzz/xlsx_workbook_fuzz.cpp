// OOXML workbooks (.xlsx, .xlsm): the package, the workbook part's sheet
// order, shared and inline strings, numbers and truth values.
#include <string_view>

#include "core/errors.h"
#include "fuzz_input.h"
#include "platform/spreadsheet/workbook_formats.h"
#include "workbook_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    quelm::fuzz::Quiet();
    try {
        const auto sheets =
            quelm::spreadsheet::ReadXlsx(std::string_view(reinterpret_cast<const char*>(Data), Size));
        quelm::fuzz::UseWorkbook(sheets, quelm::fuzz::InputFile(Data, Size, ".xlsx"));
    } catch (const quelm::QuelmError&) {
    }
    return 0;
}
