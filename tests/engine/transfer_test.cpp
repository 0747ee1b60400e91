// The per-cell transfer on small hand-made grids: the walks and their
// distances, inundation by slope and by the rules, the conversion step, soil
// saturation, every erosion model, the salinity rules, the stored-elevation
// word and the area sums. Expected values are worked out by hand from the
// rules of each step (single-precision roundings and the one exponential of
// soil saturation taken with a few lines of Python and pasted).
#include "engine/transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

// Classic category indices.
constexpr int32_t DevDry = 0, UndDry = 1, Swamp = 2, Cypress = 3, TransSalt = 6, RFM = 7, Mangrove = 8,
                  EstBeach = 9, TidalFlat = 10, OceanBeach = 11, EstWater = 16, Ocean = 18, TidalSwamp = 21;

CompressedCell Cell1(int32_t cat, float width, float elev, float slope = 0)
{
    CompressedCell c;
    c.Cats[0] = cat;
    c.Widths[0] = width;
    c.MinElevs[0] = elev;
    c.TanSlope = slope;
    return c;
}

CompressedCell Cell2(int32_t cat1, float w1, float e1, int32_t cat2, float w2, float e2, float slope = 0)
{
    CompressedCell c = Cell1(cat1, w1, e1, slope);
    c.Cats[1] = cat2;
    c.Widths[1] = w2;
    c.MinElevs[1] = e2;
    return c;
}

// A run grid of classic categories with its flags and side arrays; Build
// takes the views and the plan, Transfer runs one cell.
struct Grid {
    TSite site;
    TCategories cats;
    TTransferSettings st;
    MapBoolean flags, connect, ros;
    MapWord erode, fetchArr, dataElev;
    std::vector<CompressedCell> cells;
    TCellViews views;
    TOffshoreSweeps sweeps;
    std::unique_ptr<TTransferPlan> plan;
    bool fw = false;

    Grid(int32_t rows, int32_t cols, double scale, WaveDirection dir = WaveDirection::Easterly)
    {
        site.RunRows = rows;
        site.RunCols = cols;
        site.RunScale = scale;
        site.GlobalSite.Direction_OffShore = dir;
        site.GlobalSite.GTideRange = 1;
        site.GlobalSite.MHHW = 0.5;
        site.GlobalSite.MLLW = -0.5;
        site.GlobalSite.SaltElev = 1.0;
        cats.SetupQUELMDefault();
        const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
        flags.assign(n, 0);
        erode.assign(n, 0);
        fetchArr.assign(n, 0);
        dataElev.assign(n, 0);
        // Dry land above every bound unless a test says otherwise.
        cells.assign(n, Cell1(UndDry, static_cast<float>(scale), 5.0f));
        st.Year = 2050;
    }

    size_t I(int32_t r, int32_t c) const { return static_cast<size_t>(r) * site.RunCols + c; }
    CompressedCell& At(int32_t r, int32_t c) { return cells[I(r, c)]; }
    void Flag(int32_t r, int32_t c, uint8_t f) { flags[I(r, c)] |= f; }

    void Build()
    {
        views.Reset(site.RunRows, site.RunCols);
        for (int32_t r = 0; r < site.RunRows; ++r)
            for (int32_t c = 0; c < site.RunCols; ++c) views.Set(r, c, At(r, c), cats.NCats());
        TTransferArrays a;
        a.BMatrix = &flags;
        a.MaxFetchArr = &fetchArr;
        a.Connect_Arr = &connect;
        a.ROSArray = &ros;
        a.DataElev = &dataElev;
        a.ErodeMatrix = &erode;
        plan = std::make_unique<TTransferPlan>(
            site, cats, st, a, views, [this](int32_t, int32_t) { return fw; });
        plan->SweepOffshoreLines(sweeps);
    }

    // A second plan over the same views whose cells walk their lines.
    std::unique_ptr<TTransferPlan> WalkingPlan(TOffshoreSweeps& none)
    {
        if (!plan) Build();
        TTransferSettings walk = st;
        walk.SweepWalks = false;
        auto p = std::make_unique<TTransferPlan>(
            site, cats, walk, plan->Arrays(), views, [this](int32_t, int32_t) { return fw; });
        p->SweepOffshoreLines(none);
        return p;
    }

    // Builds when needed, then transfers the cell at (r, c) on a copy.
    CompressedCell Transfer(int32_t r, int32_t c, bool erode_, TStripAreaSums* sums = nullptr)
    {
        if (!plan) Build();
        CompressedCell cell = At(r, c);
        TCellTransfer t(*plan, cell, r, c, erode_);
        t.Run(sums);
        return cell;
    }
};

// ---------------------------------------------------------------------------
// Walk lengths and distances

TEST(TransferWalksTest, AdjacencyAndNearnessByCellSize)
{
    struct Case {
        double scale;
        int32_t adj, near;
    };
    // Round(500 / s), Round(6000 / s), halves to even.
    for (const Case k : {Case{30, 17, 200}, Case{200, 2, 30}, Case{1000, 0, 6}, Case{10, 50, 600},
                         Case{400, 1, 15}}) {
        SCOPED_TRACE(k.scale);
        Grid g(1, 3, k.scale);
        g.Build();
        EXPECT_EQ(g.plan->AdjacentSteps(), k.adj);
        EXPECT_EQ(g.plan->NearSteps(), k.near);
        EXPECT_DOUBLE_EQ(g.plan->NotFoundDistance(), (k.near + 1) * k.scale);
    }
}

TEST(TransferWalksTest, AdjacencyFlagsStopAtTheAdjacencyDistance)
{
    // 30 m cells: 17 cells beyond the cell itself.
    for (const int32_t at : {17, 18}) {
        Grid g(1, 30, 30);
        g.Flag(0, 1 + at, ExposedWater | MostlyWater | HasEFSW);
        g.Build();
        CompressedCell cell = g.At(0, 1);
        TCellTransfer t(*g.plan, cell, 0, 1, false);
        t.TestAdjacent();
        const bool within = at <= 17;
        EXPECT_EQ(t.InundContext.AdjOcean, within) << at;
        EXPECT_EQ(t.InundContext.AdjWater, within) << at;
        EXPECT_EQ(t.InundContext.AdjEFSW, within) << at;
    }
}

TEST(TransferWalksTest, FetchOfTheCellAndTheNextTwoOffshoreWhateverTheAdjacency)
{
    // 1000 m cells look at no neighbour for the flags, but the fetch of the
    // two cells offshore still counts; the third does not.
    Grid g(1, 6, 1000, WaveDirection::Westerly);
    g.At(0, 4).MaxFetch = 1.5f;  // the cell
    g.At(0, 3).MaxFetch = 0.5f;
    g.At(0, 2).MaxFetch = 7.25f;
    g.At(0, 1).MaxFetch = 99.0f;
    g.Flag(0, 3, ExposedWater);
    g.Build();
    CompressedCell cell = g.At(0, 4);
    TCellTransfer t(*g.plan, cell, 0, 4, false);
    t.TestAdjacent();
    t.FetchThreshold();
    EXPECT_DOUBLE_EQ(t.InundContext.Erosion2, 7.25);
    EXPECT_FALSE(t.InundContext.AdjOcean);

    // At optimisation level 2 the fetch words (m) count instead.
    Grid g2(1, 6, 30);
    g2.st.OptimizeLevel = 2;
    g2.At(0, 0).MaxFetch = 50;
    g2.fetchArr[1] = 1200;
    g2.fetchArr[2] = 2500;
    g2.fetchArr[3] = 9000;
    g2.Build();
    CompressedCell c2 = g2.At(0, 0);
    TCellTransfer t2(*g2.plan, c2, 0, 0, false);
    t2.TestAdjacent();
    EXPECT_DOUBLE_EQ(t2.AdjMaxFetch, 2.5);
}

TEST(TransferWalksTest, DistancesAreDefinedWhenNothingIsFound)
{
    Grid g(1, 10, 30);
    g.Build();
    CompressedCell cell = g.At(0, 2);
    TCellTransfer t(*g.plan, cell, 0, 2, false);
    t.TestNear();
    EXPECT_FALSE(t.InundContext.NearWater);
    EXPECT_FALSE(t.NearSalt);
    EXPECT_DOUBLE_EQ(t.InundContext.DistanceToOpenSaltWater, 201 * 30.0);
    EXPECT_DOUBLE_EQ(t.DistancetoWater, 201 * 30.0);
}

TEST(TransferWalksTest, DistancesToMostlyWaterAndSaltWaterAreCountedSeparately)
{
    Grid g(1, 12, 30);
    g.Flag(0, 5, MostlyWater);
    g.Flag(0, 8, SaltWater);
    g.Flag(0, 9, SaltWater | MostlyWater);
    g.Build();
    CompressedCell cell = g.At(0, 2);
    TCellTransfer t(*g.plan, cell, 0, 2, false);
    t.TestNear();
    EXPECT_TRUE(t.InundContext.NearWater);
    EXPECT_TRUE(t.NearSalt);
    EXPECT_DOUBLE_EQ(t.InundContext.DistanceToOpenSaltWater, 90);
    EXPECT_DOUBLE_EQ(t.DistancetoWater, 180);

    // The cell itself counts as step 0.
    Grid g2(1, 4, 30);
    g2.Flag(0, 1, SaltWater | MostlyWater);
    g2.Build();
    CompressedCell c2 = g2.At(0, 1);
    TCellTransfer t2(*g2.plan, c2, 0, 1, false);
    t2.TestNear();
    EXPECT_DOUBLE_EQ(t2.InundContext.DistanceToOpenSaltWater, 0);
    EXPECT_DOUBLE_EQ(t2.DistancetoWater, 0);
}

TEST(TransferWalksTest, NearWaterLandwardWithoutADistance)
{
    Grid g(1, 10, 30);
    g.Flag(0, 0, MostlyWater);  // landward of column 5 (the sea is east)
    g.Build();
    CompressedCell cell = g.At(0, 5);
    TCellTransfer t(*g.plan, cell, 0, 5, false);
    t.TestNear();
    EXPECT_FALSE(t.InundContext.NearWater);
    t.TestLee();
    EXPECT_TRUE(t.InundContext.NearWater);
    EXPECT_DOUBLE_EQ(t.InundContext.DistanceToOpenSaltWater, 201 * 30.0);
}

TEST(TransferWalksTest, NonTidalWetlandNeedsARunOfMoreThan500m)
{
    // 30 m cells: a run of n swamp cells measures 30 (n - 1) m, so 18 cells
    // are the shortest run above 500 m. The wetland's elevation becomes the
    // water table.
    for (const int32_t n : {17, 18}) {
        Grid g(1, 40, 30);
        for (int32_t c = 3; c < 3 + n; ++c) g.At(0, c) = Cell1(Swamp, 30, 1.25f);
        g.Build();
        CompressedCell cell = g.At(0, 2);
        TCellTransfer t(*g.plan, cell, 0, 2, false);
        t.TestNear();
        EXPECT_EQ(t.WetlandType, n == 18 ? Swamp : -99) << n;
        EXPECT_DOUBLE_EQ(t.WaterTable, n == 18 ? 1.25 : 0.0) << n;
    }
    // A cell that is not dry land does not look.
    Grid g(1, 40, 30);
    for (int32_t c = 3; c < 30; ++c) g.At(0, c) = Cell1(Swamp, 30, 1.25f);
    g.At(0, 2) = Cell1(RFM, 30, 0.3f);
    g.Build();
    CompressedCell cell = g.At(0, 2);
    TCellTransfer t(*g.plan, cell, 0, 2, false);
    t.TestNear();
    EXPECT_EQ(t.WetlandType, -5);
}

// The finds of the sweeps along whole lines are those of the cells' own walks,
// cell by cell, on random grids: runs of non-tidal wetland on either side of
// 10 m, blank cells, sparse flags of every kind, every direction, lines
// shorter and longer than the walks, several sweeping threads, and cell sizes
// whose 500 m run falls on the boundary of the summed width.
TEST(TransferWalksTest, SweptLinesFindWhatEachCellsWalkFinds)
{
    std::mt19937 random(20261226);
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    struct Shape {
        int32_t rows, cols;
        double scale;
    };
    const std::vector<Shape> shapes = {{1, 300, 30},  {300, 1, 30},  {25, 40, 100},    {40, 25, 500.0 / 3},
                                       {17, 33, 250}, {9, 70, 1000}, {12, 12, 100.0 / 3}, {1, 1, 100}};
    int32_t wetlandsFound = 0, leeOnly = 0;
    for (const Shape& shape : shapes)
        for (const WaveDirection dir : {WaveDirection::Easterly, WaveDirection::Westerly, WaveDirection::Southerly,
                                        WaveDirection::Northerly}) {
            SCOPED_TRACE(std::to_string(shape.rows) + " x " + std::to_string(shape.cols) + " of " +
                         std::to_string(shape.scale) + " m, direction " + WaveDirectionName(dir));
            Grid g(shape.rows, shape.cols, shape.scale, dir);
            g.st.Threads = 1 + pick(4);
            const float w = static_cast<float>(shape.scale);
            // Runs of one category along the rows, so that columns hold runs too
            // where rows repeat.
            for (size_t i = 0; i < g.cells.size();) {
                const int32_t kind = pick(10);
                const int32_t len = 1 + pick(25);
                CompressedCell c;
                if (kind < 4) c = Cell1(kind < 2 ? Swamp : Cypress, w, kind % 2 ? 12.0f : 1.5f);
                else if (kind < 6) c = Cell1(UndDry, w, 5.0f);
                else if (kind == 6) c = CompressedCell{};  // no data
                else if (kind == 7) c = Cell2(Swamp, w * 0.4f, 2.0f, UndDry, w * 0.6f, 3.0f);
                else c = Cell1(kind == 8 ? TransSalt : EstWater, w, 0.5f);
                for (int32_t k = 0; k < len && i < g.cells.size(); ++k, ++i) {
                    g.cells[i] = c;
                    // A few cells of a run stand a little higher.
                    if (pick(12) == 0 && c.Cats[0] == Swamp) g.cells[i].MinElevs[0] = 10.0f;
                    g.cells[i].MaxFetch = static_cast<float>(pick(100)) / 10;
                }
            }
            for (uint8_t& f : g.flags)
                for (const uint8_t bit : {SaltWater, ExposedWater, MostlyWater, HasEFSW})
                    if (pick(40) == 0) f |= bit;
            g.Build();
            ASSERT_NE(g.plan->Finds(dir), nullptr);
            TOffshoreSweeps unused;
            const std::unique_ptr<TTransferPlan> walking = g.WalkingPlan(unused);
            ASSERT_EQ(walking->Finds(dir), nullptr);
            for (int32_t r = 0; r < shape.rows; ++r)
                for (int32_t c = 0; c < shape.cols; ++c) {
                    CompressedCell a = g.At(r, c), b = g.At(r, c);
                    TCellTransfer swept(*g.plan, a, r, c, false), walked(*walking, b, r, c, false);
                    for (TCellTransfer* t : {&swept, &walked}) {
                        t->TestAdjacent();
                        t->TestNear();
                    }
                    const std::string at = "cell " + std::to_string(r) + ", " + std::to_string(c);
                    EXPECT_EQ(swept.InundContext.AdjOcean, walked.InundContext.AdjOcean) << at;
                    EXPECT_EQ(swept.InundContext.AdjWater, walked.InundContext.AdjWater) << at;
                    EXPECT_EQ(swept.InundContext.AdjEFSW, walked.InundContext.AdjEFSW) << at;
                    EXPECT_EQ(swept.AdjMaxFetch, walked.AdjMaxFetch) << at;
                    EXPECT_EQ(swept.InundContext.NearWater, walked.InundContext.NearWater) << at;
                    EXPECT_EQ(swept.InundContext.DistanceToOpenSaltWater, walked.InundContext.DistanceToOpenSaltWater)
                        << at;
                    EXPECT_EQ(swept.NearSalt, walked.NearSalt) << at;
                    EXPECT_EQ(swept.DistancetoWater, walked.DistancetoWater) << at;
                    EXPECT_EQ(swept.WetlandType, walked.WetlandType) << at;
                    EXPECT_EQ(swept.WaterTable, walked.WaterTable) << at;
                    if (walked.WetlandType >= 0) ++wetlandsFound;
                    swept.InundContext.NearWater = walked.InundContext.NearWater = false;
                    swept.TestLee();
                    walked.TestLee();
                    EXPECT_EQ(swept.InundContext.NearWater, walked.InundContext.NearWater) << at;
                    if (walked.InundContext.NearWater && !(g.flags[g.I(r, c)] & MostlyWater)) ++leeOnly;
                }
        }
    // The grids exercised what they are for.
    EXPECT_GT(wetlandsFound, 100);
    EXPECT_GT(leeOnly, 100);
}

// The erosion pass sweeps again only the lines through blocks whose views
// the inundation pass changed: the finds are those of a sweep of every line.
TEST(TransferWalksTest, SweepingTheChangedLinesAloneGivesTheFindsOfEveryLine)
{
    std::mt19937 random(20261227);
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    const auto same = [](const TWalkFinds& a, const TWalkFinds& b) {
        return a.Water == b.Water && a.Salt == b.Salt && a.Wetland == b.Wetland && a.Adjacent == b.Adjacent;
    };
    for (const WaveDirection dir :
         {WaveDirection::Easterly, WaveDirection::Westerly, WaveDirection::Southerly, WaveDirection::Northerly}) {
        SCOPED_TRACE(WaveDirectionName(dir));
        const int32_t rows = 70, cols = 150;
        Grid g(rows, cols, 30, dir);
        g.st.Threads = 1 + pick(4);
        // Long runs of swamp (a non-tidal wetland) broken by dry land.
        for (size_t i = 0; i < g.cells.size(); ++i)
            g.cells[i] = pick(30) == 0 ? Cell1(UndDry, 30, 5.0f) : Cell1(Swamp, 30, 1.5f);
        for (uint8_t& f : g.flags)
            if (pick(60) == 0) f |= MostlyWater;
        g.Build();
        // Cells of a few blocks turn to dry land, as an inundation pass
        // leaves them changed.
        TChangedBlocks changed;
        changed.Reset(rows, cols);
        for (int32_t k = 0; k < 6; ++k) {
            const int32_t r = pick(rows), b = pick(changed.BlocksPerRow());
            for (int32_t c = b * TChangedBlocks::BlockCells; c < std::min(cols, (b + 1) * TChangedBlocks::BlockCells);
                 ++c)
                if (pick(3) == 0) {
                    g.At(r, c) = Cell1(UndDry, 30, 5.0f);
                    g.views.Set(r, c, g.At(r, c), g.cats.NCats());
                    changed.Mark(r, c);
                }
        }
        std::vector<TWalkFinds> before(g.sweeps.Finds(dir), g.sweeps.Finds(dir) + g.cells.size());
        g.plan->SweepOffshoreLines(g.sweeps, &changed);
        TOffshoreSweeps fresh;
        g.plan->SweepOffshoreLines(fresh);
        int32_t differ = 0, moved = 0;
        for (size_t i = 0; i < g.cells.size(); ++i) {
            differ += !same(g.sweeps.Finds(dir)[i], fresh.Finds(dir)[i]);
            moved += !same(before[i], fresh.Finds(dir)[i]);
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(moved, 0) << "the changes moved some finds";
    }
}

// The lines of every direction go out to the sweeping threads as they get
// free: the finds, of a whole sweep and of one of the changed lines after it,
// are those of one thread on 2, 3 and 8. So are they when the rows are swept
// one by one on the threads that make the views (Begin, SweepRow, End), as
// the transfer does.
TEST(TransferWalksTest, SweepsFindTheSameOnAnyNumberOfThreads)
{
    std::mt19937 random(20261228);
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    const int32_t rows = 90, cols = 130;
    Grid g(rows, cols, 30, WaveDirection::Easterly);
    for (size_t i = 0; i < g.cells.size(); ++i)
        g.cells[i] = pick(20) == 0 ? Cell1(UndDry, 30, 5.0f) : Cell1(Swamp, 30, pick(8) == 0 ? 12.0f : 1.5f);
    for (uint8_t& f : g.flags)
        for (const uint8_t bit : {SaltWater, ExposedWater, MostlyWater, HasEFSW})
            if (pick(50) == 0) f |= bit;
    g.Build();
    TOffshoreSweeps::Inputs in;
    in.Views = g.views.Data();
    in.Flags = g.flags.data();
    in.Rows = rows;
    in.Cols = cols;
    in.RunScale = 30;
    in.AdjSteps = 3;
    in.NearSteps = 40;
    for (int32_t k = 0; k < std::min(g.cats.NCats(), MaxCategories); ++k)
        in.NonTidalWetland[static_cast<size_t>(k)] = g.cats.GetCat(k).IsNonTidalWetland;
    const std::vector<WaveDirection> all = {WaveDirection::Easterly, WaveDirection::Westerly, WaveDirection::Southerly,
                                            WaveDirection::Northerly};
    TChangedBlocks changed;
    changed.Reset(rows, cols);
    std::vector<std::pair<int32_t, int32_t>> turned;
    for (int32_t k = 0; k < 40; ++k) turned.emplace_back(pick(rows), pick(cols));
    // A whole sweep, then the views of a few cells change and their lines
    // are swept again.
    const auto finds = [&](int32_t threads, bool byRows) {
        TOffshoreSweeps sweeps;
        const auto build = [&](const TChangedBlocks* c) {
            if (!byRows) return sweeps.Build(in, all, threads, c);
            sweeps.Begin(in, all, c);
            ForEachTaken(rows, threads, [&](int64_t r) { sweeps.SweepRow(static_cast<int32_t>(r)); });
            sweeps.End(threads, true);
        };
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c) g.views.Set(r, c, g.At(r, c), g.cats.NCats());
        build(nullptr);
        std::vector<TWalkFinds> out;
        for (const WaveDirection d : all) out.insert(out.end(), sweeps.Finds(d), sweeps.Finds(d) + g.cells.size());
        changed.Reset(rows, cols);
        for (const auto& [r, c] : turned) {
            g.views.Set(r, c, Cell1(UndDry, 30, 5.0f), g.cats.NCats());
            changed.Mark(r, c);
        }
        build(&changed);
        for (const WaveDirection d : all) out.insert(out.end(), sweeps.Finds(d), sweeps.Finds(d) + g.cells.size());
        return out;
    };
    const std::vector<TWalkFinds> one = finds(1, false);
    for (const int32_t threads : {1, 2, 3, 8})
        for (const bool byRows : {false, true}) {
            if (threads == 1 && !byRows) continue;
            const std::vector<TWalkFinds> many = finds(threads, byRows);
            ASSERT_EQ(many.size(), one.size());
            int32_t differ = 0;
            for (size_t i = 0; i < one.size(); ++i)
                differ += one[i].Water != many[i].Water || one[i].Salt != many[i].Salt ||
                          one[i].Wetland != many[i].Wetland || one[i].Adjacent != many[i].Adjacent;
            EXPECT_EQ(differ, 0) << threads << " threads" << (byRows ? ", rows swept one by one" : "");
        }
    // The second half differs from the first: the changed lines were swept.
    EXPECT_FALSE(std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(one.size() / 2),
                            one.begin() + static_cast<std::ptrdiff_t>(one.size() / 2),
                            [](const TWalkFinds& a, const TWalkFinds& b) {
                                return a.Water == b.Water && a.Salt == b.Salt && a.Wetland == b.Wetland &&
                                       a.Adjacent == b.Adjacent;
                            }));
}

TEST(TransferWalksTest, CellsWalkWhereTheSweepsCannotCountTheSteps)
{
    // 5 cm cells: 120000 steps, more than a sweep counts.
    Grid g(1, 4, 0.05);
    g.Flag(0, 3, MostlyWater);
    g.Build();
    EXPECT_EQ(g.plan->Finds(WaveDirection::Easterly), nullptr);
    CompressedCell cell = g.At(0, 0);
    TCellTransfer t(*g.plan, cell, 0, 0, false);
    t.TestNear();
    EXPECT_TRUE(t.InundContext.NearWater);
    EXPECT_DOUBLE_EQ(t.InundContext.DistanceToOpenSaltWater, 3 * 0.05);
}

// ---------------------------------------------------------------------------
// Inundation by slope

TEST(InundationTest, FractionBelowTheBoundBySlope)
{
    // Regularly flooded marsh has its lower bound at 0 m and turns into tidal
    // flat, which keeps the marsh's elevation less the collapse (after time
    // zero); the marsh left behind starts at its bound. A whole slot that
    // moves hands its slot to the flat.
    struct Case {
        const char* what;
        float elev, slope;
        float marshLeft, flatWidth;
    };
    const Case cases[] = {
        {"0.1 m below on a slope of 0.01: 0.1 / 0.01 / 20 = half", -0.1f, 0.01f, 10, 10},
        {"flat cell: all of it", -0.1f, 0, 0, 20},
        {"negative slope: none", -0.1f, -0.01f, 20, 0},
        {"0.4 m below: capped at all of it", -0.4f, 0.01f, 0, 20},
        {"exactly at the bound: none", 0.0f, 0.01f, 20, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Grid g(1, 3, 20);
        g.site.GlobalSite.RFM2TF_Collapse = 0.05;
        g.At(0, 1) = Cell1(RFM, 20, k.elev, k.slope);
        const CompressedCell out = g.Transfer(0, 1, false);
        EXPECT_FLOAT_EQ(CellWidth(out, RFM), k.marshLeft);
        EXPECT_FLOAT_EQ(CellWidth(out, TidalFlat), k.flatWidth);
        if (k.flatWidth > 0) {
            EXPECT_FLOAT_EQ(CatElev(out, TidalFlat), k.elev - 0.05f);
            EXPECT_FLOAT_EQ(CatElev(out, RFM), k.marshLeft > 0 ? 0.0f : 999.0f);
        } else {
            EXPECT_FLOAT_EQ(CatElev(out, RFM), k.elev);
        }
    }
}

TEST(InundationTest, SlotsOfNoWidthAndTheErosionPassDoNotInundate)
{
    Grid g(1, 3, 20);
    CompressedCell c = Cell1(RFM, 1e-10f, -1.0f);
    c.Cats[1] = UndDry;
    c.Widths[1] = 20;
    c.MinElevs[1] = 5;
    g.At(0, 1) = c;
    EXPECT_FLOAT_EQ(CellWidth(g.Transfer(0, 1, false), TidalFlat), 0);

    Grid g2(1, 3, 20);
    g2.At(0, 1) = Cell1(RFM, 20, -1.0f);
    EXPECT_FLOAT_EQ(CellWidth(g2.Transfer(0, 1, true), RFM), 20);
}

// ---------------------------------------------------------------------------
// Inundation by the rules

TEST(InundationTest, RulePathsOfUndevelopedDryLand)
{
    // Undeveloped dry land (rules 1, 4, 5, 6, 7, default "Trans. Salt Marsh")
    // at 0.7 m below its bound of 1 salt boundary (1 m) on a flat cell: the
    // whole cell goes to the target, which is stable at 0.7 m.
    struct Case {
        const char* what;
        std::function<void(Grid&)> setup;
        int32_t target;  // -99: nothing converts
    };
    const Case cases[] = {
        {"default target", [](Grid&) {}, TransSalt},
        {"rule 1, protect all", [](Grid& g) { g.st.ProtectAll = true; }, -99},
        {"rule 4, ocean adjacent and nearer than estuarine water (none)",
         [](Grid& g) { g.Flag(0, 10, ExposedWater); }, OceanBeach},
        {"rule 4, estuarine water one cell beyond N = 8 + 2 steps",
         [](Grid& g) {
             g.Flag(0, 10, ExposedWater | MostlyWater);
             g.At(0, 13) = Cell1(EstWater, 30, -1);
         },
         OceanBeach},
        {"rule 4 fails with estuarine water N steps away; rule 5 with a fetch of 20 km",
         [](Grid& g) {
             g.Flag(0, 10, ExposedWater | MostlyWater);
             g.At(0, 12) = Cell1(EstWater, 30, -1);
             g.At(0, 4).MaxFetch = 20.0f;
         },
         EstBeach},
        {"rule 5 needs 20 km of fetch",
         [](Grid& g) {
             g.Flag(0, 10, MostlyWater);
             g.At(0, 4).MaxFetch = 19.9f;
         },
         TransSalt},
        {"rule 6, tropical with water landward", [](Grid& g) {
             g.st.Tropical = true;
             g.Flag(0, 0, MostlyWater);
         },
         Mangrove},
        {"rule 7, fresh-water influenced", [](Grid& g) { g.fw = true; }, TidalSwamp},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Grid g(1, 30, 30);
        g.At(0, 2) = Cell1(UndDry, 30, 0.7f);
        k.setup(g);
        const CompressedCell out = g.Transfer(0, 2, false);
        if (k.target == -99) {
            EXPECT_FLOAT_EQ(CellWidth(out, UndDry), 30);
        } else {
            EXPECT_FLOAT_EQ(CellWidth(out, UndDry), 0);
            EXPECT_FLOAT_EQ(CellWidth(out, k.target), 30);
            EXPECT_FLOAT_EQ(CatElev(out, k.target), 0.7f);
            EXPECT_EQ(out.Cats[0], k.target);  // the whole slot moved
        }
    }
}

TEST(InundationTest, ConversionsGoOnThroughTheLaterSlotsOfTheCell)
{
    // Dry land at 0.2 m on a slope of 0.04 loses (1 - 0.2) / 0.04 / 30 = 2/3
    // of its width (20 m) to transitional marsh in slot 2; that marsh lies
    // below its own bound (1 half tide = 0.5 m) and, visited next, loses
    // (0.5 - 0.2) / 0.04 / 20 = 3/8 of it (7.5 m) to regularly flooded marsh
    // in slot 3, which is above its bound of 0 m.
    Grid g(1, 3, 30);
    g.At(0, 1) = Cell1(UndDry, 30, 0.2f, 0.04f);
    const CompressedCell out = g.Transfer(0, 1, false);
    EXPECT_EQ(out.Cats, (std::array<int32_t, 3>{UndDry, TransSalt, RFM}));
    EXPECT_NEAR(out.Widths[0], 10, 1e-4);
    EXPECT_NEAR(out.Widths[1], 12.5, 1e-4);
    EXPECT_NEAR(out.Widths[2], 7.5, 1e-4);
    EXPECT_FLOAT_EQ(out.MinElevs[0], 1.0f);
    EXPECT_FLOAT_EQ(out.MinElevs[1], 0.5f);
    EXPECT_FLOAT_EQ(out.MinElevs[2], 0.2f);

    // A whole slot that converts hands its slot over: the marsh it became is
    // not visited again in this pass, although it lies below its bound.
    Grid g2(1, 3, 30);
    g2.At(0, 1) = Cell1(UndDry, 30, 0.2f);
    const CompressedCell whole = g2.Transfer(0, 1, false);
    EXPECT_EQ(whole.Cats[0], TransSalt);
    EXPECT_FLOAT_EQ(whole.Widths[0], 30);
    EXPECT_FLOAT_EQ(whole.MinElevs[0], 0.2f);
}

TEST(InundationTest, WaterBlankAndUnconnectedCells)
{
    // A cell of estuarine water below its bound is not inundated.
    {
        Grid g(1, 3, 30);
        g.At(0, 1) = Cell1(EstWater, 30, -1);
        g.At(0, 1).TanSlope = 0;
        const CompressedCell out = g.Transfer(0, 1, false);
        EXPECT_FLOAT_EQ(CellWidth(out, EstWater), 30);
    }
    // A blank slot with width makes the cell blank: nothing happens.
    {
        Grid g(1, 3, 30);
        g.At(0, 1) = Cell2(NoCategory, 10, 999, RFM, 20, -1);
        const CompressedCell out = g.Transfer(0, 1, false);
        EXPECT_FLOAT_EQ(CellWidth(out, RFM), 20);
    }
    // Connectivity: only codes 3 and 8 are connected.
    for (const uint8_t code : {0, 2, 3, 8, 9}) {
        Grid g(1, 3, 30);
        g.st.CheckConnectivity = true;
        g.connect.assign(3, code);
        g.At(0, 1) = Cell1(RFM, 30, -1);
        const CompressedCell out = g.Transfer(0, 1, false);
        const bool connected = code == 3 || code == 8;
        EXPECT_FLOAT_EQ(CellWidth(out, RFM), connected ? 0 : 30) << int(code);
    }
}

// ---------------------------------------------------------------------------
// Conversion

TEST(ConvertTest, ElevationOfTheTargetAndOfTheSource)
{
    Grid g(1, 3, 30);
    g.site.GlobalSite.RFM2TF_Collapse = 0.1;
    g.site.GlobalSite.IFM2RFM_Collapse = 0.02;
    g.Build();
    // Into a category the cell lacks: the source elevation less the collapse
    // values of the source (regularly flooded marsh: RFM2TF only).
    {
        CompressedCell c = Cell1(RFM, 30, 0.4f);
        TCellTransfer t(*g.plan, c, 0, 1, false);
        t.FracLost[RFM] = 0.5;
        EXPECT_DOUBLE_EQ(t.Convert(RFM, TidalFlat, -99), 15);
        EXPECT_FLOAT_EQ(CellWidth(c, TidalFlat), 15);
        EXPECT_FLOAT_EQ(CatElev(c, TidalFlat), 0.3f);
        EXPECT_FLOAT_EQ(CatElev(c, RFM), 0.4f);  // -99: the source keeps its elevation
    }
    // Irregularly flooded marsh (19) collapses by IFM2RFM.
    {
        CompressedCell c = Cell1(19, 30, 0.4f);
        TCellTransfer t(*g.plan, c, 0, 1, false);
        t.FracLost[19] = 0.5;
        t.Convert(19, RFM, 0.25f);
        EXPECT_FLOAT_EQ(CatElev(c, RFM), 0.38f);
        EXPECT_FLOAT_EQ(CatElev(c, 19), 0.25f);  // the bound
    }
    // Into a category the cell holds lower: its elevation stays; above the
    // source, it comes down to the source's less the collapse.
    for (const float held : {-0.5f, 0.9f}) {
        CompressedCell c = Cell2(RFM, 20, 0.4f, TidalFlat, 10, held);
        TCellTransfer t(*g.plan, c, 0, 1, false);
        t.FracLost[RFM] = 0.25;
        t.Convert(RFM, TidalFlat, -99);
        EXPECT_FLOAT_EQ(CellWidth(c, TidalFlat), 15);
        EXPECT_FLOAT_EQ(CatElev(c, TidalFlat), held < 0.4f ? held : 0.3f) << held;
    }
    // At time zero there is no collapse.
    {
        Grid z(1, 3, 30);
        z.site.GlobalSite.RFM2TF_Collapse = 0.1;
        z.st.TimeZero = true;
        z.Build();
        CompressedCell c = Cell1(RFM, 30, 0.4f);
        TCellTransfer t(*z.plan, c, 0, 1, false);
        t.FracLost[RFM] = 1;
        t.Convert(RFM, TidalFlat, -99);
        EXPECT_FLOAT_EQ(CatElev(c, TidalFlat), 0.4f);
    }
}

TEST(ConvertTest, FailuresAndWidthsTooSmallToMove)
{
    Grid g(1, 3, 30);
    g.Build();
    CompressedCell c = Cell1(RFM, 30, 0.4f);
    {
        TCellTransfer t(*g.plan, c, 0, 1, false);
        try {
            t.Convert(RFM, TidalFlat, -99);
            FAIL();
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(), "FRACLOST Initialization Problem, Category 7");
        }
    }
    {
        TCellTransfer t(*g.plan, c, 0, 1, false);
        t.FracLost[RFM] = 0.5;
        try {
            t.Convert(RFM, -99, -99);
            FAIL();
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(), "Convert to Blank Category Error, Category Setup for number 7");
        }
    }
    // Nothing to move: no failure for a blank target.
    {
        CompressedCell tiny = Cell2(RFM, 0.0009f, 0.4f, UndDry, 29.9991f, 5);
        TCellTransfer t(*g.plan, tiny, 0, 1, false);
        t.FracLost[RFM] = 1;
        EXPECT_DOUBLE_EQ(t.Convert(RFM, -99, -99), 0);
        t.FracLost[RFM] = 0;
        EXPECT_DOUBLE_EQ(t.Convert(RFM, -99, -99), 0);
    }
    // A fraction that is not a number is an error, not corrupt widths.
    {
        TCellTransfer t(*g.plan, c, 0, 1, false);
        t.FracLost[RFM] = std::nan("");
        EXPECT_THROW(t.Convert(RFM, TidalFlat, -99), QuelmError);
    }
    // A cell holding a category the list lacks is named.
    {
        CompressedCell bad = Cell1(40, 30, 0);
        EXPECT_THROW(TCellTransfer(*g.plan, bad, 0, 1, false), QuelmError);
    }
}

// ---------------------------------------------------------------------------
// Soil saturation

// Dry land at 2 m, 20 swamp cells at 1.9 m offshore (the water table, found
// at the 18th), salt water 23 cells (690 m) offshore, a rise of 0.5 m:
// the table rises by 0.5 / 0.91 * exp(-0.776 - 690 * 0.0012) = 0.110489 m to
// 2.010489 m.
void SaturationSite(Grid& g)
{
    for (int32_t c = 3; c < 23; ++c) g.At(0, c) = Cell1(Swamp, 30, 1.9f);
    g.Flag(0, 25, SaltWater);
    g.site.GlobalSite.SLRise = 0.5;
    g.site.GlobalSite.DeltaT = 25;
}

TEST(SoilSaturationTest, LowDryLandBecomesTheWetlandFound)
{
    Grid g(1, 30, 30);
    SaturationSite(g);
    g.st.UseSoilSaturation = true;
    g.At(0, 2) = Cell1(UndDry, 30, 2.0f, 0.01f);
    const CompressedCell out = g.Transfer(0, 2, false);
    // (2.010489 - 2) / 0.01 / 30 of the width: 1.0489 m.
    EXPECT_NEAR(CellWidth(out, Swamp), 1.0489286, 1e-5);
    EXPECT_NEAR(CellWidth(out, UndDry), 28.951071, 1e-5);
    EXPECT_FLOAT_EQ(CatElev(out, Swamp), 2.0f);
    EXPECT_NEAR(CatElev(out, UndDry), 2.0104893, 1e-6);  // the water table
}

TEST(SoilSaturationTest, ConditionsTable)
{
    struct Case {
        const char* what;
        std::function<void(Grid&)> setup;
        bool saturates;
    };
    const Case cases[] = {
        {"all conditions", [](Grid&) {}, true},
        {"switched off", [](Grid& g) { g.st.UseSoilSaturation = false; }, false},
        {"year 2000", [](Grid& g) { g.st.Year = 2000; }, false},
        {"no salt water", [](Grid& g) { g.flags.assign(g.flags.size(), 0); }, false},
        // Another non-tidal wetland starts a new run; other categories would not.
        {"wetland runs of 16 and 3 cells", [](Grid& g) { g.At(0, 19) = Cell1(4, 30, 1.9f); }, false},
        {"a dry cell in the run", [](Grid& g) { g.At(0, 12) = Cell1(UndDry, 30, 5); }, true},
        {"the wetland is at 10 m",
         [](Grid& g) {
             for (int32_t c = 3; c < 23; ++c) g.At(0, c).MinElevs[0] = 10;
         },
         false},
        {"the rise does not reach the cell", [](Grid& g) { g.At(0, 2).MinElevs[0] = 2.02f; }, false},
        {"developed dry land", [](Grid& g) { g.At(0, 2).Cats[0] = DevDry; }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Grid g(1, 30, 30);
        SaturationSite(g);
        g.st.UseSoilSaturation = true;
        g.At(0, 2) = Cell1(UndDry, 30, 2.0f, 0.01f);
        k.setup(g);
        const CompressedCell out = g.Transfer(0, 2, false);
        EXPECT_EQ(CellWidth(out, Swamp) > 0, k.saturates);
    }
}

TEST(SoilSaturationTest, TheTableRisesOncePerCell)
{
    // Two undeveloped dry-land categories of 15 m each (cypress swamp made
    // dry land for the test): both saturate from the same table, 2.010489 m:
    // (2.010489 - 2) / 0.01 = 1.0489 m each. Raising the table once per slot
    // would have moved 12.1 m from the second.
    Grid g(1, 30, 30);
    SaturationSite(g);
    g.st.UseSoilSaturation = true;
    TCategory& dry = g.cats.Cats[Cypress];
    dry.IsDryland = true;
    dry.IsNonTidalWetland = false;
    g.At(0, 2) = Cell2(UndDry, 15, 2.0f, Cypress, 15, 2.0f, 0.01f);
    const CompressedCell out = g.Transfer(0, 2, false);
    EXPECT_NEAR(CellWidth(out, UndDry), 13.951072, 1e-5);
    EXPECT_NEAR(CellWidth(out, Cypress), 13.951072, 1e-5);
    EXPECT_NEAR(CellWidth(out, Swamp), 2 * 1.0489286, 1e-5);
}

TEST(SoilSaturationTest, AWetlandOfCategoryZeroCounts)
{
    // Any category index is a wetland found, the first of the list included.
    Grid g(1, 30, 30);
    SaturationSite(g);
    g.st.UseSoilSaturation = true;
    for (int32_t c = 3; c < 23; ++c) g.At(0, c).Cats[0] = DevDry;
    g.cats.Cats[DevDry].IsNonTidalWetland = true;
    g.cats.Cats[DevDry].IsDryland = false;
    g.At(0, 2) = Cell1(UndDry, 30, 2.0f, 0.01f);
    const CompressedCell out = g.Transfer(0, 2, false);
    EXPECT_NEAR(CellWidth(out, DevDry), 1.0489286, 1e-5);
}

// ---------------------------------------------------------------------------
// Erosion

// 100 m cells, the sea to the east. The cell under test at column 1, its
// offshore neighbour at column 2, estuarine water flagged mostly water from
// column 3. Marsh erodes from a fetch of 1 km at 2 m/yr; steps of 25 years.
struct ErosionSite : Grid {
    ErosionSite() : Grid(1, 6, 100)
    {
        for (int32_t c = 2; c < 6; ++c) {
            At(0, c) = Cell1(EstWater, 100, -1);
            Flag(0, c, MostlyWater);
        }
        TSubSite& ss = site.GlobalSite;
        ss.DeltaT = 25;
        ss.MarshErodeFetch = 1;
        ss.MarshErosion = 2;
        ss.SwampErosion = 1;
        ss.TFlatErosion = 0.4;
        At(0, 1) = Cell1(RFM, 100, 0.3f);
        At(0, 1).MaxFetch = 2;
    }
    void Offshore(const CompressedCell& c, bool mostlyWater)
    {
        At(0, 2) = c;
        flags[2] = mostlyWater ? MostlyWater : 0;
    }
};

TEST(ErosionTest, MarshErodesFromTheWaterSide)
{
    struct Case {
        const char* what;
        std::function<void(ErosionSite&)> setup;
        float lost;
    };
    const Case cases[] = {
        {"next to water: 2 m/yr over 25 years", [](ErosionSite&) {}, 50},
        {"narrower than that: all of it",
         [](ErosionSite& g) {
             g.At(0, 1) = Cell2(RFM, 40, 0.3f, UndDry, 60, 5);
             g.At(0, 1).MaxFetch = 2;
         },
         40},
        {"behind 30 m of the same marsh", [](ErosionSite& g) { g.Offshore(Cell2(RFM, 30, 0.3f, EstWater, 70, -1), false); },
         20},
        {"behind 60 m of it", [](ErosionSite& g) { g.Offshore(Cell2(RFM, 60, 0.3f, EstWater, 40, -1), false); }, 0},
        {"behind dry land", [](ErosionSite& g) { g.Offshore(Cell1(UndDry, 100, 5), false); }, 0},
        {"behind unflagged estuarine water", [](ErosionSite& g) { g.Offshore(Cell1(EstWater, 100, -1), false); }, 50},
        {"protected shoreline", [](ErosionSite& g) { g.At(0, 1).PROT_Num = 1; }, 0},
        {"fetch just at the threshold", [](ErosionSite& g) { g.At(0, 1).MaxFetch = 1; }, 50},
        {"fetch below the threshold", [](ErosionSite& g) { g.At(0, 1).MaxFetch = 0.99f; }, 0},
        {"not next to water", [](ErosionSite& g) { g.flags.assign(g.flags.size(), 0); }, 0},
        {"next to ocean only",
         [](ErosionSite& g) {
             g.flags.assign(g.flags.size(), 0);
             g.Flag(0, 4, ExposedWater);
         },
         50},
        {"wave erosion first: 1.2 m/yr",
         [](ErosionSite& g) {
             g.site.GlobalSite.USE_Wave_Erosion = true;
             g.At(0, 1).WPErosion = 1.2f;
         },
         30},
        {"wave erosion without wave power", [](ErosionSite& g) { g.site.GlobalSite.USE_Wave_Erosion = true; }, 0},
        {"no time step", [](ErosionSite& g) { g.site.GlobalSite.DeltaT = 0; }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ErosionSite g;
        k.setup(g);
        const float before = CellWidth(g.At(0, 1), RFM);
        const CompressedCell out = g.Transfer(0, 1, true);
        EXPECT_FLOAT_EQ(before - CellWidth(out, RFM), k.lost);
        EXPECT_FLOAT_EQ(CellWidth(out, EstWater), k.lost);  // the erosion target
        EXPECT_FLOAT_EQ(out.ErosionLoss, k.lost);
        EXPECT_EQ(g.erode[1], static_cast<uint16_t>(k.lost * 100));
        if (k.lost > 0) {
            EXPECT_FLOAT_EQ(CatElev(out, EstWater), 0);
        }
    }
}

TEST(ErosionTest, TheTargetsElevationChangesOnlyWhenWidthMoved)
{
    for (const bool erodes : {true, false}) {
        ErosionSite g;
        g.At(0, 1) = Cell2(RFM, 60, 0.3f, EstWater, 40, -1);
        g.At(0, 1).MaxFetch = 2;
        if (!erodes) g.Offshore(Cell1(UndDry, 100, 5), false);
        const CompressedCell out = g.Transfer(0, 1, true);
        EXPECT_FLOAT_EQ(CellWidth(out, EstWater), erodes ? 90 : 40);
        EXPECT_FLOAT_EQ(CatElev(out, EstWater), erodes ? 0.0f : -1.0f);
    }
}

TEST(ErosionTest, SwampTidalFlatAndTheRest)
{
    struct Case {
        const char* what;
        int32_t cat;
        float fetch;
        int32_t target;
        float lost;
        bool beachLoss;
    };
    const Case cases[] = {
        {"swamp with 9 km of fetch: 1 m/yr", Swamp, 9.0f, TidalFlat, 25, false},
        {"swamp with less", Swamp, 8.99f, TidalFlat, 0, false},
        {"tidal flat: 0.4 m/yr whatever the fetch", TidalFlat, -1, EstWater, 10, true},
        {"ocean beach without the Bruun rule: the tidal-flat rate", OceanBeach, -1, Ocean, 10, true},
        {"dry land does not erode", UndDry, 50, -99, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ErosionSite g;
        // The swamp's target is tidal flat, which would erode in turn (below).
        if (k.cat == Swamp) g.site.GlobalSite.TFlatErosion = 0;
        g.At(0, 1) = Cell1(k.cat, 100, 0.3f);
        g.At(0, 1).MaxFetch = k.fetch;
        const CompressedCell out = g.Transfer(0, 1, true);
        EXPECT_FLOAT_EQ(100 - CellWidth(out, k.cat), k.lost);
        if (k.target != -99) {
            EXPECT_FLOAT_EQ(CellWidth(out, k.target), k.lost);
        }
        EXPECT_FLOAT_EQ(k.beachLoss ? out.BTFErosionLoss : out.ErosionLoss, k.lost);
        EXPECT_FLOAT_EQ(k.beachLoss ? out.ErosionLoss : out.BTFErosionLoss, 0);
    }
}

TEST(ErosionTest, WhatASlotErodesIntoErodesInTheLaterSlots)
{
    // 25 m of swamp become tidal flat in slot 2, which is visited next and
    // loses 0.4 m/yr x 25 years = 10 m of it to estuarine water. The erosion
    // word keeps the larger loss.
    ErosionSite g;
    g.At(0, 1) = Cell1(Swamp, 100, 0.3f);
    g.At(0, 1).MaxFetch = 9;
    const CompressedCell out = g.Transfer(0, 1, true);
    EXPECT_FLOAT_EQ(CellWidth(out, Swamp), 75);
    EXPECT_FLOAT_EQ(CellWidth(out, TidalFlat), 15);
    EXPECT_FLOAT_EQ(CellWidth(out, EstWater), 10);
    EXPECT_FLOAT_EQ(out.ErosionLoss, 25);
    EXPECT_FLOAT_EQ(out.BTFErosionLoss, 10);
    EXPECT_EQ(g.erode[1], 2500);
}

TEST(ErosionTest, BruunRule)
{
    // A local rise of 0.5 m recedes the beach by 50 m; salt water 30 m
    // offshore takes 30 of them: 20 m erode, booked as beach loss, no erosion
    // word.
    struct Case {
        const char* what;
        float uplift;       // cm/yr
        int32_t saltAt;     // column of the first salt water, -1 none
        float lost;
    };
    const Case cases[] = {
        {"0.5 m rise, salt water 30 m off", 0, 2, 20},
        {"uplift takes 0.1 m of the rise", 0.4f, 2, 10},
        {"salt water 60 m off", 0, 3, 0},
        {"no salt water within reach", 0, -1, 0},
        {"recession beyond the width", 0, 1, 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Grid g(1, 6, 30);
        g.st.UseBruun = true;
        g.site.GlobalSite.SLRise = 0.5;
        g.site.GlobalSite.DeltaT = 25;
        g.site.GlobalSite.TFlatErosion = 5;  // not used with the Bruun rule
        g.At(0, 1) = Cell1(OceanBeach, 30, 0.5f);
        g.At(0, 1).Uplift = k.uplift;
        if (k.saltAt >= 0) g.Flag(0, k.saltAt, SaltWater);
        const CompressedCell out = g.Transfer(0, 1, true);
        EXPECT_FLOAT_EQ(30 - CellWidth(out, OceanBeach), k.lost);
        EXPECT_FLOAT_EQ(CellWidth(out, Ocean), k.lost);
        EXPECT_FLOAT_EQ(out.BTFErosionLoss, k.lost);
        EXPECT_EQ(g.erode[1], 0);
    }
}

// ---------------------------------------------------------------------------
// Salinity rules

TEST(SalinityConversionTest, RulesOfTheCellsCategories)
{
    struct Case {
        const char* what;
        std::array<float, 4> sal;
        int32_t endsAs;
    };
    // Regularly flooded marsh carries "above 5 ppt at MHHW: tidal flat"; tidal
    // flat carries "above 20 ppt: estuarine water".
    const Case cases[] = {
        {"exactly 5 ppt does not exceed 5", {1, 1, 5, 3}, RFM},
        {"5.1 ppt", {1, 1, 5.1f, 3}, TidalFlat},
        {"above both thresholds: converted twice", {1, 1, 25, 3}, EstWater},
        {"no salt-boundary salinity: the first is compared", {6, 1, 1, -999}, TidalFlat},
        {"no salt-boundary salinity, low first", {1, 9, 9, -999}, RFM},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Grid g(1, 3, 30);
        g.st.SalinityFileNamed = true;
        for (const auto& [cat, to, level] : {std::tuple{RFM, TidalFlat, 5.0}, std::tuple{TidalFlat, EstWater, 20.0}}) {
            TCategory& c = g.cats.Cats[static_cast<size_t>(cat)];
            c.SalRules = true;
            c.SalinityRules = std::make_unique<TSalinityRules>();
            TSalinityRule r;
            r.FromCat = cat;
            r.ToCat = to;
            r.SalinityLevel = level;
            r.GreaterThan = true;
            r.SalinityTide = 3;
            c.SalinityRules->Rules.push_back(r);
        }
        g.At(0, 1) = Cell1(RFM, 30, 0.3f);
        g.At(0, 1).Sal = k.sal;
        const CompressedCell out = g.Transfer(0, 1, true);
        EXPECT_FLOAT_EQ(CellWidth(out, k.endsAs), 30);
    }
}

TEST(SalinityConversionTest, OnlyWithAKnownSalinity)
{
    for (const bool named : {false, true})
        for (const float sal1 : {-999.0f, 30.0f}) {
            Grid g(1, 3, 30);
            g.st.SalinityFileNamed = named;
            TCategory& c = g.cats.Cats[RFM];
            c.SalRules = true;
            c.SalinityRules = std::make_unique<TSalinityRules>();
            TSalinityRule r;
            r.ToCat = TidalFlat;
            r.SalinityLevel = 5;
            r.SalinityTide = 1;
            c.SalinityRules->Rules.push_back(r);
            g.At(0, 1) = Cell1(RFM, 30, 0.3f);
            g.At(0, 1).Sal = {sal1, -999, -999, -999};
            const CompressedCell out = g.Transfer(0, 1, true);
            EXPECT_FLOAT_EQ(CellWidth(out, TidalFlat), named && sal1 > -1 ? 30 : 0) << named << " " << sal1;
        }
}

// ---------------------------------------------------------------------------
// Stored elevation word

TEST(DataElevTest, LoweredByTheRiseAndKeptInRange)
{
    struct Case {
        double rise;
        uint16_t word, after;
    };
    const Case cases[] = {{0.5, 10000, 9500}, {0.5, 500, 0}, {0.5, 300, 0}, {0.0004, 10000, 10000},
                          {-0.5, 10000, 10500}, {-0.5, 65200, 65500}};
    for (const Case& k : cases) {
        Grid g(1, 3, 30);
        g.st.OptimizeLevel = 2;
        g.site.GlobalSite.SLRise = k.rise;
        g.dataElev[1] = k.word;
        g.At(0, 1) = Cell1(UndDry, 30, 5);
        g.Transfer(0, 1, true);
        EXPECT_EQ(g.dataElev[1], k.after) << k.rise << " " << k.word;
        // Only in the erosion pass.
        g.dataElev[1] = k.word;
        g.Transfer(0, 1, false);
        EXPECT_EQ(g.dataElev[1], k.word);
    }
}

TEST(DataElevTest, CellsOfOceanAndEstuarineWaterAllThroughKeepTheirWord)
{
    struct Case {
        CompressedCell cell;
        uint16_t after;
    };
    const Case cases[] = {
        {Cell2(Ocean, 10, -1, EstWater, 20, -1), 10000},
        {Cell1(EstWater, 30, -1), 10000},
        {Cell2(Ocean, 10, -1, EstWater, 19.99f, -1), 9500},
        {Cell2(Ocean, 10, -1, 14, 20, -1), 9500},  // inland open water is not
    };
    for (const Case& k : cases) {
        Grid g(1, 3, 30);
        g.st.OptimizeLevel = 2;
        g.site.GlobalSite.SLRise = 0.5;
        g.dataElev[1] = 10000;
        g.At(0, 1) = k.cell;
        g.Transfer(0, 1, true);
        EXPECT_EQ(g.dataElev[1], k.after);
    }
}

// ---------------------------------------------------------------------------
// Area sums

TEST(AreaSumsTest, CellsGoToTheirStripAndStripsMergeInOrder)
{
    TStripAreaSums sums;
    sums.Reset(250, 2, 24);
    // 250 rows: strip 0 is rows 0..51, strip 1 rows 52..53, strip 99 rows 248..249.
    sums.Area(0, 0)[3] += 1;
    sums.Area(51, 0)[3] += 2;
    sums.Area(52, 1)[5] += 4;
    sums.Area(249, 0)[3] += 8;
    EXPECT_EQ(sums.Sum(0, 0, 3), 3);
    EXPECT_EQ(sums.Sum(1, 1, 5), 4);
    EXPECT_EQ(sums.Sum(99, 0, 3), 8);
    std::vector<std::array<double, MaxCategories>> cat(2);
    cat[0][3] = 100;
    sums.MergeInto(cat);
    EXPECT_EQ(cat[0][3], 111);
    EXPECT_EQ(cat[1][5], 4);
    std::vector<std::array<double, MaxCategories>> few(1);
    EXPECT_THROW(sums.MergeInto(few), RangeError);
    EXPECT_THROW(sums.Area(250, 0), RangeError);
    EXPECT_THROW(sums.Area(0, 2), RangeError);
}

TEST(AreaSumsTest, EveryCellIsSummedInTheErosionPass)
{
    Grid g(1, 3, 30);
    g.site.AddOutputSite().ScaleRec = {2, 0, 2, 0};  // column 2 only
    g.At(0, 0) = Cell2(RFM, 10, 0.3f, UndDry, 20, 5);
    g.At(0, 1) = Cell1(Ocean, 30, -2);            // whole water
    g.At(0, 2) = Cell2(NoCategory, 5, 999, UndDry, 25, 5);  // blank
    TStripAreaSums sums;
    sums.Reset(1, 2, g.cats.NCats());
    for (int32_t c = 0; c < 3; ++c) g.Transfer(0, c, false, &sums);  // the inundation pass sums nothing
    EXPECT_EQ(sums.Sum(0, 0, UndDry), 0);
    for (int32_t c = 0; c < 3; ++c) g.Transfer(0, c, true, &sums);
    EXPECT_DOUBLE_EQ(sums.Sum(0, 0, RFM), 300);
    EXPECT_DOUBLE_EQ(sums.Sum(0, 0, UndDry), (20 + 25) * 30.0);
    EXPECT_DOUBLE_EQ(sums.Sum(0, 0, Ocean), 900);
    EXPECT_DOUBLE_EQ(sums.Sum(0, 1, UndDry), 750);
    EXPECT_DOUBLE_EQ(sums.Sum(0, 1, RFM), 0);
}

// ---------------------------------------------------------------------------
// Width thresholds, one table

TEST(TransferThresholdsTest, WidthsThatCount)
{
    struct Case {
        const char* what;
        std::function<void(Grid&)> setup;
        std::function<bool(const CompressedCell&, const Grid&)> holds;
    };
    const Case cases[] = {
        {"a slot of 1e-10 m is not inundated",
         [](Grid& g) { g.At(0, 1) = Cell2(RFM, 1e-10f, -1, UndDry, 30, 5); },
         [](const CompressedCell& c, const Grid&) { return CellWidth(c, TidalFlat) == 0; }},
        {"a slot below 1 mm moves nothing",
         [](Grid& g) { g.At(0, 1) = Cell2(RFM, 0.0009f, -1, UndDry, 30, 5); },
         [](const CompressedCell& c, const Grid&) { return CellWidth(c, TidalFlat) == 0 && CellWidth(c, RFM) > 0; }},
        {"1 mm moves",
         [](Grid& g) { g.At(0, 1) = Cell2(RFM, 0.001f, -1, UndDry, 30, 5); },
         [](const CompressedCell& c, const Grid&) { return CellWidth(c, TidalFlat) > 0; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Grid g(1, 3, 30);
        k.setup(g);
        EXPECT_TRUE(k.holds(g.Transfer(0, 1, false), g));
    }
}

TEST(TransferThresholdsTest, OffshoreRunsShorterThanACentimetreEndTheRun)
{
    // An offshore cell with 1 cm or less of the marsh is the water edge.
    for (const float w : {0.01f, 0.02f}) {
        ErosionSite g;
        g.Offshore(Cell2(RFM, w, 0.3f, EstWater, 100 - w, -1), true);
        const CompressedCell out = g.Transfer(0, 1, true);
        EXPECT_NEAR(100 - CellWidth(out, RFM), w <= 0.01f ? 50 : 50 - w, 1e-4) << w;
    }
}

// ---------------------------------------------------------------------------
// Plan checks

TEST(TransferPlanTest, WhatThePassNeeds)
{
    {
        Grid g(1, 3, 30);
        while (g.cats.NCats() <= MaxCategories) g.cats.Cats.emplace_back();
        EXPECT_THROW(g.Build(), QuelmError);
    }
    {
        Grid g(1, 3, 30);
        g.st.CheckConnectivity = true;
        try {
            g.Build();
            FAIL();
        } catch (const QuelmError& e) {
            EXPECT_NE(std::string(e.what()).find("connectivity"), std::string::npos) << e.what();
        }
    }
    {
        Grid g(1, 3, 30);
        g.st.OptimizeLevel = 2;
        g.dataElev.clear();
        EXPECT_THROW(g.Build(), QuelmError);
    }
    {
        Grid g(1, 3, 30);
        g.site.RunScale = 0;
        EXPECT_THROW(g.Build(), QuelmError);
    }
    {
        Grid g(1, 3, 30);
        g.erode.resize(2);
        EXPECT_THROW(g.Build(), QuelmError);
    }
}

TEST(TransferViewsTest, AViewHoldsTheSlotsAndRefusesUnknownCategories)
{
    TCellViews v;
    v.Reset(2, 2);
    CompressedCell c = Cell2(RFM, 10, 0.25f, TidalFlat, 20, -0.5f);
    c.MaxFetch = 3.5f;
    v.Set(1, 0, c, 24);
    EXPECT_EQ(v.At(1, 0).DomCat, TidalFlat);
    EXPECT_FLOAT_EQ(ViewWidth(v.At(1, 0), RFM), 10);
    EXPECT_FLOAT_EQ(ViewWidth(v.At(1, 0), Swamp), 0);
    EXPECT_FLOAT_EQ(v.At(1, 0).DomElev, -0.5f) << "the dominant category's elevation";
    const CompressedCell back = v.AsCell(1, 0);
    EXPECT_EQ(back.Cats, c.Cats);
    EXPECT_EQ(back.Widths, c.Widths);
    EXPECT_FLOAT_EQ(CatElev(back, TidalFlat), -0.5f);
    EXPECT_FLOAT_EQ(back.MaxFetch, 3.5f);
    EXPECT_EQ(v.At(0, 0).DomCat, -1);
    EXPECT_FLOAT_EQ(v.At(0, 0).DomElev, 999);
    EXPECT_THROW(v.Set(0, 0, Cell1(24, 10, 0), 24), QuelmError);
    EXPECT_THROW(v.Set(0, 0, Cell1(-5, 10, 0), 24), QuelmError);
    EXPECT_THROW(v.At(2, 0), RangeError);
}

TEST(TransferViewsTest, TheViewsKeepTheirMemoryUntilReleased)
{
    TCellViews v;
    v.Fit(3, 4);
    const TCellView* room = v.Data();
    EXPECT_EQ(v.MemoryBytes(), 12 * sizeof(TCellView));
    v.Fit(2, 5);  // fewer cells: the same memory
    EXPECT_EQ(v.Data(), room);
    EXPECT_EQ(v.Rows(), 2);
    EXPECT_EQ(v.Cols(), 5);
    EXPECT_THROW(v.At(2, 0), RangeError);
    v.Release();
    EXPECT_TRUE(v.Empty());
    EXPECT_EQ(v.MemoryBytes(), 0u);
    EXPECT_EQ(v.Data(), nullptr);
}

}  // namespace
}  // namespace quelm
