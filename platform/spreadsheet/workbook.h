#pragma once
// Spreadsheet workbooks held in memory: sheets of typed cells that are read
// from an .xlsx or .xls file and written to one. Qt-free, so that the engine,
// the headless runs and the windows share it.
//
// Reading takes the format from the file's content, never from its name: an
// OOXML package (.xlsx, .xlsm) or a BIFF5/BIFF8 compound file (.xls). Writing
// takes it from the target's name (SpreadsheetTargetFor) and always goes
// through a temporary file beside the target that is renamed over it, so a
// failed save leaves the previous file as it was.
//
// Rows and columns count from 1 (A1 is row 1, column 1), as a spreadsheet shows
// them. Only what the program's workbooks need is kept: numbers, texts, truth
// values, bold cells, column widths and sheet names; formulas are read as
// their cached values, and formats other than bold are dropped.
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors.h"

namespace quelm {

// A workbook that cannot be read or written, a sheet that does not exist, a
// sheet name a workbook cannot hold. The message names the file where there is one.
class SpreadsheetError : public QuelmError {
public:
    explicit SpreadsheetError(const std::string& message) : QuelmError(message) {}
};

// The value of one cell: empty, a number, a text or a truth value.
class CellValue {
public:
    CellValue() = default;
    CellValue(double number) : v_(number) {}
    CellValue(std::string text) : v_(std::move(text)) {}
    CellValue(const char* text) : v_(std::string(text)) {}
    static CellValue Boolean(bool b)
    {
        CellValue c;
        c.v_ = b;
        return c;
    }

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsNumber() const { return std::holds_alternative<double>(v_); }
    bool IsText() const { return std::holds_alternative<std::string>(v_); }
    bool IsBoolean() const { return std::holds_alternative<bool>(v_); }
    // The value of its kind; asking a cell for another kind is a programming
    // error and throws std::bad_variant_access.
    double Number() const { return std::get<double>(v_); }
    const std::string& Text() const { return std::get<std::string>(v_); }
    bool Boolean() const { return std::get<bool>(v_); }

    // The value as text: empty for an empty cell, a number in its shortest
    // exact form with a point ("0.1", "1E+20"), "TRUE" or "FALSE".
    std::string AsText() const;
    // The value as a number: a number as it is; a text (blanks at either end
    // ignored) read with a point first and only then with the user's decimal
    // separator, so that one workbook gives the same numbers in every locale.
    // False for an empty cell, a truth value, a text that is no number in
    // either form, and anything not finite. LocaleDecimal defaults to the
    // user's own separator.
    bool ToNumber(double& value) const;
    bool ToNumber(double& value, char LocaleDecimal) const;

    bool operator==(const CellValue&) const = default;

private:
    std::variant<std::monostate, double, std::string, bool> v_;
};

// The decimal separator of the user's locale (from the environment), '.'
// when it cannot be told.
char UserDecimalSeparator();

// "B4" for row 4, column 2.
std::string CellName(int32_t Row, int32_t Col);

class Worksheet {
public:
    // The largest sheet an .xlsx workbook holds; .xls holds 65536 rows and 256 columns.
    static constexpr int32_t MaxRows = 1048576;
    static constexpr int32_t MaxCols = 16384;

    explicit Worksheet(std::string Name);

    const std::string& Name() const { return name_; }
    // Names of 1 to 31 characters without any of : \ / ? * [ ], not starting
    // or ending with an apostrophe; anything else is a SpreadsheetError.
    void SetName(const std::string& Name);

    // The cell's value; empty for a cell never set. A row or column outside
    // the sheet is a RangeError naming it.
    const CellValue& Cell(int32_t Row, int32_t Col) const;
    // Sets a cell. A number that is not finite is kept as its text ("NAN",
    // "INF", "-INF"): neither format stores one. An empty text empties the cell.
    void SetCell(int32_t Row, int32_t Col, CellValue Value);
    // The text as a user typing it would leave it: a leading apostrophe makes
    // the rest a text (so "'" alone leaves an empty cell), a text that reads as
    // a number with a point becomes that number, anything else stays text.
    void SetTyped(int32_t Row, int32_t Col, std::string_view Text);
    void SetBold(int32_t Row, int32_t Col, bool Bold = true);
    bool IsBold(int32_t Row, int32_t Col) const;

    // Column width in characters of the default font; 0 leaves the default.
    void SetColumnWidth(int32_t Col, double Width);
    double ColumnWidth(int32_t Col) const;
    // Widens (or narrows) each column of the range to fit its longest shown value.
    void AutoFitColumns(int32_t FirstCol, int32_t LastCol);

    // The last row and column holding a value or a bold mark; 0 on an empty sheet.
    int32_t LastRow() const;
    int32_t LastCol() const;

    struct Entry {
        CellValue Value;
        bool Bold = false;
    };
    // Every cell set, by (row, column) in row-major order, for the writers.
    const std::map<std::pair<int32_t, int32_t>, Entry>& Cells() const { return cells_; }
    const std::map<int32_t, double>& ColumnWidths() const { return widths_; }

private:
    std::string name_;
    std::map<std::pair<int32_t, int32_t>, Entry> cells_;
    std::map<int32_t, double> widths_;
};

enum class SpreadsheetFormat { Xlsx, Xls };

// Where and how a workbook is saved.
struct SpreadsheetTarget {
    std::string FileN;
    SpreadsheetFormat Format = SpreadsheetFormat::Xlsx;
    bool MacroEnabled = false;  // an .xlsm name: the package says so
};
// The writer a name asks for, by its extension in any letter case: ".xls" is
// the 97-2003 (BIFF8) format, ".xlsx" and ".xlsm" are OOXML, and any other
// name gets OOXML with ".xlsx" appended.
SpreadsheetTarget SpreadsheetTargetFor(const std::string& FileN);

class Workbook {
public:
    // A workbook with no sheets.
    Workbook() = default;

    // Reads FileN, whatever its name says. A file that cannot be read, or is
    // no workbook of either format, is a SpreadsheetError naming the file and
    // the reason.
    static Workbook Load(const std::string& FileN);

    int32_t SheetCount() const { return static_cast<int32_t>(sheets_.size()); }
    // Sheet number n, counting from 1 in the workbook's tab order (worksheets
    // only: chart sheets are not counted). A number beyond the sheets is a
    // SpreadsheetError naming it.
    Worksheet& Sheet(int32_t n);
    const Worksheet& Sheet(int32_t n) const;
    // Appends a sheet; a name already taken (in any letter case) or one a
    // workbook cannot hold is a SpreadsheetError.
    Worksheet& AddSheet(const std::string& Name);

    // Writes the workbook to Target through a temporary file renamed over it.
    // Any failure is a SpreadsheetError "Cannot save spreadsheet "<file>": <reason>",
    // with the file that was there before left untouched.
    void Save(const SpreadsheetTarget& Target) const;

    // The file read by Load (empty for a new workbook), for messages.
    const std::string& SourceName() const { return source_; }

    // The time an .xlsx file says it was made: when it is saved, unless set
    // here (so that a generated workbook is the same file every time).
    void SetCreated(std::time_t Created) { created_ = Created; }

private:
    std::vector<Worksheet> sheets_;
    std::string source_;
    std::time_t created_ = 0;
};

}  // namespace quelm
