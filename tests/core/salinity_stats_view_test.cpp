// What the salinity statistics window shows, worked out by hand from small
// statistics records.
#include "core/salinity_stats_view.h"

#include <gtest/gtest.h>

namespace quelm {
namespace {

// The names differ so that a row or series can be traced to its category. The colour is the same
// for all three and has distinct bytes, so a changed byte order would show.
TCategories ThreeCategories()
{
    TCategories cats;
    for (const char* name : {"Marsh", "Swamp", "Flat"}) {
        TCategory& c = cats.Cats.emplace_back();
        c.TextName = name;
        c.Color = 0x00FF8000;
    }
    return cats;
}

// Three leading columns hold the name, the cell count and a blank. Without a salinity file, three
// statistics follow for each of four levels, 3 + 4 * 3 = 15; with one, six statistics of a single
// level follow, 3 + 6 = 9.
TEST(SalinityStatsView, TheTableHasFifteenColumnsOrNineWithASalinityFile)
{
    EXPECT_EQ(SalinityTableHeader(false).size(), 15u);
    EXPECT_EQ(SalinityTableHeader(false)[1], "n cells MHHW");
    EXPECT_EQ(SalinityTableHeader(false)[14], "95th(30D)");
    const auto file = SalinityTableHeader(true);
    EXPECT_EQ(file, (std::vector<std::string>{"QUELM Category", "n cells", " ", "5th pctile", "mean ", "95th pctile",
                                              "st.dev. ", "min ", "max "}));
    // Levels count from 1 here, while the statistics arrays count from 0, so level 4 is index 3.
    EXPECT_EQ(SalinityLevelShown(false), 4);
    EXPECT_EQ(SalinityLevelShown(true), 1);
}

TEST(SalinityStatsView, EachCategoryRowHoldsItsStatistics)
{
    TCategories cats = ThreeCategories();
    TSalStats& s = cats.Cats[1].SalinityStats;
    s.N = {12, 12, 12, 12};
    // Each level gets its own values, so columns taken from the wrong level or in the wrong order
    // change the row. The added third shows rounding to four decimals, while whole numbers are
    // shown without any.
    for (size_t t = 0; t < 4; ++t) {
        s.p05[t] = 1.0 + t;
        s.Mean[t] = 10.0 + t;
        s.p95[t] = 20.0 + t + 1.0 / 3;
    }
    s.Stdev[0] = 2.5;
    s.Min[0] = 0.125;
    s.Max[0] = 34;
    // The decimal sign comes from the locale passed in, not from the process locale.
    NumberLocale comma;
    comma.DecimalPoint = ",";
    const TableRows rows = SalinityTableRows(cats, false, true, comma);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Swamp", "12", "", "1", "10", "20,3333", "2", "11", "21,3333", "3",
                                                 "12", "22,3333", "4", "13", "23,3333"}));
    // With a salinity file only the values at index 0 are used, and the spread, minimum and
    // maximum join them.
    EXPECT_EQ(SalinityTableRows(cats, true, true, NumberLocale{})[1],
              (std::vector<std::string>{"Swamp", "12", "", "1", "10", "20.3333", "2.5", "0.125", "34"}));
    // Without statistics the rows are there but empty.
    const TableRows none = SalinityTableRows(cats, false, false, NumberLocale{});
    ASSERT_EQ(none.size(), 3u);
    // Even the category name is left blank, yet the row keeps its full 15 cells.
    EXPECT_EQ(none[0], std::vector<std::string>(15));
}

TEST(SalinityStatsView, ThirtyOneCategoriesAreListedWhole)
{
    TCategories cats;
    for (int c = 0; c < MaxCategories; ++c) cats.Cats.emplace_back().TextName = "Category " + std::to_string(c + 1);
    const TableRows rows = SalinityTableRows(cats, false, true, NumberLocale{});
    // This also pins MaxCategories at 31, the number of rows that must appear without being cut
    // off.
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows[30][0], "Category 31");
}

TEST(SalinityStatsView, HistogramBinsSumTheStoredBinsAsFractions)
{
    TCategories cats = ThreeCategories();
    TSalStats& s = cats.Cats[0].SalinityStats;
    // Index 3 is level 4. The count of 10 is the divisor for each bin, and it equals the sum of
    // the bins filled below.
    s.N[3] = 10;
    s.Histogram[3][0] = 2;  // 0 to 0.35 ppt
    s.Histogram[3][1] = 1;  // 0.35 to 0.7
    s.Histogram[3][50] = 3; // 17.5 to 17.85
    s.Histogram[3][99] = 4;
    // 50 bins: each sums two stored bins and is 0.7 ppt wide.
    auto series = SalinityHistogramSeries(cats.Cats[0], 4, 50, false);
    ASSERT_TRUE(series);
    EXPECT_EQ(series->Title, "Marsh");
    EXPECT_EQ(series->Colour, 0x00FF8000u);
    EXPECT_EQ(series->Width, 2);
    // Each bin gives a point at its left and its right edge, and one last point brings the line
    // down to zero: 2 * 50 + 1 = 101.
    ASSERT_EQ(series->Points.size(), 101u);
    // The line starts just above zero instead of at zero itself.
    EXPECT_NEAR(series->Points[0].X, 1e-10, 1e-15);
    // Stored bins 0 and 1 hold 2 and 1 cells, so the first drawn bin is 3 / 10.
    EXPECT_DOUBLE_EQ(series->Points[0].Y, 0.3);
    EXPECT_DOUBLE_EQ(series->Points[1].X, 0.7);
    EXPECT_DOUBLE_EQ(series->Points[1].Y, 0.3);
    EXPECT_DOUBLE_EQ(series->Points[50].Y, 0.3);  // bin 25 (17.5 ppt) starts at point 50
    EXPECT_NEAR(series->Points[50].X, 17.5, 1e-9);
    EXPECT_DOUBLE_EQ(series->Points[99].Y, 0.4);
    EXPECT_DOUBLE_EQ(series->Points[100].X, 35);
    EXPECT_DOUBLE_EQ(series->Points[100].Y, 0);
    // Suppressed zero: the first bin is not drawn, the others keep their fractions.
    auto suppressed = SalinityHistogramSeries(cats.Cats[0], 4, 50, true);
    ASSERT_TRUE(suppressed);
    // Dropping the first bin removes its two points, 101 - 2 = 99, and moves the rest down by two.
    // Bin 25 therefore starts at point 48. The divisor stays 10, so its height is still 0.3.
    ASSERT_EQ(suppressed->Points.size(), 99u);
    EXPECT_NEAR(suppressed->Points[0].X, 0.7, 1e-9);
    EXPECT_DOUBLE_EQ(suppressed->Points[0].Y, 0.0);
    EXPECT_DOUBLE_EQ(suppressed->Points[48].Y, 0.3);
    // 5 bins of 20 stored bins each.
    auto five = SalinityHistogramSeries(cats.Cats[0], 4, 5, false);
    ASSERT_TRUE(five);
    ASSERT_EQ(five->Points.size(), 11u);
    // Bin 0 covers stored bins 0 to 19, bin 2 covers 40 to 59 and bin 4 covers 80 to 99. They
    // start at points 0, 4 and 8.
    EXPECT_DOUBLE_EQ(five->Points[0].Y, 0.3);
    EXPECT_DOUBLE_EQ(five->Points[4].Y, 0.3);
    EXPECT_DOUBLE_EQ(five->Points[8].Y, 0.4);
    // No cells at the level: no line.
    EXPECT_FALSE(SalinityHistogramSeries(cats.Cats[0], 1, 50, false));
    // Marsh has cells at level 4 only, and Swamp has none at all, so neither call has a count to
    // divide by.
    EXPECT_FALSE(SalinityHistogramSeries(cats.Cats[1], 4, 50, false));
}

TEST(SalinityStatsView, TheRuleCountSaysNoneOrHowMany)
{
    EXPECT_EQ(SalinityRuleCountText(0), "(none defined)");
    EXPECT_EQ(SalinityRuleCountText(3), "3 rules defined");
}

}  // namespace
}  // namespace quelm
