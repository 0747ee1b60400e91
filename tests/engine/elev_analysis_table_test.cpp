// The elevation analysis window's table as data: bounds converted by hand,
// the typed units and ranges read back, the list of statistics areas.
#include "engine/elev_analysis_table.h"

#include <gtest/gtest.h>

#include "core/elev_histogram.h"

namespace quelm {
namespace {

TEST(ElevAnalysisTable, BoundsConvertToEveryUnitAndDatum)
{
    // A bound 0.25 m above MTL, a half tide of 0.5 m, MTL 0.1 m above NAVD88.
    const double v = 0.25, ht = 0.5, navd = 0.1;
    const struct {
        int32_t unit, datum;
        double expected;
    } cases[] = {
        {0, 1, 0.5},   // HTU above MTL
        {0, 2, -0.5},  // HTU above MHHW
        {0, 3, 1.5},   // HTU above MLLW
        {0, 4, 0.7},   // HTU above NAVD88
        {1, 1, 0.25},  // m above MTL
        {1, 2, -0.25}, // m above MHHW
        {1, 3, 0.75},  // m above MLLW
        {1, 4, 0.35},  // m above NAVD88
    };
    for (const auto& c : cases) {
        const int32_t k = ElevCombination(c.unit, c.datum);
        EXPECT_NEAR(ConvertElevBound(v, k, ht, navd), c.expected, 1e-12) << "unit " << c.unit << " datum " << c.datum;
        // Without a tide range every derived bound is 0.
        EXPECT_EQ(ConvertElevBound(v, k, 0, navd), 0) << k;
        EXPECT_EQ(ConvertElevBound(v, k, 9e-7, navd), 0) << k;
    }
    // The edge case of the window: 0.5 HT above MTL, in metres above MHHW, is -0.5 HT.
    EXPECT_DOUBLE_EQ(ConvertElevBound(0.5 * 0.8, ElevCombination(1, 2), 0.8, 0), -0.4);
    EXPECT_DOUBLE_EQ(ConvertElevBound(0.5 * 0.8, ElevCombination(0, 2), 0.8, 0), -0.5);
}

TEST(ElevAnalysisTable, TypedUnitsGoByTheirFirstLetter)
{
    const struct {
        const char* text;
        ElevUnit unit;
    } cases[] = {
        {"salt", ElevUnit::SaltBound}, {"Salt Elev.", ElevUnit::SaltBound}, {"HTU", ElevUnit::HalfTide},
        {"half", ElevUnit::HalfTide},  {"x", ElevUnit::Meters},             {"Meters", ElevUnit::Meters},
        {"", ElevUnit::Meters},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseElevRangeUnit(c.text), c.unit) << c.text;
    for (ElevUnit u : {ElevUnit::HalfTide, ElevUnit::SaltBound, ElevUnit::Meters})
        EXPECT_EQ(ParseElevRangeUnit(ElevRangeUnitCaption(u)), u);

    TCategory cat;
    const struct {
        int32_t col;
        const char* text;
        bool stored;
    } edits[] = {{1, "-0.5", true}, {2, "salt", true}, {3, " 1.25 ", true}, {4, "h", true},
                 {1, "abc", false}, {3, "", false},    {5, "3", false},     {0, "Marsh", false}};
    for (const auto& e : edits) EXPECT_EQ(StoreElevRangeCell(cat, e.col, e.text, NumberLocale{}), e.stored) << e.text;
    EXPECT_EQ(cat.ElevDat.MinElev, -0.5);
    EXPECT_EQ(cat.ElevDat.MinUnit, ElevUnit::SaltBound);
    EXPECT_EQ(cat.ElevDat.MaxElev, 1.25);
    EXPECT_EQ(cat.ElevDat.MaxUnit, ElevUnit::HalfTide);
}

TEST(ElevAnalysisTable, TheAreasNameEverySubsiteRasterAndOutputSite)
{
    TSite site;
    site.AddSubSite().Description = "North marsh";
    site.AddOutputSite().Description = "  ";
    site.AddOutputSite().Description = "Harbour";
    // Statistics made for two raster output sites more than the site lists.
    EXPECT_EQ(ElevAreaNames(site, 7), (std::vector<std::string>{"Entire Study Area", "Global Input Subsite",
                                                                 "North marsh", "Output raster 1", "Output raster 2",
                                                                 "Output Site 1", "Harbour"}));
    EXPECT_EQ(site.MaxROS, 2);
    EXPECT_EQ(site.OutputSite(0).Description, "Output Site 1");
    // A known raster count is kept; fewer stored areas derive nothing.
    TSite other;
    EXPECT_EQ(ElevAreaNames(other, 1).size(), 2u);
    EXPECT_EQ(other.MaxROS, 0);
}

TEST(ElevAnalysisTable, RowsListEveryCategoryThatCanFloodWithItsStatistics)
{
    TCategories cats;
    for (int c = 0; c < MaxCategories; ++c) {
        TCategory& cat = cats.Cats.emplace_back();
        cat.TextName = "Category " + std::to_string(c + 1);
        cat.InundateTo = c == 1 ? NoCategory : 0;  // category 2 never floods
        cat.ElevDat = {ElevUnit::HalfTide, -1, ElevUnit::Meters, 0.6};
        cat.ElevationStats.resize(3);
    }
    TElevStats& s = cats.Cats[30].ElevationStats[2];
    s.N = 12;
    s.Stats[4] = {.Min = -0.2, .Max = 0.9, .Mean = 0.4, .Stdev = 0.25, .p05 = -0.1, .p95 = 0.8};
    s.pLowerMin = 12.5;
    TSite site;
    site.GlobalSite.GTideRange = 1.6;
    site.InitElevVars();

    const ElevAnalysisTable t = BuildElevAnalysisTable(cats, site, 1, 1, 2, true, NumberLocale{});
    ASSERT_EQ(t.Header.size(), 16u);
    EXPECT_EQ(t.Header[5], "Min (m)");
    EXPECT_EQ(t.Header[9], "5th Pct.(m)");
    EXPECT_EQ(t.Header[15], "%<Min Elev");
    // Thirty of the thirty-one categories, listed whole.
    ASSERT_EQ(t.Rows.size(), 30u);
    ASSERT_EQ(t.WhichRow.size(), 30u);
    EXPECT_EQ(t.WhichRow[1], 2);
    EXPECT_EQ(t.WhichRow[29], 30);
    EXPECT_EQ(t.Rows[29], (std::vector<std::string>{"Category 31", "-1", "HTU", "0.6", "Meters", "-0.8", "0.6", "",
                                                    "12", "-0.1", "0.8", "0.4", "0.25", "-0.2", "0.9", "12.5"}));
    // A category without cells there shows a count of 0; without statistics the columns stay empty.
    EXPECT_EQ(t.Rows[0][8], "0");
    const ElevAnalysisTable bare = BuildElevAnalysisTable(cats, site, 0, 2, 2, false, NumberLocale{});
    EXPECT_EQ(bare.Header[5], "Min (HTU)");
    EXPECT_EQ(bare.Rows[29][5], "-2");  // -1 HTU is -0.8 m: -1 HTU above MTL, -2 above MHHW
    EXPECT_EQ(bare.Rows[29][8], "");
    EXPECT_EQ(bare.Rows[29][15], "");
    EXPECT_EQ(HalfTideNote(0.8, NumberLocale{}),
              "\"HTU\" = Half Tide Units approx 0.8 meters (based on \"Global\" Site Record)");
    EXPECT_TRUE(ElevStatsCoverAreas(cats, 3));
    EXPECT_FALSE(ElevStatsCoverAreas(cats, 4));
}

}  // namespace
}  // namespace quelm
