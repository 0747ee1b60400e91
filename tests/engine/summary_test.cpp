#include <gtest/gtest.h>

#include <memory>

#include "core/errors.h"
#include "engine/simulation.h"
#include "engine/summary.h"

namespace quelm {
namespace {

constexpr double kHa = 10000;  // square metres in a hectare

// The classic categories with every aggregation class blank and every carbon
// parameter 0 except where a test sets them; a 100 x 100 grid of 10 m cells
// (100 ha), one output site and one raster output site: three areas.
class SummaryRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (TCategory& c : s.Categories.Cats) {
            c.AggCat = AggCategories::AggBlank;
            c.mab = c.Rsc = c.ECH4 = 0;
        }
        s.Site.RunRows = 100;
        s.Site.RunCols = 100;
        s.Site.RunScale = 10;
        s.Site.AddOutputSite();
        s.Site.MaxROS = 1;
        ASSERT_EQ(s.NumOutputAreas(), 3);
        s.Summary.assign(3, std::vector<TQUELM_Simulation::SummaryRow>(4, TQUELM_Simulation::SummaryRow{}));
        s.RowLabel.assign(12, "");
        s.CatSums.assign(3, {});
        s.RoadSums.assign(3, {});
    }
    // Areas in hectares of area 0 for the next row.
    void SetHectares(std::initializer_list<std::pair<int, double>> cats, int area = 0)
    {
        s.CatSums[static_cast<size_t>(area)].fill(0);
        for (const auto& [c, ha] : cats) s.CatSums[static_cast<size_t>(area)][static_cast<size_t>(c)] = ha * kHa;
    }
    void Row(int t, int year)
    {
        s.TStepIter = t;
        s.Summarize(year);
    }
    double At(int area, int row, int col) const
    {
        return s.Summary[static_cast<size_t>(area)][static_cast<size_t>(row)][static_cast<size_t>(col)];
    }
    TQUELM_Simulation s{false};
};

TEST_F(SummaryRows, HectaresAggregatesSavSeaLevelAndLabels)
{
    TCategories& cats = s.Categories;
    ASSERT_EQ(cats.NCats(), 24);
    cats.Cats[0].AggCat = AggCategories::NonTidal;
    cats.Cats[1].AggCat = AggCategories::NonTidal;
    cats.Cats[3].AggCat = AggCategories::OpenWater;
    cats.Cats[5].AggCat = AggCategories::SaltMarsh;
    cats.Cats[6].AggCat = AggCategories::FreshWaterTidal;
    // Category 10 stays in no aggregate.
    SetHectares({{0, 110}, {1, 5}, {3, 100}, {5, 20}, {6, 0.25}, {10, 7}});
    SetHectares({{0, 2.5}, {10, 1}}, 1);
    s.Site.GlobalSite.NewSL = 0.42;
    s.SAV_KM = 1.25;
    Row(0, 0);

    EXPECT_EQ(s.RowLabel[0], "0");
    EXPECT_DOUBLE_EQ(s.Hectares, 100);
    EXPECT_DOUBLE_EQ(At(0, 0, 0), 0.42);  // SLR (eustatic)
    EXPECT_DOUBLE_EQ(At(0, 0, 1), 110);   // category 0 in column 1
    EXPECT_DOUBLE_EQ(At(0, 0, 2), 5);
    EXPECT_DOUBLE_EQ(At(0, 0, 4), 100);
    EXPECT_DOUBLE_EQ(At(0, 0, 11), 7);
    EXPECT_DOUBLE_EQ(At(0, 0, 24), 0);    // the last category
    EXPECT_DOUBLE_EQ(At(0, 0, 25), 1.25); // SAV (sq.km)
    const double expectedAgg[7] = {115, 0, 100, 0, 20, 0, 0.25};
    for (int a = 0; a < 7; ++a) EXPECT_DOUBLE_EQ(At(0, 0, 26 + a), expectedAgg[a]) << "aggregate " << a;
    EXPECT_DOUBLE_EQ(At(0, 0, 33), 0);    // GHG

    EXPECT_DOUBLE_EQ(At(1, 0, 0), 0.42);
    EXPECT_DOUBLE_EQ(At(1, 0, 1), 2.5);
    EXPECT_DOUBLE_EQ(At(1, 0, 26), 2.5);
    EXPECT_DOUBLE_EQ(At(1, 0, 25), -9999) << "output sites have no SAV area";
    EXPECT_DOUBLE_EQ(At(2, 0, 25), -9999) << "raster output sites have no SAV area";
    EXPECT_DOUBLE_EQ(At(2, 0, 1), 0);
}

// Balance per category and step: k1 x (ha now - ha before) + k2 x years x ha
// before, k1 = mab x 0.47 x 44/12, k2 = Rsc x 44/12 - ECH4 x 21.
TEST_F(SummaryRows, GreenhouseGasBalanceAcrossSteps)
{
    TCategories& cats = s.Categories;
    cats.Cats[0].mab = 10;    // k1 = 17.2333...
    cats.Cats[3].Rsc = 1;     // k2 = 3.6666...
    cats.Cats[5].ECH4 = 0.5;  // k2 = -10.5
    // Category 7 has no carbon parameters and changes a lot.
    const struct {
        int year;
        double c0, c3, c5, c7;
        double ghg;
    } steps[] = {
        {0, 50, 100, 0, 10, 0},             // initial condition
        {2010, 100, 100, 0, 20, 0},         // time zero
        {2035, 110, 100, 20, 80, 9339.0},   // 172.333 + 9166.667 + 0
        {2060, 110, 50, 20, 0, 13255.666666666666},  // + 0 + 9166.667 - 5250
    };
    for (int t = 0; t < 4; ++t) {
        SetHectares({{0, steps[t].c0}, {3, steps[t].c3}, {5, steps[t].c5}, {7, steps[t].c7}});
        Row(t, steps[t].year);
        EXPECT_NEAR(At(0, t, 33), steps[t].ghg, 1e-9) << "row " << t;
        EXPECT_EQ(s.RowLabel[static_cast<size_t>(t)], std::to_string(steps[t].year));
    }
}

TEST(SummaryGHG, TermsOfOneCategory)
{
    const struct {
        double mab, Rsc, ECH4, now, before, years, expected;
    } cases[] = {
        {10, 0, 0, 110, 100, 25, 172.33333333333334},  // growth only: 10 x 1.72333 x 10
        {0, 1, 0, 100, 100, 25, 9166.666666666666},    // sequestration over 25 years
        {0, 0, 0, 500, 10, 25, 0},                     // no parameters, no term
        {0, 2, 1, 40, 40, 10, (2 * 44.0 / 12 - 21) * 10 * 40},  // unchanged area
        {3, 0, 0, 0, 60, 5, -3 * 0.47 * 44 / 12 * 60},          // lost area releases its biomass
    };
    for (const auto& c : cases) {
        const GHGCoefficients k = CarbonCoefficients(c.mab, c.Rsc, c.ECH4);
        EXPECT_NEAR(GHGStepTerm(k, c.now, c.before, c.years), c.expected, 1e-9)
            << c.mab << " " << c.Rsc << " " << c.ECH4;
    }
    EXPECT_TRUE(CarbonCoefficients(0, 0, 0).Zero());
    EXPECT_DOUBLE_EQ(CarbonCoefficients(1, 0, 0).k1, 0.47 * 44 / 12);
}

TEST_F(SummaryRows, TropicalWhenMangroveCoversMoreThanHalfAPerCent)
{
    const struct {
        double mangroveHa;
        bool tropical;
    } cases[] = {{1.0, true}, {0.5, false}, {0.51, true}, {0, false}};
    for (const auto& c : cases) {
        s.Tropical = !c.tropical;
        SetHectares({{8, c.mangroveHa}});
        Row(0, 0);
        EXPECT_EQ(s.Tropical, c.tropical) << c.mangroveHa << " ha of 100";
    }
    // Mangrove outside the counted area does not count.
    SetHectares({});
    SetHectares({{8, 50}}, 1);
    Row(0, 0);
    EXPECT_FALSE(s.Tropical);
}

TEST(SummaryTropical, CaliforniaSetLeavesTheFlag)
{
    TQUELM_Simulation s(true);
    s.Site.RunRows = s.Site.RunCols = 10;
    s.Site.RunScale = 10;
    s.Summary.assign(1, std::vector<TQUELM_Simulation::SummaryRow>(2));
    s.RowLabel.assign(2, "");
    s.CatSums.assign(1, {});
    s.RoadSums.assign(1, {});
    s.CatSums[0][8] = 10000;  // all of the grid
    for (const bool before : {true, false}) {
        s.Tropical = before;
        s.Summarize(0);
        EXPECT_EQ(s.Tropical, before);
    }
}

TEST_F(SummaryRows, RoadColumnsOnlyWithRoadLayersAndOnlyInTheWholeMap)
{
    for (int j = 0; j < 11; ++j) {
        s.RoadSums[0][static_cast<size_t>(j)] = j + 1.5;
        s.RoadSums[1][static_cast<size_t>(j)] = 100;  // never shown
    }
    Row(0, 0);
    for (int j = 0; j < 11; ++j) EXPECT_EQ(At(0, 0, 34 + j), 0) << "no road layer";

    s.RoadsInf.push_back(std::make_unique<TRoadInfrastructure>(&s));
    Row(1, 2010);
    for (int j = 0; j < 11; ++j) {
        EXPECT_DOUBLE_EQ(At(0, 1, 34 + j), j + 1.5);
        EXPECT_EQ(At(1, 1, 34 + j), 0);
        EXPECT_EQ(At(2, 1, 34 + j), 0);
    }
}

TEST_F(SummaryRows, RowsBeyondTheTableAreRangeErrors)
{
    s.TStepIter = 4;
    EXPECT_THROW(s.Summarize(2100), RangeError);
    s.TStepIter = 0;
    s.CatSums.resize(2);
    EXPECT_THROW(s.Summarize(0), RangeError);
}

}  // namespace
}  // namespace quelm
