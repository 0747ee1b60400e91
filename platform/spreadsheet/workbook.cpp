/*
 * Holds workbooks in memory as cell values, sparse worksheets keyed by row and column, and an
 * ordered list of sheets. Load picks a reader by the first bytes of the file, while Save follows
 * the format that SpreadsheetTargetFor took from the name's extension. Both leave the file formats
 * to the spreadsheet namespace and put the file name in front of the errors that come back. The
 * worksheet setters keep an entry only while it has a value or is bold, so LastRow and LastCol
 * count bold empty cells too.
 */
#include "platform/spreadsheet/workbook.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <locale>

#include "core/item_stream.h"
#include "core/replace_file.h"
#include "core/text_encoding.h"
#include "platform/spreadsheet/workbook_formats.h"

namespace quelm {
namespace {

// Column methods call this with row 1, which is valid on any sheet, so that only the column is
// really tested.
void CheckCell(int32_t Row, int32_t Col)
{
    if (Row < 1 || Row > Worksheet::MaxRows || Col < 1 || Col > Worksheet::MaxCols)
        throw RangeError("Cell at row " + std::to_string(Row) + ", column " + std::to_string(Col) +
                         " lies outside a worksheet");
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts are needed because tolower is undefined for negative char values, which bytes
        // above 127 can be.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string LowerCase(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(std::string_view text, std::string_view end)
{
    // The size test must come first: with a text shorter than the ending, the subtraction would
    // wrap around and substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The width Excel gives a column of n characters of the default font, with the
// padding of a cell; bold text is a little wider.
double FittedWidth(size_t characters, bool bold)
{
    // Ten characters give 11 in plain type and 12 in bold.
    const double w = static_cast<double>(characters) * (bold ? 1.1 : 1.0) + 1.0;
    return std::min(w, 255.0);
}

constexpr double DefaultColumnWidth = 8.43;

}  // namespace

// ---------------------------------------------------------------------------
// Cell values

std::string CellValue::AsText() const
{
    if (IsText()) return Text();
    if (IsBoolean()) return Boolean() ? "TRUE" : "FALSE";
    if (!IsNumber()) return {};
    std::array<char, 32> buf{};
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // and it ignores the locale, so the decimal sign is a point everywhere.
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), Number());
    std::string text(buf.data(), ec == std::errc() ? end : buf.data());
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}

bool CellValue::ToNumber(double& value) const { return ToNumber(value, UserDecimalSeparator()); }

// Tries the text as it stands first, then once more with the locale's decimal sign turned into a
// point. With a comma as the sign, "3,5" is retried as "3.5", but "1.234,5" is refused because it
// already holds a point. value is written only on success, so a caller's default survives a false
// result.
bool CellValue::ToNumber(double& value, char LocaleDecimal) const
{
    if (IsNumber()) {
        if (!std::isfinite(Number())) return false;
        value = Number();
        return true;
    }
    if (!IsText()) return false;
    double parsed = 0;
    if (ItemTextToDouble(Text(), parsed) && std::isfinite(parsed)) {
        value = parsed;
        return true;
    }
    // A text with a point that did not read with a point is no number in any locale.
    if (LocaleDecimal == '.' || Text().find('.') != std::string::npos) return false;
    std::string pointed = Text();
    std::replace(pointed.begin(), pointed.end(), LocaleDecimal, '.');
    if (!ItemTextToDouble(pointed, parsed) || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

char UserDecimalSeparator()
{
    try {
        // Constructing the locale throws when the environment names one that is not installed; the
        // point is then used.
        return std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
    } catch (const std::exception&) {
        return '.';
    }
}

std::string CellName(int32_t Row, int32_t Col)
{
    std::string letters;
    // Column letters are a base-26 count without a zero, hence the c - 1 in both places. Column 28
    // gives 'B' (27 % 26 = 1), then c = 27 / 26 = 1 gives 'A', so the result is "AB"; column 26
    // stays "Z".
    for (int32_t c = Col; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(Row);
}

// ---------------------------------------------------------------------------
// Worksheets

Worksheet::Worksheet(std::string Name) { SetName(Name); }

// All tests come before the assignment, so a refused name leaves the old one in place. A clash
// with another sheet cannot be seen from here; Workbook::Save looks for that.
void Worksheet::SetName(const std::string& Name)
{
    const size_t length = Utf16Length(Name);
    // Refusing the empty name here also makes the front() and back() calls below valid.
    if (length < 1 || length > 31)
        throw SpreadsheetError("Sheet name \"" + Name + "\" must have 1 to 31 characters");
    if (Name.find_first_of(":\\/?*[]") != std::string::npos)
        throw SpreadsheetError("Sheet name \"" + Name + "\" may not contain any of : \\ / ? * [ ]");
    if (Name.front() == '\'' || Name.back() == '\'')
        throw SpreadsheetError("Sheet name \"" + Name + "\" may not begin or end with an apostrophe");
    name_ = Name;
}

const CellValue& Worksheet::Cell(int32_t Row, int32_t Col) const
{
    CheckCell(Row, Col);
    // One shared empty value answers for absent cells, so reading never adds an entry.
    static const CellValue empty;
    const auto it = cells_.find({Row, Col});
    return it == cells_.end() ? empty : it->second.Value;
}

void Worksheet::SetCell(int32_t Row, int32_t Col, CellValue Value)
{
    CheckCell(Row, Col);
    // Non-finite numbers are replaced by the words NAN, INF or -INF, so no such number is stored
    // through this method.
    if (Value.IsNumber() && !std::isfinite(Value.Number()))
        Value = CellValue(std::isnan(Value.Number()) ? "NAN" : Value.Number() > 0 ? "INF" : "-INF");
    // Empty text is turned into an empty value so that it takes the removal path below.
    if (Value.IsText() && Value.Text().empty()) Value = CellValue();
    const auto it = cells_.find({Row, Col});
    // An empty value removes a plain entry, but a bold one stays and only has its value cleared
    // further down, which keeps the formatting.
    if (Value.IsEmpty()) {
        if (it == cells_.end()) return;
        if (!it->second.Bold) {
            cells_.erase(it);
            return;
        }
    }
    if (it == cells_.end())
        cells_.emplace(std::make_pair(Row, Col), Entry{std::move(Value), false});
    else
        it->second.Value = std::move(Value);
}

// A leading apostrophe forces text and is itself dropped: "'007" is stored as the text "007".
// Other input becomes a number if it reads as a finite one and is kept as typed if not.
void Worksheet::SetTyped(int32_t Row, int32_t Col, std::string_view Text)
{
    if (!Text.empty() && Text.front() == '\'') {
        SetCell(Row, Col, CellValue(std::string(Text.substr(1))));
        return;
    }
    double number = 0;
    if (ItemTextToDouble(std::string(Text), number) && std::isfinite(number))
        SetCell(Row, Col, CellValue(number));
    else
        SetCell(Row, Col, CellValue(std::string(Text)));
}

void Worksheet::SetBold(int32_t Row, int32_t Col, bool Bold)
{
    CheckCell(Row, Col);
    const auto it = cells_.find({Row, Col});
    if (it != cells_.end()) {
        it->second.Bold = Bold;
        // An entry with neither a value nor bold must not remain, or it would still count in
        // LastRow and LastCol.
        if (!Bold && it->second.Value.IsEmpty()) cells_.erase(it);
    } else if (Bold) {
        cells_.emplace(std::make_pair(Row, Col), Entry{CellValue(), true});
    }
}

bool Worksheet::IsBold(int32_t Row, int32_t Col) const
{
    CheckCell(Row, Col);
    const auto it = cells_.find({Row, Col});
    return it != cells_.end() && it->second.Bold;
}

void Worksheet::SetColumnWidth(int32_t Col, double Width)
{
    CheckCell(1, Col);
    // Written as a negated comparison so that NaN, like zero and negative widths, drops the stored
    // width.
    if (!(Width > 0))
        widths_.erase(Col);
    else
        widths_[Col] = std::min(Width, 255.0);
}

double Worksheet::ColumnWidth(int32_t Col) const
{
    CheckCell(1, Col);
    const auto it = widths_.find(Col);
    // Zero means that no width is set; SetColumnWidth never stores it.
    return it == widths_.end() ? 0 : it->second;
}

// Measures the filled cells of the range in one pass over the sheet, then sets each column's
// width. A column without values loses any width it had, and a FirstCol beyond LastCol changes
// nothing.
void Worksheet::AutoFitColumns(int32_t FirstCol, int32_t LastCol)
{
    CheckCell(1, FirstCol);
    CheckCell(1, LastCol);
    std::map<int32_t, double> fitted;
    for (const auto& [at, entry] : cells_) {
        const int32_t col = at.second;
        if (col < FirstCol || col > LastCol || entry.Value.IsEmpty()) continue;
        // The general number format shows at most 11 characters.
        size_t shown = Utf16Length(entry.Value.AsText());
        if (entry.Value.IsNumber()) shown = std::min<size_t>(shown, 11);
        // A column seen for the first time starts at 0, so its first cell always sets the width.
        double& w = fitted[col];
        w = std::max(w, FittedWidth(shown, entry.Bold));
    }
    for (int32_t col = FirstCol; col <= LastCol; ++col) {
        const auto it = fitted.find(col);
        if (it == fitted.end())
            widths_.erase(col);
        else
            widths_[col] = std::max(it->second, DefaultColumnWidth);
    }
}

// Entries are ordered by row first, so the last one has the highest row. LastCol gains nothing
// from that order and has to visit every entry.
int32_t Worksheet::LastRow() const { return cells_.empty() ? 0 : cells_.rbegin()->first.first; }

int32_t Worksheet::LastCol() const
{
    int32_t last = 0;
    for (const auto& [at, entry] : cells_) last = std::max(last, at.second);
    return last;
}

// ---------------------------------------------------------------------------
// Workbooks

SpreadsheetTarget SpreadsheetTargetFor(const std::string& FileN)
{
    // Only the comparison uses lower case; the returned name keeps its spelling, so "Data.XLS"
    // stays as it is. A name like "data.txt" becomes "data.txt.xlsx".
    const std::string lower = LowerCase(FileN);
    if (EndsWith(lower, ".xls")) return {FileN, SpreadsheetFormat::Xls, false};
    if (EndsWith(lower, ".xlsx")) return {FileN, SpreadsheetFormat::Xlsx, false};
    if (EndsWith(lower, ".xlsm")) return {FileN, SpreadsheetFormat::Xlsx, true};
    return {FileN + ".xlsx", SpreadsheetFormat::Xlsx, false};
}

Workbook Workbook::Load(const std::string& FileN)
{
    // Builds the error without throwing it, so each throw stays visible where it happens.
    const auto fail = [&](const std::string& reason) -> SpreadsheetError {
        return SpreadsheetError("Cannot read spreadsheet \"" + FileN + "\": " + reason);
    };
    std::ifstream in(FileN, std::ios::binary);
    if (!in) throw fail(std::strerror(errno));
    std::array<char, 8> magic{};
    in.read(magic.data(), magic.size());
    // A file of fewer than eight bytes gives a shorter head, so the comparisons never look at
    // bytes that were not read.
    const std::string_view head(magic.data(), static_cast<size_t>(in.gcount()));

    Workbook book;
    book.source_ = FileN;
    try {
        // Content decides here, not the extension, so an OOXML workbook named ".xls" is still read
        // as one.
        if (head.starts_with(std::string_view("PK\x03\x04", 4))) {
            // Goes back to the start because the signature read has moved the stream, and the
            // reader needs the whole file.
            in.seekg(0);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (in.bad()) throw SpreadsheetError(std::strerror(errno));
            book.sheets_ = spreadsheet::ReadXlsx(bytes);
        } else if (head == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
            // ReadXls takes the path rather than the bytes, so this stream is no longer needed.
            in.close();
            book.sheets_ = spreadsheet::ReadXls(FileN);
        } else {
            throw SpreadsheetError("the file is neither an .xlsx nor an .xls workbook");
        }
    } catch (const QuelmError& e) {
        // Reader errors and the ones thrown just above all gain the file name here.
        throw fail(e.what());
    } catch (const std::bad_alloc&) {
        throw fail("not enough memory to hold the workbook");
    }
    return book;
}

Worksheet& Workbook::Sheet(int32_t n)
{
    // Shares the range check of the const overload. Casting const away is valid because this
    // object is itself not const.
    return const_cast<Worksheet&>(static_cast<const Workbook&>(*this).Sheet(n));
}

const Worksheet& Workbook::Sheet(int32_t n) const
{
    if (n < 1 || n > SheetCount()) {
        const std::string book = source_.empty() ? "The workbook" : "Workbook \"" + source_ + "\"";
        throw SpreadsheetError(book + " has no sheet " + std::to_string(n) + " (it has " +
                               std::to_string(SheetCount()) + ")");
    }
    return sheets_[static_cast<size_t>(n - 1)];
}

Worksheet& Workbook::AddSheet(const std::string& Name)
{
    // Built first so that an invalid name throws before the list of sheets is touched.
    Worksheet sheet(Name);
    for (const Worksheet& s : sheets_)
        if (SameNameIgnoringCase(s.Name(), Name))
            throw SpreadsheetError("The workbook already has a sheet named \"" + Name + "\"");
    sheets_.push_back(std::move(sheet));
    return sheets_.back();
}

void Workbook::Save(const SpreadsheetTarget& Target) const
{
    try {
        // AddSheet already refuses duplicates, but SetName can rename a sheet afterwards, so the
        // names are compared again. This comes before WriteReplacing, so a refused workbook leaves
        // the target file alone.
        for (size_t i = 0; i < sheets_.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (SameNameIgnoringCase(sheets_[i].Name(), sheets_[j].Name()))
                    throw SpreadsheetError("two sheets are named \"" + sheets_[i].Name() + "\"");
        if (sheets_.empty()) throw SpreadsheetError("the workbook has no sheet");
        WriteReplacing(Target.FileN, [&](const std::string& TempN) {
            if (Target.Format == SpreadsheetFormat::Xls)
                spreadsheet::WriteXls(sheets_, TempN);
            else
                spreadsheet::WriteXlsx(sheets_, TempN, Target.MacroEnabled, created_);
        });
    } catch (const QuelmError& e) {
        throw SpreadsheetError("Cannot save spreadsheet \"" + Target.FileN + "\": " + e.what());
    }
}

namespace spreadsheet {

std::string ValidUtf8(const std::string& Text)
{
    // Bytes that are not valid UTF-8 are taken to be Windows-1252.
    return IsValidUtf8(Text) ? Text : Windows1252ToUtf8(Text);
}

// A stored name that SetName refuses, such as an empty one, does not stop the load: the sheet is
// named by its position instead, so Index 2 gives "Sheet3".
Worksheet ReadSheet(const std::string& Name, size_t Index)
{
    try {
        return Worksheet(ValidUtf8(Name));
    } catch (const SpreadsheetError&) {
        return Worksheet("Sheet" + std::to_string(Index + 1));
    }
}

}  // namespace spreadsheet

}  // namespace quelm
