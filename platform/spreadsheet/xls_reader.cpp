// The 97-2003 workbook reader, over FreeXL (BIFF5 and BIFF8 in a compound
// file). FreeXL counts worksheets only, as sheet numbers must; it gives dates
// and times as their ISO texts.
#include <memory>

#include <freexl.h>

#include "platform/spreadsheet/workbook_formats.h"

namespace quelm::spreadsheet {
namespace {

std::string Reason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "the file does not exist or cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY: return "not enough memory to read it";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "its compound-file header is damaged";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return "the file is truncated or damaged";
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "its sector tables are damaged";
    case FREEXL_BIFF_INVALID_BOF: return "it holds no valid 97-2003 workbook records";
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "its table of texts is damaged";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "it holds no workbook (is it a 97-2003 Excel file?)";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return "it holds text in a character set that cannot be read";
    case FREEXL_ILLEGAL_RK_VALUE: return "it holds a damaged number";
    case FREEXL_CRAFTED_FILE: return "the file is severely damaged";
    default: break;
    }
    return "the workbook cannot be read (error " + std::to_string(code) + ")";
}

struct HandleCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};

void Check(int code)
{
    if (code != FREEXL_OK) throw SpreadsheetError(Reason(code));
}

}  // namespace

std::vector<Worksheet> ReadXls(const std::string& FileN)
{
    const void* raw = nullptr;
    const int opened = freexl_open(FileN.c_str(), &raw);
    // FreeXL wants its handle closed even when opening failed.
    const std::unique_ptr<const void, HandleCloser> handle(raw);
    Check(opened);
    // FreeXL reports success without a workbook when its table of texts
    // defeats it (texts of many thousand characters).
    if (!handle) throw SpreadsheetError("its table of texts cannot be read");

    unsigned int info = 0;
    Check(freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &info));
    if (info == FREEXL_BIFF_OBFUSCATED) throw SpreadsheetError("the workbook is protected by a password");
    unsigned int count = 0;
    Check(freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &count));

    std::vector<Worksheet> sheets;
    for (unsigned short i = 0; i < count; ++i) {
        const char* name = nullptr;
        Check(freexl_get_worksheet_name(handle.get(), i, &name));
        Worksheet sheet = ReadSheet(name ? name : "", i);
        Check(freexl_select_active_worksheet(handle.get(), i));
        unsigned int rows = 0;
        unsigned short cols = 0;
        Check(freexl_worksheet_dimensions(handle.get(), &rows, &cols));
        for (unsigned int r = 0; r < rows && r < static_cast<unsigned>(Worksheet::MaxRows); ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue cell{};
                Check(freexl_get_cell_value(handle.get(), r, c, &cell));
                const int32_t row = static_cast<int32_t>(r) + 1, col = c + 1;
                switch (cell.type) {
                case FREEXL_CELL_INT: sheet.SetCell(row, col, CellValue(static_cast<double>(cell.value.int_value))); break;
                case FREEXL_CELL_DOUBLE: sheet.SetCell(row, col, CellValue(cell.value.double_value)); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (cell.value.text_value) sheet.SetCell(row, col, CellValue(ValidUtf8(cell.value.text_value)));
                    break;
                default: break;
                }
            }
        }
        sheets.push_back(std::move(sheet));
    }
    if (sheets.empty()) throw SpreadsheetError("the workbook has no worksheet");
    return sheets;
}

}  // namespace quelm::spreadsheet
