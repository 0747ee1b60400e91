/*
 * Tests the salinity statistics window: its table, sorting, histogram, axis limits, run button,
 * rule editor and spreadsheet export. Most tests fill the statistics of two categories by hand and
 * call ShowSalinityAnalysis(), which rebuilds the table from the simulation, so it is called again
 * after a change to the simulation. One test instead lets the engine compute the statistics from
 * map cells. Messages, questions and file choices come from fakes whose answers must be queued
 * before the click that uses them.
 */
#include "shell/salinity_form.h"

#include <unistd.h>

#include <array>
#include <filesystem>

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "platform/spreadsheet/workbook.h"
#include "scoped_locale.h"
#include "shell/sal_rule_form.h"
#include "support/file_size_limit.h"
#include "support/map_cells.h"
#include "support/spreadsheet_tools.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ScopedFakeChooser;
using test::ScopedFakeMessages;
using test::ScopedLocale;

constexpr int32_t Swamp = 2;  // in the classic set of categories

// A simulation whose categories 0 and 2 have salinity statistics: category 0
// 4 cells at 30-day level (two at 0 ppt, two at 20 ppt), category 2 10 cells.
struct Fixture {
    Fixture()
    {
        sim.Changed = false;
        // Marks the statistics as present; without it the table shows nothing but its header.
        sim.Init_SalStats = true;
        TSalStats& a = sim.Categories.Cats[0].SalinityStats;
        a.N = {4, 4, 4, 4};
        // The first index is the level counted from 0, so 3 is the 30-day level. The two counts
        // add up to the 4 cells given in N.
        a.Histogram[3][0] = 2;
        a.Histogram[3][57] = 2;
        a.Mean = {1, 2, 3, 10};
        TSalStats& c = sim.Categories.Cats[2].SalinityStats;
        c.N = {10, 10, 10, 10};
        c.Histogram[3][90] = 10;
        // One mean for each level. The table test finds the last, 31.5, in the 30-day column and
        // the first, 5, when a salinity file leaves just level 1.
        c.Mean = {5, 6, 7, 31.5};
        form.SS = &sim;
    }
    // Declared before the form, which holds a pointer to it and so has to be destroyed first.
    TQUELM_Simulation sim{false};
    TSalinityForm form;
};

QString Cell(const TSalinityForm& form, int row, int col) { return form.SalGrid.item(row, col)->text(); }

TEST(SalinityForm, TheTableHasFifteenColumnsOrNineWithASalinityFile)
{
    const ScopedLocale locale(QLocale::c());
    Fixture f;
    f.form.ShowSalinityAnalysis();
    EXPECT_EQ(f.form.windowTitle(), "Salinity Statistics by Wetland Category");
    ASSERT_EQ(f.form.SalGrid.columnCount(), 15);
    EXPECT_EQ(f.form.SalGrid.rowCount(), f.sim.Categories.NCats());
    EXPECT_EQ(f.form.SalGrid.horizontalHeaderItem(1)->text(), "n cells MHHW");
    EXPECT_EQ(f.form.SalGrid.horizontalHeaderItem(13)->text(), "mean(30D)");
    EXPECT_EQ(f.form.SalGrid.columnWidth(0), 205);
    EXPECT_EQ(f.form.SalGrid.columnWidth(2), 10);
    EXPECT_GE(f.form.SalGrid.columnWidth(3), 72);  // or as wide as its title needs
    EXPECT_EQ(Cell(f.form, 2, 13), "31.5");
    // With a salinity file: level 1 only.
    f.sim.SalFileN = "salinity.asc";
    f.form.ShowSalinityAnalysis();
    ASSERT_EQ(f.form.SalGrid.columnCount(), 9);
    EXPECT_EQ(f.form.SalGrid.horizontalHeaderItem(3)->text(), "5th pctile");
    EXPECT_EQ(Cell(f.form, 2, 4), "5");
    // Without statistics only the header has text.
    f.sim.Init_SalStats = false;
    // The salinity file is still set here; what empties the rows is the missing statistics.
    f.form.ShowSalinityAnalysis();
    EXPECT_EQ(Cell(f.form, 2, 0), "");
}

TEST(SalinityForm, ADoubleClickedHeaderSortsAndASecondReverses)
{
    const ScopedLocale locale(QLocale::c());
    Fixture f;
    f.form.ShowSalinityAnalysis();
    // Ascending puts the zeros first, then category 0 with a mean of 10 and category 2 with 31.5
    // in the last row.
    f.form.SalGridDblClick(13);  // mean(30D): only rows 0 and 2 have cells, the rest 0
    EXPECT_TRUE(f.form.SortUp);
    const auto n = static_cast<size_t>(f.sim.Categories.NCats());
    // RowCategories() tells which category a table row holds, since after sorting the row number
    // no longer does.
    EXPECT_EQ(f.form.RowCategories()[n - 1], 2u);
    EXPECT_EQ(f.form.RowCategories()[n - 2], 0u);
    EXPECT_EQ(Cell(f.form, static_cast<int>(n) - 1, 13), "31.5");
    f.form.SalGridDblClick(13);
    EXPECT_FALSE(f.form.SortUp);
    EXPECT_EQ(f.form.RowCategories()[0], 2u);
    EXPECT_EQ(Cell(f.form, 0, 0).toStdString(), f.sim.Categories.Cats[2].TextName);
    // By name, ignoring case.
    f.form.SalGridDblClick(0);
    EXPECT_FALSE(f.form.SortUp);
    f.form.SalGridDblClick(0);
    EXPECT_TRUE(f.form.SortUp);
    for (int r = 1; r < f.form.SalGrid.rowCount(); ++r)
        EXPECT_LE(Cell(f.form, r - 1, 0).toLower(), Cell(f.form, r, 0).toLower());
}

TEST(SalinityForm, TheHistogramDrawsEveryCategoryWithCells)
{
    const ScopedLocale locale(QLocale::c());
    Fixture f;
    f.form.ShowSalinityAnalysis();
    // The other categories have no cells and get no series, so series 1 belongs to category 2.
    ASSERT_EQ(f.form.Chart1.SeriesCount(), 2);
    EXPECT_EQ(f.form.Chart1.SeriesData(0).Title, f.sim.Categories.Cats[0].TextName);
    // Two points for each bin and one more: 2 * 50 + 1 = 101.
    EXPECT_EQ(f.form.Chart1.SeriesData(0).Points.size(), 101u);  // 50 bins
    // Shares are fractions: 2 of the 4 cells are at 0 ppt.
    EXPECT_DOUBLE_EQ(f.form.Chart1.SeriesData(0).Points[0].Y, 0.5);
    f.form.SuppressZeroBox.setChecked(true);
    f.form.GraphSalinities();
    // Leaving out the zeros takes away the two points of one bin.
    EXPECT_EQ(f.form.Chart1.SeriesData(0).Points.size(), 99u);
    f.form.ComboBox2.setCurrentIndex(0);  // 5 bins
    f.form.GraphSalinities();
    // 2 * 5 + 1 = 11 points, less the two of the suppressed bin.
    EXPECT_EQ(f.form.Chart1.SeriesData(1).Points.size(), 9u);
    // A point clicked tells its category, salinity and share.
    ScopedFakeMessages m({});
    // All 10 cells of category 2 fall into the same bin, so the message gives 100%.
    f.form.Chart1ClickSeries(1, 6);
    ASSERT_EQ(m->shown.size(), 1u);
    EXPECT_EQ(m->shown[0].text, f.sim.Categories.Cats[2].TextName + ", Salinity 28:  100%");
}

TEST(SalinityForm, FixedAxisEndsInTheWrongOrderAreRefused)
{
    const ScopedLocale locale(QLocale::c());
    Fixture f;
    f.form.ShowSalinityAnalysis();
    ScopedFakeMessages m({});
    f.form.XAxis.FixedMin.setChecked(true);
    f.form.XAxis.MinEdit.setText("2");
    f.form.XAxis.FixedMax.setChecked(true);
    f.form.XAxis.MaxEdit.setText("30");
    // First a valid range, so that the refusal below has limits to fall back on.
    f.form.GraphSalinities();
    EXPECT_EQ(f.form.Chart1.BottomAxis().min(), 2);
    EXPECT_EQ(f.form.Chart1.BottomAxis().max(), 30);
    f.form.XAxis.MinEdit.setText("10");
    f.form.XAxis.MaxEdit.setText("5");
    f.form.GraphSalinities();
    // Still one message in all, so the valid range before raised none.
    ASSERT_EQ(m->shown.size(), 1u);
    EXPECT_EQ(m->shown[0].text, "The maximum must be greater than the minimum.");
    // A refused pair changes neither end; the axis keeps 2 to 30.
    EXPECT_EQ(f.form.Chart1.BottomAxis().min(), 2);
    EXPECT_EQ(f.form.Chart1.BottomAxis().max(), 30);
    // A fixed minimum with an automatic maximum.
    f.form.XAxis.AutoMax.setChecked(true);
    // The minimum box still holds 10, which is accepted now that the 5 in the maximum box no
    // longer counts.
    f.form.GraphSalinities();
    EXPECT_EQ(f.form.Chart1.BottomAxis().min(), 10);
    EXPECT_GE(f.form.Chart1.BottomAxis().max(), 35);
    // Entering a box selects its "Fixed" button.
    f.form.XAxis.AutoMin.setChecked(true);
    // Sent by hand, so the test does not depend on the window getting the real focus.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&f.form.XAxis.MinEdit, &in);
    EXPECT_TRUE(f.form.XAxis.FixedMin.isChecked());
}

TEST(SalinityForm, TheRunButtonNeedsTheCellsInMemoryOrARun)
{
    Fixture f;
    // The button is enabled by a year other than 0, or by a loaded map together with a salinity
    // raster. A loaded map with no salinity file or with a workbook of stations is not enough.
    const struct {
        const char* salinity;
        bool mapLoaded;
        int32_t year;
        bool enabled;
    } cases[] = {
        {"", false, 0, false},           {"sal.asc", false, 0, false}, {"sal.asc", true, 0, true},
        {"stations.xlsx", true, 0, false}, {"", false, 2050, true},     {"", true, 0, false},
    };
    for (const auto& c : cases) {
        f.sim.SalFileN = c.salinity;
        f.sim.Year = c.year;
        f.form.MapLoaded = c.mapLoaded;
        f.form.ShowSalinityAnalysis();
        EXPECT_EQ(f.form.RunSalinityAnalysis.isEnabled(), c.enabled) << c.salinity << c.mapLoaded << c.year;
        // The warning is the counterpart of the button: hidden exactly when the button can be
        // used.
        EXPECT_EQ(f.form.RunLabelWarning.isHidden(), c.enabled) << c.salinity << c.mapLoaded << c.year;
        EXPECT_TRUE(f.form.ComboBox1.isHidden());
        for (QCheckBox* b : f.form.CategoryBoxes) EXPECT_FALSE(b->isEnabled());
    }
}

TEST(SalinityForm, TheRunButtonShowsTheEngineStatisticsOfTheCellsInMemory)
{
    const ScopedLocale locale(QLocale::c());
    // Three swamp cells of a salinity raster at 2, 4 and 9 ppt.
    test::MapCells m(1, 3);
    m.sim.SalFileN = "salinity.asc";
    for (int c = 0; c < 3; ++c) {
        CompressedCell cell = m.Cell(Swamp);
        // Only the first level is filled, as that is the one the table shows with a salinity file.
        cell.Sal = {std::array<float, 3>{2, 4, 9}[static_cast<size_t>(c)], 0, 0, 0};
        m.Set(0, c, cell);
    }
    TSalinityForm form;
    form.SS = &m.sim;
    // Opened from the main window after a run: enabled, but nothing to aggregate from.
    m.sim.Year = 2050;
    form.ShowSalinityAnalysis();
    EXPECT_TRUE(form.RunSalinityAnalysis.isEnabled());
    // The year enables the button, but MapLoaded is still false, so the click leaves the
    // statistics unset.
    form.RunSalinityAnalysisClick();
    EXPECT_FALSE(m.sim.Init_SalStats);
    EXPECT_EQ(Cell(form, Swamp, 0), "");  // the header only
    // From the map window the engine aggregates them and the table shows them.
    form.MapLoaded = true;
    form.RunSalinityAnalysisClick();
    ASSERT_TRUE(m.sim.Init_SalStats);
    // Nothing has been sorted yet, so the row number equals the category number.
    const auto row = static_cast<int>(Swamp);
    EXPECT_EQ(Cell(form, row, 0).toStdString(), m.sim.Categories.Cats[Swamp].TextName);
    EXPECT_EQ(Cell(form, row, 1), "3");
    // (2 + 4 + 9) / 3 = 5.
    EXPECT_EQ(Cell(form, row, 4), "5");  // the mean
    EXPECT_EQ(Cell(form, row, 7), "2");  // the minimum
    EXPECT_EQ(Cell(form, row, 8), "9");  // the maximum
}

TEST(SalinityForm, TheRulesButtonOpensTheRuleEditorAndCountsTheRules)
{
    Fixture f;
    TSalRuleForm rules;
    f.form.SalRuleForm = &rules;
    f.form.ShowSalinityAnalysis();
    EXPECT_EQ(f.form.SalNumLabel.text(), "(none defined)");
    // Queued before the click because the rule editor blocks until it is accepted.
    QTimer::singleShot(0, &rules, [&] {
        rules.NewButtonClick();
        rules.NewButtonClick();
        rules.accept();
    });
    f.form.DefineSalinityRulesClick();
    // The salinity form has to hand over its own simulation before it opens the editor.
    EXPECT_EQ(rules.SS, &f.sim);
    EXPECT_EQ(f.sim.SalRules.NRules(), 2);
    // The label is refreshed when the editor closes; it said that none were defined before.
    EXPECT_EQ(f.form.SalNumLabel.text(), "2 rules defined");
}

TEST(SalinityForm, TheExportReadsBackAsTheTableShown)
{
    // German writes a decimal comma, so a number exported as the text on screen would not read
    // back as 31.5.
    const ScopedLocale locale(QLocale(QLocale::German));
    Fixture f;
    test::TempDir dir;
    ScopedFakeChooser chooser;
    // Declines the offer to view the file, so no outside program is started.
    ScopedFakeMessages m({MsgAnswer::No});
    f.form.ShowSalinityAnalysis();
    f.form.SalGridDblClick(13);
    f.form.SalGridDblClick(13);  // descending: category 2 first
    chooser->saveAnswers.push_back(SaveFileAnswer{dir.File("salinity.xls"), 1});
    f.form.ExcelExportClick();
    ASSERT_EQ(chooser->saved.size(), 1u);
    EXPECT_EQ(chooser->saved[0].Filter, "Excel files (*.xls)|*.xls|All files (*.*)|*.*");
    EXPECT_EQ(chooser->saved[0].DefaultSuffix, "xls");
    ASSERT_EQ(m->asked.size(), 1u);
    EXPECT_EQ(m->asked[0].text, "Data Saved to " + dir.File("salinity.xls") + ".  View now?");
    const Workbook wb = Workbook::Load(dir.File("salinity.xls"));
    const Worksheet& ws = wb.Sheet(1);
    EXPECT_EQ(ws.Name(), "Sal Analysis");
    // One row for each category below the header row.
    EXPECT_EQ(ws.LastRow(), f.sim.Categories.NCats() + 1);
    EXPECT_EQ(ws.LastCol(), 15);
    // The sheet counts rows and columns from 1, so table column 13 is sheet column 14 and the
    // first category stands in row 2.
    EXPECT_EQ(ws.Cell(1, 14), CellValue("mean(30D)"));
    EXPECT_EQ(ws.Cell(2, 1), CellValue(f.sim.Categories.Cats[2].TextName));
    EXPECT_EQ(ws.Cell(2, 14), CellValue(31.5));  // a number, whatever the locale shows
    // Category 0 comes second in descending order, and its count of 4 is stored as a number.
    EXPECT_EQ(ws.Cell(3, 2), CellValue(4.0));
}

TEST(SalinityForm, AFailedExportNamesTheFileAndKeepsTheOldOne)
{
    Fixture f;
    test::TempDir dir;
    const std::string file = dir.File("salinity.xls");
    test::WriteFileBytes(file, "old");
    ScopedFakeChooser chooser;
    // This Yes must stay unused: the offer to view would take it, and the check on the questions
    // asked would fail.
    ScopedFakeMessages m({MsgAnswer::Yes});
    f.form.ShowSalinityAnalysis();
    chooser->saveAnswers.push_back(SaveFileAnswer{file, 1});
    {
        // The limit ends with this block, so the checks after it run without it.
        test::ScopedFileSizeLimit limit(1024);  // a disk that fills part way
        f.form.ExcelExportClick();
    }
    ASSERT_EQ(m->shown.size(), 1u);
    // Finding the text at position 0 tests the beginning alone; the reason after the colon depends
    // on the system.
    EXPECT_EQ(m->shown[0].text.rfind("Data could not be saved to " + file + ": ", 0), 0u) << m->shown[0].text;
    EXPECT_TRUE(m->asked.empty());  // no offer to view what was not saved
    // The old content must survive a write that breaks off part way.
    EXPECT_TRUE(test::ReadFileBytes(file) == "old");
}

TEST(SalinityForm, AnExportIntoAReadOnlyFolderIsRefusedBeforeWriting)
{
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, for whom a read-only folder does not stop writes";
    Fixture f;
    test::TempDir dir;
    const std::string file = dir.File("salinity.xls");
    test::WriteFileBytes(file, "old");
    ScopedFakeChooser chooser;
    ScopedFakeMessages m({MsgAnswer::Yes});
    f.form.ShowSalinityAnalysis();
    // Read and execute let the folder be listed and entered, but no file in it can be created or
    // replaced.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    chooser->saveAnswers.push_back(SaveFileAnswer{file, 1});
    f.form.ExcelExportClick();
    // Restored before the first ASSERT, which could leave the test early with a folder that cannot
    // be emptied.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    ASSERT_EQ(m->shown.size(), 1u);
    // A different text from that of a write that breaks off, which shows that the export stopped
    // at its check beforehand.
    EXPECT_EQ(m->shown[0].text, "Cannot gain exclusive access to the file to overwrite it.");
    EXPECT_TRUE(m->asked.empty());
    EXPECT_TRUE(test::ReadFileBytes(file) == "old");
}

}  // namespace
}  // namespace quelm
