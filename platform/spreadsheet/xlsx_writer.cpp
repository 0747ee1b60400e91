// The OOXML writer, over libxlsxwriter: numbers, texts (shared strings), truth
// values, one bold format, column widths and sheet names. For an .xlsm name
// the package's content type is made the macro-enabled one, as a spreadsheet
// application refuses a plain workbook under that extension.
#include <clocale>
#include <cstring>
#include <string>

#include <locale.h>
#include <xlsxwriter.h>
#include <zip.h>

#include "platform/spreadsheet/workbook_formats.h"

namespace quelm::spreadsheet {
namespace {

// Closes the workbook however writing ended: libxlsxwriter frees it only there.
class OpenWorkbook {
public:
    explicit OpenWorkbook(const std::string& FileN)
    {
        lxw_workbook_options options{};
        book_ = workbook_new_opt(FileN.c_str(), &options);
        if (!book_) throw SpreadsheetError("the workbook cannot be created");
    }
    ~OpenWorkbook()
    {
        if (book_) workbook_close(book_);
    }
    OpenWorkbook(const OpenWorkbook&) = delete;
    OpenWorkbook& operator=(const OpenWorkbook&) = delete;

    lxw_workbook* get() const { return book_; }
    void Close()
    {
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        if (error != LXW_NO_ERROR) throw SpreadsheetError(lxw_strerror(error));
    }

private:
    lxw_workbook* book_ = nullptr;
};

// libxlsxwriter prints numbers with printf, which follows the numeric
// locale: under a locale with a decimal comma (the Qt program takes the
// user's) it would write "0,5" and a broken workbook. The calling thread uses
// the C numbers while it writes.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread()
    {
        c_ = newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE));
        if (c_) previous_ = uselocale(c_);
    }
    ~CNumbersOnThisThread()
    {
        if (!c_) return;
        uselocale(previous_);
        freelocale(c_);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t c_ = nullptr;
    locale_t previous_ = nullptr;
};

// OOXML reads "_xHHHH_" in a text as the character HHHH; a text that holds
// such a sequence literally gets its underscore escaped ("_x005F_").
std::string EscapedText(const std::string& text)
{
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "_x") == 0 && i + 7 <= text.size() && text[i + 6] == '_' &&
            std::strspn(text.c_str() + i + 2, "0123456789abcdefABCDEF") >= 4)
            out += "_x005F_";
        else
            out += text[i];
    }
    return out;
}

void Check(lxw_error error, const Worksheet& sheet, int32_t row, int32_t col)
{
    if (error != LXW_NO_ERROR)
        throw SpreadsheetError("cell " + CellName(row, col) + " of sheet \"" + sheet.Name() + "\": " + lxw_strerror(error));
}

void MarkMacroEnabled(const std::string& FileN)
{
    int code = 0;
    zip_t* zip = zip_open(FileN.c_str(), 0, &code);
    if (!zip) throw SpreadsheetError("the package cannot be reopened to mark it macro-enabled");
    const auto fail = [&](const std::string& what) {
        const std::string reason = what + " (" + zip_strerror(zip) + ")";
        zip_discard(zip);
        return SpreadsheetError(reason);
    };
    const char* part = "[Content_Types].xml";
    const zip_int64_t index = zip_name_locate(zip, part, 0);
    zip_file_t* file = index < 0 ? nullptr : zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
    if (!file) throw fail("the package has no content types");
    std::string types;
    char buffer[4096];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) types.append(buffer, static_cast<size_t>(n));
    zip_fclose(file);
    const std::string plain = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    const size_t at = types.find(plain);
    if (n < 0 || at == std::string::npos) throw fail("the package's content types cannot be read");
    types.replace(at, plain.size(), "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    zip_source_t* source = zip_source_buffer(zip, types.data(), types.size(), 0);
    if (!source || zip_file_replace(zip, static_cast<zip_uint64_t>(index), source, 0) < 0) {
        if (source) zip_source_free(source);
        throw fail("the package's content types cannot be replaced");
    }
    if (zip_close(zip) < 0) throw fail("the package cannot be written");
}

}  // namespace

void WriteXlsx(const std::vector<Worksheet>& Sheets, const std::string& FileN, bool MacroEnabled, std::time_t Created)
{
    const CNumbersOnThisThread cNumbers;
    OpenWorkbook book(FileN);
    if (Created != 0) {
        lxw_doc_properties properties{};
        properties.created = Created;
        if (workbook_set_properties(book.get(), &properties) != LXW_NO_ERROR)
            throw SpreadsheetError("the workbook's creation time cannot be set");
    }
    lxw_format* bold = workbook_add_format(book.get());
    if (!bold) throw SpreadsheetError("not enough memory");
    format_set_bold(bold);

    for (const Worksheet& sheet : Sheets) {
        const std::string name = ValidUtf8(sheet.Name());
        lxw_worksheet* ws = workbook_add_worksheet(book.get(), name.c_str());
        if (!ws) throw SpreadsheetError("sheet \"" + sheet.Name() + "\" cannot be added");
        for (const auto& [col, width] : sheet.ColumnWidths()) {
            const auto c = static_cast<lxw_col_t>(col - 1);
            if (worksheet_set_column(ws, c, c, width, nullptr) != LXW_NO_ERROR)
                throw SpreadsheetError("the width of column " + std::to_string(col) + " cannot be set");
        }
        for (const auto& [at, entry] : sheet.Cells()) {
            const auto [row, col] = at;
            const auto r = static_cast<lxw_row_t>(row - 1);
            const auto c = static_cast<lxw_col_t>(col - 1);
            lxw_format* format = entry.Bold ? bold : nullptr;
            const CellValue& v = entry.Value;
            if (v.IsNumber())
                Check(worksheet_write_number(ws, r, c, v.Number(), format), sheet, row, col);
            else if (v.IsText())
                Check(worksheet_write_string(ws, r, c, EscapedText(ValidUtf8(v.Text())).c_str(), format), sheet, row, col);
            else if (v.IsBoolean())
                Check(worksheet_write_boolean(ws, r, c, v.Boolean() ? 1 : 0, format), sheet, row, col);
            else if (format)
                Check(worksheet_write_blank(ws, r, c, format), sheet, row, col);
        }
    }
    book.Close();
    if (MacroEnabled) MarkMacroEnabled(FileN);
}

}  // namespace quelm::spreadsheet
