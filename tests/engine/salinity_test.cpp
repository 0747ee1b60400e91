// The salinities that the estuarine model gives a cell from the flows' water
// columns, and what the pass touches. The flow geometry is set by hand: every
// cell lies in river segment 0 (no channel drawn), the salt wedge stands at
// the tide level (no wedge slope), and each test chooses the water surfaces
// and cross-section salinities of the segment.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "engine/simulation.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;

// MLLW -0.5 m, MHHW 0.5 m, salt boundary 0.8 m: the tide levels 1..4.
constexpr std::array<double, 4> Tides{-0.5, 0, 0.5, 0.8};

std::shared_ptr<TPolygon> Poly(std::vector<TPoint> Points)
{
    auto p = std::make_shared<TPolygon>();
    p->SetPoints(std::move(Points));
    return p;
}

struct SalinityMap {
    MapCells m;
    TQUELM_Simulation& sim = m.sim;

    SalinityMap(int rows, int cols) : m(rows, cols, 30)
    {
        TSubSite& g = sim.Site.GlobalSite;
        g.MLLW = Tides[0];
        g.MHHW = Tides[2];
        g.SaltElev = Tides[3];
        sim.Year = 2010;
    }

    // A flow over the whole map; Surface[t] is the water surface at tide
    // level t + 1 above its salt wedge (so a surface of 0 gives no fresh
    // water), XS[t] the segment's cross-section salinity.
    TFWFlow& AddFlow(std::array<double, 4> Surface, std::array<float, 4> XS, double FWPPT = 0, double SWPPT = 30,
                     bool ExtentOnly = false)
    {
        auto f = std::make_unique<TFWFlow>();
        f->Name = "Creek " + std::to_string(sim.NumFwFlows() + 1);
        f->ExtentOnly = ExtentOnly;
        f->FWPPT = FWPPT;
        f->SWPPT = SWPPT;
        f->MeanFlow = {{2000, 10}};
        const auto poly = Poly({{-1, -1}, {m.cols + 1, -1}, {m.cols + 1, m.rows + 1}, {-1, m.rows + 1}});
        f->SavePoly = poly;
        f->ScalePoly = poly;
        f->OceanSubsite = &sim.Site.GlobalSite;
        for (size_t t = 0; t < 4; ++t) {
            f->WaterZ[t] = {static_cast<float>(Tides[t] + Surface[t])};
            f->XS_Salinity[t] = {XS[t]};
        }
        sim.FWFlows.push_back(std::move(f));
        return *sim.FWFlows.back();
    }

    CompressedCell Run(const CompressedCell& c)
    {
        m.SetAll(c);
        EXPECT_TRUE(sim.CalcSalinity(false, false));
        return sim.RetA(0, 0);
    }
};

// The salinity of one level: 0.75 of the column's and 0.25 of the segment's.
TEST(SalinityModel, TheColumnMixesSaltBelowTheWedgeWithFreshWaterAbove)
{
    struct Case {
        const char* what;
        float cellElev;      // cell bottom below MHHW (0.5 m)
        double surface;      // water surface above the wedge at MHHW
        float xs;            // segment salinity at MHHW
        double FWPPT, SWPPT;
        double expected;     // salinity at MHHW
    };
    const Case cases[] = {
        // 0.4 m of salt under 0.6 m of fresh water: (0.4 x 30 + 0.6 x 0) / 1.0 = 12.
        {"salt and fresh water", 0.1f, 0.6, 12, 0, 30, 0.75 * 12 + 0.25 * 12},
        // A wedge below the cell's bottom: only fresh water.
        {"the wedge under the cell", 0.7f, 0.6, 12, 2, 30, 0.75 * 2 + 0.25 * 12},
        // No fresh water above the wedge: the column is 30 ppt whatever the
        // flow's sea salinity.
        {"no fresh water", 0.1f, 0.0, 8, 0, 34, 22.5 + 0.25 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SalinityMap s(1, 1);
        s.AddFlow({0.3, 0.3, c.surface, 0.3}, {5, 5, c.xs, 5}, c.FWPPT, c.SWPPT);
        const CompressedCell out = s.Run(s.m.Cell(7, c.cellElev));
        EXPECT_NEAR(out.Sal[SalIndex(TideMHHW)], c.expected, 1e-5);
    }
}

TEST(SalinityModel, AllFourLevelsAndTheWedgeAtLowTide)
{
    // A cell at -1 m: salt up to each tide level, 0.5 m of fresh water on
    // top (FWPPT 2), segment salinities 10, 12, 14, 16.
    SalinityMap s(1, 1);
    s.AddFlow({0.5, 0.5, 0.5, 0.5}, {10, 12, 14, 16}, 2, 30);
    const CompressedCell out = s.Run(s.m.Cell(7, -1.0f));
    for (int t = 1; t <= 4; ++t) {
        const double salt = Tides[static_cast<size_t>(t - 1)] + 1.0;
        const double column = (salt * 30 + 0.5 * 2) / (salt + 0.5);
        EXPECT_NEAR(out.Sal[SalIndex(t)], 0.75 * column + 0.25 * (8 + 2 * t), 1e-5) << "level " << t;
    }
    EXPECT_FLOAT_EQ(out.SalHeightMLLW, -0.5f);
}

TEST(SalinityModel, TwoFlowsWeighTheirFreshWaterByHeight)
{
    SalinityMap s(1, 1);
    s.AddFlow({1, 1, 1, 1}, {0, 0, 0, 0}, 0, 30);
    s.AddFlow({2, 2, 2, 2}, {0, 0, 0, 0}, 3, 20);
    CompressedCell c = s.m.Cell(7, -1.0f);
    s.m.Set(0, 0, c);
    double FWSal = 0, SWSal = 0, Salh = 0, SegSalin = 0;
    const double FWh = s.sim.FreshWaterHeight(c, 0, 0, FWSal, SWSal, Salh, TideMHHW, SegSalin);
    EXPECT_DOUBLE_EQ(FWh, 2);
    EXPECT_DOUBLE_EQ(FWSal, (0 * 1 + 3 * 2) / 3.0);
    EXPECT_DOUBLE_EQ(SWSal, (30 * 1 + 20 * 2) / 3.0);
    EXPECT_DOUBLE_EQ(Salh, 1.5);
}

TEST(SalinityModel, DikedCellsAndCellsOnlyInExtentFlowsGetNoComputedSalinity)
{
    {
        SalinityMap s(1, 1);
        s.AddFlow({0.5, 0.5, 0.5, 0.5}, {10, 10, 10, 10});
        CompressedCell c = s.m.Cell(7, -1.0f);
        c.ProtDikes = true;
        c.SalHeightMLLW = 0.25f;
        const CompressedCell out = s.Run(c);
        for (float v : out.Sal) EXPECT_EQ(v, -999);
        EXPECT_EQ(out.SalHeightMLLW, 0.25f);
    }
    // With an elevation dike raster only dikes without a crest elevation keep
    // the water out.
    {
        SalinityMap s(1, 1);
        s.sim.ClassicDike = false;
        s.AddFlow({0.5, 0.5, 0.5, 0.5}, {10, 10, 10, 10});
        CompressedCell c = s.m.Cell(7, -1.0f);
        c.ProtDikes = c.ElevDikes = true;
        EXPECT_GT(s.Run(c).Sal[0], 0);
    }
    // A cell under an extent-only flow, while another flow elsewhere has a
    // channel: 0.75 x 30 in the ocean, none elsewhere.
    for (const bool ocean : {true, false}) {
        SalinityMap s(1, 1);
        s.AddFlow({0.5, 0.5, 0.5, 0.5}, {10, 10, 10, 10}).ScalePoly = Poly({{10, 10}, {12, 10}, {12, 12}, {10, 12}});
        s.AddFlow({0, 0, 0, 0}, {0, 0, 0, 0}, 0, 30, true);
        const CompressedCell out = s.Run(s.m.Cell(ocean ? s.sim.Categories.OpenOcean : 7, -1.0f));
        for (float v : out.Sal) EXPECT_FLOAT_EQ(v, ocean ? 22.5f : -999.0f);
    }
}

TEST(SalinityModel, OnlyExtentFlowsChangeNothing)
{
    SalinityMap s(2, 2);
    s.AddFlow({0.5, 0.5, 0.5, 0.5}, {10, 10, 10, 10}, 0, 30, true);
    s.sim.Categories.Cats[7].SalinityStats.N[0] = 5;
    const CompressedCell out = s.Run(s.m.Cell(7, -1.0f));
    for (float v : out.Sal) EXPECT_EQ(v, -999);
    EXPECT_TRUE(s.sim.CalcSalinity(false, true));
    EXPECT_FALSE(s.sim.Init_SalStats);
    EXPECT_EQ(s.sim.Categories.Cats[7].SalinityStats.N[0], 5);
}

TEST(SalinityModel, CellsOutsideEveryFlowKeepTheirSalinity)
{
    SalinityMap s(1, 3);
    s.AddFlow({0.5, 0.5, 0.5, 0.5}, {10, 10, 10, 10}).ScalePoly = Poly({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    CompressedCell c = s.m.Cell(7, -1.0f);
    c.Sal = {1, 2, 3, 4};
    s.m.SetAll(c);
    ASSERT_TRUE(s.sim.CalcSalinity(false, false));
    EXPECT_NE(s.sim.RetA(0, 0).Sal[0], 1);
    EXPECT_EQ(s.sim.RetA(0, 2).Sal, (std::array<float, 4>{1, 2, 3, 4}));
}

TEST(SalinityModel, AStopKeepsTheCellsDoneAndLeavesTheRest)
{
    SalinityMap s(2, 2);
    s.AddFlow({0.5, 0.5, 0.5, 0.5}, {10, 10, 10, 10});
    s.m.SetAll(s.m.Cell(7, -1.0f));
    ProgForm().RequestHalt();
    EXPECT_FALSE(s.sim.CalcSalinity(false, true));
    EXPECT_GT(s.sim.RetA(0, 0).Sal[0], 0);
    EXPECT_EQ(s.sim.RetA(0, 1).Sal[0], -999);
    EXPECT_FALSE(s.sim.Init_SalStats);
}

TEST(SalinityModel, ASegmentBeyondTheFlowGeometryIsAnError)
{
    SalinityMap s(1, 1);
    TFWFlow& f = s.AddFlow({0.5, 0.5, 0.5, 0.5}, {10, 10, 10, 10});
    for (auto& v : f.XS_Salinity) v.clear();
    s.m.SetAll(s.m.Cell(7, -1.0f));
    EXPECT_THROW(s.sim.CalcSalinity(false, false), RangeError);
}

}  // namespace
}  // namespace quelm
