// The wind rose editor's table rules and the geometry of the drawn rose.
#include "core/wind_rose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "core/shared_routines.h"

namespace quelm {
namespace {

constexpr int32_t North = 5, East = 1;  // direction rows of WindDirections

TWindRose OneDirection(int32_t d, std::array<double, NumWindClasses> classes)
{
    TWindRose r{};
    r[static_cast<size_t>(d - 1)] = classes;
    return r;
}

TEST(WindRoseTest, TotalsByDirectionClassAndGrand)
{
    TWindRose r{};
    r[0] = {1, 2, 0, 0, 0, 0, 3};        // E: 6
    r[4] = {0, 0.5, 0.5, 0, 0, 0, 0};    // N: 1
    r[15] = {0, 0, 0, 0, 0, 0, -2};      // ESE: -2, kept
    const WindRoseTotals t = SumWindRose(r);
    EXPECT_EQ(t.Direction[0], 6);
    EXPECT_EQ(t.Direction[4], 1);
    EXPECT_EQ(t.Direction[15], -2);
    EXPECT_EQ(t.Class[0], 1);
    EXPECT_EQ(t.Class[1], 2.5);
    EXPECT_EQ(t.Class[6], 1);
    EXPECT_EQ(t.Grand, 5);
    EXPECT_EQ(t.RowMax, 6);

    const WindRoseTotals zero = SumWindRose(TWindRose{});
    EXPECT_EQ(zero.Grand, 0);
    EXPECT_EQ(zero.RowMax, 0);
    // Only negative sums: the start value stays when every sum is below it.
    EXPECT_EQ(SumWindRose(OneDirection(East, {-3, 0, 0, 0, 0, 0, -1})).RowMax, 0);
}

TEST(WindRoseTest, OnlyTheFrequencyCellsTakeValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int32_t row, col;
        double value;
        bool stored;
    } cases[] = {
        {1, 1, 2.5, true},    {16, 7, 9, true},   {3, 4, -1, true},   // negatives are kept
        {0, 3, 1, false},     {3, 0, 1, false},                       // titles and labels
        {RoseTotalRow, 3, 1, false}, {3, RoseTotalCol, 1, false},    // totals
        {RoseTotalRow, RoseTotalCol, 1, false},
        {3, 9, 1, false},     {19, 1, 1, false},  {-1, 1, 1, false},  // outside the table
        {2, 2, inf, false},   {2, 2, std::nan(""), false},
    };
    for (const Case& c : cases) {
        TWindRose r{};
        EXPECT_EQ(SetWindRoseCell(r, c.row, c.col, c.value), c.stored) << c.row << "," << c.col;
        if (c.stored) {
            EXPECT_EQ(r[static_cast<size_t>(c.row - 1)][static_cast<size_t>(c.col - 1)], c.value);
        } else {
            EXPECT_EQ(r, TWindRose{}) << c.row << "," << c.col;
        }
    }
}

TEST(WindRoseTest, NoWindDrawsOnlyTheCircle)
{
    const RoseGeometry g = RoseArcs(TWindRose{}, 301, 200);
    EXPECT_EQ(g.XCenter, 150);  // 150.5 rounds to the even neighbour
    EXPECT_EQ(g.YCenter, 100);
    EXPECT_EQ(g.Radius, 100);
    EXPECT_TRUE(g.Arcs.empty());
    // Negative frequencies alone draw nothing either.
    EXPECT_TRUE(RoseArcs(OneDirection(North, {-1, -2, 0, 0, 0, 0, 0}), 200, 200).Arcs.empty());
}

TEST(WindRoseTest, OneDirectionReachesTheRimInATwentyDegreeWedgeOnItsBearing)
{
    for (const int32_t d : {North, East, 12}) {
        const RoseGeometry g = RoseArcs(OneDirection(d, {0, 2, 0, 0, 1, 0, 0}), 200, 240);
        ASSERT_EQ(g.Radius, 100);
        ASSERT_FALSE(g.Arcs.empty());
        const double bearing = WindDegrees[static_cast<size_t>(d - 1)];
        std::set<int32_t> radii;
        for (const RoseArc& a : g.Arcs) {
            EXPECT_EQ(a.Direction, d);
            EXPECT_DOUBLE_EQ(a.FromBearing - a.ToBearing, 20);
            EXPECT_DOUBLE_EQ((a.FromBearing + a.ToBearing) / 2, bearing);
            radii.insert(a.Radius);
        }
        // Every radius from the centre to the rim, with no gap.
        EXPECT_EQ(*radii.begin(), 0);
        EXPECT_EQ(*radii.rbegin(), 100);
        EXPECT_EQ(radii.size(), 101u);
        // Class 2 holds two thirds of the wind: radii 0 to 67; class 5 from 67 on.
        for (const RoseArc& a : g.Arcs) {
            if (a.SpeedClass == 2) {
                EXPECT_LE(a.Radius, 67);
            } else {
                EXPECT_EQ(a.SpeedClass, 5);
                EXPECT_GE(a.Radius, 67);
            }
        }
    }
}

TEST(WindRoseTest, NorthIsUpAndEastToTheRight)
{
    const RoseGeometry g = RoseArcs(TWindRose{}, 200, 200);
    const RosePoint n = RosePosition(g, 50, 0), e = RosePosition(g, 50, 90), s = RosePosition(g, 50, 180);
    EXPECT_NEAR(n.X, 100, 1e-9);
    EXPECT_NEAR(n.Y, 50, 1e-9);
    EXPECT_NEAR(e.X, 150, 1e-9);
    EXPECT_NEAR(e.Y, 100, 1e-9);
    EXPECT_NEAR(s.Y, 150, 1e-9);
}

TEST(WindRoseTest, TheSmallerDirectionStopsShortOfTheRim)
{
    TWindRose r{};
    r[North - 1] = {4, 0, 0, 0, 0, 0, 0};
    r[East - 1] = {1, 0, 0, 0, 0, 0, 0};
    int32_t northMax = -1, eastMax = -1;
    for (const RoseArc& a : RoseArcs(r, 100, 100).Arcs) {
        int32_t& reach = a.Direction == North ? northMax : eastMax;
        reach = std::max(reach, a.Radius);
    }
    EXPECT_EQ(northMax, 50);
    EXPECT_EQ(eastMax, 12);  // 12.5 to the even neighbour
}

TEST(WindRoseTest, BandsThatNegativeFrequenciesLengthenStopAtTheRim)
{
    // The row sums to 1, so its positive class alone would reach a billion
    // radii: the drawing must neither leave the circle nor take that long.
    const RoseGeometry g = RoseArcs(OneDirection(North, {1e9, -1e9 + 1, 0, 0, 0, 0, 0}), 200, 200);
    EXPECT_EQ(g.Arcs.size(), 101u);
    for (const RoseArc& a : g.Arcs) EXPECT_LE(a.Radius, g.Radius);

    // An infinite frequency gives no picture of proportions, and no failure.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_NO_THROW(RoseArcs(OneDirection(North, {inf, 1, 0, 0, 0, 0, 0}), 200, 200));
    EXPECT_TRUE(RoseArcs(OneDirection(North, {1, 1, 0, 0, 0, 0, 0}), 0, 0).Arcs.empty());
}

}  // namespace
}  // namespace quelm
