// The elevation profile window and the 3D view: the chart's series, the
// point clicks, the view's keys, drags and boxes, the failure messages, and
// one frame drawn by OpenGL (skipped where this display makes no context;
// the test "view3d_frame_under_xvfb" runs it under Xvfb with Mesa).
#include <QApplication>
#include <QTest>
#include <QValidator>

#include <gtest/gtest.h>

#include "core/categories.h"
#include "core/errors.h"
#include "fake_messages.h"
#include "map/plexa3d_form.h"
#include "map/profile_form.h"
#include "shell/help_file.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;
using test::ScopedFakeMessages;

struct HelpRecorder {
    std::vector<int> asked;
    HelpViewer previous = SetHelpViewer([this](int c) { asked.push_back(c); });
    ~HelpRecorder() { SetHelpViewer(std::move(previous)); }
};

TEST(ProfileWindow, TheChartOfTheCellsAlongTheDrag)
{
    MapCells m(3, 6, 30);
    m.Set(1, 1, m.Cell(8, 0.123456f));
    m.Set(1, 2, m.Cell(17, 999));  // no elevation: at 0, not a spike
    m.Set(1, 3, m.Cell(8, -1.5f));
    TProfileForm f;
    EXPECT_EQ(f.windowTitle().toStdString(), "QUELM PROFILE TOOL");
    // Dragged from right to left along row 1, beyond the map's left edge.
    f.SetProfile(m.sim, {3, 1, -4, 2}, 30);
    EXPECT_EQ(f.MinProfile.size(), 4u);
    EXPECT_EQ(f.Chart1.chart()->title().toStdString(), "Depth Profile");
    ASSERT_EQ(f.Points()->count(), 4);
    ASSERT_EQ(f.Line()->count(), 4);
    EXPECT_EQ(f.Points()->name().toStdString(), "Depths");
    const QList<QPointF> pts = f.Points()->points();
    EXPECT_EQ(pts[0], QPointF(0, 1));
    EXPECT_EQ(pts[2], QPointF(60, 0));
    EXPECT_NEAR(pts[1].y(), 0.123456, 1e-6);
    EXPECT_EQ(pts[3], QPointF(90, -1.5));
    const auto colour = [&](int32_t cat) {
        const uint32_t c = m.sim.Categories.GetCat(cat).Color;
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    EXPECT_EQ(f.Points()->pointConfiguration(1).value(QXYSeries::PointConfiguration::Color).value<QColor>(),
              colour(8));
    EXPECT_EQ(f.Points()->pointConfiguration(2).value(QXYSeries::PointConfiguration::Color).value<QColor>(),
              colour(17));
    EXPECT_EQ(f.Line()->color(), QColor(0, 0, 128));
    QStringList titles;
    for (QAbstractAxis* a : f.Chart1.chart()->axes()) titles << a->titleText();
    EXPECT_EQ(titles, (QStringList{"Length of Profile in Meters", "Meters Above MTL"}));

    ScopedFakeMessages msgs({});
    f.Chart1ClickSeries(1);
    f.Chart1ClickSeries(2);
    // A click beside the last point, on the chart as shown.
    f.resize(700, 450);
    f.show();
    QApplication::processEvents();
    emit f.Points()->clicked(QPointF(89, -1.4));
    ASSERT_EQ(msgs->shown.size(), 3u);
    EXPECT_EQ(msgs->shown[0].text, "0.12346m above MTL");
    EXPECT_EQ(msgs->shown[1].text, "0m above MTL");
    EXPECT_EQ(msgs->shown[2].text, "-1.5m above MTL");

    // One cell: one point at distance 0.
    f.SetProfile(m.sim, {4, 2, 4, 2}, 30);
    ASSERT_EQ(f.Points()->count(), 1);
    EXPECT_EQ(f.Points()->at(0).x(), 0);

    HelpRecorder help;
    f.HelpButton.click();
    EXPECT_EQ(help.asked, std::vector<int>{1004});
    EXPECT_EQ(f.HelpButton.toolTip().toStdString(), "Context Sensitive Help");
}

// A terrain of 3 x 3 samples of cells of 1 m: the middle sample below mean
// tide level, the others above; the water levels of a subsite.
TerrainGrid SmallTerrain()
{
    TerrainGrid t;
    t.NX = t.NY = 3;
    t.MapZs = {1, 1, 1, 1, -2, 1, 1, 1, 1};
    t.MapColors.assign(9, 0x00C000u);  // green
    t.MHWSz = 1.5;
    t.MHHWz = 0.8;
    t.MLLWz = -0.8;
    return t;
}

TEST(View3D, KeysDragsAndTheBoxes)
{
    ScopedFakeMessages msgs({});
    TPlexa3DForm f(SmallTerrain());
    EXPECT_EQ(f.windowTitle().toStdString(), "QUELM-- 3D View with Tides");
    EXPECT_FALSE(f.lblStatus.isVisibleTo(&f));
    EXPECT_EQ(f.TrackBar1.value(), 5);
    f.FCamera = {0, 0, 0, 0, 0};

    // Arrows move 3 cells, 15 with Shift; A and Z move up and down; U and D
    // are taken and do nothing.
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_Up, {}));
    EXPECT_FLOAT_EQ(f.FCamera.Z, -3);
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_FLOAT_EQ(f.FCamera.X, 15);
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_A, {}));
    EXPECT_FLOAT_EQ(f.FCamera.Y, 3);
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_U, {}));
    EXPECT_FLOAT_EQ(f.FCamera.Y, 3);
    EXPECT_FALSE(f.FormKeyDown(Qt::Key_Q, {}));
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_W, {}));
    EXPECT_TRUE(f.FWire);
    f.WireFrameButton.click();
    EXPECT_FALSE(f.FWire);

    // A drag turns the camera by a fifth of a degree a pixel.
    f.FMousePos = {100, 100};
    f.FormMouseMove({150, 80}, Qt::LeftButton, {});
    EXPECT_FLOAT_EQ(f.FCamera.Pitch, 4);
    EXPECT_FLOAT_EQ(f.FCamera.Yaw, 350);
    f.FormMouseMove({150, 80}, Qt::NoButton, {});
    EXPECT_EQ(f.FMousePos, QPoint(150, 80));

    // The speed: a number, or the box's text is refused.
    f.SpeedFactor.setText("2.5");
    f.SpeedButton.click();
    EXPECT_EQ(f.SpeedMult, 2.5);
    f.SpeedFactor.setText("5%");
    f.SpeedButton.click();
    EXPECT_EQ(f.SpeedMult, 2.5);
    EXPECT_EQ(f.SpeedFactor.text().toStdString(), "2.5");
    // The speed box keeps only digits, points, "%" and "'".
    int pos = 0;
    QString typed = "-";
    EXPECT_EQ(f.SpeedFactor.validator()->validate(typed, pos), QValidator::Invalid);
    typed = "%'";
    EXPECT_NE(f.SpeedFactor.validator()->validate(typed, pos), QValidator::Invalid);

    // The exaggeration: whole numbers 1 to 1000; a small change rises step by step.
    for (const char* bad : {"0", "100000", "abc"}) {
        f.ZFactor.setText(bad);
        f.ResizeZButton.click();
        EXPECT_EQ(f.Magnify, 1) << bad;
        EXPECT_EQ(f.ZFactor.text().toStdString(), "1") << bad;
    }
    EXPECT_EQ(msgs->shown.size(), 4u);
    f.ZFactor.setText("4");
    f.ResizeZButton.click();
    EXPECT_TRUE(f.Animating());
    EXPECT_LT(f.Magnify, 4);
    for (int i = 0; i < 100 && f.Animating(); ++i) QTest::qWait(20);
    EXPECT_FALSE(f.Animating());
    EXPECT_EQ(f.Magnify, 4);
    f.ZFactor.setText("900");
    f.ResizeZButton.click();
    EXPECT_FALSE(f.Animating());
    EXPECT_EQ(f.Magnify, 900);

    // The track bar: the water plane at each level, none at "Off".
    f.TrackBar1.setValue(3);
    EXPECT_TRUE(f.ShowTideRange);
    EXPECT_EQ(f.tide, 0);
    f.TrackBar1.setValue(2);
    EXPECT_EQ(f.tide, 0.8);
    f.TrackBar1.setValue(5);
    EXPECT_FALSE(f.ShowTideRange);

    f.ExitPanel.click();
    EXPECT_FALSE(f.ControlPanel.isVisibleTo(&f));
    f.ShowControls.click();
    EXPECT_TRUE(f.ControlPanel.isVisibleTo(&f));
    HelpRecorder help;
    f.HelpButton.click();
    EXPECT_EQ(help.asked, std::vector<int>{1006});
}

TEST(View3D, TheMapWindowsReleaseOpensItOrSaysWhyNot)
{
    MapCells m(4, 4);
    ScopedFakeMessages msgs({});
    if (CanMake3DContext()) {
        // A rectangle one cell wide shows nothing (and returns at once).
        EXPECT_NO_THROW(Graph3D(nullptr, m.sim, {1, 0, 1, 3}));
        EXPECT_NO_THROW(Graph3D(nullptr, m.sim, {-5, 0, 0, 3}));
        GTEST_SKIP() << "this display makes OpenGL contexts: the refusal is not seen here";
    }
    try {
        Graph3D(nullptr, m.sim, {0, 0, 3, 3});
        ADD_FAILURE() << "no refusal";
    } catch (const QuelmError& e) {
        EXPECT_EQ(std::string(e.what()), "Error, video card may not support OpenGL.");
    }
}

// Run by "view3d_frame_under_xvfb" (the test filter View3DFrame.*) on Xvfb.
TEST(View3DFrame, AFrameShowsTheTerrainAndBlueWater)
{
    if (!CanMake3DContext()) GTEST_SKIP() << "no OpenGL context can be made on this display";
    TPlexa3DForm f(SmallTerrain());
    f.resize(400, 300);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.ExitPanel.click();
    // Water at mean tide level over the sample below it; the camera looking
    // straight down on the water, near the lowest corner.
    f.TrackBar1.setValue(3);
    f.FCamera = {1.25, 4, 1.25, -90, 0};
    f.Repaint();
    QApplication::processEvents();
    ASSERT_TRUE(f.View->Usable());
    const QImage frame = f.View->grabFramebuffer();
    if (qEnvironmentVariableIsSet("QUELM_FRAME_PICTURE")) frame.save(qEnvironmentVariable("QUELM_FRAME_PICTURE"));
    ASSERT_FALSE(frame.isNull());
    int lit = 0, blue = 0, green = 0;
    for (int y = 0; y < frame.height(); y += 2)
        for (int x = 0; x < frame.width(); x += 2) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > 0) ++lit;
            if (c.blue() > 200 && c.red() < 50 && c.green() < 50) ++blue;
            if (c.green() > 150 && c.red() < 50 && c.blue() < 50) ++green;
        }
    EXPECT_GT(lit, 100);
    EXPECT_GT(blue, 100);
    EXPECT_GT(green, 100);
    // The middle of the frame looks down on the water, between the terrain.
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_GT(centre.blue(), 200);
    EXPECT_GT(f.View->Builds(), 0);
    f.close();
}

}  // namespace
}  // namespace quelm
