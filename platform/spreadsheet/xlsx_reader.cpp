// The OOXML workbook reader: the package is a zip archive whose parts are XML.
// The workbook part (found through the package's relationships) lists the
// sheets in tab order; each sheet's part is reached through the workbook's own
// relationships, so sheet 1 is the first tab whatever its part is called.
// Element names are matched without their namespace prefix, as writers differ
// in the prefixes they use.
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include <pugixml.hpp>
#include <zip.h>

#include "core/text_encoding.h"
#include "platform/spreadsheet/workbook_formats.h"

namespace quelm::spreadsheet {
namespace {

// No part of a workbook the program reads comes near this; a larger one is a
// damaged or hostile file, refused before it exhausts memory.
constexpr size_t MaxPartBytes = size_t{200} << 20;

// Discarding closes the archive without writing anything back, which suits one opened read-only
// over a buffer in memory.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Owns the opened archive and hands out parts as whole, decompressed strings. It reads straight
// from the caller's bytes without copying them, so those bytes must outlive the object.
class Package {
public:
    explicit Package(std::string_view bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer: it stays the caller's.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source) {
            zip_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
            // A successful open takes over the source; after a failed one it still belongs to this
            // code and has to be freed here, or it leaks.
            if (!zip_) zip_source_free(source);
        }
        if (!zip_) {
            // The message is copied before the error is finalised, because its text may live in
            // memory that zip_error_fini releases.
            const std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw SpreadsheetError("the zip package is damaged (" + reason + ")");
        }
        zip_error_fini(&error);
    }

    // Part names are compared without regard to letter case, here and in Read, so a part that Has
    // finds is also found by Read.
    bool Has(const std::string& part) const { return zip_name_locate(zip_.get(), part.c_str(), ZIP_FL_NOCASE) >= 0; }

    // An absent part gives nullopt, so the caller decides whether it matters; a part that is there
    // but cannot be read throws. A part of no bytes is an empty string, not nullopt.
    std::optional<std::string> Read(const std::string& part) const
    {
        const zip_int64_t index = zip_name_locate(zip_.get(), part.c_str(), ZIP_FL_NOCASE);
        if (index < 0) return std::nullopt;
        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file) throw SpreadsheetError("part " + part + " cannot be read (" + zip_strerror(zip_.get()) + ")");
        std::string content;
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
            content.append(buffer, static_cast<size_t>(n));
            // The limit is checked on the bytes actually unpacked, not on a size the archive
            // declares, so content can exceed it by at most one 64 KiB buffer before the read
            // stops.
            if (content.size() > MaxPartBytes) throw SpreadsheetError("part " + part + " is too large");
        }
        // A failed read ends the loop just as the end of the part does; without this test a
        // damaged part would pass as a shorter one.
        if (n < 0)
            throw SpreadsheetError("part " + part + " cannot be read (" + zip_file_strerror(file.get()) + ")");
        return content;
    }

private:
    std::unique_ptr<zip_t, ZipCloser> zip_;
};

// "x:row" gives "row", and a name without a colon is returned whole. The view points into the
// given name, so it is valid only as long as that is, for a node's name as long as its document.
std::string_view LocalName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

bool Is(const pugi::xml_node& node, std::string_view local) { return LocalName(node.name()) == local; }

// The first child element of that local name, or a null node. pugixml lets a null node be searched
// and read as if empty, so callers can nest these calls without a test at each level.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view local)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Is(c, local)) return c;
    return {};
}

// The relationship id of a sheet: the attribute "id" of the relationships
// namespace, whatever its prefix ("r:id").
const char* RelationshipId(const pugi::xml_node& node)
{
    // The colon is required: an unprefixed "id" belongs to no namespace and is passed over.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (std::strchr(a.name(), ':') && LocalName(a.name()) == "id") return a.value();
    return "";
}

pugi::xml_document ParseXml(const std::string& content, const std::string& part)
{
    // The ws_pcdata_single flag keeps text made of blanks alone when it is an element's only
    // content. By default pugixml drops it, and a cell holding just a space would come out empty.
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(content.data(), content.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result)
        throw SpreadsheetError("part " + part + " is not valid XML (" + result.description() + " at byte " +
                               std::to_string(result.offset) + ")");
    return doc;
}

// Turns "%20" into a space. A percent sign without two hexadecimal digits after it, as in "50%" or
// "%2G", is kept as it stands.
std::string PercentDecoded(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // Comparing the end pointer demands that both digits were used: for "%2G" from_chars
        // succeeds but stops after the 2.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
            out.push_back(static_cast<char>(value));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The zip name of a relationship's target, relative to the folder of the part
// that holds the relationship (or absolute from the package root).
std::string ResolvePart(const std::string& sourcePart, std::string_view target)
{
    // From "xl/workbook.xml", the target "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml", and "/xl/styles.xml" becomes "xl/styles.xml", since zip names
    // carry no leading slash.
    std::string path = PercentDecoded(target);
    std::string base;
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    else if (const size_t slash = sourcePart.rfind('/'); slash != std::string::npos)
        base = sourcePart.substr(0, slash + 1);
    std::vector<std::string> segments;
    const std::string whole = base + path;
    size_t start = 0;
    // At the last segment find gives npos, which is cut to the length; start then becomes one more
    // than the length and ends the loop.
    while (start <= whole.size()) {
        const size_t end = std::min(whole.find('/', start), whole.size());
        const std::string segment = whole.substr(start, end - start);
        if (segment == "..") {
            // A ".." with no folder left to leave is dropped, so the result stays within the
            // package root.
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& s : segments) resolved += (resolved.empty() ? "" : "/") + s;
    return resolved;
}

// Type is the relationship's full type URI, to be tested with TypeIs; Part is the target already
// resolved to a zip name, ready for Package::Read.
struct Relationship {
    std::string Type;
    std::string Part;
};

// The relationships of a part, by id; none when it has no relationships part.
std::map<std::string, Relationship> Relationships(const Package& package, const std::string& sourcePart)
{
    // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels". An empty source
    // part stands for the package itself and gives "_rels/.rels".
    const size_t slash = sourcePart.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : sourcePart.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? sourcePart : sourcePart.substr(slash + 1);
    const std::string relsPart = folder + "_rels/" + file + ".rels";
    std::map<std::string, Relationship> rels;
    const std::optional<std::string> content = package.Read(relsPart);
    if (!content) return rels;
    const pugi::xml_document doc = ParseXml(*content, relsPart);
    for (pugi::xml_node r = Child(doc, "Relationships").first_child(); r; r = r.next_sibling()) {
        if (!Is(r, "Relationship")) continue;
        // An external target lies outside the package, so it has no zip name to resolve.
        if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
        // Should two relationships share an id, the later one replaces the earlier.
        rels[r.attribute("Id").value()] = {r.attribute("Type").value(), ResolvePart(sourcePart, r.attribute("Target").value())};
    }
    return rels;
}

// Compares only the last segment of the type URI, because the transitional and strict forms of
// OOXML differ in what comes before it. The slash is required so that a longer word merely ending
// in the kind does not match; the strict size test guarantees there is a character to look at.
bool TypeIs(const std::string& type, std::string_view kind)
{
    return type.size() > kind.size() && std::string_view(type).substr(type.size() - kind.size()) == kind &&
           type[type.size() - kind.size() - 1] == '/';
}

// OOXML writes characters XML cannot hold as _xHHHH_ (and a literal "_x" as
// _x005F_x).
std::string DecodeEscapes(const std::string& text)
{
    if (text.find("_x") == std::string::npos) return text;
    // The four digits name a UTF-16 unit, not a whole character, so the text is gathered as
    // UTF-16: two neighbouring escapes can then form a surrogate pair, which converting one at a
    // time would break.
    std::u16string units;
    // Start of the text not yet copied. In "A_x000D_B" the escape is found at 1: "A" is copied,
    // the unit 0x0D added, plain becomes 8, and the last step copies "B".
    size_t plain = 0;
    for (size_t i = 0; i + 7 <= text.size(); ++i) {
        unsigned value = 0;
        if (text.compare(i, 2, "_x") == 0 && text[i + 6] == '_' &&
            std::from_chars(text.data() + i + 2, text.data() + i + 6, value, 16).ptr == text.data() + i + 6) {
            units += Utf8ToUtf16(std::string_view(text).substr(plain, i - plain));
            units.push_back(static_cast<char16_t>(value));
            // Together with the loop's own step this passes the whole escape, so its closing
            // underscore cannot open another. "_x005F_x000D_" thus gives the literal text
            // "_x000D_".
            i += 6;
            plain = i + 1;
        }
    }
    units += Utf8ToUtf16(std::string_view(text).substr(plain));
    return Utf16ToUtf8(units);
}

// The text of a string item: its own <t>, or its rich-text runs' <t> joined;
// phonetic runs (<rPh>) are not part of the text.
std::string StringItemText(const pugi::xml_node& item)
{
    std::string text;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (Is(c, "t"))
            text += c.text().get();
        else if (Is(c, "r"))
            text += Child(c, "t").text().get();
    }
    return DecodeEscapes(text);
}

// Cells refer to these texts by position, so an item without text still takes its place in the
// list. A missing part gives an empty list, which is an error only once a cell refers to it.
std::vector<std::string> SharedStrings(const Package& package, const std::string& part)
{
    std::vector<std::string> strings;
    const std::optional<std::string> content = package.Read(part);
    if (!content) return strings;
    const pugi::xml_document doc = ParseXml(*content, part);
    for (pugi::xml_node si = Child(doc, "sst").first_child(); si; si = si.next_sibling())
        if (Is(si, "si")) strings.push_back(StringItemText(si));
    return strings;
}

// "B4" as row 4, column 2; false for anything else or a cell beyond a sheet.
bool ParseReference(std::string_view ref, int32_t& row, int32_t& col)
{
    size_t i = 0;
    int64_t c = 0;
    for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
        // Letters are digits in base 26 with A as 1 and no zero: "AB" is 1 * 26 + 2 = 28, and
        // "XFD" is 16384, the last column.
        c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        // Checked at each letter, so a long run of letters is refused before the number can
        // overflow.
        if (c > Worksheet::MaxCols) return false;
    }
    // Letters alone or digits alone are no reference.
    if (i == 0 || i == ref.size()) return false;
    int64_t r = 0;
    const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    // The digits must reach the end of the text, so "B4x" fails. The outputs are written only
    // after every test has passed.
    if (ec != std::errc() || end != ref.data() + ref.size() || r < 1 || r > Worksheet::MaxRows) return false;
    row = static_cast<int32_t>(r);
    col = static_cast<int32_t>(c);
    return true;
}

// Accepts only a whole number from 1 to MaxRows with nothing around it, and leaves row alone
// otherwise.
bool ParseRowNumber(std::string_view text, int32_t& row)
{
    int64_t r = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), r);
    if (ec != std::errc() || end != text.data() + text.size() || r < 1 || r > Worksheet::MaxRows) return false;
    row = static_cast<int32_t>(r);
    return true;
}

// Where a value was found, passed along only so that an error can name the cell.
struct CellPlace {
    const Worksheet& Sheet;
    int32_t Row, Col;
};

std::string Describe(const CellPlace& at)
{
    return "cell " + CellName(at.Row, at.Col) + " of sheet \"" + at.Sheet.Name() + "\"";
}

// The cell's "t" attribute decides how its content is read; without one it is a number. Content
// that does not fit its type throws, naming the cell, rather than turning into an empty or wrong
// value.
CellValue ReadValue(const pugi::xml_node& c, const std::vector<std::string>& shared, const CellPlace& where)
{
    const std::string_view type = c.attribute("t").value();
    const pugi::xml_node v = Child(c, "v");
    const std::string_view text = v.text().get();
    // Comes before the test for <v>, because an inline text sits in <is> and has no <v>.
    if (type == "inlineStr") return CellValue(StringItemText(Child(c, "is")));
    // A cell may be listed for its style alone, without a value.
    if (!v) return {};
    if (type == "s") {
        size_t index = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
        // Indexes count from 0, so with 3 shared strings 2 is the last valid one.
        if (ec != std::errc() || end != text.data() + text.size() || index >= shared.size())
            throw SpreadsheetError(Describe(where) + " refers to a shared string that does not exist");
        return CellValue(shared[index]);
    }
    if (type == "b") {
        if (text == "1" || text == "true") return CellValue::Boolean(true);
        if (text == "0" || text == "false") return CellValue::Boolean(false);
        throw SpreadsheetError(Describe(where) + " holds \"" + std::string(text) + "\", which is no truth value");
    }
    // Formula texts, error values such as "#N/A" and ISO dates are all kept as text.
    if (type == "str" || type == "e" || type == "d") return CellValue(DecodeEscapes(std::string(text)));
    if (!type.empty() && type != "n") throw SpreadsheetError(Describe(where) + " has an unknown cell type \"" + std::string(type) + "\"");
    if (text.empty()) return {};
    double number = 0;
    const char* first = text.data();
    // from_chars accepts a leading minus but not a plus.
    if (*first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), number);
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
        // Beyond a double, as a writer rounding the largest one up gives:
        // the nearest double (the largest, or zero).
        const size_t e = text.find_first_of("eE");
        // On a range error from_chars leaves number unset, so the exponent's sign tells which end
        // was passed: "1E-400" gives zero, "-1E+400" the largest double made negative.
        const bool tiny = e != std::string_view::npos && text.substr(e + 1).starts_with('-');
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::max();
        return CellValue(text.front() == '-' ? -magnitude : magnitude);
    }
    if (ec != std::errc() || end != text.data() + text.size())
        throw SpreadsheetError(Describe(where) + " holds \"" + std::string(text) + "\", which is no number");
    return CellValue(number);
}

// Row and cell references are optional in the XML, so row and col carry the last position on.
// After a row marked 5 an unmarked row is 6; after a cell C5 an unmarked cell is D5.
void ReadSheetData(const pugi::xml_document& doc, const std::vector<std::string>& shared, Worksheet& sheet)
{
    const pugi::xml_node data = Child(Child(doc, "worksheet"), "sheetData");
    int32_t row = 0;
    for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
        if (!Is(r, "row")) continue;
        const pugi::xml_attribute rowAttr = r.attribute("r");
        if (rowAttr) {
            if (!ParseRowNumber(rowAttr.value(), row))
                throw SpreadsheetError("sheet \"" + sheet.Name() + "\" has an invalid row number \"" +
                                       rowAttr.value() + "\"");
        } else if (++row > Worksheet::MaxRows) {
            throw SpreadsheetError("sheet \"" + sheet.Name() + "\" has more rows than a worksheet holds");
        }
        int32_t col = 0;
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
            if (!Is(c, "c")) continue;
            // A cell's own reference decides its row, but through a copy, so it does not shift the
            // count for the rows that follow.
            int32_t cellRow = row;
            const pugi::xml_attribute ref = c.attribute("r");
            if (ref) {
                if (!ParseReference(ref.value(), cellRow, col))
                    throw SpreadsheetError("sheet \"" + sheet.Name() + "\" has an invalid cell reference \"" +
                                           ref.value() + "\"");
            } else if (++col > Worksheet::MaxCols) {
                throw SpreadsheetError("sheet \"" + sheet.Name() + "\" has more columns than a worksheet holds");
            }
            sheet.SetCell(cellRow, col, ReadValue(c, shared, CellPlace{sheet, cellRow, col}));
        }
    }
}

}  // namespace

// Follows the package's relationships to the workbook part, then that part's own relationships to
// the shared strings and the sheets. Any sheet that fails makes the whole read fail; on success
// there is at least one sheet.
std::vector<Worksheet> ReadXlsx(std::string_view Bytes)
{
    const Package package(Bytes);

    std::string workbookPart;
    for (const auto& [id, rel] : Relationships(package, ""))
        if (TypeIs(rel.Type, "officeDocument")) workbookPart = rel.Part;
    // Falls back to the customary name when the relationship is missing or points to a part that
    // is not there.
    if (workbookPart.empty() || !package.Has(workbookPart)) workbookPart = "xl/workbook.xml";
    const std::optional<std::string> workbookXml = package.Read(workbookPart);
    if (!workbookXml) {
        if (package.Has("xl/workbook.bin"))
            throw SpreadsheetError("binary workbooks (.xlsb) cannot be read; save it as .xlsx or .xls");
        throw SpreadsheetError("the package holds no workbook");
    }
    const pugi::xml_document workbook = ParseXml(*workbookXml, workbookPart);
    const std::map<std::string, Relationship> rels = Relationships(package, workbookPart);

    // Loaded before the sheets, whose cells are resolved against it as they are read. It stays
    // empty in a workbook without shared strings.
    std::vector<std::string> shared;
    for (const auto& [id, rel] : rels)
        if (TypeIs(rel.Type, "sharedStrings")) shared = SharedStrings(package, rel.Part);

    std::vector<Worksheet> sheets;
    for (pugi::xml_node s = Child(Child(workbook, "workbook"), "sheets").first_child(); s; s = s.next_sibling()) {
        if (!Is(s, "sheet")) continue;
        const auto rel = rels.find(RelationshipId(s));
        // Chart, dialog and macro sheets are no worksheets and are not counted.
        if (rel == rels.end() || !TypeIs(rel->second.Type, "worksheet")) continue;
        // The index counts the worksheets taken so far, not the tabs: with a chart sheet between
        // two worksheets, the second one that needs a substitute name becomes "Sheet2", matching
        // its sheet number.
        Worksheet sheet = ReadSheet(s.attribute("name").value(), sheets.size());
        const std::optional<std::string> content = package.Read(rel->second.Part);
        // Skipping the sheet instead would shift the numbers of those after it.
        if (!content) throw SpreadsheetError("the part of sheet \"" + sheet.Name() + "\" is missing");
        ReadSheetData(ParseXml(*content, rel->second.Part), shared, sheet);
        sheets.push_back(std::move(sheet));
    }
    if (sheets.empty()) throw SpreadsheetError("the workbook has no worksheet");
    return sheets;
}

}  // namespace quelm::spreadsheet
