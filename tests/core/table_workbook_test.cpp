// A table of texts saved as a workbook: read back by the project's reader and
// by independent ones, in both formats, and a failed save that keeps the old file.
#include "core/table_workbook.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/site.h"
#include "core/site_param_table.h"
#include "platform/spreadsheet/workbook.h"
#include "support/file_size_limit.h"
#include "support/spreadsheet_tools.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::TempDir;

// The site table of a site with one subsite, as the site editor exports it.
std::vector<std::vector<std::string>> SiteCells()
{
    TSite site;
    site.GlobalSite.Description = "Bay";
    site.GlobalSite.GTideRange = 1.25;
    site.GlobalSite.NWI_Photo_Date = 2010;
    site.AddSubSite().Description = "Marsh \"north\"";
    return SiteParamTable(true, true).Cells(site, NumberLocale{});
}

TEST(TableWorkbook, BothFormatsReadBackAsTheTable)
{
    TempDir dir;
    for (const std::string name : {"sites.xlsx", "sites.xls"}) {
        const std::string file = dir.File(name);
        EXPECT_EQ(SaveAsExcelFile(SiteCells(), "Elev Analysis", file), file);
        const Workbook wb = Workbook::Load(file);
        ASSERT_EQ(wb.SheetCount(), 1) << name;
        const Worksheet& ws = wb.Sheet(1);
        EXPECT_EQ(ws.Name(), "Elev Analysis");
        EXPECT_EQ(ws.LastRow(), 69);
        EXPECT_EQ(ws.LastCol(), 3);
        EXPECT_EQ(ws.Cell(1, 1), CellValue("Parameter"));
        EXPECT_EQ(ws.Cell(1, 3), CellValue("SubSite 1"));
        EXPECT_EQ(ws.Cell(2, 2), CellValue("Bay"));
        EXPECT_EQ(ws.Cell(2, 3), CellValue("Marsh \"north\""));
        EXPECT_EQ(ws.Cell(3, 2), CellValue(2010.0));  // numbers as numbers
        EXPECT_EQ(ws.Cell(9, 2), CellValue(1.25));
        EXPECT_EQ(ws.Cell(25, 2), CellValue("False"));
        EXPECT_EQ(ws.Cell(69, 1), CellValue("Tidal Fresh Notes"));
        EXPECT_TRUE(ws.Cell(69, 2).IsEmpty());
    }
    // A name of another extension gets the OOXML one.
    EXPECT_EQ(SaveAsExcelFile(SiteCells(), "Elev Analysis", dir.File("sites.csv")), dir.File("sites.csv.xlsx"));
}

TEST(TableWorkbook, OpenpyxlReadsTheTable)
{
    if (!test::HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    TempDir dir;
    const std::string file = dir.File("sites.xlsx");
    SaveAsExcelFile(SiteCells(), "Elev Analysis", file);
    const std::string out = test::RunPython("import sys, openpyxl\n"
                                            "ws = openpyxl.load_workbook(sys.argv[1])['Elev Analysis']\n"
                                            "print(ws.max_row, ws.max_column, ws['A1'].value, ws['C2'].value,\n"
                                            "      repr(ws['B3'].value), repr(ws['B9'].value))\n",
                                            test::ShellQuoted(file));
    EXPECT_EQ(out, "69 3 Parameter Marsh \"north\" 2010 1.25\n");
}

TEST(TableWorkbook, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    TempDir dir;
    const std::string file = dir.File("sites.xlsx");
    test::WriteFileBytes(file, "old");
    try {
        test::ScopedFileSizeLimit limit(2048);  // a disk that fills part way
        SaveAsExcelFile(SiteCells(), "Elev Analysis", file);
        ADD_FAILURE() << "the save should have failed";
    } catch (const QuelmError& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
    EXPECT_TRUE(test::ReadFileBytes(file) == "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary file left
}

}  // namespace
}  // namespace quelm
