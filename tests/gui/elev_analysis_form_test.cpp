/*
 * Runs the elevation window inside its own modal loop and compares its table with what the
 * simulation holds during and after the edit. Edit queues a script, opens the window and closes it
 * again if the script has not; Type passes text through the handlers for selecting, editing and
 * leaving a cell. Rows move when the table is sorted, so the tests go from row to category through
 * the form's WhichRow. Fixture supplies made-up statistics for the table, the histograms and the
 * export, while the tests that start an analysis bring real map cells.
 */
#include "shell/elev_analysis_form.h"

#include <functional>

#include <QTimer>
#include <gtest/gtest.h>

#include "core/categories.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "platform/spreadsheet/workbook.h"
#include "scoped_locale.h"
#include "shell/elev_hist_form.h"
#include "support/map_cells.h"
#include "support/spreadsheet_tools.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ScopedFakeChooser;
using test::ScopedFakeMessages;
using test::ScopedLocale;

// A site with one subsite and one output site (four statistics areas), a
// global tide range of 1.6 m, and statistics for every category in every area:
// category c has 10 * c cells in area 0.
struct Fixture {
    Fixture()
    {
        // Cleared so that a true value later on can come only from what happens in the window.
        sim.Changed = false;
        sim.Site.GlobalSite.GTideRange = 1.6;
        sim.Site.AddSubSite().Description = "North marsh";
        sim.Site.AddOutputSite().Description = "Harbour";
        // The four areas are, in order, the entire site, the global subsite, the subsite at index
        // 2 and the output site at index 3.
        for (TCategory& c : sim.Categories.Cats) c.ElevationStats.resize(4);
        for (size_t c = 0; c < sim.Categories.Cats.size(); ++c)
            sim.Categories.Cats[c].ElevationStats[0].N = static_cast<int64_t>(10 * c);
        // Has to equal the number of areas of the site, or the window throws the statistics away
        // when it opens.
        sim.NElevStats = 4;
        sim.Init_ElevStats = true;
        form.ElevHist = &hist;
    }
    // The data row of category c.
    int RowOf(int32_t c) const
    {
        for (size_t r = 0; r < form.WhichRow.size(); ++r)
            if (form.WhichRow[r] == c) return static_cast<int>(r);
        return -1;
    }
    TQUELM_Simulation sim{false};
    TElevAnalysisForm form;
    TElevHist hist;
};

// ElevationAnalysis blocks until the window closes, so the script is queued first and runs inside
// its loop. A failed ASSERT leaves only the script, and the lines after it still close the window.
void Edit(TElevAnalysisForm& form, TQUELM_Simulation& sim, const std::function<void()>& script)
{
    QTimer::singleShot(0, &form, [&] {
        script();
        // A script that has accepted or cancelled has already hidden the window. Rejecting is left
        // for the others, since without it the call below would not return.
        if (form.isVisible()) form.reject();
    });
    form.ElevationAnalysis(sim);
}

// The row counts the header as row 0, so data row 0 is row 1 here, whereas TSGrid.item counts data
// rows from 0. Columns are the same in both.
void Type(TElevAnalysisForm& form, int row, int col, const QString& text)
{
    form.TSGridSelectCell(row, col);
    form.TSGridSetEditText(row, col, text);
    form.TSGridExit();
}

// The number of rows to expect, since categories with NoCategory as InundateTo are left out of the
// table.
int32_t Listed(const TCategories& cats)
{
    int32_t n = 0;
    for (const TCategory& c : cats.Cats) n += c.InundateTo != NoCategory;
    return n;
}

TEST(ElevAnalysisForm, OpensMaximisedWithTheAreasAndTheCategoryRows)
{
    const ScopedLocale locale(QLocale::c());
    Fixture f;
    Edit(f.form, f.sim, [&] {
        EXPECT_EQ(f.form.windowTitle(), "Elevation Inputs and Analysis");
        EXPECT_TRUE(f.form.windowState() & Qt::WindowMaximized);
        ASSERT_EQ(f.form.ElevAreasBox.count(), 4);
        EXPECT_EQ(f.form.ElevAreasBox.itemText(2), "North marsh");
        EXPECT_EQ(f.form.ElevAreasBox.itemText(3), "Harbour");
        EXPECT_EQ(f.form.TSGrid.columnCount(), 16);
        EXPECT_EQ(f.form.TSGrid.rowCount(), Listed(f.sim.Categories));
        // A half tide unit is half the tide range of the global site: 1.6 / 2 = 0.8 m.
        EXPECT_EQ(f.form.HTULabel.text(), "\"HTU\" = Half Tide Units approx 0.8 meters (based on \"Global\" Site Record)");
        EXPECT_EQ(f.form.TSGrid.horizontalHeaderItem(5)->text(), "Min (HTU)");
        EXPECT_TRUE(f.form.HistFormButton.isEnabled());
        EXPECT_EQ(f.form.ElevAnalysisLabel.text(), "");
        // Without the cells in memory the analysis cannot run.
        EXPECT_FALSE(f.form.ElevAnalysis.isEnabled());
        EXPECT_FALSE(f.form.ElevAll.isEnabled());
        EXPECT_TRUE(f.form.RunElevWarning.isVisibleTo(&f.form));
        // The derived bounds follow the unit and datum.
        TCategory& cat = f.sim.Categories.Cats[static_cast<size_t>(f.form.WhichRow[0])];
        // The second zero choice lies half a tide range, 0.8 m, above mean tide. The bounds of 0.4
        // and 0.8 m therefore show as 0.4 - 0.8 = -0.4 and 0.8 - 0.8 = 0.
        cat.ElevDat = {ElevUnit::Meters, 0.4, ElevUnit::Meters, 0.8};
        f.form.ElevUnitsBox.setCurrentIndex(1);
        f.form.ElevZeroBox.setCurrentIndex(1);
        // The range was written straight into the category, past the grid, so the table has to be
        // filled again before it is read.
        f.form.UpdateTSGrid();
        EXPECT_EQ(f.form.TSGrid.horizontalHeaderItem(5)->text(), "Min (m)");
        EXPECT_EQ(f.form.TSGrid.item(0, 5)->text(), "-0.4");
        EXPECT_EQ(f.form.TSGrid.item(0, 6)->text(), "0");
        EXPECT_FALSE(f.form.TSGrid.item(0, 5)->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(f.form.TSGrid.item(0, 1)->flags() & Qt::ItemIsEditable);
    });
}

TEST(ElevAnalysisForm, StatisticsForOtherAreasAreStale)
{
    Fixture f;
    // The empty description also tests the name in the list: the area is shown as "Output Site"
    // with its number, here 2.
    f.sim.Site.AddOutputSite().Description = "";  // five areas now, statistics for four
    Edit(f.form, f.sim, [&] {
        // The flag is cleared as the window opens, which is why the cells columns are blank and
        // the histogram button is disabled.
        EXPECT_FALSE(f.sim.Init_ElevStats);
        EXPECT_EQ(f.form.ElevAnalysisLabel.text(), "Elevation Analysis has not been run");
        EXPECT_FALSE(f.form.HistFormButton.isEnabled());
        EXPECT_EQ(f.form.ElevAreasBox.itemText(4), "Output Site 2");
        EXPECT_EQ(f.form.TSGrid.item(0, 8)->text(), "");
    });
}

TEST(ElevAnalysisForm, AnEditAfterSortingChangesTheCategoryOfThatRow)
{
    const ScopedLocale locale(QLocale::c());
    Fixture f;
    Edit(f.form, f.sim, [&] {
        f.form.TSGridDblClick(8);  // "n cells", ascending
        // A second double click on the same column turns the order round.
        f.form.TSGridDblClick(8);  // descending: the category with the most cells first
        const int32_t top = f.form.WhichRow[0];
        EXPECT_EQ(f.form.TSGrid.item(0, 0)->text().toStdString(), f.sim.Categories.Cats[static_cast<size_t>(top)].TextName);
        // The cell counts grow with the category's index, so the listed category with the highest
        // index has the most cells and must be on top.
        int32_t most = 0;
        for (int32_t c = 0; c < f.sim.Categories.NCats(); ++c)
            if (f.sim.Categories.Cats[static_cast<size_t>(c)].InundateTo != NoCategory) most = c;
        EXPECT_EQ(top, most);
        // Row 1 means the same category in all four edits, because they touch only the range and
        // the table is sorted by cell count.
        Type(f.form, 1, 1, "-0.25");
        // A part of the unit's name in lower case is enough; the table then shows the full "Salt
        // Elev.".
        Type(f.form, 1, 2, "salt");
        Type(f.form, 1, 4, "x");
        Type(f.form, 1, 3, "abc");  // dropped
        const ClassElev& e = f.sim.Categories.Cats[static_cast<size_t>(top)].ElevDat;
        EXPECT_EQ(e.MinElev, -0.25);
        EXPECT_EQ(e.MinUnit, ElevUnit::SaltBound);
        EXPECT_EQ(e.MaxUnit, ElevUnit::Meters);
        // The table stays sorted and shows the stored values.
        EXPECT_EQ(f.form.WhichRow[0], top);
        EXPECT_EQ(f.form.TSGrid.item(0, 1)->text(), "-0.25");
        EXPECT_EQ(f.form.TSGrid.item(0, 2)->text(), "Salt Elev.");
        f.form.accept();
    });
    EXPECT_TRUE(f.sim.Changed);
    // The sort order survives to the next opening.
    Edit(f.form, f.sim, [&] { EXPECT_EQ(f.form.SortCol, 8); });
}

TEST(ElevAnalysisForm, CancelPutsBackTheRangesAndTheSiteButKeepsTheEngineStatistics)
{
    const ScopedLocale locale(QLocale::c());
    // Four regularly flooded marsh cells at 0.1 to 0.4 m above mean tide, on
    // a site of two statistics areas (the whole site, the global subsite).
    constexpr int32_t RegMarsh = 7;
    test::MapCells m(1, 4);
    TQUELM_Simulation& sim = m.sim;
    sim.Changed = false;
    sim.Site.GlobalSite.GTideRange = 1.2;
    for (int c = 0; c < 4; ++c) m.Set(0, c, m.Cell(RegMarsh, 0.1f * static_cast<float>(c + 1)));
    const ClassElev before = sim.Categories.Cats[RegMarsh].ElevDat;
    TElevAnalysisForm form;
    // With this flag the analysis buttons are enabled and the warning is hidden.
    form.MapLoaded = true;
    const auto row = [&] {
        for (size_t r = 0; r < form.WhichRow.size(); ++r)
            if (form.WhichRow[r] == RegMarsh) return static_cast<int>(r);
        return -1;
    };
    ScopedFakeMessages msgs({MsgAnswer::Yes});
    Edit(form, sim, [&] {
        EXPECT_TRUE(form.ElevAnalysis.isEnabled());
        EXPECT_FALSE(form.RunElevWarning.isVisibleTo(&form));
        EXPECT_FALSE(form.HistFormButton.isEnabled());
        Type(form, row() + 1, 3, "9");
        // Changed in the simulation while the window is open, as an edit of the site would do.
        // Cancel has to bring back 1.2 from what was saved at the opening.
        sim.Site.GlobalSite.GTideRange = 3;
        form.ElevAreasBox.setCurrentIndex(1);
        // With true only the area chosen in the box is computed, here index 1, the global subsite.
        // Its count becomes 4 while area 0 stays at 0.
        form.ElevAnalysisClick(true);
        ASSERT_GE(row(), 0);
        EXPECT_EQ(form.TSGrid.item(row(), 8)->text(), "4");
        EXPECT_TRUE(form.HistFormButton.isEnabled());
        // The cancel button. It undoes the typed maximum of 9 and the tide range of 3, but not the
        // computed statistics.
        form.Button4Click();
    });
    EXPECT_EQ(msgs->asked.size(), 1u);
    const ClassElev& after = sim.Categories.Cats[RegMarsh].ElevDat;
    EXPECT_EQ(after.MaxElev, before.MaxElev);
    EXPECT_EQ(after.MinElev, before.MinElev);
    EXPECT_EQ(sim.Site.GlobalSite.GTideRange, 1.2);
    // Only the area shown was computed, and it stays.
    ASSERT_TRUE(sim.Init_ElevStats);
    EXPECT_EQ(sim.Categories.Cats[RegMarsh].ElevationStats.at(1).N, 4);
    EXPECT_EQ(sim.Categories.Cats[RegMarsh].ElevationStats.at(0).N, 0);
    EXPECT_TRUE(sim.Changed);  // the new statistics go into the file
}

TEST(ElevAnalysisForm, AnAnalysisTheEngineRefusesSaysWhyAndChangesNothing)
{
    // The map read at another cell size than the run grid's.
    test::MapCells m(1, 2);
    m.sim.Changed = false;
    // The map has one row, so a run grid of two rows no longer fits it and the engine refuses.
    m.sim.Site.RunRows = 2;
    TElevAnalysisForm form;
    form.MapLoaded = true;
    ScopedFakeMessages msgs({});
    Edit(form, m.sim, [&] {
        form.ElevAnalysisClick(false);
        // The refusal must not leave the window disabled, or the user could not close it.
        EXPECT_TRUE(form.isEnabled());
    });
    ASSERT_EQ(msgs->shown.size(), 1u);
    EXPECT_EQ(msgs->shown[0].text, "The elevation statistics need the map read for editing, at its own cell size.");
    EXPECT_FALSE(m.sim.Init_ElevStats);
    EXPECT_FALSE(m.sim.Changed);
}

TEST(ElevAnalysisForm, OKWithoutEditsLeavesTheSimulationUnchanged)
{
    Fixture f;
    // Accepting alone does not mark the simulation as changed; that takes an edit or new
    // statistics.
    Edit(f.form, f.sim, [&] { f.form.accept(); });
    EXPECT_FALSE(f.sim.Changed);
}

TEST(ElevAnalysisForm, ThirtyOneCategoriesAreListedWhole)
{
    Fixture f;
    while (f.sim.Categories.NCats() < MaxCategories) {
        // The name is made after the category is added, so the count includes it and the last one
        // is "Extra 31". An InundateTo of 0 gets it a row, and the four empty statistics give each
        // area something to index while its cell count stays 0.
        TCategory& c = f.sim.Categories.Cats.emplace_back();
        c.TextName = "Extra " + std::to_string(f.sim.Categories.NCats());
        c.InundateTo = 0;
        c.ElevationStats.resize(4);
    }
    Edit(f.form, f.sim, [&] {
        EXPECT_EQ(f.form.TSGrid.rowCount(), Listed(f.sim.Categories));
        EXPECT_EQ(f.form.TSGrid.item(f.form.TSGrid.rowCount() - 1, 0)->text(), "Extra 31");
        // The histograms get a box for every category.
        QTimer::singleShot(0, &f.hist, [&] {
            ASSERT_EQ(f.hist.cbWetland.size(), 31u);
            EXPECT_EQ(f.hist.cbWetland[30]->objectName(), "CheckBox31");
            EXPECT_EQ(f.hist.cbWetland[30]->text(), "Extra 31");
            EXPECT_FALSE(f.hist.cbWetland[30]->isEnabled());  // no cells
            EXPECT_TRUE(f.hist.cbWetland[1]->isEnabled());
            EXPECT_FALSE(f.hist.cbWetland[1]->isChecked());
            EXPECT_EQ(f.hist.AreaBox.count(), 4);
            f.hist.accept();
        });
        f.form.HistFormButtonClick();
    });
}

TEST(ElevAnalysisForm, TheExportReadsBackAsTheTableShown)
{
    // With a comma as decimal sign the table shows "1,25", while the workbook must hold the number
    // 1.25 and no text.
    const ScopedLocale locale(QLocale(QLocale::German));
    Fixture f;
    test::TempDir dir;
    ScopedFakeChooser chooser;
    // No to "View now?", so the test does not open the saved workbook in another program.
    ScopedFakeMessages m({MsgAnswer::No});
    // The chosen name has no extension; the form adds ".xls" to it.
    chooser->saveAnswers.push_back(SaveFileAnswer{dir.File("ranges"), 1});
    f.sim.Categories.Cats[1].ElevDat = {ElevUnit::HalfTide, -0.5, ElevUnit::Meters, 1.25};
    Edit(f.form, f.sim, [&] {
        f.form.TSGridDblClick(8);
        f.form.TSGridDblClick(8);
        EXPECT_EQ(f.form.TSGrid.item(f.RowOf(1), 3)->text(), "1,25");
        f.form.ExcelExportClick();
    });
    ASSERT_EQ(m->asked.size(), 1u);
    EXPECT_EQ(m->asked[0].text, "Data Saved to " + dir.File("ranges.xls") + ".  View now?");
    const Workbook wb = Workbook::Load(dir.File("ranges.xls"));
    const Worksheet& ws = wb.Sheet(1);
    EXPECT_EQ(ws.Name(), "Elev Analysis");
    EXPECT_EQ(ws.LastCol(), 16);
    EXPECT_EQ(ws.LastRow(), Listed(f.sim.Categories) + 1);
    EXPECT_EQ(ws.Cell(1, 16), CellValue("%<Min Elev"));
    // One is added for the header row and one because the sheet counts from 1. Columns shift by
    // one as well: column 3 of the table is column 4 of the sheet, and the cell count moves from 8
    // to 9.
    const int row = f.RowOf(1) + 2;
    EXPECT_EQ(ws.Cell(row, 1), CellValue(f.sim.Categories.Cats[1].TextName));
    EXPECT_EQ(ws.Cell(row, 2), CellValue(-0.5));
    EXPECT_EQ(ws.Cell(row, 3), CellValue("HTU"));
    EXPECT_EQ(ws.Cell(row, 4), CellValue(1.25));
    EXPECT_EQ(ws.Cell(row, 9), CellValue(10.0));
}

}  // namespace
}  // namespace quelm
