// The fresh-water flow geometry: the river kilometre of a cell along a
// channel, and per river segment the volume tables, retention times, water
// levels and cross-section salinities of a time step.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "engine/flow_geometry.h"
#include "engine/simulation.h"
#include "support/map_cells.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MapCells;

struct Segment {
    TPoint Origin, Mouth;
};

TFWFlow Channel(const std::vector<Segment>& segments, double Scale)
{
    TFWFlow F;
    for (const Segment& s : segments) F.AddSegment(s.Origin, s.Mouth);
    BuildChannelGeometry(F, Scale);
    return F;
}

// A box of run cells that holds every cell strictly inside it.
std::shared_ptr<TPolygon> Box(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    auto p = std::make_shared<TPolygon>();
    p->SetPoints({{X1, Y1}, {X2, Y1}, {X2, Y2}, {X1, Y2}});
    return p;
}

TEST(FlowGeometryLines, DistancesAndCrossings)
{
    const TLine horizontal{{0, 0}, {10, 0}};
    EXPECT_DOUBLE_EQ(Distance_Pt_2_Line(horizontal, {5, 3}), -3);
    EXPECT_DOUBLE_EQ(Distance_Pt_2_Line(horizontal, {5, -3}), 3);
    EXPECT_DOUBLE_EQ(Distance_Pt_2_LineKM(horizontal, {5, 3}, 30), 0.09);
    EXPECT_TRUE(CrossLine({1, 2}, {1, -2}, horizontal));
    EXPECT_FALSE(CrossLine({1, 2}, {7, 5}, horizontal));
    EXPECT_TRUE(CrossLine({4, 0}, {7, 5}, horizontal)) << "a point on the line counts as a crossing";
    EXPECT_DOUBLE_EQ(Distance_2ptsKM({0, 0}, {3, 4}, 100), 0.5);

    // Coordinates near the 32-bit limit: the products are formed exactly.
    const int32_t big = 2000000000;
    EXPECT_DOUBLE_EQ(Distance_Pt_2_Line({{big, 0}, {big, big}}, {big + 1, 5}), 1);
    EXPECT_DOUBLE_EQ(Distance_2ptsKM({-big, -big}, {big, big}, 1), std::sqrt(2.0) * 4e6);

    // The perpendiculars of a segment, and of a vertical one.
    EXPECT_EQ(PerpendicularLine({10, 10}, 50, 0), (TLine{{10, 10}, {10, 60}}));
    EXPECT_EQ(PerpendicularLine({30, 10}, 0, 30), (TLine{{30, 10}, {29, 10}}));
}

TEST(FlowGeometryLines, ChannelGeometryAndTableLengths)
{
    TFWFlow F = Channel({{{10, 10}, {40, 10}}, {{40, 10}, {40, 50}}}, 100);
    EXPECT_DOUBLE_EQ(F.EstuaryLength, 7.0);
    EXPECT_EQ(F.D2Origin, (std::vector<float>{0, 3}));
    EXPECT_EQ(F.Midpts, (std::vector<TPoint>{{25, 10}, {40, 30}}));
    EXPECT_EQ(F.FTables.size(), 70u + 50u);
    for (size_t t = 0; t < 4; ++t) EXPECT_EQ(F.RetTime[t].size(), 120u);
    // Midpoints truncate toward zero.
    EXPECT_EQ(Channel({{{-3, 0}, {0, 0}}}, 100).Midpts[0], (TPoint{-1, 0}));
    // A channel of 1.23 km: 12 segments and 50 spare.
    EXPECT_EQ(Channel({{{0, 0}, {41, 0}}}, 30).FTables.size(), 62u);
}

// River kilometres by hand: cells of 100 m, so ten cells make a kilometre.
TEST(FlowGeometryRiverKM, AlongBeyondAndAroundTheChannel)
{
    const std::vector<Segment> straight = {{{10, 10}, {60, 10}}};            // 5 km west to east
    const std::vector<Segment> shortOne = {{{10, 10}, {30, 10}}};            // 2 km
    const std::vector<Segment> bend = {{{10, 10}, {30, 10}}, {{30, 10}, {30, 40}}};  // 2 km east, 3 km south
    struct Case {
        const char* what;
        const std::vector<Segment>* channel;
        TPoint P;
        double km, d2c;
    };
    const double r5 = std::sqrt(500.0) * 0.1;     // 22.36 cells to the mouth
    const double r34 = std::sqrt(34.0) * 0.1;     // 5.83 cells to the origin
    const double r1025 = std::sqrt(1025.0) * 0.1;  // 32.02 cells to the mouth
    const Case cases[] = {
        {"on the channel", &straight, {30, 10}, 2.0, 0},
        {"0.5 km off it", &straight, {50, 15}, 4.0, 500},
        {"2 km off and within 3 km of the plume line", &straight, {50, 30}, 5.0 + r5, r5 * 1000},
        {"upstream within 1 km of the origin", &straight, {5, 13}, 0, r34 * 1000},
        {"on the origin line: upstream, not between", &straight, {10, 14}, 0, 400},
        {"past the mouth", &straight, {70, 10}, 6.0, 1000},
        {"far upstream of a short channel falls beyond its mouth", &shortOne, {5, 30}, 2.0 + r1025,
         r1025 * 1000},
        {"outside the bend: the next segment's origin", &bend, {35, 5}, 2.0, std::sqrt(50.0) * 100},
        {"along the second segment", &bend, {32, 20}, 3.0, 200},
    };
    for (const Case& c : cases) {
        const TFWFlow F = Channel(*c.channel, 100);
        double d2c = -1;
        EXPECT_NEAR(RiverKM(F, c.P, 100, d2c), c.km, 1e-9) << c.what;
        EXPECT_NEAR(d2c, c.d2c, 1e-6) << c.what;
    }
}

TEST(FlowGeometryRiverKM, NoGeometryAndZeroLengthSegments)
{
    TFWFlow none;
    none.AddSegment({0, 0}, {10, 0});
    double d2c = -7;
    EXPECT_EQ(RiverKM(none, {5, 0}, 100, d2c), 0) << "the geometry is not built yet";
    EXPECT_EQ(d2c, -7);

    // A double click leaves a segment whose ends coincide: it takes no part,
    // wherever it lies, so the channel measures as it would without it.
    const TFWFlow F = Channel(
        {{{10, 10}, {10, 10}}, {{10, 10}, {30, 10}}, {{30, 10}, {30, 10}}, {{30, 10}, {50, 10}}, {{50, 10}, {50, 10}}},
        100);
    const TFWFlow plain = Channel({{{10, 10}, {30, 10}}, {{30, 10}, {50, 10}}}, 100);
    EXPECT_NEAR(RiverKM(F, {40, 12}, 100, d2c), 3.0, 1e-9);
    EXPECT_NEAR(d2c, 200, 1e-9);
    for (int32_t y = 0; y < 25; ++y)
        for (int32_t x = 0; x < 65; ++x) {
            double a = 0, b = 0;
            const double km = RiverKM(F, {x, y}, 100, a);
            ASSERT_TRUE(std::isfinite(km) && std::isfinite(a)) << x << ", " << y;
            ASSERT_EQ(km, RiverKM(plain, {x, y}, 100, b)) << x << ", " << y;
            ASSERT_EQ(a, b) << x << ", " << y;
        }
}

// The river kilometre measured line by line, each distance formed afresh from
// the flow's lines: what the channel's prepared terms must give, to the bit.
double RiverKMLineByLine(const TFWFlow& F, const TPoint& P, double Scale, double& D2C)
{
    const int32_t S = F.NumSegments();
    if (F.Midpts.empty() || static_cast<int32_t>(F.Midpts.size()) != S) return 0;
    const auto zero = [&](int32_t j) { return F.OriginArr()[j] == F.MouthArr()[j]; };
    const auto next = [&](int32_t j) {
        for (int32_t k = j + 1; k < S; ++k)
            if (!zero(k)) return k;
        return -1;
    };
    int32_t last = -1;
    for (int32_t k = S - 1; k >= 0 && last < 0; --k)
        if (!zero(k)) last = k;
    if (last < 0) return 0;
    double FoundDistance = 1000000, Result = 0;
    int32_t first = -1;
    for (int32_t i = 0; i < S; ++i) {
        if (zero(i)) continue;
        if (first < 0) first = i;
        const bool PlumeCross = CrossLine(P, F.Midpts[i], F.PlumeLine[i]);
        if (!CrossLine(P, F.Midpts[i], F.OriginLine[i]) && !PlumeCross) {
            const double d = Distance_Pt_2_LineKM({F.OriginArr()[i], F.MouthArr()[i]}, P, Scale);
            if (FoundDistance > d) {
                Result = Distance_Pt_2_LineKM(F.OriginLine[i], P, Scale) + F.D2Origin[i];
                D2C = d * 1000;
                FoundDistance = d;
            }
        }
        const int32_t n = next(i);
        if (PlumeCross && n >= 0 && CrossLine(P, F.Midpts[n], F.OriginLine[n])) {
            const double d = Distance_2ptsKM(F.OriginArr()[n], P, Scale);
            if (FoundDistance > d) {
                D2C = d * 1000;
                FoundDistance = d;
                Result = F.D2Origin[n];
            }
        }
    }
    if (CrossLine(P, F.Midpts[first], F.OriginLine[first])) {
        const double d = Distance_2ptsKM(P, F.OriginArr()[first], Scale);
        if (FoundDistance > d) {
            D2C = d * 1000;
            FoundDistance = d;
            Result = 0;
        }
    }
    bool InPlume = CrossLine(P, F.Midpts[last], F.PlumeLine[last]);
    if (!InPlume) InPlume = FoundDistance > 1 && Distance_Pt_2_LineKM(F.PlumeLine[last], P, Scale) < 3;
    if (!InPlume) return Result;
    const double dM = Distance_2ptsKM(P, F.MouthArr()[last], Scale);
    if (!(FoundDistance > dM) && !(FoundDistance > 1)) return Result;
    D2C = dM * 1000;
    return F.EstuaryLength + dM;
}

// Random channels (with segments of no length, doubling back, and far out
// where the terms need more than 64 bits) and cells around them.
TEST(FlowGeometryRiverKM, ThePreparedChannelGivesTheDoublesOfTheLineByLineMeasure)
{
    std::mt19937 rng(1227);
    int64_t compared = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // Far out, a cell's numerator takes more than 64 bits.
        const int32_t spread = trial % 3 == 0 ? 1 << 28 : trial % 3 == 1 ? 400 : 40;
        const int32_t base = trial % 5 == 0 ? (1 << 29) : 0;
        std::uniform_int_distribution<int32_t> coord(-spread, spread);
        std::vector<Segment> segments;
        TPoint at{base + coord(rng), coord(rng)};
        const int32_t n = std::uniform_int_distribution<int32_t>(1, 7)(rng);
        for (int32_t k = 0; k < n; ++k) {
            TPoint to = at;
            if (rng() % 6 != 0) to = {at.X + coord(rng) / 3, at.Y + coord(rng) / 3};
            segments.push_back({at, to});
            at = to;
        }
        // Far-out channels on tiny cells, so that their tables stay short.
        const double scale = spread > 1000 ? std::uniform_real_distribution<double>(1e-7, 1e-6)(rng)
                                           : std::uniform_real_distribution<double>(1, 100)(rng);
        const TFWFlow F = Channel(segments, scale);
        const TRiverChannel channel(F, scale);
        for (int cell = 0; cell < 200; ++cell) {
            const TPoint P{base + coord(rng), coord(rng)};
            double a = -5, b = -5;
            const double got = channel.RiverKM(P, a);
            const double want = RiverKMLineByLine(F, P, scale, b);
            ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want))
                << "trial " << trial << ", cell " << P.X << ", " << P.Y << ": " << got << " against " << want;
            ASSERT_EQ(std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b)) << trial << ", " << P.X << ", " << P.Y;
            double c = -5;
            ASSERT_EQ(std::bit_cast<uint64_t>(RiverKM(F, P, scale, c)), std::bit_cast<uint64_t>(want));
            ++compared;
        }
    }
    EXPECT_EQ(compared, 60000);
}

// A straight channel 3 cells wide and 10 long (cells of 30 m) along row 1:
// its bed at -1 m, the banks in rows 0 and 2 at 0.5 m. Columns 0-3 lie in
// river segment 0, 4-6 in segment 1, 7-9 in segment 2.
struct ChannelSite {
    MapCells cells{3, 10, 30};
    TQUELM_Simulation& sim = cells.sim;

    ChannelSite()
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 10; ++c) cells.Set(r, c, cells.Cell(RegFloodMarsh, r == 1 ? -1.0f : 0.5f));
        TSubSite& g = sim.Site.GlobalSite;
        g.MLLW = -0.5;
        g.MHHW = 0.6;
        g.SaltElev = 0.3;
        sim.Year = 2000;
    }

    TFWFlow& AddFlow(std::shared_ptr<TPolygon> Extent, std::vector<Segment> Segments, TSRArray Flow = {{2000, 10}})
    {
        auto f = std::make_unique<TFWFlow>();
        f->SavePoly = std::move(Extent);
        for (const Segment& s : Segments) f->AddSegment(s.Origin, s.Mouth);
        f->MeanFlow = std::move(Flow);
        f->FWPPT = 0;
        f->SWPPT = 30;
        f->InitSaltWedgeSlope = 0.002;
        sim.FWFlows.push_back(std::move(f));
        sim.ScaleCalcs();
        return *sim.FWFlows.back();
    }
    TFWFlow& AddChannel(TSRArray Flow = {{2000, 10}})
    {
        return AddFlow(Box(-5, -5, 15, 8), {{{0, 1}, {11, 1}}}, std::move(Flow));
    }

    static constexpr int32_t RegFloodMarsh = 7;
};

TEST(CalculateFlowGeometry, VolumeTablesOfARectangularChannel)
{
    ChannelSite s;
    CompressedCell diked = s.sim.RetA(0, 5);
    diked.ProtDikes = true;
    s.cells.Set(0, 5, diked);
    TFWFlow& F = s.AddChannel();
    ASSERT_TRUE(s.sim.CalculateFlowGeometry(2000));

    EXPECT_DOUBLE_EQ(F.TestMin, -2.5);
    EXPECT_DOUBLE_EQ(F.TestRange, 5.1);
    EXPECT_EQ(F.FTables.size(), 53u) << "a channel of 0.33 km";
    EXPECT_EQ(F.MaxRn, 2);
    EXPECT_EQ(F.OceanSubsite, &s.sim.Site.GlobalSite);
    EXPECT_EQ(std::vector<int32_t>(F.NumCells.begin(), F.NumCells.begin() + 4), (std::vector<int32_t>{12, 9, 9, 0}))
        << "the diked bank cell still counts";
    EXPECT_EQ(F.SubsiteArr[2], &s.sim.Site.GlobalSite);
    EXPECT_EQ(F.SubsiteArr[3], nullptr);

    // Bed and bank cells per segment that hold water (the diked one holds none).
    const int beds[3] = {4, 3, 3}, banks[3] = {8, 5, 6};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 60; ++k) {
            const double z = -2.5 + 5.1 / 59 * k;
            const double v = (beds[r] * std::max(0.0, z + 1) + banks[r] * std::max(0.0, z - 0.5)) * 900;
            ASSERT_NEAR(F.FTables[static_cast<size_t>(r)][static_cast<size_t>(k)], v, 1e-6) << r << ", " << k;
        }
    for (size_t r = 3; r < F.FTables.size(); ++r) EXPECT_EQ(F.FTables[r][59], 0);
}

// The volume tables are the sums that adding each cell's volumes one level
// at a time, cell after cell in row order, gives: to the last bit, on any
// number of threads, whatever the cells' elevations (some at a level, some
// above every level, some diked).
TEST(CalculateFlowGeometry, VolumeTablesAreTheLevelByLevelSumsOnAnyNumberOfThreads)
{
    std::mt19937 rng(20261227);
    std::uniform_real_distribution<float> elev(-3.0f, 3.5f);
    for (int trial = 0; trial < 20; ++trial) {
        ChannelSite s;
        std::vector<float> z(30);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 10; ++c) {
                float e = elev(rng);
                if ((r + c + trial) % 7 == 0) e = static_cast<float>(-2.5 + 5.1 / 59 * (c * 5));  // near a level
                CompressedCell cell = s.cells.Cell(ChannelSite::RegFloodMarsh, e);
                cell.ProtDikes = (r * 10 + c + trial) % 11 == 0;
                s.cells.Set(r, c, cell);
                z[static_cast<size_t>(r * 10 + c)] = cell.ProtDikes ? std::nanf("") : e;
            }
        TFWFlow& F = s.AddChannel();
        std::vector<std::vector<uint64_t>> first;
        for (const int32_t cpus : {1, 2, 3, 8}) {
            s.sim.CPUs = cpus;
            ASSERT_TRUE(s.sim.CalculateFlowGeometry(2000));
            std::vector<std::vector<uint64_t>> bits;
            for (const TFTable& t : F.FTables) {
                bits.emplace_back();
                for (const double v : t) bits.back().push_back(std::bit_cast<uint64_t>(v));
            }
            if (first.empty()) first = bits;
            else ASSERT_EQ(bits, first) << "trial " << trial << " on " << cpus << " threads";
        }
        const int from[4] = {0, 4, 7, 10};
        for (size_t r = 0; r < 3; ++r) {
            TFTable want{};
            for (int row = 0; row < 3; ++row)
                for (int c = from[r]; c < from[r + 1]; ++c) {
                    const double e = z[static_cast<size_t>(row * 10 + c)];
                    if (std::isnan(e)) continue;
                    for (size_t k = 0; k < want.size(); ++k) {
                        const double level = F.TestMin + F.TestRange / (FTableSize - 1) * static_cast<double>(k);
                        want[k] += level > e ? (level - e) * 900 : 0.0;
                    }
                }
            for (size_t k = 0; k < want.size(); ++k)
                ASSERT_EQ(std::bit_cast<uint64_t>(F.FTables[r][k]), std::bit_cast<uint64_t>(want[k]))
                    << "trial " << trial << ", segment " << r << ", level " << k;
        }
    }
}

TEST(CalculateFlowGeometry, ATableGrowsForACellFarBeyondTheMouth)
{
    MapCells cells(3, 236, 30);
    TQUELM_Simulation& sim = cells.sim;
    auto f = std::make_unique<TFWFlow>();
    f->SavePoly = Box(234, -5, 300, 8);
    f->AddSegment({0, 1}, {41, 1});  // 1.23 km
    f->MeanFlow = {{2000, 5}};
    sim.FWFlows.push_back(std::move(f));
    sim.ScaleCalcs();
    ASSERT_TRUE(sim.CalculateFlowGeometry(2000));
    // The first cell, (0, 234) or (0, 235), lies 7.02 or 7.05 km down the
    // river: segment 70 gives the tables 70 + 51 entries.
    EXPECT_EQ(sim.FWFlows[0]->FTables.size(), 121u);
    EXPECT_EQ(sim.FWFlows[0]->MaxRn, 70) << "(1, 235): 1.23 + 5.82 km";
    for (size_t t = 0; t < 4; ++t) EXPECT_EQ(sim.FWFlows[0]->XS_Salinity[t].size(), 121u);
}

// The salt wedge rises 0.2 m per segment towards the mouth at mean tide
// level (a slope of 0.002 over 100 m): -0.4 m in segment 0, -0.2 m in 1, 0 in
// 2; at MHHW and at the salt boundary it stands above the whole table.
TEST(CalculateFlowGeometry, RetentionTimesAreFixedByTheFirstComputation)
{
    ChannelSite s;
    TFWFlow& F = s.AddChannel({{2000, 10}, {2050, 20}});
    ASSERT_TRUE(s.sim.CalculateFlowGeometry(2000));
    ASSERT_TRUE(F.RetentionInitialized);
    const size_t mtl = SalIndex(TideMTL), mhhw = SalIndex(TideMHHW), salt = SalIndex(TideSaltBoundary);
    // Fresh water between the wedge and the surface at 0: 4 bed cells of 900
    // m2 from -0.4 to 0 m in segment 0, 3 from -0.2 m in segment 1.
    EXPECT_NEAR(F.RetTime[mtl][0], 4 * 0.4 * 900 / 10, 1e-3);
    EXPECT_NEAR(F.RetTime[mtl][1], 3 * 0.2 * 900 / 10, 1e-3);
    EXPECT_NEAR(F.RetTime[mtl][2], 0, 1e-3);
    EXPECT_NEAR(F.XS_Salinity[mtl][0], 18, 1e-3);
    EXPECT_NEAR(F.XS_Salinity[mtl][1], 24, 1e-3);
    // A wedge above the surface leaves no fresh water: no negative retention,
    // and the cross-section is sea water, not saltier.
    for (size_t r = 0; r <= 2; ++r) {
        EXPECT_EQ(F.RetTime[mhhw][r], 0);
        EXPECT_EQ(F.RetTime[salt][r], 0);
        EXPECT_NEAR(F.XS_Salinity[mhhw][r], 30, 1e-4);
    }

    // In 2050 the river carries twice the water for the same times.
    const std::array<std::vector<float>, 4> kept = F.RetTime;
    s.sim.Year = 2050;
    ASSERT_TRUE(s.sim.CalculateFlowGeometry(2050));
    EXPECT_EQ(F.RetTime, kept);
    const double wedge = -0.4 * (0.002 + 10 * 2.8e-7) / 0.002;  // the wedge's slope grows with the flow
    const double saltVol = 4 * (wedge + 1) * 900, freshVol = 20 * F.RetTime[mtl][0];
    EXPECT_NEAR(F.WaterZ[mtl][0], (saltVol + freshVol) / 3600 - 1, 1e-4);
    EXPECT_NEAR(F.XS_Salinity[mtl][0], 30 * saltVol / (saltVol + freshVol), 1e-3);
    for (size_t t = 0; t < 4; ++t)
        for (float x : F.XS_Salinity[t]) ASSERT_TRUE(x >= 0 && x <= 30 + 1e-4) << x;

    // Cleared, the retention is computed again from the flow of its year.
    s.sim.ClearFlowGeometry();
    ASSERT_TRUE(s.sim.CalculateFlowGeometry(2050));
    EXPECT_NEAR(F.RetTime[mtl][0], 4 * (0 - wedge) * 900 / 20, 1e-3);
}

TEST(CalculateFlowGeometry, NoRiverWaterGivesNoRetention)
{
    ChannelSite s;
    TFWFlow& F = s.AddChannel({{2000, 0}});
    ASSERT_TRUE(s.sim.CalculateFlowGeometry(2000));
    for (const auto& t : F.RetTime)
        for (float v : t) EXPECT_EQ(v, 0);
    EXPECT_NEAR(F.XS_Salinity[SalIndex(TideMTL)][0], 18, 1e-3) << "the salinity still mixes the volumes";
}

TEST(CalculateFlowGeometry, FlowsWithoutCellsBeyondTheFirstSegmentGetAnOceanSubsite)
{
    ChannelSite s;
    TSubSite& marsh = s.sim.Site.AddSubSite();
    marsh.Description = "Upper marsh";
    marsh.SavePoly = Box(-5, -5, 15, 8);
    const std::string record = s.cells.dir.File("run record.txt");
    std::ofstream(record).put('\n');
    s.sim.RunRecordFileName = record;
    // Cells 0-2 of a long channel all lie in its first 0.1 km; the second
    // flow's extent lies off the map.
    TFWFlow& near = s.AddFlow(Box(-1, -5, 3, 8), {{{0, 1}, {30, 1}}});
    near.Name = "Near";
    TFWFlow& off = s.AddFlow(Box(100, 100, 110, 110), {{{0, 1}, {30, 1}}});
    off.Name = "Off";
    ASSERT_TRUE(s.sim.CalculateFlowGeometry(2000));
    EXPECT_EQ(near.MaxRn, 0);
    EXPECT_EQ(near.OceanSubsite, &s.sim.Site.SubSite(0));
    EXPECT_EQ(off.OceanSubsite, &s.sim.Site.GlobalSite);
    ASSERT_TRUE(s.sim.CalculateFlowGeometry(2000)) << "and again, without a second note";

    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    const std::string lines = text.str();
    const std::string nearNote =
        "Fresh-water flow \"Near\": no cell of its extent lies beyond the first 0.1 km of its channel; its salt "
        "wedge follows the tides of the subsite \"Upper marsh\", that of its first cell.";
    EXPECT_NE(lines.find(nearNote), std::string::npos) << lines;
    EXPECT_EQ(lines.find(nearNote), lines.rfind(nearNote)) << lines;
    EXPECT_NE(lines.find("Fresh-water flow \"Off\": its extent holds no cell of the map"), std::string::npos);
}

TEST(CalculateFlowGeometry, RefusesAFlowWithoutAChannelAndStopsWhenAsked)
{
    ChannelSite s;
    TFWFlow& F = s.AddFlow(Box(-5, -5, 15, 8), {});
    double d2c = 0;
    EXPECT_EQ(s.sim.RiverKM(1, 2, 0, d2c), 0);
    try {
        s.sim.CalculateFlowGeometry(2000);
        ADD_FAILURE() << "no error";
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(), "Cannot run a site with freshwater flows in which the river channel is not defined.");
    }
    F.ExtentOnly = true;
    EXPECT_TRUE(s.sim.CalculateFlowGeometry(2000)) << "an extent needs no channel";
    EXPECT_THROW(s.sim.RiverKM(1, 2, 1, d2c), RangeError);

    F.ExtentOnly = false;
    F.AddSegment({0, 1}, {11, 1});
    ProgForm().RequestHalt();
    EXPECT_FALSE(s.sim.CalculateFlowGeometry(2000));
    EXPECT_TRUE(s.sim.CalculateFlowGeometry(2000));
}

// Every step after time zero ends its water-flag pass with the geometry.
TEST(CalculateFlowGeometry, TheWaterFlagPassComputesIt)
{
    ChannelSite s;
    const size_t n = 30;
    s.sim.BMatrix.assign(n, 0);
    s.sim.ErodeMatrix.assign(n, 0);
    TFWFlow& F = s.AddChannel();
    ASSERT_TRUE(s.sim.ChngWater(false, false));
    EXPECT_FALSE(F.RetentionInitialized);
    ASSERT_TRUE(s.sim.ChngWater(false, true));
    EXPECT_TRUE(F.RetentionInitialized);
    EXPECT_EQ(F.NumCells[0], 12);
}

// The example's creek, through a whole run: every cell of its reach lies in
// a segment of its 2 km channel or past the mouth, and the cross-sections
// mix fresh and sea water.
TEST(CalculateFlowGeometry, TheExampleCreekThroughARun)
{
    test::TempDir dir;
    std::filesystem::copy(std::string(QUELM_SOURCE_DIR) + "/examples/bay", dir.Path());
    std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load(dir.File("bay.txt"));
    ASSERT_TRUE(sim);
    sim->SaveGIS = false;
    sim->ExecuteRun();
    ASSERT_FALSE(sim->UserStop);
    ASSERT_EQ(sim->NumFwFlows(), 1);
    const TFWFlow& F = *sim->FWFlows[0];
    EXPECT_TRUE(F.RetentionInitialized);
    EXPECT_NEAR(F.EstuaryLength, 1.99, 0.1);
    EXPECT_GE(F.MaxRn, 19);
    int64_t reach = 0;
    for (int32_t r = 0; r < sim->Site.RunRows; ++r)
        for (int32_t c = 0; c < sim->Site.RunCols; ++c) reach += F.ScalePoly->InPoly(r, c) ? 1 : 0;
    EXPECT_EQ(std::accumulate(F.NumCells.begin(), F.NumCells.end(), int64_t{0}), reach);
    for (int32_t Rn = 0; Rn <= 19; ++Rn) EXPECT_GT(F.NumCells[static_cast<size_t>(Rn)], 0) << Rn;
    const size_t mtl = SalIndex(TideMTL);
    EXPECT_GT(F.RetTime[mtl][5], 0);
    for (size_t t = 0; t < 4; ++t)
        for (int32_t Rn = 0; Rn <= F.MaxRn; ++Rn) {
            const float x = F.XS_Salinity[t][static_cast<size_t>(Rn)];
            ASSERT_TRUE(x >= 0 && x <= 30) << t << ", " << Rn << ": " << x;
        }
}

TEST(SmoothXSSalinity, SalinityNeverFallsTowardsTheMouth)
{
    TQUELM_Simulation sim(false);
    sim.FWFlows.push_back(std::make_unique<TFWFlow>());
    TFWFlow& F = *sim.FWFlows[0];
    struct Case {
        std::vector<float> in, out;
    };
    // {5, 3, 1}: three passes of means give {3.0625, 2.96875, 2.96875}, and
    // the pass from the mouth lowers the first to the second.
    const Case cases[] = {
        {{4, 2}, {3, 3}},
        {{5, 3, 1}, {2.96875f, 2.96875f, 2.96875f}},
        {{6, 0, 5}, {6, 0, 5}},
        {{1, 2, 3}, {1, 2, 3}},
        {{3, 1e-11f, 1}, {3, 1e-11f, 1}},
    };
    for (const Case& c : cases) {
        for (auto& t : F.XS_Salinity) t = c.in;
        F.MaxRn = static_cast<int32_t>(c.in.size()) - 1;
        sim.Smooth_XS_Salinity();
        for (const auto& t : F.XS_Salinity) EXPECT_EQ(t, c.out) << c.in[0] << " " << c.in[1];
    }
    // Random values: afterwards no segment up to MaxRn is saltier than the next.
    uint32_t seed = 7;
    std::vector<float> v(40);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = (seed >> 8) % 5 == 0 ? 0.0f : static_cast<float>((seed >> 8) % 3000) / 100;
    }
    for (auto& t : F.XS_Salinity) t = v;
    F.MaxRn = 39;
    sim.Smooth_XS_Salinity();
    const std::vector<float>& out = F.XS_Salinity[0];
    for (size_t r = 0; r + 1 < out.size(); ++r) {
        if (v[r] <= 1e-10f) {
            EXPECT_EQ(out[r], v[r]);
        }
        if (out[r] > 1e-10f && out[r + 1] > 1e-10f) {
            EXPECT_LE(out[r], out[r + 1]) << r;
        }
    }
}

}  // namespace
}  // namespace quelm
