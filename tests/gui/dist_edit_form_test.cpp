// The distribution editor: OK and Cancel on the working copy (which keeps
// the entry's notes), the type and chart choices, the edits, the chart as its
// series holds it, and the error-map preview with its cache, its refusals,
// its halt and its pixels.
#include "analysis/dist_edit_form.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QLineSeries>

#include "platform/qt/chart_view.h"
#include "core/progress.h"
#include "core/rand_num.h"
#include "core/uncert_defn.h"
#include "core/uncertainty_setup.h"
#include "engine/simulation.h"
#include "engine/uncert_map.h"
#include "fake_messages.h"
#include "map/map_renderer.h"
#include "shell/progress_form.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;

// The window reads and shows numbers with the decimal sign of the default locale, so literals with
// a point are turned into that form before they are typed or compared. Under a comma locale "1.5"
// becomes "1,5"; under a point locale the text stays as it is.
QString Local(const char* pointText)
{
    QString t(pointText);
    return t.replace('.', QLocale().decimalPoint());
}

// The editor on one entry of a simulation's set-up.
struct Editor {
    explicit Editor(int32_t k = 3, bool all = true, int32_t subsite = 0)
    {
        sim.Site.GlobalSite.Description = "Bay";
        sim.Site.GlobalSite.Historic_trend = 2;
        sim.Site.AddSubSite().Description = "North";
        // The first choice stands for all subsites, so the subsite numbers are shifted by one in
        // the box: choice 1 is subsite 0 and choice 2 is subsite 1.
        form.SetSiteChoices({"Pertains to ALL Subsites", "G: Bay", "1: North"});
        entry = std::make_unique<TInputDist>(k, &sim.UncertModel, all, subsite);
    }
    // Starts an edit without the modal loop that EditTheDist runs, so a test can call the handlers
    // one after another. FinishEdit ends it, with true to take the working copy and false to drop
    // it.
    void Begin() { form.BeginEdit(entry, *sim.UncertSetup); }
    // setText does not emit editingFinished, so the form's check is called by hand, as if the user
    // had left the box.
    void Type(QLineEdit& e, const QString& text)
    {
        e.setText(text);
        form.VerifyNumber(&e);
    }
    // Valid only between Begin and FinishEdit, since the working copy is null once an edit is
    // over.
    TInputDist& Temp() { return *form.TempDist(); }
    // The points as drawn: the upper edge of the chart's area.
    QList<QPointF> Points() const
    {
        if (form.Chart1->SeriesCount() != 1) return {};
        return static_cast<QAreaSeries*>(form.Chart1->SeriesAt(0))->upperSeries()->points();
    }

    ScopedFakeMessages messages{{}};
    TQUELM_Simulation sim{false};
    TDistributionForm form;
    // Declared last and so destroyed first: the entry is built with a pointer into sim and must
    // not outlive it.
    std::unique_ptr<TInputDist> entry;
};

TEST(DistEditForm, OKPutsTheCopyInPlaceWithItsNotesAndCancelLeavesTheEntry)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        Editor e(6, false, 1);
        e.entry->Notes = "from the 2009 survey";
        e.entry->DName = "Tide range";
        // Kept only to compare addresses. After OK the entry owns another object, so this pointer
        // must not be read through.
        const TInputDist* before = e.entry.get();
        // EditTheDist blocks until a button closes the window, so the script is queued before the
        // call and runs inside the modal loop. Each branch has to click a button, or the call
        // would not return.
        QTimer::singleShot(0, &e.form, [&] {
            EXPECT_EQ(e.form.windowTitle(), "Distribution Information");
            e.form.NameUnits.setText("Tide range (m)");
            e.Type(e.form.Parm1Edit, Local("1.5"));
            if (ok)
                e.form.OKBtn.click();
            else
                e.form.CancelBtn.click();
        });
        EXPECT_EQ(e.form.EditTheDist(e.entry, *e.sim.UncertSetup), ok);
        EXPECT_EQ(e.form.TempDist(), nullptr);
        if (ok) {
            EXPECT_NE(e.entry.get(), before);
            EXPECT_EQ(e.entry->DName, "Tide range (m)");
            EXPECT_EQ(e.entry->Parm[1], 1.5);
            // The script touches no widget for the notes, so they can arrive here only if the
            // working copy took them over from the entry.
            EXPECT_EQ(e.entry->Notes, "from the 2009 survey");
            EXPECT_EQ(e.entry->SubSiteNum, 1);
            EXPECT_FALSE(e.entry->AllSubSites);
        } else {
            EXPECT_EQ(e.entry.get(), before);
            EXPECT_EQ(e.entry->DName, "Tide range");
            EXPECT_EQ(e.entry->Parm[1], 1.0);
        }
    }
}

TEST(DistEditForm, TypesKeepTheirParametersAndShowTheirEdits)
{
    Editor e;
    e.entry->DistType = TDistType::Triangular;
    // The list counts from zero but Parm counts from one: Parm[1] is 1, Parm[2] is 0.5 and Parm[3]
    // is 2, which the third edit shows.
    e.entry->Parm.Values = {1, 0.5, 2, 0};
    e.Begin();
    EXPECT_TRUE(e.form.TriButton.isChecked());
    EXPECT_FALSE(e.form.Parm3Edit.isHidden());
    EXPECT_TRUE(e.form.Parm4Edit.isHidden());
    EXPECT_EQ(e.form.p1label.text(), "Most Likely");
    EXPECT_EQ(e.form.Parm3Edit.text(), " 2");
    EXPECT_TRUE(e.form.ElevUncertButton.isEnabled() == false);
    EXPECT_TRUE(e.form.SubsiteBox.isEnabled());
    EXPECT_EQ(e.form.SubsiteBox.currentIndex(), 0);

    // A new type reads the same slots under other labels and converts nothing. The 1 and 0.5 typed
    // for the triangle are now the first and second parameter of the normal, and the third edit is
    // hidden because this type has two.
    e.form.NormButton.click();
    EXPECT_EQ(e.Temp().DistType, TDistType::Normal);
    EXPECT_EQ(e.Temp().Parm[1], 1);
    EXPECT_EQ(e.Temp().Parm[2], 0.5);
    EXPECT_TRUE(e.form.Parm3Edit.isHidden());
    EXPECT_EQ(e.form.p2label.text(), "Std. Deviation");

    e.form.SubsiteBoxChosen(2);
    EXPECT_FALSE(e.Temp().AllSubSites);
    EXPECT_EQ(e.Temp().SubSiteNum, 1);
    e.form.SubsiteBoxChosen(0);
    EXPECT_TRUE(e.Temp().AllSubSites);
    EXPECT_FALSE(e.form.FinishEdit(false));

    // Entry 2 is an elevation error map. It allows no other distribution type, so its own button
    // is ticked and the four others are disabled.
    Editor map(2);
    map.Begin();
    EXPECT_TRUE(map.form.ElevUncertButton.isChecked());
    for (QRadioButton* b : {&map.form.TriButton, &map.form.UniButton, &map.form.NormButton, &map.form.LogNormButton})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(map.form.SubsiteBox.isEnabled()) << "the DEM map belongs to the whole simulation";
    EXPECT_EQ(map.form.p2label.text(), "Spatial A.C.");
    EXPECT_FALSE(map.form.ElevLegendPanel.isHidden());
    map.form.FinishEdit(false);
}

TEST(DistEditForm, TheChartHoldsTheDistributionsPoints)
{
    Editor e;
    e.entry->DistType = TDistType::Uniform;
    e.entry->Parm.Values = {0.5, 1.5, 0, 0};
    e.Begin();
    EXPECT_EQ(e.form.GraphStack.currentWidget(), e.form.Chart1);
    auto points = e.Points();
    // The range is cut into 100 steps, which gives 101 points with both ends included. The density
    // of a uniform from 0.5 to 1.5 is 1 / (1.5 - 0.5) = 1 at every one of them.
    ASSERT_EQ(points.size(), 101);
    for (const QPointF& p : points) EXPECT_NEAR(p.y(), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(points.front().x(), 0.5);
    EXPECT_EQ(e.form.Chart1->SeriesData(0).Points.size(), 101u);
    EXPECT_EQ(e.form.Chart1->BottomAxis().min(), 0.5);
    EXPECT_EQ(e.form.Chart1->BottomAxis().max(), 1.5);
    EXPECT_EQ(e.form.Chart1->LeftAxis().titleText(), "Probability");
    // The interval is the point estimate times the 2.5 % and 97.5 % points of the distribution: 2
    // * 0.525 = 1.05 and 2 * 1.475 = 2.95.
    EXPECT_EQ(e.form.PointEst.text(), Local("2  [1.05 .. 2.95]"));
    EXPECT_TRUE(e.form.Memo1.toPlainText().contains("Point Estimate =2;"));
    EXPECT_TRUE(e.form.Memo1.toPlainText().contains("Uniform Distribution: Minimum=0.5; Maximum=1.5."));

    e.form.CumuButton.click();
    EXPECT_TRUE(e.Temp().DisplayCDF);
    points = e.Points();
    ASSERT_EQ(points.size(), 101);
    // The cumulative curve of a uniform is a straight line, so each of the 100 equal steps adds
    // 0.01, from 0 at the first point to 1 at the last.
    for (int k = 0; k < points.size(); ++k) EXPECT_NEAR(points[k].y(), k / 100.0, 1e-12) << k;

    e.form.Button1Click();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull()) << "the chart as a picture";

    // A click on the chart tells the value of the nearest point.
    e.form.ChartPointClicked(50);
    ASSERT_EQ(e.messages->shown.size(), 1u);
    EXPECT_EQ(e.messages->shown[0].text, "50% , 1");
    e.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e.form));
    // The curve is 0.5 high at x = 1, so this click falls well below it. The answer is still point
    // 50, which shows that the horizontal distance decides; by straight distance a point further
    // left would be nearer.
    emit static_cast<QAreaSeries*>(e.form.Chart1->SeriesAt(0))->clicked(QPointF(1.0, 0.2));
    ASSERT_EQ(e.messages->shown.size(), 2u);
    EXPECT_EQ(e.messages->shown[1].text, "50% , 1") << "the point of the curve nearest to the click";
    e.form.hide();

    // Normal(0.1, 0.4) starts at zero.
    e.form.NormButton.click();
    e.Type(e.form.Parm1Edit, Local("0.1"));
    e.Type(e.form.Parm2Edit, Local("0.4"));
    // One standard deviation below the mean is already 0.1 - 0.4 = -0.3, so the curve is cut off
    // at zero instead of running into negative values.
    EXPECT_EQ(e.Points().front().x(), 0);
    e.form.FinishEdit(false);
}

TEST(DistEditForm, AxisEditsAndParameterEdits)
{
    Editor e;
    e.Begin();
    // "Auto" is a valid entry that stands for an increment of 0, and it does not mark the
    // distribution as changed.
    e.Type(e.form.UnitXEdit, "Auto");
    EXPECT_EQ(e.form.XIncrement, 0);
    EXPECT_FALSE(e.form.Changed);
    // The sign is dropped: -0.5 gives an increment of 0.5, since a tick interval has to be
    // positive.
    e.Type(e.form.UnitXEdit, Local("-0.5"));
    EXPECT_EQ(e.form.XIncrement, 0.5);
    EXPECT_EQ(e.form.Chart1->BottomAxis().tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(e.form.Chart1->BottomAxis().tickInterval(), 0.5);
    e.Type(e.form.UnitYEdit, Local("0.000000001"));
    EXPECT_EQ(e.form.Chart1->LeftAxis().tickType(), QValueAxis::TicksFixed) << "not a billion ticks";

    // Text that is no number gives one message and leaves the parameter alone. The edit is then
    // filled again from the stored value, so box and copy agree.
    e.Type(e.form.Parm2Edit, "wide");
    ASSERT_EQ(e.messages->shown.size(), 1u);
    EXPECT_EQ(e.messages->shown[0].text, "Incorrect Numerical Format Entered");
    EXPECT_EQ(e.Temp().Parm[2], 0.4);
    EXPECT_EQ(e.form.Parm2Edit.text(), Local(" 0.4")) << "the edit shows the value again";
    e.form.FinishEdit(false);
}

TEST(DistEditForm, ADistributionThatCannotBeChartedShowsTheErrorPanel)
{
    Editor e;
    e.entry->DistType = TDistType::LogNormal;
    e.entry->Parm.Values = {0, 300, 0, 0};  // its 99 % point is beyond any chart
    e.Begin();
    EXPECT_EQ(e.form.GraphStack.currentWidget(), &e.form.ErrorPanel);
    EXPECT_EQ(e.form.Label5.text(), "No Graph is Possible.");
    EXPECT_TRUE(e.form.Memo1.toPlainText().contains("LogNormal Distribution: Mean=0; Std. Deviation=300."))
        << "the description follows the entry all the same";
    EXPECT_EQ(e.form.PointEst.text(), "");
    // Every parameter edit tries the chart again, so the panel gives way to the chart as soon as
    // the values can be drawn and returns when they cannot.
    e.Type(e.form.Parm2Edit, Local("0.5"));
    EXPECT_EQ(e.form.GraphStack.currentWidget(), e.form.Chart1);
    e.Type(e.form.Parm2Edit, Local("-1"));
    EXPECT_EQ(e.form.GraphStack.currentWidget(), &e.form.ErrorPanel);
    EXPECT_TRUE(e.form.FinishEdit(true)) << "OK still takes the values";
    EXPECT_EQ(e.entry->Parm[2], -1);
}

TEST(DistEditForm, ThePreviewIsBuiltOnceForTheSameParametersAndRefusesWhatCannotConverge)
{
    Editor e(2);
    // Begin already builds the map, so the size has to be set before it. The small grid keeps the
    // builds of this test short.
    e.form.PreviewRows = 12;
    e.form.PreviewCols = 16;
    e.Begin();
    EXPECT_EQ(e.form.MapsMade, 1);
    EXPECT_EQ(e.form.GraphStack.currentWidget(), &e.form.ImagePanel);
    EXPECT_TRUE(e.form.IterLabel.text().startsWith("Iterations to Make Map: "));
    EXPECT_FALSE(e.form.NotMultLabel.isHidden());
    EXPECT_TRUE(e.form.PointEst.isHidden());
    // The colour ramp ends at 1.5 times the RMSE, so 0.18 belongs to an RMSE of 0.12.
    EXPECT_EQ(e.form.ElevMax.text(), "Max (red) = " + Local("0.18"));
    EXPECT_FALSE(e.form.FinishEdit(false));
    EXPECT_TRUE(e.sim.UncertSetup->ZUncertMap[1].empty()) << "the preview's slot is emptied afterwards";

    e.Begin();  // the same RMSE and q: the last picture
    EXPECT_EQ(e.form.MapsMade, 1);
    // This button builds a new map even though the parameters are those of the picture shown,
    // while Button2Click below only looks at the preview again.
    e.form.Button3Click();
    EXPECT_EQ(e.form.MapsMade, 2);

    e.Type(e.form.Parm1Edit, "0");
    EXPECT_EQ(e.form.MapsMade, 2) << "an RMSE of 0 never converges: refused first";
    EXPECT_EQ(e.form.GraphStack.currentWidget(), &e.form.ErrorPanel);
    EXPECT_EQ(e.form.Label5.text(), "R.M.S.E. must be greater than zero");
    // The third map is built here, although 0.12 is the RMSE of the last picture: the refusal of 0
    // has dropped that picture. The 0.3 that follows is refused before a build and leaves the
    // count at 3.
    e.Type(e.form.Parm1Edit, Local("0.12"));
    e.Type(e.form.Parm2Edit, Local("0.3"));
    EXPECT_EQ(e.form.Label5.text(), "Spatial Autocorrelation must be zero or greater and less than 0.25");
    EXPECT_EQ(e.form.MapsMade, 3);
    e.form.Button2Click();
    EXPECT_EQ(e.form.GraphStack.currentWidget(), &e.form.ErrorPanel) << "a refusal is looked at again";

    // A halt from the progress window ends the build; the next look builds anew.
    e.Type(e.form.Parm2Edit, Local("0.2"));
    const int made = e.form.MapsMade;
    // The halt is requested before the build begins and must still stop it, so a build may not
    // clear a request on starting. MapsMade counts the halted build as well.
    ProgForm().RequestHalt();
    e.form.Button3Click();
    EXPECT_EQ(e.form.MapsMade, made + 1);
    EXPECT_EQ(e.form.GraphStack.currentWidget(), &e.form.ErrorPanel);
    EXPECT_EQ(e.form.Label5.text(), "The map was halted before it was complete.");
    e.form.Button2Click();
    EXPECT_EQ(e.form.MapsMade, made + 2);
    EXPECT_EQ(e.form.GraphStack.currentWidget(), &e.form.ImagePanel);
    e.form.FinishEdit(false);
}

TEST(DistEditForm, WhileAMapIsBuiltItsHaltIsWithinReach)
{
    Editor e(2);
    // With 4800 cells instead of the 192 of the test above, the build runs long enough to let
    // waiting events through.
    e.form.PreviewRows = 60;
    e.form.PreviewCols = 80;
    TProgForm progress(ProgForm());
    bool seen = false;
    // Begin has no event loop of its own, so this timer can fire only if the build processes
    // events. The flag is needed because the checks inside would otherwise be skipped without a
    // failure.
    QTimer::singleShot(0, &progress, [&] {
        seen = true;
        EXPECT_TRUE(progress.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &progress) << "in front of the modal editor";
        EXPECT_FALSE(progress.HaltButton.isHidden());
        progress.HaltButton.click();  // "Stop Process in Progress?" is answered Yes
    });
    e.Begin();
    EXPECT_TRUE(seen) << "the build let the progress window's events through";
    EXPECT_EQ(e.form.Label5.text(), "The map was halted before it was complete.");
    EXPECT_FALSE(progress.isVisible());
    // The window is modal only for the length of the build. Left modal, it would keep input from
    // the editor after the map has ended.
    EXPECT_EQ(progress.windowModality(), Qt::NonModal);
    e.form.FinishEdit(false);
}

TEST(DistEditForm, PreviewPixelsAreTheMapInTheColourRamp)
{
    Editor e(5);
    e.entry->Parm.Values = {1, 0, 0, 0};
    e.form.PreviewRows = 3;
    e.form.PreviewCols = 4;
    // The map is drawn from the shared random numbers, so the seed is set directly before the
    // build here and again below. Any draw in between would make the two maps differ.
    SetSeed(7);
    e.Begin();
    ASSERT_EQ(e.form.GraphStack.currentWidget(), &e.form.ImagePanel);

    // The same map built again from the same seed, apart from the window.
    TQUELM_Uncertainty other;
    SetSeed(7);
    // Slot 2, 3 rows, 4 columns, an RMSE of 1 and an autocorrelation of 0: the same values the
    // form takes from entry 5 and the preview size.
    ASSERT_TRUE(MakeUncertMap(other, 2, 3, 4, 1, 0));
    const std::vector<float>& map = other.ZUncertMap[2];
    EXPECT_EQ(e.form.PreviewValues(), map);
    EXPECT_EQ(e.form.ZMap, 2);

    const QImage picture = e.form.Image1.pixmap().toImage();
    ASSERT_EQ(picture.size(), QSize(4, 3));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            // The picture is shifted by one pixel each way: cell (r, c) is painted at x = c + 1, y
            // = r + 1. The last row and column fall outside, which leaves 2 * 3 = 6 cells to
            // compare, and the first row and column of pixels stay white.
            if (c + 1 >= 4 || r + 1 >= 3) continue;  // outside the picture
            // The map is stored row by row, so with 4 columns cell (1, 2) is element 1 * 4 + 2 =
            // 6. The ramp runs to 1.5 times the RMSE of 1 on both sides of zero.
            const TColor want = ColorGradient(-1.5, 1.5, map[static_cast<size_t>(r * 4 + c)]);
            EXPECT_EQ(picture.pixelColor(c + 1, r + 1), QColor(RedOf(want), GreenOf(want), BlueOf(want)));
        }
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white));

    // The readout undoes the shift of one pixel: x = 2, y = 1 is row 0, column 1, which is map[1].
    // Pixel (0, 0) has no cell behind it, so there the label is hidden.
    e.form.ImageMouseMove(QPoint(2, 1));
    EXPECT_FALSE(e.form.ErrorLabel.isHidden());
    const NumberLocale locale{QString(QLocale().decimalPoint()).toStdString(), {}};
    EXPECT_EQ(e.form.ErrorLabel.text().toStdString(), "Vertical Error Est. at " + LocaleGeneral(map[1], 4, 4, locale) + "m");
    e.form.ImageMouseMove(QPoint(0, 0));
    EXPECT_TRUE(e.form.ErrorLabel.isHidden());
    e.form.FinishEdit(false);
    e.form.ImageMouseMove(QPoint(2, 1));
    EXPECT_FALSE(e.form.ErrorLabel.isHidden()) << "the readout keeps its own copy of the map";
}

}  // namespace
}  // namespace quelm
