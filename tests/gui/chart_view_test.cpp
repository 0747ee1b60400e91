/*
 * Feeds ChartSeries records to the chart widget and reads back the Qt Charts objects it makes of
 * them: series types, pens, axes and, in the last test, a rendered pixel. An axis follows the data
 * until SetRange fixes it, and FitRange gives it back to the data.
 */
#include "platform/qt/chart_view.h"

#include <cmath>
#include <limits>

#include <QAreaSeries>
#include <QLegend>
#include <QLineSeries>
#include <QScatterSeries>
#include <gtest/gtest.h>

namespace quelm {
namespace {

ChartSeries Series(SeriesKind kind, std::vector<ChartPoint> points, uint32_t colour = 0x0000FF)
{
    ChartSeries s;
    s.Title = "s";
    s.Kind = kind;
    s.Colour = colour;
    s.Points = std::move(points);
    return s;
}

TEST(ChartView, SeriesOfEveryKindOnTheTwoAxes)
{
    TChartView view;
    ChartSeries dashed = Series(SeriesKind::Line, {{0, 1}, {1, 2}}, 0xFF0000);
    dashed.Width = 3;
    dashed.Dashed = true;
    view.AddSeries(dashed);
    view.AddSeries(Series(SeriesKind::Points, {{2, 5}}));
    ChartSeries band = Series(SeriesKind::Area, {{0, 4}, {4, 4}}, 0x00FF00);
    band.Lower = {{0, 3}, {4, 3}};
    view.AddSeries(band);
    ASSERT_EQ(view.SeriesCount(), 3);

    auto* line = qobject_cast<QLineSeries*>(view.SeriesAt(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->pen().color(), QColor(0, 0, 255));  // 0x00BBGGRR: blue in the high byte
    EXPECT_EQ(line->pen().width(), 3);
    EXPECT_EQ(line->pen().style(), Qt::DashLine);
    EXPECT_NE(qobject_cast<QScatterSeries*>(view.SeriesAt(1)), nullptr);
    auto* area = qobject_cast<QAreaSeries*>(view.SeriesAt(2));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->lowerSeries()->count(), 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view.SeriesAt(i)->attachedAxes().size(), 2);

    // The axes fit every point, with round ends.
    EXPECT_LE(view.BottomAxis().min(), 0);
    EXPECT_GE(view.BottomAxis().max(), 4);
    EXPECT_LE(view.LeftAxis().min(), 1);
    EXPECT_GE(view.LeftAxis().max(), 5);

    view.Clear();
    EXPECT_EQ(view.SeriesCount(), 0);
    EXPECT_TRUE(view.chart()->series().isEmpty());
}

TEST(ChartView, RangesFitTheFiniteDataOrStayFixed)
{
    TChartView view;
    const double inf = std::numeric_limits<double>::infinity();
    // The middle point has no finite coordinate and must not stretch the axes, which are left to
    // fit x from 1 to 3 and y from 10 to 30.
    view.AddSeries(Series(SeriesKind::Line, {{1, 10}, {inf, std::nan("")}, {3, 30}}));
    EXPECT_TRUE(std::isfinite(view.BottomAxis().max()));
    EXPECT_LE(view.BottomAxis().max(), 10);
    EXPECT_GE(view.LeftAxis().max(), 30);

    view.SetRange(Qt::Vertical, -5, 5);
    view.AddSeries(Series(SeriesKind::Line, {{0, 100}}));
    EXPECT_EQ(view.LeftAxis().min(), -5);
    EXPECT_EQ(view.LeftAxis().max(), 5);
    // The 100 was added while the axis was fixed, so fitting has to go over the series already
    // held, not just those added later.
    view.FitRange(Qt::Vertical);
    EXPECT_GE(view.LeftAxis().max(), 100);

    // No data, or a single value: still an axis of some length.
    view.Clear();
    EXPECT_LT(view.LeftAxis().min(), view.LeftAxis().max());
    // One point makes the lowest and highest value both 2, so the axis has to be widened on both
    // sides; an axis of no length gives no scale to draw by.
    view.AddSeries(Series(SeriesKind::Points, {{2, 2}}));
    EXPECT_LT(view.LeftAxis().min(), 2);
    EXPECT_GT(view.LeftAxis().max(), 2);
}

TEST(ChartView, ThePictureShowsTheSeriesTitlesAndLegend)
{
    TChartView view;
    view.resize(400, 300);
    view.SetTitle("Title");
    view.SetAxisTitles("x", "y");
    view.SetLegendVisible(false);
    EXPECT_FALSE(view.chart()->legend()->isVisible());
    // With both axes fixed at 0 to 10, the point (5, 5) lies well inside the area, away from its
    // edges. Its pixel is found through the chart's own mapping, so margins and titles do not
    // matter.
    view.SetRange(Qt::Horizontal, 0, 10);
    view.SetRange(Qt::Vertical, 0, 10);
    view.AddSeries(Series(SeriesKind::Area, {{0, 10}, {10, 10}}, 0x0000FF));  // red up to 10
    const QImage picture = view.Picture();
    ASSERT_EQ(picture.size(), QSize(400, 300));
    const QPointF middle = view.chart()->mapToPosition(QPointF(5, 5), view.SeriesAt(0));
    EXPECT_EQ(picture.pixelColor(middle.toPoint()), QColor(255, 0, 0));
    EXPECT_EQ(view.chart()->title(), "Title");
    EXPECT_EQ(view.BottomAxis().titleText(), "x");
}

}  // namespace
}  // namespace quelm
