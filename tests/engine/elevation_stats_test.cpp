// Elevation statistics of small maps against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <thread>

#include "core/compressed_cell.h"
#include "core/errors.h"
#include "engine/simulation.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;

// Classic categories.
constexpr int32_t DryLand = 1, Swamp = 2, RegMarsh = 7, TidalFlat = 10;
// The combinations, 0-based: half-tide units above MTL, MHHW, MLLW, NAVD88,
// then metres above the same.
constexpr size_t HalfTideMTL = 0, MetresMTL = 4, MetresMHHW = 5, MetresMLLW = 6, MetresNAVD = 7;

double Sample(const std::vector<double>& v)  // the sample standard deviation
{
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    double e2 = 0;
    for (double x : v) e2 += (x - mean) * (x - mean);
    return std::sqrt(e2 / static_cast<double>(v.size() - 1));
}

// 2 rows by 5 columns of 10 m; a polygon subsite over column 4, a raster
// output site over row 0, an output site over columns 0 and 1:
//   row 0: regularly flooded marsh at 0.1, 0.2, 0.3, 0.4, 0.5 m
//   row 1: dry land at 2.0 m on a slope of 0.1, dry land at 1.0 m behind a
//          dike, a blank cell, dry land at 3.0 m twice.
// Tides: MHHW 0.6 m and MLLW -0.4 m; NAVD88 lies 0.25 m below mean tide.
struct SmallMap {
    SmallMap()
    {
        TSubSite& g = m.sim.Site.GlobalSite;
        g.MHHW = 0.6;
        g.MLLW = -0.4;
        TSubSite& sub = m.sim.Site.AddSubSite();
        sub.SavePoly->SetPoints({{3, -1}, {5, -1}, {5, 2}, {3, 2}});
        sub.MHHW = 0.6;
        sub.MLLW = -0.4;
        m.sim.Site.AddOutputSite().SaveRec = {0, 0, 1, 1};
        m.sim.ScaleCalcs();
        m.sim.Site.MaxROS = 1;
        m.sim.ROSArray = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
        m.sim.ClassicDike = true;
        for (int c = 0; c < 5; ++c) m.Set(0, c, Cell(RegMarsh, marsh[static_cast<size_t>(c)]));
        CompressedCell sloped = Cell(DryLand, 2.0f);
        sloped.TanSlope = 0.1f;
        m.Set(1, 0, sloped);
        CompressedCell diked = Cell(DryLand, 1.0f);
        diked.ProtDikes = true;
        m.Set(1, 1, diked);
        m.Set(1, 2, Cell(-99, 999));
        m.Set(1, 3, Cell(DryLand, 3.0f));
        m.Set(1, 4, Cell(DryLand, 3.0f));
    }
    CompressedCell Cell(int32_t cat, float elev) const
    {
        CompressedCell c = m.Cell(cat, elev);
        c.MTLminusNAVD = 0.25f;
        return c;
    }
    const TElevStats& Stats(int32_t cat, int32_t area) const
    {
        return m.sim.Categories.Cats[static_cast<size_t>(cat)].ElevationStats.at(static_cast<size_t>(area));
    }
    // Areas: 0 the whole map, 1 the global subsite, 2 the polygon subsite,
    // 3 the raster output site, 4 the output site.
    MapCells m{2, 5, 10};
    const std::vector<float> marsh{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
};

class ElevStats : public ::testing::Test, public SmallMap {};

TEST_F(ElevStats, TheMapHasItsAreas)
{
    EXPECT_EQ(m.sim.NStatAreas(), 5);
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(m.sim.Site.GetSubSiteNum(c, r), c == 4 ? 1 : 0) << r << c;
}

TEST_F(ElevStats, ASmallAreaAsWorkedOutByHand)
{
    m.sim.Calc_Elev_Stats(false);
    EXPECT_TRUE(m.sim.Init_ElevStats);
    EXPECT_EQ(m.sim.NElevStats, 5);
    EXPECT_EQ(m.sim.ElevStatsDerived.size(), 5u);

    const TElevStats& all = Stats(RegMarsh, 0);
    ASSERT_EQ(all.N, 5);
    std::vector<double> v(marsh.begin(), marsh.end());
    const StatRecord& mtl = all.Stats[MetresMTL];
    EXPECT_EQ(mtl.Min, double{0.1f});
    EXPECT_EQ(mtl.Max, double{0.5f});
    EXPECT_DOUBLE_EQ(mtl.Mean, std::accumulate(v.begin(), v.end(), 0.0) / 5);
    EXPECT_DOUBLE_EQ(mtl.Stdev, Sample(v));
    // N = 5: Round(0.3) = 0 and Round(5.7) = 6 give the first and the last.
    EXPECT_EQ(mtl.p05, double{0.1f});
    EXPECT_EQ(mtl.p95, double{0.5f});
    // 500 bins over [0.1, 0.5): 0.5 itself falls in none.
    const auto& h = all.Histogram[MetresMTL];
    EXPECT_EQ(std::accumulate(h.begin(), h.end(), 0), 4);
    for (const int bin : {0, 125, 250, 375}) EXPECT_EQ(h[static_cast<size_t>(bin)], 1) << bin;
    // Above MHHW every elevation is negative, so is the maximum.
    EXPECT_DOUBLE_EQ(all.Stats[MetresMHHW].Max, double{0.5f} - 0.6);
    EXPECT_DOUBLE_EQ(all.Stats[MetresMLLW].Min, double{0.1f} + 0.4);
    EXPECT_DOUBLE_EQ(all.Stats[MetresNAVD].Mean, mtl.Mean + double{0.25f});
    EXPECT_DOUBLE_EQ(all.Stats[HalfTideMTL].Max, double{0.5f} / 0.6);
    // The shares outside the category's range for the global subsite.
    const TSubSite& g = m.sim.Site.GlobalSite;
    const double lo = m.sim.LowerBound(RegMarsh, g), hi = m.sim.UpperBound(RegMarsh, g);
    const double below = static_cast<double>(std::count_if(v.begin(), v.end(), [&](double x) { return x < lo; }));
    const double above = static_cast<double>(std::count_if(v.begin(), v.end(), [&](double x) { return x > hi; }));
    EXPECT_DOUBLE_EQ(all.pLowerMin, below * 100 / 5);
    EXPECT_DOUBLE_EQ(all.pHigherMax, above * 100 / 5);

    // Dry land: the diked cell and the blank one are left out; the sloped
    // one counts at the middle of its cell.
    const TElevStats& dry = Stats(DryLand, 0);
    ASSERT_EQ(dry.N, 3);
    EXPECT_DOUBLE_EQ(dry.Stats[MetresMTL].Min, 2.0 + 10 * 0.5 * double{0.1f});
    EXPECT_DOUBLE_EQ(dry.Stats[MetresMTL].Max, 3.0);
    // No swamp at all.
    const TElevStats& none = Stats(Swamp, 0);
    EXPECT_EQ(none.N, 0);
    EXPECT_EQ(none.Stats[MetresMTL].Min, 1000000);
    EXPECT_EQ(none.Stats[MetresMTL].Mean, 0);
    EXPECT_EQ(none.pLowerMin, 0);
}

TEST_F(ElevStats, EachCellCountsOnceInEveryAreaThatHoldsIt)
{
    m.sim.Calc_Elev_Stats(false);
    const int64_t expected[] = {5, 4, 1, 5, 2};  // whole, global, subsite, raster site, output site
    for (int32_t a = 0; a < 5; ++a) EXPECT_EQ(Stats(RegMarsh, a).N, expected[a]) << "area " << a;
    // One cell: the value is minimum, maximum and mean, the rest 0.
    const TElevStats& one = Stats(RegMarsh, 2);
    const StatRecord& s = one.Stats[MetresMTL];
    EXPECT_EQ(s.Min, double{0.5f});
    EXPECT_EQ(s.Max, double{0.5f});
    EXPECT_EQ(s.Mean, double{0.5f});
    EXPECT_EQ(s.Stdev, 0);
    EXPECT_EQ(s.p05, 0);
    EXPECT_EQ(s.p95, 0);
    const auto& h = one.Histogram[MetresMTL];
    EXPECT_EQ(std::accumulate(h.begin(), h.end(), 0), 0);
    EXPECT_TRUE(one.pLowerMin == 0 || one.pLowerMin == 100);
    EXPECT_EQ(Stats(DryLand, 4).N, 1);  // the sloped cell; the diked one is out
    EXPECT_EQ(Stats(DryLand, 2).N, 1);
}

TEST_F(ElevStats, CellsLeftOut)
{
    struct Case {
        const char* what;
        std::function<void(TQUELM_Simulation&)> change;
        int64_t dryLand;  // dry-land cells counted in the whole map
    } cases[] = {
        {"classic dikes", [](TQUELM_Simulation&) {}, 3},
        {"elevation dikes",
         [&](TQUELM_Simulation& s) {
             s.ClassicDike = false;
             CompressedCell c = s.RetA(1, 1);
             c.ElevDikes = true;
             s.SetA(1, 1, c);
         },
         4},
        {"a pre-processed subsite", [](TQUELM_Simulation& s) { s.Site.SubSite(0).Use_Preprocessor = true; }, 2},
        {"a subsite without tide", [](TQUELM_Simulation& s) { s.Site.SubSite(0).MHHW = 0; }, 2},
        {"no datum correction kept",
         [](TQUELM_Simulation& s) {
             s.VDFileN = "vdatum.asc";  // the value of a cell that is not tracked is not kept
             CompressedCell c = s.RetA(1, 3);
             c.MTLminusNAVD = -9999;
             s.SetA(1, 3, c);
         },
         2},
    };
    for (const Case& c : cases) {
        SmallMap fresh;
        c.change(fresh.m.sim);
        fresh.m.sim.Calc_Elev_Stats(false);
        EXPECT_EQ(fresh.Stats(DryLand, 0).N, c.dryLand) << c.what;
    }
}

TEST_F(ElevStats, PercentilesOfNineAndOfTwentyNineValues)
{
    MapCells big(2, 29, 10);
    big.sim.Site.GlobalSite.MHHW = 0.6;
    big.sim.Site.GlobalSite.MLLW = -0.4;
    for (int c = 0; c < 29; ++c) {
        // Column order shuffled, so the values must be sorted.
        const int k = (c * 7) % 29;
        big.Set(0, c, big.Cell(k < 9 ? RegMarsh : DryLand, 0.1f * static_cast<float>(k + 1)));
        big.Set(1, c, big.Cell(TidalFlat, -0.01f * static_cast<float>(k + 1)));
    }
    big.sim.Calc_Elev_Stats(false);
    const StatRecord& nine = big.sim.Categories.Cats[RegMarsh].ElevationStats[0].Stats[MetresMTL];
    EXPECT_EQ(nine.p05, double{0.1f * 1});  // Round(0.5) = 0: index -1 raised to 0
    EXPECT_EQ(nine.p95, double{0.1f * 9});  // Round(9.5) = 10: index 9 lowered to 8
    const StatRecord& flat = big.sim.Categories.Cats[TidalFlat].ElevationStats[0].Stats[MetresMTL];
    EXPECT_EQ(flat.p05, double{-0.01f * 28});  // Round(1.5) = 2: the second smallest
    EXPECT_EQ(flat.p95, double{-0.01f * 2});   // Round(28.5) = 28: index 27, the second largest
}

TEST_F(ElevStats, OneAreaLeavesTheOthersAsTheyWere)
{
    m.sim.Calc_Elev_Stats(false);
    const auto stamps = m.sim.ElevStatsDerived;
    const TElevStats before = Stats(RegMarsh, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m.Set(0, 2, Cell(RegMarsh, 0.35f));
    m.sim.Calc_Elev_Stats(true, 1);
    EXPECT_EQ(Stats(RegMarsh, 0).Stats[MetresMTL].Sum, before.Stats[MetresMTL].Sum);
    EXPECT_DOUBLE_EQ(Stats(RegMarsh, 1).Stats[MetresMTL].Sum,
                     double{0.1f} + double{0.2f} + double{0.35f} + double{0.4f});
    for (size_t a = 0; a < stamps.size(); ++a)
        EXPECT_EQ(m.sim.ElevStatsDerived[a] != stamps[a], a == 1) << "area " << a;

    // An area that does not exist, and a map read at another cell size.
    EXPECT_THROW(m.sim.Calc_Elev_Stats(true, 5), QuelmError);
    EXPECT_THROW(m.sim.Calc_Elev_Stats(true, -1), QuelmError);
    EXPECT_EQ(m.sim.ElevStatsDerived, [&] {
        auto s = stamps;
        s[1] = m.sim.ElevStatsDerived[1];
        return s;
    }());
    m.sim.Site.RunRows = 1;
    EXPECT_THROW(m.sim.Calc_Elev_Stats(false), QuelmError);
}

}  // namespace
}  // namespace quelm

namespace quelm {
namespace {

TEST_F(ElevStats, TheSimulationFileKeepsTheComputedRecords)
{
    m.sim.Calc_Elev_Stats(false);
    const std::string fn = m.dir.File("stats.QUELM6");
    m.sim.Save(fn);
    const std::unique_ptr<TQUELM_Simulation> back = TQUELM_Simulation::Load(fn);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Init_ElevStats);
    EXPECT_EQ(back->NElevStats, 5);
    for (const int32_t cat : {RegMarsh, DryLand})
        for (int32_t a = 0; a < 5; ++a) {
            const TElevStats& was = Stats(cat, a);
            const TElevStats& is =
                back->Categories.Cats[static_cast<size_t>(cat)].ElevationStats.at(static_cast<size_t>(a));
            EXPECT_EQ(is.N, was.N);
            EXPECT_EQ(is.Stats[MetresMTL].Mean, was.Stats[MetresMTL].Mean);
            EXPECT_EQ(is.Stats[MetresNAVD].p95, was.Stats[MetresNAVD].p95);
            EXPECT_EQ(is.Histogram[MetresMTL], was.Histogram[MetresMTL]);
            EXPECT_EQ(is.pHigherMax, was.pHigherMax);
        }
}

}  // namespace
}  // namespace quelm
