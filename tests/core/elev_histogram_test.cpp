// The elevation histogram lines and the worksheet of the full distributions,
// as data; one round trip of the worksheet through the writer, the project's
// reader and openpyxl.
#include "core/elev_histogram.h"

#include <gtest/gtest.h>

#include "platform/spreadsheet/workbook.h"
#include "support/spreadsheet_tools.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

// Categories "A" (cells in area 1), "Empty" (none), "B" and "C"; combination
// K = 1 (HTU above MTL) spans -1 to 1.5 for the categories with cells.
TCategories Categories()
{
    TCategories cats;
    for (const char* name : {"A", "Empty", "B", "C"}) {
        TCategory& c = cats.Cats.emplace_back();
        c.TextName = name;
        c.ElevationStats.resize(2);
        if (std::string(name) == "Empty") continue;
        TElevStats& s = c.ElevationStats[1];
        s.N = 20;
        s.Stats[0].Min = -1;
        s.Stats[0].Max = 1.5;
        for (int b = 0; b < ElevHistogramBins; b += 5) s.Histogram[0][static_cast<size_t>(b)] = 1;  // 100 cells
        s.Histogram[0][1] = 4;
    }
    return cats;
}

TEST(ElevHistogram, DrawnBinsSumTheStoredBins)
{
    const TCategories cats = Categories();
    const TCategory& a = cats.Cats[0];
    // 100 bins: each sums five stored bins; bin 0 has 1 + 4 cells.
    auto hundred = ElevHistogramSeries(a, 1, 1, 100, false);
    ASSERT_TRUE(hundred);
    ASSERT_EQ(hundred->Points.size(), 201u);
    EXPECT_NEAR(hundred->Points[0].X, -1 + 1e-10, 1e-12);
    EXPECT_DOUBLE_EQ(hundred->Points[0].Y, 5.0 / 20);
    EXPECT_DOUBLE_EQ(hundred->Points[1].X, -0.975);
    EXPECT_DOUBLE_EQ(hundred->Points[2].Y, 1.0 / 20);
    EXPECT_DOUBLE_EQ(hundred->Points[200].X, 1.5);
    EXPECT_DOUBLE_EQ(hundred->Points[200].Y, 0);
    // 500 bins: one stored bin each; counts instead of fractions.
    auto all = ElevHistogramSeries(a, 1, 1, 500, true);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->Points.size(), 1001u);
    EXPECT_DOUBLE_EQ(all->Points[0].Y, 1);
    EXPECT_DOUBLE_EQ(all->Points[2].Y, 4);
    EXPECT_DOUBLE_EQ(all->Points[4].Y, 0);
    EXPECT_DOUBLE_EQ(all->Points[10].Y, 1);
    // No cells, no statistics for the area, or a combination out of range: no line.
    EXPECT_FALSE(ElevHistogramSeries(cats.Cats[1], 1, 1, 100, false));
    EXPECT_FALSE(ElevHistogramSeries(a, 0, 1, 100, false));
    EXPECT_FALSE(ElevHistogramSeries(a, 2, 1, 100, false));
    EXPECT_FALSE(ElevHistogramSeries(a, 1, 9, 100, false));
    EXPECT_EQ(ElevCellCount(a, 1), 20);
    EXPECT_EQ(ElevCellCount(a, 7), 0);
}

TEST(ElevHistogram, TheWorksheetHoldsTwoColumnsPerCategoryWithCells)
{
    const TCategories cats = Categories();
    Worksheet ws("Sheet1");
    WriteElevHistogramSheet(ws, cats, 1, ElevCombination(0, 1), "HTU", "MTL");
    EXPECT_EQ(ws.Name(), "Units=HTU, Zero=MTL");
    // Three categories with cells fill columns A to F, 503 rows each.
    EXPECT_EQ(ws.LastCol(), 6);
    EXPECT_EQ(ws.LastRow(), 503);
    EXPECT_EQ(ws.Cell(1, 1), CellValue("A"));
    EXPECT_TRUE(ws.IsBold(1, 1));
    EXPECT_EQ(ws.Cell(1, 3), CellValue("B"));
    EXPECT_EQ(ws.Cell(1, 5), CellValue("C"));
    EXPECT_TRUE(ws.IsBold(1, 5));
    EXPECT_FALSE(ws.IsBold(2, 1));
    EXPECT_EQ(ws.Cell(2, 1), CellValue("Elev. (HTU,MTL)"));
    EXPECT_EQ(ws.Cell(2, 2), CellValue("Frequency"));
    EXPECT_EQ(ws.Cell(3, 1), CellValue(-1.0));
    EXPECT_EQ(ws.Cell(3, 2), CellValue(0.0));
    EXPECT_EQ(ws.Cell(4, 1), CellValue(-1 + 2.5 / 500));
    EXPECT_EQ(ws.Cell(4, 2), CellValue(1.0 / 20));
    EXPECT_EQ(ws.Cell(5, 2), CellValue(4.0 / 20));
    EXPECT_EQ(ws.Cell(503, 3), CellValue(1.5));
}

TEST(ElevHistogram, TheSavedWorkbookReadsBack)
{
    test::TempDir dir;
    const TCategories cats = Categories();
    Workbook book;
    WriteElevHistogramSheet(book.AddSheet("Sheet1"), cats, 1, ElevCombination(1, 2), "m", "MHHW");
    for (const std::string name : {"hist.xlsx", "hist.xls"}) {
        const std::string file = dir.File(name);
        book.Save(SpreadsheetTargetFor(file));
        const Workbook back = Workbook::Load(file);
        ASSERT_EQ(back.SheetCount(), 1) << name;
        // Combination 6 has no statistics in the fixture: the categories' ranges are 0 to 0.
        EXPECT_EQ(back.Sheet(1).Name(), "Units=m, Zero=MHHW") << name;
        EXPECT_EQ(back.Sheet(1).Cell(2, 3), CellValue("Elev. (m,MHHW)")) << name;
        EXPECT_EQ(back.Sheet(1).LastRow(), 503) << name;
    }
    if (!test::HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string out = test::RunPython("import sys, openpyxl\n"
                                            "ws = openpyxl.load_workbook(sys.argv[1])['Units=m, Zero=MHHW']\n"
                                            "print(ws.max_row, ws.max_column, ws['A1'].value, ws['A1'].font.b,\n"
                                            "      ws['B2'].value, ws['E1'].value)\n",
                                            test::ShellQuoted(dir.File("hist.xlsx")));
    EXPECT_EQ(out, "503 6 A True Frequency C\n");
}

}  // namespace
}  // namespace quelm
