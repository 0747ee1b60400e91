/*
 * Checks the elevation histograms on made-up statistics: which categories are drawn, the points of
 * their curves, the axis limits, the workbook and the copy question. Prepare gives the form the
 * simulation, the area names and the area to start with, and PlotElevHist then draws from the
 * present state of the boxes. The tests therefore set boxes first and call PlotElevHist again
 * before they look at the chart. No modal loop is needed, as the handlers are called directly.
 */
#include "shell/elev_hist_form.h"

#include <QApplication>
#include <QFocusEvent>
#include <gtest/gtest.h>

#include "core/categories.h"
#include "engine/simulation.h"
#include "fake_messages.h"
#include "platform/spreadsheet/workbook.h"
#include "scoped_locale.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;
using test::ScopedLocale;

// Categories 1 and 2 have cells in area 0 (5 and 20) and category 2 in area 1;
// combination 1 (HTU above MTL) spans -1 to 1, combination 5 (m) -0.5 to 0.5.
struct Fixture {
    Fixture()
    {
        for (TCategory& c : sim.Categories.Cats) c.ElevationStats.resize(2);
        for (size_t c : {size_t{1}, size_t{2}}) {
            TElevStats& s = sim.Categories.Cats[c].ElevationStats[0];
            s.N = c == 1 ? 5 : 20;
            // The arrays count from 0, so combination 1 is index 0 and combination 5 is index 4.
            s.Stats[0].Min = -1;
            s.Stats[0].Max = 1;
            s.Stats[4].Min = -0.5;
            s.Stats[4].Max = 0.5;
            // All cells of a category go into one bin, the first of the 500 for combination 1 and
            // the last for combination 5, so both ends of the range are tested.
            s.Histogram[0][0] = static_cast<int32_t>(s.N);
            s.Histogram[4][499] = static_cast<int32_t>(s.N);
        }
        sim.Categories.Cats[2].ElevationStats[1] = sim.Categories.Cats[2].ElevationStats[0];
        form.Prepare(sim, {"Entire Study Area", "Global Input Subsite"}, 0);
        form.PlotElevHist();
    }
    TQUELM_Simulation sim{false};
    TElevHist form;
};

TEST(ElevHist, TickedCategoriesWithCellsAreDrawn)
{
    const ScopedLocale locale(QLocale::c());
    Fixture f;
    EXPECT_EQ(f.form.windowTitle(), "ElevHist");
    EXPECT_GE(f.form.minimumWidth(), 890);
    EXPECT_EQ(f.form.cbWetland.size(), static_cast<size_t>(f.sim.Categories.NCats()));
    EXPECT_EQ(f.form.Chart1.SeriesCount(), 0);  // nothing ticked yet
    EXPECT_FALSE(f.form.cbWetland[0]->isEnabled());
    EXPECT_EQ(f.form.ElevBinsBox.currentText(), "100");
    f.form.cbWetland[1]->setChecked(true);
    f.form.cbWetland[2]->setChecked(true);
    f.form.PlotElevHist();
    ASSERT_EQ(f.form.Chart1.SeriesCount(), 2);
    // A step curve takes two points for each bin and one to close it: 2 * 100 + 1 = 201. All 5
    // cells are in the first bin, so its fraction is 5 / 5 = 1.
    EXPECT_EQ(f.form.Chart1.SeriesData(0).Points.size(), 201u);
    EXPECT_DOUBLE_EQ(f.form.Chart1.SeriesData(0).Points[0].Y, 1.0);  // fractions
    EXPECT_EQ(f.form.Chart1.LeftAxis().titleText(), "Fraction");
    EXPECT_EQ(f.form.Chart1.BottomAxis().titleText(), "Elevation (HTU)");

    f.form.CellCountBox.setChecked(true);
    f.form.ElevUnitsBox.setCurrentIndex(1);
    f.form.ElevBinsBox.setCurrentIndex(7);  // 500
    f.form.PlotElevHist();
    EXPECT_EQ(f.form.Chart1.LeftAxis().titleText(), "Cell Count");
    EXPECT_EQ(f.form.Chart1.BottomAxis().titleText(), "Elevation (m)");
    // Now 2 * 500 + 1 = 1001 points. The last bin, 499, starts at point 2 * 499 = 998, and point
    // 1000 closes the curve at the upper end of the range.
    EXPECT_EQ(f.form.Chart1.SeriesData(1).Points.size(), 1001u);
    EXPECT_DOUBLE_EQ(f.form.Chart1.SeriesData(1).Points[998].Y, 20);  // the last bin, in counts
    EXPECT_DOUBLE_EQ(f.form.Chart1.SeriesData(1).Points[1000].X, 0.5);

    // In an area where category 1 has no cells its box is cleared and disabled.
    f.form.AreaBox.setCurrentIndex(1);
    f.form.PlotElevHist();
    EXPECT_FALSE(f.form.cbWetland[1]->isChecked());
    EXPECT_FALSE(f.form.cbWetland[1]->isEnabled());
    EXPECT_EQ(f.form.Chart1.SeriesCount(), 1);
}

TEST(ElevHist, EnteringTheVerticalMaximumFixesOnlyThatEnd)
{
    Fixture f;
    QFocusEvent in(QEvent::FocusIn);
    // The event is sent straight to the edit, so the window need not be shown or hold the real
    // focus.
    QApplication::sendEvent(&f.form.YAxis.MaxEdit, &in);
    EXPECT_TRUE(f.form.YAxis.FixedMax.isChecked());
    EXPECT_EQ(f.form.YAxis.FixedMax.objectName(), "YMaxRadioButton");
    EXPECT_TRUE(f.form.YAxis.AutoMin.isChecked());
    EXPECT_TRUE(f.form.XAxis.AutoMin.isChecked());
    EXPECT_TRUE(f.form.XAxis.AutoMax.isChecked());
    EXPECT_EQ(f.form.XAxis.MaxEdit.objectName(), "XMaxEdit");

    // Fixed ends set the axes; an inverted pair warns and keeps the axis.
    const ScopedLocale locale(QLocale::c());
    ScopedFakeMessages m({});
    f.form.cbWetland[2]->setChecked(true);
    f.form.YAxis.MaxEdit.setText("0.5");
    f.form.PlotElevHist();
    EXPECT_EQ(f.form.Chart1.LeftAxis().max(), 0.5);
    // The maximum is still fixed at 0.5, so a minimum of 0.75 turns the pair round.
    f.form.YAxis.FixedMin.setChecked(true);
    f.form.YAxis.MinEdit.setText("0.75");
    f.form.PlotElevHist();
    ASSERT_EQ(m->shown.size(), 1u);
    EXPECT_EQ(m->shown[0].text, "The maximum must be greater than the minimum.");
    EXPECT_EQ(f.form.Chart1.LeftAxis().max(), 0.5);
    // A box that holds no number stops the drawing quietly.
    f.form.XAxis.FixedMin.setChecked(true);
    f.form.XAxis.MinEdit.setText("low");
    f.form.PlotElevHist();
    // The vertical pair is still inverted, yet the count stays at 1: the unreadable box ends the
    // drawing before that warning is given again.
    EXPECT_EQ(m->shown.size(), 1u);
}

TEST(ElevHist, TheWorkbookHoldsEveryCategoryWithCells)
{
    test::TempDir dir;
    Fixture f;
    ScopedFakeMessages m({});
    // One name for the first save. The second click finds no name left, which counts as a
    // cancelled choice.
    m->saveNames.push_back(dir.File("hist.xlsx"));
    f.form.SaveExcelButton1Click();
    ASSERT_EQ(m->saveQuestions.size(), 1u);
    EXPECT_EQ(m->saveQuestions[0].Title, "Please Specify an Excel File into which to save the numerical data:");
    const Workbook wb = Workbook::Load(dir.File("hist.xlsx"));
    const Worksheet& ws = wb.Sheet(1);
    EXPECT_EQ(ws.Name(), "Units=HTU, Zero=MTL");
    // Each category takes two columns, so categories 1 and 2 fill four.
    EXPECT_EQ(ws.LastCol(), 4);  // two categories, ticked or not
    // Three heading rows and the 500 stored bins, whatever number of bins the chart is set to. Row
    // 4 is thus the first bin, which holds all cells of category 1, a fraction of 1.
    EXPECT_EQ(ws.LastRow(), 503);
    EXPECT_EQ(ws.Cell(1, 1), CellValue(f.sim.Categories.Cats[1].TextName));
    EXPECT_EQ(ws.Cell(4, 2), CellValue(1.0));
    // A cancelled file choice writes nothing.
    f.form.SaveExcelButton1Click();
    EXPECT_TRUE(m->shown.empty());
}

TEST(ElevHist, CopyAsksHowAndCancelCopiesNothing)
{
    Fixture f;
    int asked = 0;
    // Replaces the question with a fixed answer, so no dialog opens. An empty optional means
    // Cancel, as both bool values stand for a way to copy.
    f.form.AskCopyKind = [&]() -> std::optional<bool> {
        ++asked;
        return std::nullopt;
    };
    f.form.CopyGraphButton1Click();
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace quelm
