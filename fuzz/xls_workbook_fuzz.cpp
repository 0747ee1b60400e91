// 97-2003 workbooks (.xls): the compound file and its BIFF5 or BIFF8 records,
// read through freexl. The program reads them in a child process, which must
// turn whatever freexl does into a message; the files that freexl survives
// are then read again in this process, so that the fuzzer sees the coverage
// and the sanitizers check the reading itself.
#include "core/errors.h"
#include "fuzz_input.h"
#include "platform/spreadsheet/workbook_formats.h"
#include "workbook_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    quelm::fuzz::Quiet();
    const std::string file = quelm::fuzz::InputFile(Data, Size, ".xls");
    try {
        quelm::spreadsheet::ReadXls(file);
    } catch (const quelm::spreadsheet::XlsReaderFailure&) {
        return 0;  // freexl's own fault, which the child kept from the program
    } catch (const quelm::QuelmError&) {
    }
    try {
        quelm::fuzz::UseWorkbook(quelm::spreadsheet::ReadXlsHere(file), file);
    } catch (const quelm::QuelmError&) {
    }
    return 0;
}
