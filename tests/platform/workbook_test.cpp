/*
 * Checks the spreadsheet layer from single cell values up to whole workbooks on disk. Cell and
 * sheet tests work in memory; the round trips save a workbook in both formats and compare what
 * loading gives back. Because a writer and a reader could share the same mistake, further tests
 * read packages built by hand, hand our files to openpyxl, xlrd and LibreOffice, and load files
 * that LibreOffice wrote. The last groups cover unreadable input and failing saves, where the
 * message must name the file and an existing file must keep its bytes. SampleWorkbook feeds
 * several of these tests, so its cell positions are tied to the output expected in
 * ExpectSampleRead.
 */
#include "platform/spreadsheet/workbook.h"

#include <cmath>
#include <clocale>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <chrono>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include "tests/support/file_size_limit.h"
#include "tests/support/spreadsheet_tools.h"
#include "tests/support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The message of loading file, or "no error".
std::string LoadError(const std::string& file)
{
    try {
        Workbook::Load(file);
    } catch (const SpreadsheetError& e) {
        return e.what();
    }
    // This text lacks the prefix the callers look for, so a load that wrongly succeeds fails their
    // checks.
    return "no error";
}

// ---------------------------------------------------------------------------
// Cell values and names

TEST(CellValues, TextAsNumberReadsThePointFirstAndTheLocaleOnlyAsAFallback)
{
    // Two pairs show the order of attempts. "2.5" is a number even where the decimal sign is a
    // comma, since the point is tried first; "2,5" is one only where the comma is the locale's
    // sign. Grouped digits such as "1.234,5" fit neither form. Empty cells, truth values and the
    // words inf and nan do not count as numbers.
    const struct {
        CellValue cell;
        char localeDecimal;
        bool isNumber;
        double number;
    } cases[] = {
        {CellValue(2.5), ',', true, 2.5},        {CellValue("2.5"), ',', true, 2.5},
        {CellValue(" 2.5 "), '.', true, 2.5},    {CellValue("2,5"), ',', true, 2.5},
        {CellValue("2,5"), '.', false, 0},       {CellValue("1.234,5"), ',', false, 0},
        {CellValue("-1E3"), '.', true, -1000},   {CellValue("+7"), '.', true, 7},
        {CellValue("abc"), ',', false, 0},       {CellValue(""), '.', false, 0},
        {CellValue(), '.', false, 0},            {CellValue::Boolean(true), '.', false, 0},
        {CellValue("inf"), '.', false, 0},       {CellValue("nan"), '.', false, 0},
    };
    for (const auto& c : cases) {
        // None of the expected numbers is -1, so a conversion that reports success without storing
        // a result is noticed.
        double v = -1;
        EXPECT_EQ(c.cell.ToNumber(v, c.localeDecimal), c.isNumber) << c.cell.AsText();
        if (c.isNumber) {
            EXPECT_EQ(v, c.number) << c.cell.AsText();
        }
    }
}

TEST(CellValues, TextOfNumbersIsShortestExactWithAPoint)
{
    EXPECT_EQ(CellValue(0.1).AsText(), "0.1");
    EXPECT_EQ(CellValue(3.0).AsText(), "3");
    // Large and small magnitudes switch to an exponent with a sign and at least two digits, as in
    // "-2.5E-07" below.
    EXPECT_EQ(CellValue(1e20).AsText(), "1E+20");
    EXPECT_EQ(CellValue(-2.5e-7).AsText(), "-2.5E-07");
    EXPECT_EQ(CellValue::Boolean(false).AsText(), "FALSE");
    EXPECT_EQ(CellName(4, 2), "B4");
    EXPECT_EQ(CellName(1, 26), "Z1");
    // Column letters have no zero: after Z = 26 comes AA = 1 * 26 + 1. XFD below is 24 * 676 + 6 *
    // 26 + 4 = 16384, the last column a sheet can have.
    EXPECT_EQ(CellName(1, 27), "AA1");
    EXPECT_EQ(CellName(7, 16384), "XFD7");
}

TEST(Worksheets, TypedTextBecomesANumberATextOrAnEmptyCell)
{
    Worksheet ws("S");
    ws.SetTyped(1, 1, "12.5");
    // A leading apostrophe forces text and is not part of the value, so the digits after it stay a
    // string. An apostrophe alone leaves nothing, which gives an empty cell and not an empty text.
    ws.SetTyped(1, 2, "'12.5");
    ws.SetTyped(1, 3, "'");
    ws.SetTyped(1, 4, "Marsh");
    ws.SetTyped(1, 5, " -3 ");
    // A decimal comma is not accepted in typed text, so this stays the text "1,5".
    ws.SetTyped(1, 6, "1,5");
    EXPECT_EQ(ws.Cell(1, 1), CellValue(12.5));
    EXPECT_EQ(ws.Cell(1, 2), CellValue("12.5"));
    EXPECT_TRUE(ws.Cell(1, 3).IsEmpty());
    EXPECT_EQ(ws.Cell(1, 4), CellValue("Marsh"));
    EXPECT_EQ(ws.Cell(1, 5), CellValue(-3.0));
    EXPECT_EQ(ws.Cell(1, 6), CellValue("1,5"));
    EXPECT_EQ(ws.LastCol(), 6);
}

TEST(Worksheets, NumbersThatAreNotFiniteAreKeptAsTheirText)
{
    Worksheet ws("S");
    // As a text the result can be compared; a NaN double is unequal even to itself.
    ws.SetCell(1, 1, std::nan(""));
    ws.SetCell(2, 1, -INFINITY);
    EXPECT_EQ(ws.Cell(1, 1), CellValue("NAN"));
    EXPECT_EQ(ws.Cell(2, 1), CellValue("-INF"));
}

TEST(Worksheets, NamesAndCellsOutsideASheetAreRefused)
{
    // The refused names are the empty one, those with a reserved character, one in apostrophes and
    // one of 32 characters. With the 31 characters accepted below, the length limit is pinned from
    // both sides.
    for (const std::string& bad : {std::string(), std::string("a:b"), std::string("a/b"), std::string("a\\b"), std::string("a?b"), std::string("a*b"), std::string("[a]"), std::string("'quoted'"),
                                  std::string(32, 'x')})
        EXPECT_THROW(Worksheet{bad}, SpreadsheetError) << bad;
    EXPECT_NO_THROW(Worksheet{std::string(31, 'x')});
    EXPECT_NO_THROW(Worksheet{"Units=m, Zero=MTL"});
    Worksheet ws("S");
    // Rows and columns count from 1. The next two lines step just past the other end, column 16384
    // and row 1048576. Reading is bounded in the same way as writing.
    EXPECT_THROW(ws.SetCell(0, 1, 1.0), RangeError);
    EXPECT_THROW(ws.SetCell(1, 16385, 1.0), RangeError);
    EXPECT_THROW((void)ws.Cell(1048577, 1), RangeError);
    Workbook book;
    book.AddSheet("Data");
    // Sheet names are compared without regard to case. Asking for sheet 2 afterwards also shows
    // that the refused sheet was not added.
    EXPECT_THROW(book.AddSheet("DATA"), SpreadsheetError);
    EXPECT_THROW(book.Sheet(2), SpreadsheetError);
}

TEST(Worksheets, AutoFitWidensToTheLongestShownValue)
{
    Worksheet ws("S");
    ws.SetCell(1, 1, "Regularly Flooded Marsh");  // 23 characters
    ws.SetCell(2, 1, "x");
    ws.SetCell(1, 2, 3.14159265358979);  // shown in at most 11 characters
    ws.SetCell(1, 3, "ab");
    ws.SetColumnWidth(4, 30);
    // The width is the longest shown text plus one: 23 + 1 = 24 and 11 + 1 = 12. For "ab" that
    // would be 3, so the default of 8.43 applies. Column 4 had been set to 30 and holds no value,
    // so fitting it drops that width.
    ws.AutoFitColumns(1, 4);
    EXPECT_DOUBLE_EQ(ws.ColumnWidth(1), 24.0);
    EXPECT_DOUBLE_EQ(ws.ColumnWidth(2), 12.0);
    EXPECT_DOUBLE_EQ(ws.ColumnWidth(3), 8.43);  // never below the default
    EXPECT_DOUBLE_EQ(ws.ColumnWidth(4), 0);     // empty: back to the default
}

TEST(SpreadsheetTargets, TheWriterFollowsTheExtensionInAnyCase)
{
    // A known extension decides the format and the name stays as given, capitals included.
    // Otherwise .xlsx is appended instead of replacing anything, so table.csv becomes
    // table.csv.xlsx. Only the last extension counts: a.xls.bak is no .xls name.
    const struct {
        std::string name, file;
        SpreadsheetFormat format;
        bool macro;
    } cases[] = {
        {"base.xls", "base.xls", SpreadsheetFormat::Xls, false},
        {"BASE_OS1.XLS", "BASE_OS1.XLS", SpreadsheetFormat::Xls, false},
        {"dist.xlsx", "dist.xlsx", SpreadsheetFormat::Xlsx, false},
        {"dist.XlsX", "dist.XlsX", SpreadsheetFormat::Xlsx, false},
        {"m.xlsm", "m.xlsm", SpreadsheetFormat::Xlsx, true},
        {"table.csv", "table.csv.xlsx", SpreadsheetFormat::Xlsx, false},
        {"noext", "noext.xlsx", SpreadsheetFormat::Xlsx, false},
        {"a.xls.bak", "a.xls.bak.xlsx", SpreadsheetFormat::Xlsx, false},
    };
    for (const auto& c : cases) {
        const SpreadsheetTarget t = SpreadsheetTargetFor(c.name);
        EXPECT_EQ(t.FileN, c.file) << c.name;
        EXPECT_EQ(t.Format, c.format) << c.name;
        EXPECT_EQ(t.MacroEnabled, c.macro) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Round trips through our writers and readers

// A workbook of three sheets with every kind of value the program writes:
// numbers of every size, texts of one-byte and two-byte characters (one
// outside the basic plane), blanks kept inside texts, a text long enough to
// cross records of the 97-2003 string table, bold cells and column widths.
Workbook SampleWorkbook()
{
    Workbook book;
    Worksheet& a = book.AddSheet("Sensitivity");
    const double numbers[] = {0, 1, -1, 0.1, 1e-300, 1.5e308, 123456789012.0, -2.5e-7, 65536.5};
    // The numbers fill A1 to A9 and the texts B1 to B8 in array order. ExpectSampleRead names
    // cells such as A5 for 1e-300 and A7 for 123456789012, so inserting an element in the middle
    // means changing it too.
    for (int i = 0; i < 9; ++i) a.SetCell(i + 1, 1, numbers[i]);
    // The last two texts test the escapes of OOXML. A literal "_x0041_" would be read as the
    // letter A unless its underscore is escaped, and the control character 1 is not allowed in XML
    // as it stands.
    const std::string texts[] = {"Regularly Flooded Marsh", "Été salé", "✓ 中文", "😀 beyond the plane",
                                 "  padded  ", "line\nbreak\ttab", "_x0041_ literal", "\x01 control"};
    for (int i = 0; i < 8; ++i) a.SetCell(i + 1, 2, texts[i]);
    a.SetCell(1, 3, "Bold heading");
    a.SetBold(1, 3);
    a.SetBold(2, 3);  // bold and empty
    a.SetColumnWidth(2, 25.5);
    Worksheet& b = book.AddSheet("Été 2");
    // The longest texts that FreeXL reads back: one crossing into one
    // CONTINUE record of the string table in each character width.
    std::string long1(16000, 'a'), long2;
    // This makes 8000 characters. The check mark lies outside the one-byte range, so the whole
    // text is stored at two bytes a character, which gives the same 16000 bytes as long1.
    for (int i = 0; i < 4000; ++i) long2 += "é✓";
    b.SetCell(1, 1, long1);
    b.SetCell(2, 1, long2);
    // The column is a single digit, so r * 10 + c differs for every cell and no two of these cells
    // share a string. The last one, in row 300 and column 6, is "t3006".
    for (int r = 1; r <= 300; ++r)
        for (int c = 2; c <= 6; ++c)
            b.SetCell(r, c, "t" + std::to_string(r * 10 + c));  // 1500 strings: many string table buckets
    // Row 65536 and column 256 are the limits of the 97-2003 format. The independent readers look
    // for this cell as IV65536.
    b.SetCell(65536, 256, "last cell of an .xls sheet");
    book.AddSheet("Empty");
    return book;
}

// Compares names and values; bold and column widths are not looked at here. Empty entries are
// passed over on both sides, so a cell that is only bold, such as B3 of the sample, does not have
// to come back.
void ExpectSameCells(const Workbook& written, const Workbook& read, const std::string& label)
{
    // A failing ASSERT leaves only this helper and not the calling test, but it does prevent
    // asking for sheets that were not read.
    ASSERT_EQ(read.SheetCount(), written.SheetCount()) << label;
    for (int s = 1; s <= written.SheetCount(); ++s) {
        const Worksheet& w = written.Sheet(s);
        const Worksheet& r = read.Sheet(s);
        EXPECT_EQ(r.Name(), w.Name()) << label;
        size_t valued = 0;
        for (const auto& [at, entry] : w.Cells()) {
            if (entry.Value.IsEmpty()) continue;
            ++valued;
            EXPECT_EQ(r.Cell(at.first, at.second), entry.Value)
                << label << " sheet " << w.Name() << " " << CellName(at.first, at.second);
        }
        // The loop above finds lost or changed cells. Comparing the counts finds the opposite
        // fault, values in the read sheet that were never written.
        size_t readValued = 0;
        for (const auto& [at, entry] : r.Cells()) readValued += entry.Value.IsEmpty() ? 0 : 1;
        EXPECT_EQ(readValued, valued) << label << " sheet " << w.Name();
    }
}

TEST(WorkbookRoundTrip, BothFormatsReadBackCellForCell)
{
    TempDir dir;
    const Workbook book = SampleWorkbook();
    for (const std::string name : {"sample.xls", "sample.xlsx", "sample.xlsm"}) {
        const std::string file = dir.File(name);
        book.Save(SpreadsheetTargetFor(file));
        ExpectSameCells(book, Workbook::Load(file), name);
    }
}

TEST(WorkbookRoundTrip, TheFormatIsTakenFromTheContentNotTheName)
{
    TempDir dir;
    Workbook book;
    book.AddSheet("S").SetCell(1, 1, "content decides");
    // The target is filled in directly because SpreadsheetTargetFor would choose the format from
    // the extension, and here the two have to disagree.
    book.Save({dir.File("really_xls.xlsx"), SpreadsheetFormat::Xls, false});
    book.Save({dir.File("really_xlsx.xls"), SpreadsheetFormat::Xlsx, false});
    // These are the opening bytes of a compound file, the container of .xls. An .xlsx file is a
    // zip package and starts with PK. The checks prove that the names really mislead before the
    // loads below rely on it.
    EXPECT_EQ(test::ReadFileBytes(dir.File("really_xls.xlsx")).substr(0, 4), "\xD0\xCF\x11\xE0");
    EXPECT_EQ(test::ReadFileBytes(dir.File("really_xlsx.xls")).substr(0, 2), "PK");
    for (const std::string name : {"really_xls.xlsx", "really_xlsx.xls"})
        EXPECT_EQ(Workbook::Load(dir.File(name)).Sheet(1).Cell(1, 1), CellValue("content decides")) << name;
}

TEST(WorkbookRoundTrip, TruthValuesStayTruthValuesInOOXMLAndBecomeOneAndZeroIn97Format)
{
    TempDir dir;
    Workbook book;
    Worksheet& s = book.AddSheet("S");
    s.SetCell(1, 1, CellValue::Boolean(true));
    s.SetCell(2, 1, CellValue::Boolean(false));
    book.Save(SpreadsheetTargetFor(dir.File("b.xlsx")));
    book.Save(SpreadsheetTargetFor(dir.File("b.xls")));
    const Workbook x = Workbook::Load(dir.File("b.xlsx"));
    EXPECT_EQ(x.Sheet(1).Cell(1, 1), CellValue::Boolean(true));
    EXPECT_EQ(x.Sheet(1).Cell(2, 1), CellValue::Boolean(false));
    // The 97-2003 reader gives no truth values.
    const Workbook b = Workbook::Load(dir.File("b.xls"));
    EXPECT_EQ(b.Sheet(1).Cell(1, 1), CellValue(1.0));
    EXPECT_EQ(b.Sheet(1).Cell(2, 1), CellValue(0.0));
}

// The 97-2003 format keeps a double's every bit; libxlsxwriter writes 16
// significant digits, one fewer than the last bit needs.
TEST(WorkbookRoundTrip, NumbersKeepEveryBitIn97FormatAnd16DigitsInOOXML)
{
    TempDir dir;
    // The sum 0.1 + 0.2 needs 17 digits, 0.30000000000000004, and becomes 0.3 when cut to 16. The
    // last literal is 2^53 + 1, which a double cannot hold, so the value in use is
    // 9007199254740992.
    const double numbers[] = {0.1 + 0.2, 1.0 / 3, 2.0 / 3 * 1e-200, -123456.78901234567, 9007199254740993.0};
    Workbook book;
    Worksheet& s = book.AddSheet("S");
    for (int i = 0; i < 5; ++i) s.SetCell(i + 1, 1, numbers[i]);
    book.Save(SpreadsheetTargetFor(dir.File("n.xls")));
    book.Save(SpreadsheetTargetFor(dir.File("n.xlsx")));
    const Workbook xls = Workbook::Load(dir.File("n.xls"));
    const Workbook xlsx = Workbook::Load(dir.File("n.xlsx"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(xls.Sheet(1).Cell(i + 1, 1).Number(), numbers[i]) << i;
        // Rounding to 16 significant digits moves a value by at most 5e-16 of its size, so a
        // tolerance of 1e-15 leaves room for that and for the rounding when the text is read
        // again.
        EXPECT_NEAR(xlsx.Sheet(1).Cell(i + 1, 1).Number(), numbers[i], std::fabs(numbers[i]) * 1e-15) << i;
    }
}

// The Qt program runs under the user's locale; printf there writes "0,5".
TEST(WorkbookRoundTrip, ADecimalCommaLocaleStillWritesNumbersWithAPoint)
{
    TempDir dir;
    // Declared after the temporary folder it is given, so it is destroyed before that folder.
    const test::GermanLocale german(dir.Path());
    if (!german.Available()) GTEST_SKIP() << "localedef cannot build the de_DE locale (package locales)";
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // Checks the effect as well as the return value, and leaves the comma locale switched on for
    // the saves below. The outcome is only stored, because skipping at this point would leave the
    // test with the locale still changed.
    const bool comma =
        std::setlocale(LC_NUMERIC, test::GermanLocale::Name) != nullptr && std::localeconv()->decimal_point[0] == ',';
    Workbook book;
    Worksheet& s = book.AddSheet("S");
    s.SetCell(1, 1, 0.5);
    s.SetCell(2, 1, -1234.25);
    // A fractional width is one more number for the writers to print, besides the cell values.
    s.SetColumnWidth(1, 12.5);
    for (const std::string name : {"comma.xlsx", "comma.xls"}) book.Save(SpreadsheetTargetFor(dir.File(name)));
    // Restored before the skip and before loading, so that neither a skip nor an exception from
    // reading can hand the German locale on to other tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!comma) GTEST_SKIP() << "the de_DE locale did not take effect";
    for (const std::string name : {"comma.xlsx", "comma.xls"}) {
        const Workbook read = Workbook::Load(dir.File(name));
        EXPECT_EQ(read.Sheet(1).Cell(1, 1), CellValue(0.5)) << name;
        EXPECT_EQ(read.Sheet(1).Cell(2, 1), CellValue(-1234.25)) << name;
    }
}

// More than 109 sectors of allocation table: the compound file needs its
// extension sectors, which small workbooks never exercise.
TEST(WorkbookRoundTrip, ALarge97FormatWorkbookNeedsAndGetsTheTableExtension)
{
    TempDir dir;
    Workbook book;
    Worksheet& s = book.AddSheet("Big");
    // 540000 numbers, each r / 2 + c. The last cell is 60000 * 0.5 + 9 = 30009, the value asked
    // for below.
    for (int r = 1; r <= 60000; ++r)
        for (int c = 1; c <= 9; ++c) s.SetCell(r, c, r * 0.5 + c);
    const std::string file = dir.File("big.xls");
    book.Save(SpreadsheetTargetFor(file));
    // The header of a compound file lists 109 allocation sectors. Each holds 128 entries for
    // sectors of 512 bytes, which covers 7143424 bytes. If the file were smaller, the test would
    // pass without touching the extension, so the size is asserted first.
    ASSERT_GT(fs::file_size(file), size_t{109} * 128 * 512);
    const Workbook read = Workbook::Load(file);
    EXPECT_EQ(read.Sheet(1).Cell(60000, 9), CellValue(30009.0));
    EXPECT_EQ(read.Sheet(1).Cells().size(), s.Cells().size());
    // An if instead of a skip: our own reader has already checked the file, so the test counts as
    // passed without xlrd. The Python indexes start at 0, hence 59999 and 8.
    if (test::HavePythonModule("xlrd")) {
        const std::string out = test::RunPython(
            "import sys, xlrd\n"
            "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
            "print(s.nrows, s.ncols, s.cell_value(59999, 8))\n",
            test::ShellQuoted(file));
        EXPECT_EQ(out, "60000 9 30009.0\n");
    }
}

// ---------------------------------------------------------------------------
// OOXML as other writers make it

// A package of the given parts (name, content).
void WriteZip(const std::string& file, const std::vector<std::pair<std::string, std::string>>& parts)
{
    int error = 0;
    // Truncating lets a test write to the same name repeatedly without parts of the previous
    // package staying in it.
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : parts) {
        // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so the
        // strings must live until then; parts belongs to the caller and does.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0) << name;
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// XML namespace names are plain identifiers that have to match character for character. Nothing is
// fetched from them.
const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Only the content of the sheet "First" varies. It is stored in sheet2.xml while "Second" is in
// sheet1.xml, so the relationships and not the part names must lead to the sheets. One target is
// relative and one starts at the package root. The shared strings are 0 "plain", 1 "rich text"
// without its phonetic run, 2 a single space, and 3 a text with escapes.
std::vector<std::pair<std::string, std::string>> ForeignPackage(const std::string& firstSheetData)
{
    // A std::string, so that + can join it to the literals; two character pointers cannot be
    // added.
    const std::string rel = kRelNs;
    return {
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"R1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/wb.xml\"/>"
                        "</Relationships>"},
        // Prefixed elements, and a tab order unlike the part names, with a chart sheet between.
        {"xl/wb.xml", "<x:workbook xmlns:x=\"" + std::string(kMainNs) + "\" xmlns:rel=\"" + rel + "\"><x:sheets>"
                      "<x:sheet name=\"First\" sheetId=\"3\" rel:id=\"rA\"/>"
                      "<x:sheet name=\"Chart\" sheetId=\"1\" rel:id=\"rC\"/>"
                      "<x:sheet name=\"Second\" sheetId=\"2\" rel:id=\"rB\"/>"
                      "</x:sheets></x:workbook>"},
        {"xl/_rels/wb.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rA\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
         "<Relationship Id=\"rB\" Type=\"" + rel + "/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rC\" Type=\"" + rel + "/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>"
         "<Relationship Id=\"rS\" Type=\"" + rel + "/sharedStrings\" Target=\"strings.xml\"/>"
         "</Relationships>"},
        {"xl/strings.xml", "<sst xmlns=\"" + std::string(kMainNs) + "\">"
                           "<si><t>plain</t></si>"
                           "<si><r><t xml:space=\"preserve\">rich </t></r><r><rPr><b/></rPr><t>text</t></r>"
                           "<rPh sb=\"0\" eb=\"1\"><t>phonetic</t></rPh></si>"
                           "<si><t xml:space=\"preserve\"> </t></si>"
                           "<si><t>a_x000D_b_x005F_x0041_</t></si></sst>"},
        {"xl/worksheets/sheet2.xml", "<worksheet xmlns=\"" + std::string(kMainNs) + "\"><sheetData>" +
                                         firstSheetData + "</sheetData></worksheet>"},
        {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + std::string(kMainNs) +
                                         "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c></row></sheetData></worksheet>"},
        {"xl/chartsheets/sheet1.xml", "<chartsheet xmlns=\"" + std::string(kMainNs) + "\"/>"},
    };
}

TEST(ForeignOOXML, EveryKindOfCellInTabOrderWhateverThePartsAreCalled)
{
    TempDir dir;
    const std::string file = dir.File("foreign.xlsx");
    // Several cells have no reference and take the column after the one before: the cell following
    // A2 is B2, and so on up to H2. J2 is placed by its own reference and leaves I2 out. The
    // second row has no number and becomes row 3.
    WriteZip(file, ForeignPackage(
                       "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>"
                       "<c t=\"inlineStr\"><is><t>inline</t></is></c><c t=\"b\"><v>1</v></c>"
                       "<c t=\"e\"><v>#N/A</v></c><c t=\"str\"><f>A1</f><v>formula text</v></c>"
                       "<c><f>1+1</f><v>2</v></c><c s=\"1\"><v>1.5E-3</v></c><c r=\"J2\"/></row>"
                       "<row><c t=\"s\"><v>2</v></c><c t=\"s\"><v>3</v></c></row>"));
    const Workbook book = Workbook::Load(file);
    ASSERT_EQ(book.SheetCount(), 2);  // the chart sheet is no worksheet
    EXPECT_EQ(book.Sheet(1).Name(), "First");
    EXPECT_EQ(book.Sheet(2).Name(), "Second");
    // Formula cells give their stored result, so 1+1 reads as 2, and an error value is kept as its
    // text. In B3, _x000D_ becomes a carriage return and _x005F_ an underscore. Decoding runs
    // once, so the resulting "_x0041_" is not turned into an A.
    const struct {
        int row, col;
        CellValue value;
    } cells[] = {{2, 1, "plain"},          {2, 2, "rich text"},    {2, 3, "inline"},
                 {2, 4, CellValue::Boolean(true)}, {2, 5, "#N/A"}, {2, 6, "formula text"},
                 {2, 7, 2.0},              {2, 8, 0.0015},         {2, 10, CellValue()},
                 {3, 1, " "},              {3, 2, "a\rb_x0041_"}};
    for (const auto& c : cells) EXPECT_EQ(book.Sheet(1).Cell(c.row, c.col), c.value) << CellName(c.row, c.col);
    // Eight cells in row 2 and two in row 3. J2 has neither value nor text and must not be stored
    // as an entry.
    EXPECT_EQ(book.Sheet(1).Cells().size(), 10u);
    EXPECT_EQ(book.Sheet(2).Cell(1, 1), CellValue(42.0));
}

TEST(ForeignOOXML, DamagedCellsAreRefusedNamingTheSheetAndCell)
{
    TempDir dir;
    // Each case has one fault, and the fragment shows that it was found for the right reason.
    // Shared string 9 is past the four that exist, XFE is column 16385 and so one too far, and the
    // last case never closes its row.
    const struct {
        std::string data, expected;
    } cases[] = {
        {"<row r=\"4\"><c r=\"B4\" t=\"s\"><v>9</v></c></row>", "cell B4 of sheet \"First\" refers to a shared string"},
        {"<row r=\"4\"><c r=\"B4\"><v>1,5</v></c></row>", "cell B4 of sheet \"First\" holds \"1,5\", which is no number"},
        {"<row r=\"4\"><c r=\"4B\"><v>1</v></c></row>", "sheet \"First\" has an invalid cell reference \"4B\""},
        {"<row r=\"4\"><c r=\"XFE1\"><v>1</v></c></row>", "invalid cell reference \"XFE1\""},
        {"<row r=\"0\"/>", "invalid row number \"0\""},
        {"<row r=\"4\"><c r=\"B4\" t=\"b\"><v>2</v></c></row>", "which is no truth value"},
        {"<row r=\"4\"><c r=\"B4\"><v>1</v></c>", "is not valid XML"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.File("bad.xlsx");
        WriteZip(file, ForeignPackage(c.data));
        const std::string message = LoadError(file);
        // The prefix carries the full file name, so a user who opens several workbooks can tell
        // which one was refused.
        EXPECT_TRUE(message.starts_with("Cannot read spreadsheet \"" + file + "\": ")) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    const std::string binary = dir.File("binary.xlsb");
    WriteZip(binary, {{"xl/workbook.bin", "binary"}});
    EXPECT_NE(LoadError(binary).find(".xlsb"), std::string::npos) << LoadError(binary);
}

// ---------------------------------------------------------------------------
// Independent readers of our files

// Each reader prints sheet 1 cell by cell (value type, value, bold), the
// shown width of column B, the names of all sheets and the far cell of sheet 2.
const char* kDumpXlsx = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print(c.coordinate, type(c.value).__name__, repr(c.value), "bold" if c.font.b else "")
print("WIDTH B", ws.column_dimensions["B"].width)
print("SHEETS", [s.title for s in wb.worksheets])
print("FAR", repr(wb.worksheets[1]["IV65536"].value))
)";

// Fonts and column widths are available from xlrd only with formatting_info set. Weight 700 is
// bold, widths come in 1/256 of a character, and indexes start at 0, so (65535, 255) is the cell
// IV65536. The output keeps the layout of the openpyxl script, so that one function can check
// both.
const char* kDumpXls = R"(import sys, xlrd
wb = xlrd.open_workbook(sys.argv[1], formatting_info=True)
ws = wb.sheet_by_index(0)
for r in range(ws.nrows):
    for c in range(ws.ncols):
        cell = ws.cell(r, c)
        if cell.ctype in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER):
            bold = wb.font_list[wb.xf_list[cell.xf_index].font_index].weight >= 700
            print(xlrd.cellname(r, c), "str" if cell.ctype == xlrd.XL_CELL_TEXT else "float",
                  repr(cell.value), "bold" if bold else "")
print("WIDTH B", ws.colinfo_map[1].width / 256)
print("SHEETS", [s.name for s in wb.sheets()])
print("FAR", repr(wb.sheet_by_index(1).cell_value(65535, 255)))
)";

// The lines an independent reader printed for SampleWorkbook, where the two
// formats give the same (texts, bold, width, sheets) and numbers as Number
// says (openpyxl reads whole numbers as int, xlrd every number as float).
void ExpectSampleRead(const std::string& out, const std::function<std::string(const std::string&)>& Number)
{
    // The space before the line end comes from print, which puts a separator before the empty bold
    // field. The width follows from 7 pixels a digit: 25.5 * 7 = 178.5 rounds to 179, 5 pixels of
    // padding make 184, and 184 / 7 cut to 1/256 steps is 6729 / 256 = 26.28515625.
    const std::string lines[] = {
        "A1 " + Number("0"),
        "A5 float 1e-300 \n",
        "A6 float 1.5e+308 \n",
        "A7 " + Number("123456789012"),
        "B2 str 'Été salé' \n",
        "B3 str '✓ 中文' \n",
        "B4 str '😀 beyond the plane' \n",
        "B5 str '  padded  ' \n",
        "B6 str 'line\\nbreak\\ttab' \n",
        "C1 str 'Bold heading' bold\n",
        // Width 25.5 as shown, stored with the cell's padding.
        "WIDTH B 26.28515625\n",
        "SHEETS ['Sensitivity', 'Été 2', 'Empty']\nFAR 'last cell of an .xls sheet'\n",
    };
    // The first line has to open the output, which rules out anything printed before it. The
    // others may stand anywhere, so their order is not checked.
    EXPECT_TRUE(out.starts_with(lines[0])) << out;
    for (const std::string& line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
}

TEST(IndependentReaders, OpenpyxlReadsOurOOXML)
{
    if (!test::HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    TempDir dir;
    const std::string file = dir.File("ours.xlsx");
    SampleWorkbook().Save(SpreadsheetTargetFor(file));
    ExpectSampleRead(test::RunPython(kDumpXlsx, test::ShellQuoted(file)),
                     [](const std::string& n) { return "int " + n + " \n"; });
}

TEST(IndependentReaders, AWorkbookWithItsCreationTimeSetIsTheSameFileEveryTime)
{
    TempDir dir;
    Workbook book = SampleWorkbook();
    book.SetCreated(1262304000);  // 2010-01-01 00:00 UTC
    const std::string a = dir.File("a.xlsx"), b = dir.File("b.xlsx");
    book.Save(SpreadsheetTargetFor(a));
    // Longer than a second, so that a clock time stored in whole seconds would differ between the
    // two files.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    book.Save(SpreadsheetTargetFor(b));
    // Compared inside EXPECT_TRUE, so that a failure does not print two binary files.
    EXPECT_TRUE(test::ReadFileBytes(a) == test::ReadFileBytes(b));
    if (!test::HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    EXPECT_EQ(test::RunPython("import sys, openpyxl; print(openpyxl.load_workbook(sys.argv[1]).properties.created)",
                              test::ShellQuoted(a)),
              "2010-01-01 00:00:00\n");
}

TEST(IndependentReaders, XlrdReadsOur97Format)
{
    if (!test::HavePythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is not installed";
    TempDir dir;
    const std::string file = dir.File("ours.xls");
    SampleWorkbook().Save(SpreadsheetTargetFor(file));
    ExpectSampleRead(test::RunPython(kDumpXls, test::ShellQuoted(file)),
                     [](const std::string& n) { return "float " + n + ".0 \n"; });
    // The long texts cross records of the string table and come back whole.
    const std::string lengths = test::RunPython(
        "import sys, xlrd\n"
        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(1)\n"
        "print(len(s.cell_value(0, 0)), s.cell_value(1, 0) == 'é✓' * 4000, s.cell_value(299, 5))\n",
        test::ShellQuoted(file));
    // "t3006" was the last of the numbered strings to be added, after both long texts. Reading it
    // correctly shows that the string table is still in step behind them.
    EXPECT_EQ(lengths, "16000 True t3006\n");
}

// Texts beyond what FreeXL follows (more than two records of the string
// table) are still written whole for every other reader.
TEST(IndependentReaders, XlrdReadsTheLongestTextsOf97Format)
{
    if (!test::HavePythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is not installed";
    TempDir dir;
    Workbook book;
    Worksheet& s = book.AddSheet("S");
    std::string wide;
    // Even positions get é and odd ones the check mark. 32767 is odd, so the text is 16383 pairs
    // and one more é, which is how the Python line below rebuilds it.
    for (int i = 0; i < 32767; ++i) wide += i % 2 ? "✓" : "é";
    s.SetCell(1, 1, std::string(32767, 'a'));
    s.SetCell(2, 1, wide);
    // A short text behind the two longest ones: a wrong split between records would damage it even
    // if the long texts survived.
    s.SetCell(3, 1, "after");
    const std::string file = dir.File("long.xls");
    book.Save(SpreadsheetTargetFor(file));
    const std::string out = test::RunPython(
        "import sys, xlrd\n"
        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "print(s.cell_value(0, 0) == 'a' * 32767, s.cell_value(1, 0) == 'é✓' * 16383 + 'é', s.cell_value(2, 0))\n",
        test::ShellQuoted(file));
    EXPECT_EQ(out, "True True after\n");
}

TEST(IndependentReaders, LibreOfficeReadsOur97Format)
{
    if (!test::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    Workbook book;
    Worksheet& s = book.AddSheet("Stations");
    s.SetCell(1, 1, "Station");
    s.SetCell(1, 2, "Salinity");
    s.SetCell(2, 1, "Mouth");
    s.SetCell(2, 2, 30.5);
    s.SetCell(3, 1, "Été ✓");
    s.SetCell(3, 2, -0.125);
    // The second sheet must not show up in the result; the CSV text expected below holds the first
    // sheet alone.
    book.AddSheet("Second").SetCell(1, 1, 1.0);
    const std::string file = dir.File("stations.xls");
    book.Save(SpreadsheetTargetFor(file));
    fs::create_directory(dir.Path() / "out");
    // The output goes to a folder of its own, apart from the source workbook. An empty path means
    // that the conversion failed, which the ASSERT catches before the file is read.
    const std::string csv = test::LibreOfficeConvert(file, "csv:" + test::CsvUtf8, dir.Path() / "out");
    ASSERT_FALSE(csv.empty()) << "LibreOffice did not convert " << file;
    EXPECT_EQ(test::ReadFileBytes(csv), "Station,Salinity\nMouth,30.5\nÉté ✓,-0.125\n");
}

// ---------------------------------------------------------------------------
// Workbooks written by LibreOffice, read by our readers

TEST(IndependentWriters, OurReadersReadWhatLibreOfficeWritesFromCSV)
{
    if (!test::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    const std::string csv = dir.File("table.csv");
    // The line with only commas makes an empty row between filled ones. 1e-5 should arrive as a
    // number, while the x in the same column stays text.
    test::WriteFileBytes(csv, "Name,Value,Flow\nMouth,30.5,100\nÉté ✓,-0.125,1e-5\n,,\nlast,7,x\n");
    for (const std::string format : {"xlsx", "xls"}) {
        // One folder for each format keeps the two conversions apart.
        const fs::path out = dir.Path() / format;
        fs::create_directory(out);
        const std::string file = test::LibreOfficeConvert(csv, format, out, test::CsvUtf8);
        ASSERT_FALSE(file.empty()) << "LibreOffice did not convert to " << format;
        const Workbook book = Workbook::Load(file);
        ASSERT_EQ(book.SheetCount(), 1) << format;
        const Worksheet& s = book.Sheet(1);
        const struct {
            int row, col;
            CellValue value;
        } cells[] = {{1, 1, "Name"},  {1, 3, "Flow"},   {2, 1, "Mouth"},          {2, 2, 30.5},
                     {2, 3, 100.0},   {3, 1, "Été ✓"}, {3, 2, -0.125},           {3, 3, 1e-5},
                     {4, 1, CellValue()}, {5, 1, "last"}, {5, 2, 7.0}, {5, 3, "x"}};
        for (const auto& c : cells)
            EXPECT_EQ(s.Cell(c.row, c.col), c.value) << format << " " << CellName(c.row, c.col);
        // The empty fourth row must neither end the sheet early nor move the row after it.
        EXPECT_EQ(s.LastRow(), 5) << format;
    }
}

// ---------------------------------------------------------------------------
// Files our readers must refuse, each with the file and the reason

TEST(WorkbookFaults, AnUnreadableWorkbookFailsAtOnceWithTheFileAndTheReason)
{
    TempDir dir;
    Workbook book;
    book.AddSheet("S").SetCell(1, 1, "x");
    book.Save(SpreadsheetTargetFor(dir.File("good.xlsx")));
    book.Save(SpreadsheetTargetFor(dir.File("good.xls")));
    const std::string xlsx = test::ReadFileBytes(dir.File("good.xlsx"));
    const std::string xls = test::ReadFileBytes(dir.File("good.xls"));
    test::WriteFileBytes(dir.File("text.xls"), "Station,X,Y\n1,2,3\n");
    test::WriteFileBytes(dir.File("empty.xlsx"), "");
    // The directory of a zip file stands at its end, so half a file still starts like an .xlsx but
    // cannot be opened.
    test::WriteFileBytes(dir.File("cut.xlsx"), xlsx.substr(0, xlsx.size() / 2));
    // A compound file header takes 512 bytes. With 1000 bytes left the file is still recognized as
    // .xls, and the fault appears only when the sectors behind the header are needed.
    test::WriteFileBytes(dir.File("cut.xls"), xls.substr(0, 1000));
    // The first cases never reach a format reader, because the file is absent or its content
    // matches neither format whatever its extension says. The two cut files are recognized and
    // fail later. For the folder the reason is left empty, which matches any text, so only the
    // prefix is checked.
    const struct {
        std::string file, reason;
    } cases[] = {
        {dir.File("missing.xls"), "No such file or directory"},
        {dir.File("text.xls"), "neither an .xlsx nor an .xls workbook"},
        {dir.File("empty.xlsx"), "neither an .xlsx nor an .xls workbook"},
        {dir.File("cut.xlsx"), "zip package is damaged"},
        {dir.File("cut.xls"), "truncated or damaged"},
        {dir.Path().string(), ""},  // a folder
    };
    for (const auto& c : cases) {
        const std::string message = LoadError(c.file);
        EXPECT_TRUE(message.starts_with("Cannot read spreadsheet \"" + c.file + "\": ")) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

// The 97-2003 library (freexl 1.0.6) dies on this damaged workbook, a file
// its fuzzing harness found; the program reads .xls files in a child process,
// so the file is only refused, and the next workbook still reads.
TEST(WorkbookFaults, AWorkbookThatKillsThe97FormatLibraryIsOnlyRefused)
{
    // The path is built from the source folder, so the test does not depend on the directory it is
    // started in.
    const std::string file = std::string(QUELM_SOURCE_DIR) + "/tests/data/freexl_crash.xls";
    const std::string message = LoadError(file);
    EXPECT_EQ(message, "Cannot read spreadsheet \"" + file + "\": its reader broke down on it: the file is damaged");
    TempDir dir;
    // A normal save and load in the same process, to show that the failed read left nothing behind
    // that disturbs the next one.
    SampleWorkbook().Save(SpreadsheetTargetFor(dir.File("after.xls")));
    const Workbook back = Workbook::Load(dir.File("after.xls"));
    EXPECT_EQ(back.SheetCount(), SampleWorkbook().SheetCount());
}

// ---------------------------------------------------------------------------
// Saves that fail

TEST(WorkbookSaves, AFailedSaveReportsTheFileAndReasonAndKeepsTheOldFile)
{
    TempDir dir;
    for (const std::string name : {"old.xls", "old.xlsx"}) {
        const std::string file = dir.File(name);
        Workbook old;
        old.AddSheet("Old").SetCell(1, 1, "kept");
        old.Save(SpreadsheetTargetFor(file));
        const std::string before = test::ReadFileBytes(file);

        Workbook tooLong;
        tooLong.AddSheet("New").SetCell(1, 1, std::string(40000, 'x'));  // beyond a cell's 32767 characters
        try {
            tooLong.Save(SpreadsheetTargetFor(file));
            // Reached only if the save did not throw. Without it a missing exception would go
            // unnoticed, since the checks on the message sit in the catch block.
            ADD_FAILURE() << name << " saved";
        } catch (const SpreadsheetError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Cannot save spreadsheet \"" + file + "\": ")) << e.what();
            EXPECT_NE(std::string(e.what()).find("A1"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(test::ReadFileBytes(file) == before) << name;
    }
    // The two old workbooks are all the folder may hold. A third entry would be a partly written
    // file that the failed save did not remove.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2)
        << "a temporary file was left behind";
}

// A full disk as the file-size limit makes it, which stops a root user too.
TEST(WorkbookSaves, ASaveCutShortByAFullDiskKeepsTheOldFile)
{
    TempDir dir;
    // Texts that do not compress, so that neither format fits under the limit.
    Workbook big;
    Worksheet& s = big.AddSheet("Big");
    // A fixed seed gives the same numbers on every run, so the size of the workbook and the point
    // where the save breaks do not vary.
    std::mt19937 random(7);
    for (int r = 1; r <= 3000; ++r) s.SetCell(r, 1, std::to_string(random()) + std::to_string(random()));
    for (const std::string name : {"full.xls", "full.xlsx"}) {
        const std::string file = dir.File(name);
        Workbook old;
        old.AddSheet("Old").SetCell(1, 1, "kept");
        old.Save(SpreadsheetTargetFor(file));
        const std::string before = test::ReadFileBytes(file);
        {
            // The limit lies 2000 bytes above the size of the old file, so a save can begin but
            // not finish. The inner block lifts it again before the next round writes its own old
            // file.
            test::ScopedFileSizeLimit limit(before.size() + 2000);
            EXPECT_THROW(big.Save(SpreadsheetTargetFor(file)), SpreadsheetError) << name;
        }
        EXPECT_TRUE(test::ReadFileBytes(file) == before) << name;
    }
}

TEST(WorkbookSaves, AReadOnlyFolderKeepsTheOldFile)
{
    // Permission bits do not hold back root, so the save would succeed and the test would fail for
    // no fault of the program.
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, for whom a read-only folder does not stop writes";
    TempDir dir;
    const std::string file = dir.File("old.xls");
    Workbook book;
    book.AddSheet("S").SetCell(1, 1, "kept");
    book.Save(SpreadsheetTargetFor(file));
    const std::string before = test::ReadFileBytes(file);
    ::chmod(dir.Path().c_str(), 0500);
    // The content changes, so a save that went through would show in the bytes compared at the
    // end.
    book.Sheet(1).SetCell(1, 1, "new");
    // The folder can be entered but takes no new files, while old.xls itself is still writable.
    // The save has to fail all the same, because it must not fall back to overwriting in place.
    // EXPECT_THROW does not leave the test, so write permission is restored in either case.
    EXPECT_THROW(book.Save(SpreadsheetTargetFor(file)), SpreadsheetError);
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_TRUE(test::ReadFileBytes(file) == before);
}

TEST(WorkbookSaves, AFolderThatCannotExistIsReportedWithTheFile)
{
    TempDir dir;
    test::WriteFileBytes(dir.File("plain"), "a regular file, not a folder");
    // The path leads through a regular file, so no folder can be created there. The system's own
    // reason, "Not a directory", has to reach the user next to the file name.
    const std::string file = dir.File("plain") + "/out.xlsx";
    Workbook book;
    book.AddSheet("S");
    try {
        book.Save(SpreadsheetTargetFor(file));
        ADD_FAILURE() << "saved under a regular file";
    } catch (const SpreadsheetError& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
    }
}

TEST(WorkbookSaves, CellsBeyondThe97FormatAreRefusedNamingTheCell)
{
    TempDir dir;
    Workbook book;
    // Column 257 is one past the limit of 256 in the 97-2003 format. Its letters are IW, as 9 * 26
    // + 23 = 257.
    book.AddSheet("Wide").SetCell(1, 257, 1.0);
    try {
        book.Save(SpreadsheetTargetFor(dir.File("wide.xls")));
        ADD_FAILURE() << "saved";
    } catch (const SpreadsheetError& e) {
        EXPECT_NE(std::string(e.what()).find("cell IW1 of sheet \"Wide\""), std::string::npos) << e.what();
    }
    // The same workbook fits the newer format, so the refusal belongs to the target and not to the
    // cell, and the failed save leaves the workbook usable.
    EXPECT_NO_THROW(book.Save(SpreadsheetTargetFor(dir.File("wide.xlsx"))));
}

}  // namespace
}  // namespace quelm
