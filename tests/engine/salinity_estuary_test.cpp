// The estuarine salinity model over the flow geometry it computes itself: a
// one-channel estuary whose salinities are worked out by hand, and an
// irregular estuary whose salinities stay between the fresh and the sea value
// whatever the flow and the sea level do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/simulation.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;

constexpr int32_t Estuarine = 16;  // estuarine open water in the classic set
constexpr int32_t Marsh = 7;

std::shared_ptr<TPolygon> Box(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    auto p = std::make_shared<TPolygon>();
    p->SetPoints({{X1, Y1}, {X2, Y1}, {X2, Y2}, {X1, Y2}});
    return p;
}

struct Estuary {
    MapCells m;
    TQUELM_Simulation& sim = m.sim;

    Estuary(int rows, int cols) : m(rows, cols, 30)
    {
        const auto n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
        sim.BMatrix.assign(n, 0);
        sim.ErodeMatrix.assign(n, 0);
        sim.CPUs = 1;
        TSubSite& g = sim.Site.GlobalSite;
        g.MLLW = -0.5;
        g.MHHW = 0.5;
        g.SaltElev = 0.8;
        g.GTideRange = 1;
        g.DeltaT = 25;
        sim.Year = 2000;
    }

    TFWFlow& AddFlow(std::vector<std::pair<TPoint, TPoint>> Segments, TSRArray Flow, double OriginKM, double Slope)
    {
        auto f = std::make_unique<TFWFlow>();
        f->Name = "River";
        f->SavePoly = Box(-1, -1, m.cols, m.rows);
        for (const auto& [origin, mouth] : Segments) f->AddSegment(origin, mouth);
        f->MeanFlow = std::move(Flow);
        f->FWPPT = 0;
        f->SWPPT = 30;
        f->Origin_km = OriginKM;
        f->InitSaltWedgeSlope = Slope;
        sim.FWFlows.push_back(std::move(f));
        sim.ScaleCalcs();
        return *sim.FWFlows.back();
    }
};

// One row of ten cells of 30 m, all estuarine water with their bottom at
// -2.5 m, the bottom of the volume tables (MLLW - 2), so that a segment of n
// cells holds n x 900 x (z + 2.5) m3 at water level z. The channel runs
// along the row from column 0 to column 9; the cells lie at river km 0.03 c
// (column 9 at the mouth, km 0.27), so segment 0 holds columns 0-3, segment 1
// columns 4-6 and segment 2 columns 7-9.
//
// The salt wedge, with the flow's reach ending 5 km up (Origin_km) and a
// slope of 0.0002 while the flow stays at its first value:
//   toe = (5 - 4.82 T) / 0.1,   wedge(T, R) = T - (toe - R) x 100 x slope
// at tide levels T = -0.5, 0, 0.5, 0.8 (MLLW, MTL, MHHW, salt boundary).
//
// Time zero (10 m3/s) fixes the retention times from the tide levels: the
// fresh water fills the column from the wedge to the tide level, so a
// segment's salinity is 30 (wedge + 2.5) / (T + 2.5). Over a cell the salt
// column is wedge + 2.5 m high and the fresh one T - wedge, which gives the
// cell the same salinity: 0.75 of the column's and 0.25 of the segment's.
//
// In 2050 the flow has doubled (20 m3/s): the slope is 0.0002 + 10 x 2.8e-7,
// the fresh volume twice that of time zero, 2 (T - wedge0) m over the new
// wedge, and the salinity 30 (wedge + 2.5) / (wedge + 2.5 + 2 (T - wedge0)).
TEST(SalinityEstuary, AOneChannelEstuaryComputedByHand)
{
    Estuary e(1, 10);
    e.m.SetAll(e.m.Cell(Estuarine, -2.5f));
    e.AddFlow({{{0, 0}, {9, 0}}}, {{2000, 10}, {2050, 20}}, 5, 0.0002);

    // [tide level][segment]
    const double wedge0[4][3] = {
        {-1.982, -1.962, -1.942}, {-1.0, -0.98, -0.96}, {-0.018, 0.002, 0.022}, {0.5712, 0.5912, 0.6112}};
    const double t0[4][3] = {
        {7.77, 8.07, 8.37}, {18.0, 18.24, 18.48}, {24.82, 25.02, 25.22}, {27.92, 28.1018, 28.2836}};
    const double y2050[4][3] = {{4.3099, 4.5114, 4.7152},
                                {12.7883, 13.0366, 13.2877},
                                {21.1472, 21.4409, 21.7380},
                                {26.1062, 26.4266, 26.7506}};
    const int segmentOf[10] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2};

    ASSERT_TRUE(e.sim.CalcSalinity(true, true));
    for (int c = 0; c < 10; ++c) {
        const CompressedCell cell = e.sim.RetA(0, c);
        const int R = segmentOf[c];
        for (int t = 0; t < 4; ++t)
            EXPECT_NEAR(cell.Sal[static_cast<size_t>(t)], t0[t][R], 1e-3) << "time zero, column " << c << " level "
                                                                           << t + 1;
        EXPECT_NEAR(cell.SalHeightMLLW, wedge0[0][R], 1e-5) << "column " << c;
    }
    // Time zero derived the statistics of the estuarine water at every level.
    const TSalStats& st = e.sim.Categories.Cats[Estuarine].SalinityStats;
    EXPECT_EQ(st.N[3], 10);
    EXPECT_NEAR(st.Mean[0], (4 * 7.77 + 3 * 8.07 + 3 * 8.37) / 10, 1e-4);

    e.sim.Year = 2050;
    ASSERT_TRUE(e.sim.CalcSalinity(true, false));
    for (int c = 0; c < 10; ++c) {
        const CompressedCell cell = e.sim.RetA(0, c);
        for (int t = 0; t < 4; ++t)
            EXPECT_NEAR(cell.Sal[static_cast<size_t>(t)], y2050[t][segmentOf[c]], 1e-3)
                << "2050, column " << c << " level " << t + 1;
    }
}

// A bay of 12 x 20 cells: a channel along row 6 that bends north-east
// half-way, banks rising from -2 m to 1.6 m, marsh above mean tide. The
// flow's reach ends just above the channel (Origin_km 0.2), so at high tide
// the salt wedge stands above the water over much of the bay: there the
// fresh volume would be negative, and the salinity above the sea's.
TEST(SalinityEstuary, SalinityStaysBetweenFreshAndSeaWater)
{
    Estuary e(12, 20);
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 20; ++c) {
            const auto elev = static_cast<float>(-2.0 + 0.3 * std::abs(r - 6) + 0.05 * (c % 3));
            e.m.Set(r, c, e.m.Cell(elev < 0 ? Estuarine : Marsh, elev));
        }
    e.AddFlow({{{0, 6}, {10, 6}}, {{10, 6}, {19, 2}}}, {{2000, 10}, {2050, 40}, {2100, 1}}, 0.2, 0.002);

    struct Step {
        int32_t year;
        double sea;  // m above the sea of time zero
    };
    int between = 0;
    for (const Step s : {Step{2000, 0}, Step{2025, 0.2}, Step{2050, 0.5}, Step{2075, 0.8}, Step{2100, 1.2}}) {
        e.sim.Year = s.year;
        e.sim.Site.GlobalSite.NewSL = s.sea;
        ASSERT_TRUE(e.sim.CalcSalinity(true, s.year == 2000));
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 20; ++c)
                for (const float v : e.sim.RetA(r, c).Sal) {
                    if (v == -999) continue;
                    EXPECT_GE(v, 0) << s.year << " row " << r << " column " << c;
                    EXPECT_LE(v, 30) << s.year << " row " << r << " column " << c;
                    if (v > 0.5 && v < 29.5) ++between;
                }
    }
    EXPECT_GT(between, 100) << "the bay is neither all fresh nor all salt";
}

}  // namespace
}  // namespace quelm
