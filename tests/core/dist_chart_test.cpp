// What the distribution editor shows of a distribution: the points of its
// charts, the point estimate and its percentiles, the clicked-point messages
// and the reading of its edits.
#include "core/dist_chart.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/uncert_site.h"

namespace quelm {
namespace {

// A global site whose historic trend is 2.
struct Study : test::UncertSite {
    // The trend is the point estimate behind the distributions made by Dist, and it is what "Point
    // Estimate =2" and the percentile texts rest on.
    Study() : UncertSite(0) { Site.GlobalSite.Historic_trend = 2; }
    TInputDist Dist(TDistType t, double p1, double p2, double p3 = 0)
    {
        TInputDist d(3, &Model, true, 0);
        d.DistType = t;
        // The meaning of a slot depends on the type: uniform takes its lower and upper end, normal
        // its mean and deviation, triangular the most likely value first and then the two ends.
        d.Parm.Values = {p1, p2, p3, 0};
        return d;
    }
};

TEST(DistChart, UniformProbabilityIsOnePercentAtEveryPointAndItsCumulativeAStraightLine)
{
    Study s;
    const TInputDist d = s.Dist(TDistType::Uniform, 0.5, 1.5);
    const DistChartData p = DistChartSeries(d, false);
    ASSERT_EQ(p.X.size(), 101u);
    ASSERT_EQ(p.Y.size(), 101u);
    EXPECT_DOUBLE_EQ(p.X.front(), 0.5);
    EXPECT_NEAR(p.X.back(), 1.5, 1e-12);
    // 101 points enclose 100 steps, so the spacing is (1.5 - 0.5) / 100.
    EXPECT_DOUBLE_EQ(p.Interval, 0.01);
    // The first point counts 1 % as well, although no draw lies below 0.5. A plain difference of
    // cumulative values would give 0 there, as it does for the triangular case.
    for (size_t k = 0; k < p.Y.size(); ++k) EXPECT_NEAR(p.Y[k], 1.0, 1e-9) << k;

    const DistChartData c = DistChartSeries(d, true);
    ASSERT_EQ(c.Y.size(), 101u);
    // Cumulative values run from 0 to 1, while the probability series is in percent.
    for (size_t k = 0; k < c.Y.size(); ++k) EXPECT_NEAR(c.Y[k], k / 100.0, 1e-12) << k;
}

TEST(DistChart, TriangularCountsItsFirstPointFromZero)
{
    Study s;
    // Most likely 1, from 0.5 to 2: the share of draws between x - 0.015 and
    // x is the area of the triangle's slice, by hand.
    const DistChartData p = DistChartSeries(s.Dist(TDistType::Triangular, 1, 0.5, 2), false);
    EXPECT_DOUBLE_EQ(p.X.front(), 0.5);
    EXPECT_DOUBLE_EQ(p.Interval, 0.015);
    EXPECT_EQ(p.Y.front(), 0);
    // F(x) = (x - 0.5)^2 / ((2 - 0.5) (1 - 0.5)) below the mode.
    const auto F = [](double x) { return (x - 0.5) * (x - 0.5) / 0.75; };
    // Point 10 lies at 0.5 + 10 * 0.015 = 0.65. F is 0.03 there and 0.0243 one step earlier, so
    // the point shows 0.57 %.
    EXPECT_NEAR(p.Y[10], 100 * (F(0.65) - F(0.635)), 1e-9);
    double total = 0;
    for (double y : p.Y) total += y;
    // Neighbouring slices share their ends, so the sum collapses to 100 * (F(2) - F(0.5)).
    EXPECT_NEAR(total, 100, 1e-9);
}

TEST(DistChart, NormalStartsAtZeroNotAtItsNegativeOnePercentPoint)
{
    Study s;
    const TInputDist d = s.Dist(TDistType::Normal, 0.1, 0.4);
    const DistChartData c = DistChartSeries(d, true);
    // The 1 % point would be about 0.1 - 2.326 * 0.4 = -0.83, so the chart's start is raised to 0.
    EXPECT_EQ(c.XMin, 0);
    EXPECT_EQ(c.X.front(), 0);
    EXPECT_NEAR(c.Y.front(), 0, 1e-6) << "the truncated distribution starts at zero";
    // Its 99 % point, mean + 2.326 deviations (the inverse's approximation
    // is good to 4.5e-4).
    EXPECT_NEAR(c.XMax, 0.1 + 2.3263 * 0.4, 0.4 * 5e-4);
    const DistChartData p = DistChartSeries(d, false);
    EXPECT_NEAR(p.Y.front(), 100 * (d.TruncCDF(0) - d.TruncCDF(1e-10)), 1e-12)
        << "counted from 1e-10 when x0 - interval < 0";
    // From the second point on, the slice begins at the previous point, which is 0 here.
    EXPECT_NEAR(p.Y[1], 100 * (d.TruncCDF(p.X[1]) - d.TruncCDF(0)), 1e-12);
}

TEST(DistChart, RangesThatNoChartCanShowAreRefused)
{
    Study s;
    EXPECT_THROW(DistChartSeries(s.Dist(TDistType::LogNormal, 1, 200), true), QuelmError)
        << "its 99 % point lies beyond 1e100";
    EXPECT_NO_THROW(DistChartSeries(s.Dist(TDistType::LogNormal, 0, 0.5), true));
    EXPECT_THROW(DistChartSeries(s.Dist(TDistType::ElevMap, 0.12, 0.2), true), QuelmError);
    // The lower end 2 lies above the upper end 1.5.
    EXPECT_THROW(DistChartSeries(s.Dist(TDistType::Triangular, 1, 2, 1.5), true), QuelmError);
    EXPECT_THROW(DistChartSeries(s.Dist(TDistType::Uniform, -2, -1), false), QuelmError) << "nothing above zero";
    // A negative deviation describes no distribution.
    EXPECT_THROW(DistChartSeries(s.Dist(TDistType::Normal, 1, -0.4), false), QuelmError);
}

TEST(DistChart, TextsOfThePointEstimate)
{
    Study s;
    NumberLocale comma;
    comma.DecimalPoint = ",";
    const TInputDist d = s.Dist(TDistType::Uniform, 0.5, 1.5);
    // The distribution multiplies the point estimate, and the brackets hold its 2.5 % and 97.5 %
    // points: 2 * 0.525 = 1.05 and 2 * 1.475 = 2.95.
    EXPECT_EQ(DistPointEstimateText(d, comma), "2  [1,05 .. 2,95]");
    EXPECT_EQ(DistDescription(d, "Trend", comma), "Trend:  Point Estimate =2;");
    EXPECT_EQ(DistParmText(0.1, comma), " 0,1");

    TInputDist map(2, &s.Model, true, 0);
    // The elevation map shows its estimate without percentiles, and its description is the bare
    // name.
    EXPECT_EQ(DistPointEstimateText(map, NumberLocale{}), "0.12");
    EXPECT_EQ(DistDescription(map, "DEM", NumberLocale{}), "DEM");

    TInputDist slr(1, &s.Model, true, 0);  // no custom sea-level rise
    EXPECT_EQ(DistPointEstimateText(slr, NumberLocale{}), "n/a");
    EXPECT_EQ(DistDescription(slr, "SLR", NumberLocale{}), "SLR:  Point Estimate =n/a;");

    EXPECT_EQ(DistParmLabels(TDistType::ElevMap)[1], "Spatial A.C.");
    EXPECT_EQ(DistParmsShown(TDistType::Triangular), 3);
    EXPECT_EQ(DistParmsShown(TDistType::Normal), 2);
}

TEST(DistChart, TheSeriesIsANavyAreaOfThePoints)
{
    Study s;
    const DistChartData c = DistChartSeries(s.Dist(TDistType::Uniform, 0.5, 1.5), true);
    const ChartSeries area = DistAreaSeries(c);
    EXPECT_EQ(area.Kind, SeriesKind::Area);
    EXPECT_EQ(area.Colour, 0x800000u) << "navy: blue 128 in the third byte";
    ASSERT_EQ(area.Points.size(), 101u);
    EXPECT_EQ(area.Points[50], (ChartPoint{c.X[50], c.Y[50]}));
    EXPECT_TRUE(area.Lower.empty());
}

TEST(DistChart, ClickedPointMessages)
{
    Study s;
    const TInputDist d = s.Dist(TDistType::Uniform, 0.5, 1.5);
    const DistChartData c = DistChartSeries(d, true);
    // The cumulative message gives the share first and then the value: Y[50] is 0.5, shown as 50%,
    // at x = 1.
    EXPECT_EQ(DistPointMessage(c, true, 50, NumberLocale{}), "50% , 1");
    const DistChartData p = DistChartSeries(d, false);
    // The distance named is half the interval, 0.01 / 2 = 0.005 to either side of the point.
    EXPECT_EQ(DistPointMessage(p, false, 50, NumberLocale{}), "Probability a draw is within 0.005 of 1: 1%.");
}

TEST(DistChart, EditsAndAxisIncrements)
{
    // "Auto" is recognised in either case and with blanks around it, and is reported as ignored
    // instead of as a bad number.
    EXPECT_TRUE(ReadDistNumber(" Auto ", NumberLocale{}).Ignored);
    EXPECT_TRUE(ReadDistNumber("AUTO", NumberLocale{}).Ignored);
    const DistNumberEntry half = ReadDistNumber("-0.5", NumberLocale{});
    EXPECT_FALSE(half.Ignored);
    EXPECT_EQ(half.Value, -0.5);
    const DistNumberEntry bad = ReadDistNumber("half", NumberLocale{});
    EXPECT_FALSE(bad.Ignored);
    // An unreadable entry is not ignored but has no value, so a caller must test Ignored and Value
    // separately to tell the three outcomes apart.
    EXPECT_FALSE(bad.Value);

    EXPECT_TRUE(AxisIncrementUsable(0.5, 1));
    EXPECT_FALSE(AxisIncrementUsable(0, 1)) << "0: the axis places its ticks itself";
    EXPECT_FALSE(AxisIncrementUsable(1e-9, 1)) << "a billion ticks";
    // The limit is 200 steps across the range, inclusive: 200 / 1 passes and 201 / 1 does not.
    EXPECT_TRUE(AxisIncrementUsable(1, 200));
    EXPECT_FALSE(AxisIncrementUsable(1, 201));
}

}  // namespace
}  // namespace quelm
