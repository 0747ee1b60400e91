/*
 * Runs the accretion graph dialog and checks its chart, memo and error panel as the subsite, marsh
 * and unit controls change. Each test fills a fresh site, and a script queued on a zero timer runs
 * once the dialog's event loop has started. The script works the controls, reads the widgets while
 * the dialog is open, then lets it close. What outlives the dialog, such as shown messages and
 * site values, is checked after the call returns. The last test nests the dialog inside the site
 * table's own event loop.
 */
#include "shell/accr_graph_form.h"

#include <functional>

#include <QClipboard>
#include <QGuiApplication>
#include <QLegend>
#include <QLineSeries>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/accretion_curves.h"
#include "engine/simulation.h"
#include "core/site_param_table.h"
#include "fake_messages.h"
#include "shell/site_edit_form.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;

// The classic categories and three subsites.
struct Fixture {
    Fixture()
    {
        sim.Site.GlobalSite.Description = "Bay";
        sim.Site.GlobalSite.GTideRange = 2;
        for (const char* name : {"North", "South", "East"}) sim.Site.AddSubSite().Description = name;
        // Cleared last, after the site is filled, so a true value later can only come from the
        // form.
        sim.Changed = false;
    }
    // Declared before the form, so the form is destroyed first.
    TQUELM_Simulation sim{false};
    TAccrGraphForm form;
};

// The timer must be queued before ShowAccrGraphs, which holds control until the form closes. The
// lambda captures by reference, which works because this function's arguments live until then.
void Show(TAccrGraphForm& form, TQUELM_Simulation& sim, const std::function<void()>& script)
{
    QTimer::singleShot(0, &form, [&] {
        script();
        // A failed ASSERT in the script returns from the script alone, so this click still ends
        // the dialog and the test doesn't hang. A script that closed the form itself skips it.
        if (form.isVisible()) form.OKBtn.click();
    });
    form.ShowAccrGraphs(sim);
}

// An empty memo gives one empty string, not an empty list.
QStringList Lines(const QTextEdit& memo) { return memo.toPlainText().split('\n'); }

TEST(AccrGraphForm, AllSubsitesDrawEveryCurveWithTheLegend)
{
    Fixture f;
    Show(f.form, f.sim, [&] {
        EXPECT_EQ(f.form.windowTitle(), "Accretion Graphs");
        // All subsites, the global site and the three subsites. A subsite's item is therefore its
        // index plus 2: SubSite(1) is "2: South" at item 3.
        ASSERT_EQ(f.form.SubSiteBox.count(), 5);
        EXPECT_EQ(f.form.SubSiteBox.itemText(1), "G: Bay");
        EXPECT_EQ(f.form.SubSiteBox.itemText(4), "3: East");
        EXPECT_EQ(f.form.MarshBox.count(), 5);
        ASSERT_EQ(f.form.Chart1.SeriesCount(), 4);
        EXPECT_EQ(f.form.Chart1.SeriesData(0).Title, "G: Bay");
        auto* line = qobject_cast<QLineSeries*>(f.form.Chart1.SeriesAt(0));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->count(), AccrCurvePoints);
        EXPECT_EQ(line->pen().width(), 2);
        EXPECT_EQ(line->color(), QColor(0, 0, 255));  // curve 1: blue
        EXPECT_TRUE(f.form.Chart1.chart()->legend()->isVisible());
        EXPECT_EQ(Lines(f.form.Memo1), QStringList{"Regularly-Flooded Marsh: All Subsites"});
        EXPECT_EQ(f.form.Chart1.BottomAxis().titleText(), "Meters above MTL");
        EXPECT_EQ(f.form.Chart1.LeftAxis().titleText(), "mm/yr");
        EXPECT_FALSE(f.form.ErrorPanel.isVisible());
    });
    EXPECT_FALSE(f.sim.Changed);
}

TEST(AccrGraphForm, OneSubsiteShowsItsParametersWithoutALegend)
{
    Fixture f;
    TSubSite& south = f.sim.Site.SubSite(1);
    south.UseAccrModel[0] = true;
    south.MaxAccr[0] = 9;
    south.MinAccr[0] = 1;
    south.AccrC[0] = 1;
    // With the model off, the fixed rate is the curve's height at every elevation.
    f.sim.Site.SubSite(2).UseAccrModel[0] = false;
    f.sim.Site.SubSite(2).FixedRegFloodAccr = 3.5;
    Show(f.form, f.sim, [&] {
        f.form.SubSiteBox.setCurrentIndex(3);
        ASSERT_EQ(f.form.Chart1.SeriesCount(), 1);
        EXPECT_EQ(f.form.Chart1.SeriesData(0).Title, "2: South");
        EXPECT_FALSE(f.form.Chart1.chart()->legend()->isVisible());
        EXPECT_EQ(Lines(f.form.Memo1),
                  (QStringList{"Regularly-Flooded Marsh: 2: South", "Max: 9; Min: 1; A: 0; B: 0; C: 1; D: 0"}));

        f.form.SubSiteBox.setCurrentIndex(4);
        // value(1) gives an empty string when there is no second line, so a short memo fails the
        // comparison instead of stopping the run.
        EXPECT_EQ(Lines(f.form.Memo1).value(1), "Fixed Accretion Rate");
        const auto& flat = f.form.Chart1.SeriesData(0).Points;
        for (const ChartPoint& p : flat) EXPECT_EQ(p.Y, 3.5);
        // A flat curve still gets a left axis with room around it.
        EXPECT_LT(f.form.Chart1.LeftAxis().min(), 3.5);
        EXPECT_GT(f.form.Chart1.LeftAxis().max(), 3.5);

        f.form.HTUBox.click();
        EXPECT_EQ(f.form.Chart1.BottomAxis().titleText(), "Half-Tide Units (GT/2)");
    });
}

TEST(AccrGraphForm, NoGraphIsPossibleShowsTheErrorPanel)
{
    Fixture f;
    f.sim.Site.SubSite(0).GTideRange = 0;
    // Leaves the marsh box's item 3 with no category to draw.
    for (TCategory& c : f.sim.Categories.Cats)
        if (c.AccrModel == AccrModels::TidalFM) c.AccrModel = AccrModels::AccrNone;
    Show(f.form, f.sim, [&] {
        f.form.MarshBox.setCurrentIndex(3);  // no category uses the tidal fresh marsh model
        EXPECT_TRUE(f.form.ErrorPanel.isVisible());
        EXPECT_EQ(f.form.ErrorLabel1.text(), "Parameter Error:");
        EXPECT_EQ(f.form.ErrorLabel2.text(), "No Graph is Possible.");
        EXPECT_EQ(f.form.Chart1.SeriesCount(), 4);  // the curves drawn before stay behind it

        // The panel follows the current selection: a valid choice hides it again.
        f.form.MarshBox.setCurrentIndex(0);
        EXPECT_FALSE(f.form.ErrorPanel.isVisible());
        f.form.SubSiteBox.setCurrentIndex(2);  // the subsite without a tide range
        EXPECT_FALSE(f.form.ErrorPanel.isVisible());
        f.form.HTUBox.click();  // its half-tide units are 0 / 0
        EXPECT_TRUE(f.form.ErrorPanel.isVisible());
        f.form.HTUBox.click();
        EXPECT_FALSE(f.form.ErrorPanel.isVisible());

        f.form.MarshBox.setCurrentIndex(4);  // the empty item
        EXPECT_TRUE(f.form.ErrorPanel.isVisible());
    });
}

TEST(AccrGraphForm, APointClickedAndTheCopy)
{
    Fixture f;
    ScopedFakeMessages m({});
    Show(f.form, f.sim, [&] {
        f.form.SubSiteBox.setCurrentIndex(1);
        const ChartPoint p = f.form.Chart1.SeriesData(0).Points[10];
        EXPECT_EQ(f.form.Chart1.NearestPoint(0, QPointF(p.X, p.Y)), 10);
        f.form.Chart1ClickSeries(0, 10);
        // Emptied first, so an image found afterwards must come from the button.
        QGuiApplication::clipboard()->clear();
        f.form.Button1.click();
        EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    });
    ASSERT_EQ(m->shown.size(), 1u);
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(m->shown[0].text.rfind("G: Bay, Elev: ", 0), 0u) << m->shown[0].text;
    EXPECT_NE(m->shown[0].text.find("; Accr: "), std::string::npos);
    EXPECT_EQ(m->shown[0].text.substr(m->shown[0].text.size() - 5), "mm/yr");
}

TEST(AccrGraphForm, TheSiteTablesButtonShowsTheTidesAsTyped)
{
    Fixture f;
    TSiteEditForm table;
    table.ShowAccretionGraphs = [&](TQUELM_Simulation& sim) { f.form.ShowAccrGraphs(sim); };
    const SiteParamTable rows(false, false);
    int tideRow = -1;
    for (int r = 1; r < rows.RowCount(); ++r)
        if (rows.Row(r).Label == "GT Great Diurnal Tide Range (m)") tideRow = r;
    // The row stays -1 when no label matches, which stops the test before the grid is edited.
    ASSERT_GT(tideRow, 0);
    std::vector<ChartPoint> shown;
    QTimer::singleShot(0, &table, [&] {
        // Subsite 1 ("North") gets a tide range of 1 m: MHHW 0.5 m.
        table.TSGridSetEditText(tideRow, 2, "1");
        table.TSGridSelectCell(1, 1);
        // Queued before the button's click, because that click doesn't return until the graph form
        // closes. The inner script runs in the form's event loop, and the table's OK follows.
        QTimer::singleShot(0, &f.form, [&] {
            f.form.SubSiteBox.setCurrentIndex(2);
            // A copy, checked after both forms have closed.
            shown = f.form.Chart1.SeriesData(0).Points;
            f.form.OKBtn.click();
        });
        table.AccrGraphButton.click();
        table.OKBtn.click();
    });
    table.EditSubSites(f.sim);
    ASSERT_EQ(f.sim.Site.SubSite(0).GTideRange, 1);
    // With a range of 2 m the last point would lie at 1.2 m, so 0.6 m shows that the graph used
    // the typed value before the table was accepted.
    ASSERT_EQ(shown.size(), 100u);
    // The regularly flooded marsh reaches 1.2 half-tide units: 0.6 m now.
    EXPECT_NEAR(shown.back().X, 0.6, 1e-9);
}

}  // namespace
}  // namespace quelm
