#include "core/sal_array.h"

#include <functional>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/site.h"
#include "platform/spreadsheet/workbook.h"
#include "tests/support/spreadsheet_tools.h"
#include "tests/support/temp_dir.h"

namespace quelm {
namespace {

using test::TempDir;

// ---------------------------------------------------------------------------
// Interpolation between stations (positions in grid cells)

TSalArray Chain(std::vector<DPoint> stations)
{
    std::vector<TDoubleArray> none;
    return TSalArray(std::move(stations), {}, none, 100, 100);
}

TEST(SalinityStations, CellsAtBetweenAndBeyondTwoStations)
{
    const TSalArray t = Chain({{0, 0}, {10, 0}});
    const TDoubleArray sal = {5, 25};
    const struct {
        int x, y;
        double expected;
    } cases[] = {
        {3, 4, 11},    // between the perpendiculars: distances 3 and 7, weight 0.7
        {5, 0, 15},    // half way along the stretch
        {9, 50, 23},   // far from the line but still between: only the distances along count
        {0, 0, 5},     // at station 1 (on its perpendicular): the station itself
        {10, 0, 25},   // at station 2
        {14, 3, 25},   // beyond the last station: the nearest station
        {-3, 1, 5},    // before the first
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(t.GetSalinity(c.x, c.y, sal), c.expected) << c.x << "," << c.y;
}

TEST(SalinityStations, ABendTakesTheNearestStretchWhoseSidesHoldTheCell)
{
    // Stretch 0 along y = 0, stretch 1 up x = 10 (a vertical stretch, whose
    // perpendiculars are horizontal).
    const TSalArray t = Chain({{0, 0}, {10, 0}, {10, 10}});
    const TDoubleArray sal = {5, 25, 35};
    const struct {
        int x, y;
        double expected;
    } cases[] = {
        {8, 3, 28},   // 3 from stretch 0, 2 from stretch 1: stretch 1, 3 and 7 from its ends
        {2, 1, 9},    // only stretch 0 holds it
        {10, 5, 30},  // on stretch 1, half way
        {12, 12, 35}, // beyond the last station
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(t.GetSalinity(c.x, c.y, sal), c.expected) << c.x << "," << c.y;
}

TEST(SalinityStations, OneStationGivesItsSalinityEverywhere)
{
    const TSalArray t = Chain({{4, 4}});
    for (const auto& [x, y] : {std::pair{0, 0}, {4, 4}, {99, 7}}) EXPECT_DOUBLE_EQ(t.GetSalinity(x, y, {17.5}), 17.5);
}

TEST(SalinityStations, StationsThatCannotFormAChainAreRefusedNamingTheStation)
{
    const auto message = [](std::vector<DPoint> stations) {
        try {
            Chain(std::move(stations));
        } catch (const QuelmError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message({{1, 1}, {5, 5}, {5, 5}}), "Error Reading Salinity Station 3: it lies at the position of station 2");
    EXPECT_EQ(message({{1, 1}, {101, 5}}),
              "Error Reading Salinity Station 2: it lies outside the study grid (at column 101, row 5 of a grid of 100 "
              "columns and 100 rows)");
    EXPECT_EQ(message({}), "Salinity stations: there must be at least one station");
    // Stations that meet again further along the chain are a loop, not a fault.
    EXPECT_EQ(message({{1, 1}, {5, 5}, {1, 1}}), "no error");
}

// ---------------------------------------------------------------------------
// Records by flow and sea-level rise

TSalArray WithRecords(std::vector<SalRec> records, std::vector<TDoubleArray> salinities)
{
    return TSalArray({{0, 0}, {10, 0}}, std::move(records), std::move(salinities), 100, 100);
}

std::string ExtractError(const TSalArray& t, double rslr, double q)
{
    try {
        t.ExtractSalinityRecord(rslr, q);
    } catch (const QuelmError& e) {
        return e.what();
    }
    return "no error";
}

TEST(SalinityStations, RecordsAreInterpolatedInTheRiseOfTheMatchingFlow)
{
    // Unsorted, with a second flow whose records must not count.
    const TSalArray t = WithRecords({{0.5, 100}, {0.0, 100}, {0.25, 250}}, {{20, 40}, {10, 20}, {99, 99}});
    const struct {
        double rslr, q;
        TDoubleArray expected;
    } cases[] = {
        {0.25, 100.0005, {15, 30}},  // flow within 0.001: the mean of the two records
        {0.125, 100, {12.5, 25}},
        {0.5, 100, {20, 40}},        // at a record's rise: that record alone
        {0.0, 100, {10, 20}},
        {0.25, 250, {99, 99}},
    };
    for (const auto& c : cases) {
        const TDoubleArray got = t.ExtractSalinityRecord(c.rslr, c.q);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_DOUBLE_EQ(got[0], c.expected[0]) << c.rslr << " " << c.q;
        EXPECT_DOUBLE_EQ(got[1], c.expected[1]) << c.rslr << " " << c.q;
    }
    EXPECT_EQ(ExtractError(t, 0.25, 100.002), "Salinity Excel flows and QUELM freshwater mean flow do not match.");
    EXPECT_EQ(ExtractError(t, 0.6, 100), "SLR less than Excel min or exceeds Excel max");
    EXPECT_EQ(ExtractError(t, -0.1, 100), "SLR less than Excel min or exceeds Excel max");
}

TEST(SalinityStations, OfRecordsWithEqualRisesTheFirstIsTaken)
{
    const TSalArray t = WithRecords({{0.0, 100}, {0.0, 100}, {1.0, 100}}, {{1, 1}, {9, 9}, {21, 21}});
    EXPECT_DOUBLE_EQ(t.ExtractSalinityRecord(0.0, 100)[0], 1);
    EXPECT_DOUBLE_EQ(t.ExtractSalinityRecord(0.5, 100)[0], 11);
}

// ---------------------------------------------------------------------------
// Reading the workbook

// A site whose run grid is 40 columns by 50 rows of 10 m from (1000, 2000).
struct GridSite {
    GridSite()
    {
        site.LLXCorner = 1000;
        site.LLYCorner = 2000;
        site.RunScale = 10;
        site.RunRows = 50;
        site.RunCols = 40;
    }
    TSite site;
};

// Projected coordinates of grid position (col, row).
double East(double col) { return 1000 + 10 * col; }
double North(double row) { return 2000 + 10 * (50 - row); }

// Three stations and two flows, with the values in the ways users type them:
// numbers, texts with a point and blanks, and after the records a blank
// column A followed by rows that must not be read.
Workbook StationWorkbook()
{
    Workbook book;
    Worksheet& s = book.AddSheet("Stations");
    s.SetCell(1, 1, "Salinity stations");
    s.SetCell(2, 1, 3.0);
    s.SetCell(3, 2, "X");
    s.SetCell(3, 3, "Y");
    s.SetCell(4, 1, "Mouth");
    s.SetCell(4, 2, East(5));
    s.SetCell(4, 3, North(20));
    s.SetCell(5, 2, " " + CellValue(East(15.5)).AsText() + " ");
    s.SetCell(5, 3, North(20));
    s.SetCell(6, 2, East(15.5));
    s.SetCell(6, 3, CellValue(North(30)).AsText());
    Worksheet& r = book.AddSheet("Records");
    r.SetCell(1, 1, "RSLR");
    r.SetCell(1, 2, "Q");
    const double rows[][5] = {{0.0, 100, 30, 20, 10}, {1.0, 100, 32, 24, 16}, {0.0, 50, 33, 30, 25}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 5; ++c) r.SetCell(i + 2, c + 1, rows[i][c]);
    r.SetCell(2, 1, "0");  // a rise typed as text
    r.SetCell(5, 1, "  ");  // blanks only: the records end here
    r.SetCell(6, 1, 2.0);
    r.SetCell(6, 2, "not read");
    return book;
}

TEST(SalinityStationWorkbook, BothFormatsGiveTheStationsAndRecords)
{
    TempDir dir;
    const GridSite g;
    for (const std::string name : {"stations.xls", "stations.xlsx"}) {
        const std::string file = dir.File(name);
        StationWorkbook().Save(SpreadsheetTargetFor(file));
        const auto t = TSalArray::ReadSalArrayfromExcel(file, g.site);
        ASSERT_EQ(t->NSalStations, 3) << name;
        EXPECT_DOUBLE_EQ(t->SLocs[0].X, 5);
        EXPECT_DOUBLE_EQ(t->SLocs[0].Y, 20);
        EXPECT_DOUBLE_EQ(t->SLocs[1].X, 15.5);
        EXPECT_DOUBLE_EQ(t->SLocs[2].Y, 30);
        ASSERT_EQ(t->NSalRecs, 3) << name;
        EXPECT_DOUBLE_EQ(t->SalRecs[1].RSLR, 1.0);
        EXPECT_DOUBLE_EQ(t->SalRecs[2].Q, 50);
        EXPECT_EQ(t->SalPts[1], (TDoubleArray{32, 24, 16}));
        EXPECT_EQ(t->ExtractSalinityRecord(0.5, 100), (TDoubleArray{31, 22, 13}));
        // Stretch 0 runs east along row 20 from column 5 to 15.5; cell
        // (8, 21) lies 3 columns from its start and 7.5 from its end.
        EXPECT_DOUBLE_EQ(t->GetSalinity(8, 21, {30, 20, 10}), 30 * 7.5 / 10.5 + 20 * 3 / 10.5);
    }
}

TEST(SalinityStationWorkbook, AWorkbookWrittenByLibreOfficeIsRead)
{
    if (!test::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    const GridSite g;
    StationWorkbook().Save(SpreadsheetTargetFor(dir.File("ours.xlsx")));
    std::filesystem::create_directory(dir.Path() / "lo");
    const std::string file = test::LibreOfficeConvert(dir.File("ours.xlsx"), "xls", dir.Path() / "lo");
    ASSERT_FALSE(file.empty()) << "LibreOffice did not convert the workbook";
    const auto t = TSalArray::ReadSalArrayfromExcel(file, g.site);
    EXPECT_EQ(t->NSalStations, 3);
    EXPECT_EQ(t->NSalRecs, 3);
    EXPECT_EQ(t->ExtractSalinityRecord(0.5, 100), (TDoubleArray{31, 22, 13}));
}

// Numbers typed as text with the user's decimal comma still read, and the
// point form reads the same in every locale.
TEST(SalinityStationWorkbook, TextNumbersReadWithAPointFirstAndTheLocaleAsAFallback)
{
    TempDir dir;
    const test::GermanLocale german(dir.Path());
    if (!german.Available()) GTEST_SKIP() << "localedef cannot build the de_DE locale (package locales)";
    const GridSite g;
    Workbook book = StationWorkbook();
    book.Sheet(2).SetCell(3, 1, "1,0");   // comma: only the locale reads it
    book.Sheet(2).SetCell(3, 3, "32.0");  // point: read the same everywhere
    const std::string file = dir.File("comma.xlsx");
    book.Save(SpreadsheetTargetFor(file));
    {
        const test::ScopedEnv lang("LC_ALL", test::GermanLocale::Name);
        if (UserDecimalSeparator() != ',') GTEST_SKIP() << "the de_DE locale did not take effect";
        const auto t = TSalArray::ReadSalArrayfromExcel(file, g.site);
        EXPECT_DOUBLE_EQ(t->SalRecs[1].RSLR, 1.0);
        EXPECT_DOUBLE_EQ(t->SalPts[1][0], 32.0);
    }
    const test::ScopedEnv lang("LC_ALL", "C");
    EXPECT_THROW(TSalArray::ReadSalArrayfromExcel(file, g.site), QuelmError);
}

std::string ReadError(const Workbook& book, const std::string& file, const TSite& site)
{
    book.Save(SpreadsheetTargetFor(file));
    try {
        TSalArray::ReadSalArrayfromExcel(file, site);
    } catch (const QuelmError& e) {
        return e.what();
    }
    return "no error";
}

TEST(SalinityStationWorkbook, FaultsAreRefusedNamingTheFileAndTheStationOrCell)
{
    TempDir dir;
    const GridSite g;
    const std::string file = dir.File("bad.xlsx");
    const std::string in = " (\"" + file + "\"";
    const std::string a2 =
        "Incorrect Excel Format.  First Sheet A2 must be an integer representing # of stations with Salinity." + in;
    const struct {
        std::function<void(Workbook&)> spoil;
        std::string expected;
    } cases[] = {
        {[](Workbook& b) { b.Sheet(1).SetCell(2, 1, "three"); }, a2 + ": A2 holds \"three\")"},
        {[](Workbook& b) { b.Sheet(1).SetCell(2, 1, 2.5); }, a2 + ": A2 holds 2.5)"},
        {[](Workbook& b) { b.Sheet(1).SetCell(2, 1, CellValue()); }, a2 + ": A2 holds nothing)"},
        {[](Workbook& b) { b.Sheet(1).SetCell(2, 1, 0.0); }, a2 + ": A2 holds 0, and at least one station is needed)"},
        {[](Workbook& b) { b.Sheet(1).SetCell(2, 1, 5.0); },
         a2 + ": A2 holds 5, but sheet 1 lists stations only to row 6)"},
        {[](Workbook& b) { b.Sheet(1).SetCell(2, 1, 1e12); },
         a2 + ": A2 holds 1E+12, but sheet 1 lists stations only to row 6)"},
        {[](Workbook& b) { b.Sheet(1).SetCell(5, 3, CellValue()); },
         "Error Reading Salinity Station 2" + in + ": C5 holds nothing, not a number)"},
        {[](Workbook& b) { b.Sheet(1).SetCell(4, 2, "east"); },
         "Error Reading Salinity Station 1" + in + ": B4 holds \"east\", not a number)"},
        {[](Workbook& b) {
             b.Sheet(1).SetCell(6, 2, East(15.5));
             b.Sheet(1).SetCell(6, 3, North(20));
         },
         "Error Reading Salinity Station 3" + in + ", sheet 1 row 6): it lies at the position of station 2"},
        {[](Workbook& b) { b.Sheet(1).SetCell(4, 2, East(-1)); },
         "Error Reading Salinity Station 1" + in +
             ", sheet 1 row 4): it lies outside the study grid (at column -1, row 20 of a grid of 40 columns and 50 rows)"},
        {[](Workbook& b) { b.Sheet(2).SetCell(3, 4, "n/a"); },
         "Error Reading Sheet 2 data at Row3, Col4" + in + ": D3 holds \"n/a\", not a number)"},
        {[](Workbook& b) { b.Sheet(2).SetCell(4, 5, CellValue()); },
         "Error Reading Sheet 2 data at Row4, Col5" + in + ": E4 holds nothing, not a number)"},
        {[](Workbook& b) { b.Sheet(2).SetCell(2, 2, CellValue::Boolean(true)); },
         "Error Reading Sheet 2 data at Row2, Col2" + in + ": B2 holds TRUE, not a number)"},
    };
    for (const auto& c : cases) {
        Workbook book = StationWorkbook();
        c.spoil(book);
        EXPECT_EQ(ReadError(book, file, g.site), c.expected);
    }

    Workbook oneSheet;
    oneSheet.AddSheet("Stations");
    oneSheet.Sheet(1).SetCell(2, 1, 1.0);
    oneSheet.Sheet(1).SetCell(4, 2, East(1));
    oneSheet.Sheet(1).SetCell(4, 3, North(1));
    EXPECT_EQ(ReadError(oneSheet, file, g.site), "Workbook \"" + file + "\" has no sheet 2 (it has 1)");

    test::WriteFileBytes(dir.File("text.xls"), "RSLR,Q\n");
    try {
        TSalArray::ReadSalArrayfromExcel(dir.File("text.xls"), g.site);
        ADD_FAILURE() << "read a text file";
    } catch (const QuelmError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read spreadsheet \"" + dir.File("text.xls") +
                                             "\": the file is neither an .xlsx nor an .xls workbook");
    }

    TSite noGrid;
    EXPECT_EQ(ReadError(StationWorkbook(), file, noGrid),
              "Salinity stations \"" + file + "\" cannot be placed: the run grid is not computed");
}

}  // namespace
}  // namespace quelm
