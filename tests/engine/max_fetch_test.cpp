// The maximum fetch of the water-flag pass, the wave power over it, and the
// wave erosion it causes and passes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/cell_store.h"
#include "engine/simulation.h"
#include "engine/wave_power.h"
#include "support/water_map.h"

namespace quelm {
namespace {

using test::WaterMap;

// ---------------------------------------------------------------------------
// Fetch by geometry

TEST(MaxFetch, WalksMeasureTheOpenWaterStraightOn)
{
    struct Case {
        const char* what;
        std::vector<std::string> map;
        int row, col;
        double cellSize;
        double km;
    };
    const Case cases[] = {
        // A lagoon 12 cells wide and 2 high: nothing is longer than east.
        {"east across a lagoon", {"..............", ".~~~~~~~~~~~~.", ".~~~~~~~~~~~~.", ".............."}, 1, 0, 10, 0.12},
        // A diagonal channel one cell wide: 5 steps of 1.412 cells north-east.
        {"north-east along a diagonal channel",
         {".......", ".....~.", "....~..", "...~...", "..~....", ".~.....", "......."}, 6, 0, 10, 5 * 1.412 * 0.01},
        // A knight move checks the cell beside it first: land there stops the
        // walk east-north-east, though the cell it lands on is water.
        {"a knight move stops at its half step", {"..~~~~~", "..~~~~~", "......."}, 1, 0, 10, 0},
        {"dry land facing land", {"...", "...", "..."}, 1, 1, 10, 0},
        {"the longest of the sixteen directions", {".~~~~~~~~", "~........", "~........", "~........"}, 0, 0, 10,
         0.08},
    };
    for (const Case& c : cases) {
        WaterMap map(c.map, c.cellSize);
        ASSERT_TRUE(map.Pass());
        EXPECT_NEAR(map.At(c.row, c.col).MaxFetch, c.km, 1e-6) << c.what;
    }
}

TEST(MaxFetch, ThePassesGiveTheSameOnAnyNumberOfThreads)
{
    std::vector<std::string> rows;
    for (int r = 0; r < 23; ++r) {
        std::string row;
        for (int c = 0; c < 17; ++c) row += ((r * 7 + c * 3) % 11 < 5 || (r > 5 && r < 18 && c > 3 && c < 14)) ? '~' : 'M';
        rows.push_back(row);
    }
    std::vector<std::vector<CompressedCell>> results;
    std::vector<std::vector<uint8_t>> flags;
    for (int32_t cpus : {1, 2, 3, 8}) {
        WaterMap map(rows);
        map.UseWaveErosion(40);
        map.WindFrom(3);
        map.cells.sim.WindRose[10].fill(5);
        map.cells.sim.CPUs = cpus;
        ASSERT_TRUE(map.Pass());
        std::vector<CompressedCell> cells;
        for (int r = 0; r < 23; ++r)
            for (int c = 0; c < 17; ++c) cells.push_back(map.At(r, c));
        results.push_back(cells);
        flags.push_back(map.cells.sim.BMatrix);
    }
    for (size_t k = 1; k < results.size(); ++k) {
        EXPECT_EQ(flags[k], flags[0]) << "the water flags";
        for (size_t i = 0; i < results[0].size(); ++i) {
            ASSERT_EQ(results[k][i].MaxFetch, results[0][i].MaxFetch) << i;
            ASSERT_EQ(results[k][i].Pw, results[0][i].Pw) << i;
            ASSERT_EQ(results[k][i].WPErosion, results[0][i].WPErosion) << i;
        }
    }
}

TEST(MaxFetch, OpenWaterInTheMiddleOfWaterIsNotWalked)
{
    WaterMap map({".....", ".~~~.", ".~~~.", ".~~~.", "....."});
    map.UseWaveErosion(1);
    map.WindFrom(1);
    ASSERT_TRUE(map.Pass());
    const CompressedCell middle = map.At(2, 2);
    EXPECT_EQ(middle.MaxFetch, -1) << "never computed";
    EXPECT_EQ(middle.Pw, 0) << "no wave power of its own";
    // A water cell at the shore is walked: one knight move east-north-east.
    EXPECT_NEAR(map.At(2, 1).MaxFetch, 2.236 * 0.03, 1e-6);
}

// ---------------------------------------------------------------------------
// The 20.1 km rules

TEST(MaxFetch, OpenOceanBeyondTheMapCountsAsTwentyPointOneKilometres)
{
    {
        WaterMap map({".OOO", ".OOO", ".OOO"});
        ASSERT_TRUE(map.Pass());
        EXPECT_FLOAT_EQ(map.At(1, 0).MaxFetch, 20.1f) << "the walk leaves the map over ocean";
    }
    {
        WaterMap map({".~~~", ".~~~", ".~~~"});
        ASSERT_TRUE(map.Pass());
        EXPECT_NEAR(map.At(1, 0).MaxFetch, 0.09, 1e-6) << "over estuarine water the edge ends the walk";
    }
    {
        WaterMap map({".OO  ", ".OO  ", ".OO  "});
        ASSERT_TRUE(map.Pass());
        EXPECT_FLOAT_EQ(map.At(1, 0).MaxFetch, 20.1f) << "unmapped cells beyond open ocean";
    }
    {
        WaterMap map({".~~  ", ".~~  ", ".~~  "});
        ASSERT_TRUE(map.Pass());
        // The edge of the data ends a walk over estuarine water like land:
        // the longest is one knight move.
        EXPECT_NEAR(map.At(1, 0).MaxFetch, 2.236 * 0.03, 1e-6) << "unmapped cells beyond estuarine water";
    }
}

TEST(MaxFetch, TheOceanRuleNeverLowersALongerFetch)
{
    // Cells of 1 km: 25 km of estuarine water to the east (the first
    // direction walked), open ocean to the map's edge to the north.
    std::vector<std::string> rows = {std::string(27, '.'), std::string(27, '.')};
    rows[0][1] = 'O';
    rows[1] = "." + std::string(25, '~') + ".";
    WaterMap map(rows, 1000);
    ASSERT_TRUE(map.Pass());
    // North-east, one cell of ocean and then the map's edge: 20.1 km, found
    // after the 25 km to the east.
    EXPECT_NEAR(map.At(1, 0).MaxFetch, 25.0, 1e-4);
}

TEST(MaxFetch, TheFetchWordsHoldMetresUpTo65500)
{
    struct Case {
        double cellSize;
        int waterCells;
        uint16_t word;
    };
    const Case cases[] = {{1000, 70, 65500}, {1234.6, 1, 1235}, {10, 3, 30}};
    for (const Case& c : cases) {
        WaterMap map({"." + std::string(static_cast<size_t>(c.waterCells), '~') + "."}, c.cellSize);
        TQUELM_Simulation& s = map.cells.sim;
        s.OptimizeLevel = 2;
        s.DataElev.assign(s.BMatrix.size(), 10000);
        s.MaxFetchArr.assign(s.BMatrix.size(), 7);
        ASSERT_TRUE(map.Pass());
        EXPECT_EQ(s.MaxFetchArr[0], c.word) << c.cellSize << " m";
    }
}

// ---------------------------------------------------------------------------
// Wave power and erosion

// Marsh facing a lagoon of Width cells to the east, Height rows high.
WaterMap MarshShore(int Width, int Height = 5)
{
    std::vector<std::string> rows;
    rows.push_back(std::string(static_cast<size_t>(Width) + 2, '.'));
    for (int r = 0; r < Height; ++r) rows.push_back(".M" + std::string(static_cast<size_t>(Width), '~'));
    rows.push_back(std::string(static_cast<size_t>(Width) + 2, '.'));
    return WaterMap(rows);
}

TEST(WavePower, NoWindNoPower)
{
    WaterMap map = MarshShore(20);
    map.UseWaveErosion(1);
    for (auto& dir : map.cells.sim.WindRose) dir.fill(0);
    ASSERT_TRUE(map.Pass());
    const CompressedCell shore = map.At(3, 1);
    EXPECT_GT(shore.MaxFetch, 0.5);
    EXPECT_EQ(shore.Pw, 0);
    EXPECT_EQ(shore.WPErosion, 0);
}

TEST(WavePower, GrowsWithTheFetchAndErodesByAlpha)
{
    double last = 0;
    for (int width : {5, 10, 20, 40}) {
        WaterMap map = MarshShore(width, 3);
        map.UseWaveErosion(0.5);
        map.WindFrom(1);
        ASSERT_TRUE(map.Pass());
        const CompressedCell shore = map.At(2, 1);
        EXPECT_GT(shore.Pw, last) << width << " cells of water";
        EXPECT_FLOAT_EQ(shore.WPErosion, shore.Pw * 0.5f);
        last = shore.Pw;
    }
    // Wind from the land side brings nothing to this shore.
    WaterMap map = MarshShore(20, 3);
    map.UseWaveErosion(0.5);
    map.WindFrom(9);
    ASSERT_TRUE(map.Pass());
    EXPECT_EQ(map.At(2, 1).Pw, 0);
}

TEST(WavePower, ShortFetchesAndWaterAboveTheMarshGiveNothing)
{
    // 3 cells of 30 m: 0.09 km, not above 0.1 km.
    WaterMap shortFetch = MarshShore(3, 1);
    shortFetch.UseWaveErosion(1);
    shortFetch.WindFrom(1);
    ASSERT_TRUE(shortFetch.Pass());
    EXPECT_EQ(shortFetch.At(1, 1).Pw, 0);

    // A marsh below the lowest tide level is under water at every level.
    WaterMap low = MarshShore(20, 3);
    CompressedCell marsh = low.At(2, 1);
    marsh.MinElevs[0] = -0.6f;  // below MLLW of a 1 m tide (-0.5)
    low.cells.Set(2, 1, marsh);
    low.UseWaveErosion(1);
    low.WindFrom(1);
    ASSERT_TRUE(low.Pass());
    EXPECT_EQ(low.At(2, 1).Pw, 0);
}

TEST(WaveErosion, ErosionBeyondTheMarshGoesDownwind)
{
    // Water to the south-south-east of the marsh cell at (1, 2) only, the
    // wind from there: direction 14 passes 0.707 of the excess north and
    // 0.293 west. The cells around are not wave-erodible, except the two
    // that receive it, which have no fetch of their own.
    const std::vector<std::string> rows = {
        "..M.........", ".MM.........", "..~~~~~~~~~~", "..~~~~~~~~~~", "..~~~~~~~~~~",
        "..~~~~~~~~~~", "..~~~~~~~~~~", "..~~~~~~~~~~", "..~~~~~~~~~~", "............"};
    // First the wave power, then alpha set so that 5 m are left to pass on.
    WaterMap probe(rows);
    probe.UseWaveErosion(1);
    probe.WindFrom(14);
    ASSERT_TRUE(probe.Pass());
    const double pw = probe.At(1, 2).Pw;
    ASSERT_GT(pw, 0);
    const double width = probe.cells.sim.Site.RunScale, deltaT = 10;

    WaterMap map(rows);
    map.UseWaveErosion((5 + width) / deltaT / pw);
    map.WindFrom(14);
    ASSERT_TRUE(map.Pass());
    const double excess = static_cast<double>(map.At(1, 2).WPErosion) * deltaT - width;
    ASSERT_NEAR(excess, 5, 1e-4);
    EXPECT_NEAR(map.At(0, 2).WPErosion, 3.535, 1e-4) << "north";
    EXPECT_NEAR(map.At(1, 1).WPErosion, 1.465, 1e-4) << "west";
    EXPECT_EQ(map.At(2, 2).WPErosion, 0) << "open water takes none";
    // The largest erosion of the pass counts what was passed on.
    EXPECT_NEAR(map.cells.sim.Max_WErode, 3.535, 1e-4);
}

TEST(WaveErosion, ErosionPassedToWaterWithSomeMarshDoesNotBuildUpFromStepToStep)
{
    // The west wind's erosion of the marshy water at (2, 4), more than its
    // own marsh, goes east into (2, 5): marshy water amid water, which has no
    // fetch of its own.
    WaterMap map({"........", "~~~~.~~~", "~~~~mm~~", "~~~~~~~~", "........"});
    map.UseWaveErosion(200);
    map.WindFrom(9);
    ASSERT_TRUE(map.Pass());
    const float first = map.At(2, 5).WPErosion;
    ASSERT_GT(map.At(2, 4).WPErosion, 0);
    ASSERT_GT(first, 0) << "the east cell got the west cell's excess";
    ASSERT_TRUE(map.Pass());
    EXPECT_EQ(map.At(2, 5).WPErosion, first) << "a second step gives the same, not twice as much";
}

// The map mirrored east to west, and the wind rose with it: direction d
// becomes 10 - d (1 and 9 swap, 5 and 13 stay), wrapping past 16.
int MirrorEastWest(int d) { return (16 - (d - 1) + 8) % 16 + 1; }
// North to south: d becomes 18 - d (5 and 13 swap, 1 and 9 stay).
int MirrorNorthSouth(int d) { return (16 - (d - 1)) % 16 + 1; }

TEST(WaveErosion, AMirroredCoastErodesAsTheMirrorImage)
{
    const std::vector<std::string> rows = {
        "..........", ".MMM~~~~..", ".MM~~~~~~.", ".M~~~~~~~~", "..M~~~~~~~",
        ".MMMM~~~~~", ".MMM~~~~..", ".........."};
    const auto rose = [](TQUELM_Simulation& s, int (*to)(int)) {
        for (auto& dir : s.WindRose) dir.fill(0);
        for (int d = 1; d <= 16; ++d)
            for (int k = 0; k < 7; ++k)
                s.WindRose[static_cast<size_t>(to(d) - 1)][static_cast<size_t>(k)] = (d * 3 + k) % 5 + 0.5;
    };
    WaterMap plain(rows);
    plain.UseWaveErosion(60);
    rose(plain.cells.sim, [](int d) { return d; });
    ASSERT_TRUE(plain.Pass());
    const int R = static_cast<int>(rows.size()), C = static_cast<int>(rows[0].size());

    struct Mirror {
        const char* what;
        int (*direction)(int);
        bool eastWest;
    };
    for (const Mirror& m : {Mirror{"east-west", MirrorEastWest, true}, Mirror{"north-south", MirrorNorthSouth, false}}) {
        std::vector<std::string> mirrored = rows;
        if (m.eastWest)
            for (auto& row : mirrored) std::reverse(row.begin(), row.end());
        else
            std::reverse(mirrored.begin(), mirrored.end());
        WaterMap image(mirrored);
        image.UseWaveErosion(60);
        rose(image.cells.sim, m.direction);
        ASSERT_TRUE(image.Pass());
        int spreadInto = 0;
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < C; ++c) {
                const CompressedCell a = plain.At(r, c);
                const CompressedCell b = m.eastWest ? image.At(r, C - 1 - c) : image.At(R - 1 - r, c);
                const double tol = 1e-5 * std::max(1.0, std::fabs(static_cast<double>(a.WPErosion)));
                EXPECT_NEAR(a.MaxFetch, b.MaxFetch, 1e-6) << m.what << " " << r << "," << c;
                EXPECT_NEAR(a.Pw, b.Pw, 1e-5 * std::max(1.0f, a.Pw)) << m.what << " " << r << "," << c;
                EXPECT_NEAR(a.WPErosion, b.WPErosion, tol) << m.what << " " << r << "," << c;
                if (a.WPErosion > a.Pw * 60 * 1.0001f) ++spreadInto;
            }
        EXPECT_GT(spreadInto, 0) << "some cells got erosion from a neighbour";
    }
}

// A random coast: blobs of estuarine water and ocean over marsh and dry
// land, marsh along some shores, unmapped cells, the map's edges all round,
// and untracked cells of ocean, estuarine water, dry land and the blank
// template; wind from all 16 directions, wave erosion over the cells' depths.
std::unique_ptr<WaterMap> RandomCoast(uint32_t Seed, int Rows, int Cols)
{
    std::mt19937 rng(Seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::vector<std::string> rows(static_cast<size_t>(Rows), std::string(static_cast<size_t>(Cols), '.'));
    for (int blob = 0; blob < std::max(3, Rows * Cols / 40); ++blob) {
        const char kinds[] = "~~~~OOM.m ";
        const char kind = kinds[pick(10)];
        const int r0 = pick(Rows), c0 = pick(Cols), h = 1 + pick(9), w = 1 + pick(9);
        for (int r = r0; r < std::min(Rows, r0 + h); ++r)
            for (int c = c0; c < std::min(Cols, c0 + w); ++c)
                if (kind != ' ' || pick(3) == 0) rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = kind;
    }
    auto made = std::make_unique<WaterMap>(rows);
    WaterMap& map = *made;
    map.UseWaveErosion(30);
    TQUELM_Simulation& sim = map.cells.sim;
    sim.Site.GlobalSite.WE_Has_Bathymetry = pick(2) == 0;
    for (size_t d = 0; d < sim.WindRose.size(); ++d)
        for (auto& share : sim.WindRose[d]) share = 1 + pick(4);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            CompressedCell cell = map.At(r, c);
            if (cell.MinElevs[0] < 0) {
                cell.MinElevs[0] = -0.2f - 0.5f * static_cast<float>(pick(8));
                map.cells.Set(r, c, cell);
            }
        }
    const TCategories& cats = sim.Categories;
    const int32_t codes[] = {BlankTemplateCode, -(cats.OpenOcean + 1), -(cats.EstuarineWater + 1),
                             -(cats.UndDryLand + 1)};
    for (int k = 0; k < std::max(1, Rows * Cols / 25); ++k)
        sim.MapMatrix[static_cast<size_t>(sim.CellIndex(pick(Rows), pick(Cols)))] = codes[pick(4)];
    return made;
}

TEST(MaxFetch, TheSweptRunsGiveWhatTheWalksCellByCellGive)
{
    struct Outcome {
        std::vector<CompressedCell> cells;
        double maxErode;
    };
    const auto run = [](uint32_t seed, int rows, int cols, int32_t cpus, bool cellByCell, uint16_t limit) {
        const std::unique_ptr<WaterMap> made = RandomCoast(seed, rows, cols);
        WaterMap& map = *made;
        TQUELM_Simulation& sim = map.cells.sim;
        sim.CPUs = cpus;
        sim.FetchWalksCellByCell = cellByCell;
        sim.FetchRunLimit = limit;
        // Two passes: the second starts from the wave erosion the first left.
        Outcome out;
        for (int pass = 0; pass < 2; ++pass) EXPECT_TRUE(map.Pass());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) out.cells.push_back(map.At(r, c));
        out.maxErode = sim.Max_WErode;
        return out;
    };
    int walked = 0, eroded = 0;
    // Six coasts, then maps of one or two rows or columns, all edge, then
    // wide maps whose rows cross long stretches of water.
    const std::pair<int, int> shapes[] = {{25, 44}, {30, 41}, {35, 38}, {40, 35}, {45, 32}, {50, 29}, {1, 13},
                                          {9, 1},   {2, 2},   {3, 2},   {2, 17},  {8, 150}, {14, 121}};
    for (uint32_t seed = 1; seed <= std::size(shapes); ++seed) {
        const auto [rows, cols] = shapes[seed - 1];
        const Outcome expected = run(seed, rows, cols, 1, true, MaxFetchRun);
        for (const CompressedCell& c : expected.cells) {
            walked += c.MaxFetch > 0 ? 1 : 0;
            eroded += c.WPErosion > 0 ? 1 : 0;
        }
        for (int32_t cpus : {1, 2, 3, 8})
            for (uint16_t limit : {MaxFetchRun, uint16_t{1}, uint16_t{3}}) {
                const Outcome got = run(seed, rows, cols, cpus, false, limit);
                ASSERT_EQ(got.cells.size(), expected.cells.size());
                EXPECT_EQ(got.maxErode, expected.maxErode) << seed << ", " << cpus << " threads, runs of " << limit;
                for (size_t i = 0; i < expected.cells.size(); ++i) {
                    ASSERT_EQ(got.cells[i].MaxFetch, expected.cells[i].MaxFetch)
                        << "cell " << i << " of map " << seed << ", " << cpus << " threads, runs of " << limit;
                    ASSERT_EQ(got.cells[i].Pw, expected.cells[i].Pw) << "cell " << i << " of map " << seed;
                    ASSERT_EQ(got.cells[i].WPErosion, expected.cells[i].WPErosion) << "cell " << i << " of map " << seed;
                }
            }
    }
    // The maps gave the walks something to find.
    EXPECT_GT(walked, 500);
    EXPECT_GT(eroded, 50);
}

TEST(MaxFetch, UntrackedCellsGiveWhatTrackedCopiesOfTheirTemplatesGive)
{
    // The flag phase takes an untracked cell's facts from its template once,
    // and counts on the fetch's writes into such a cell being dropped: the
    // walks must find what they find when each such cell holds a copy of its
    // template in a record of its own.
    for (uint32_t seed = 21; seed <= 24; ++seed) {
        const int rows = 24 + static_cast<int>(seed), cols = 60 - static_cast<int>(seed);
        const std::unique_ptr<WaterMap> copies = RandomCoast(seed, rows, cols);
        TQUELM_Simulation& own = copies->cells.sim;
        int untracked = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const auto i = static_cast<size_t>(own.CellIndex(r, c));
                const int32_t code = own.MapMatrix[i];
                if (code >= 0) {
                    ASSERT_EQ(code, static_cast<int32_t>(i)) << "the test map keeps cell i in slot i";
                    continue;
                }
                own.StoredCell(static_cast<int32_t>(i)) = own.TemplateCell(code);
                own.MapMatrix[i] = static_cast<int32_t>(i);
                ++untracked;
            }
        ASSERT_GT(untracked, 10);
        for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(copies->Pass());
        for (int32_t cpus : {1, 2, 3, 8}) {
            const std::unique_ptr<WaterMap> shared = RandomCoast(seed, rows, cols);
            TQUELM_Simulation& sim = shared->cells.sim;
            sim.CPUs = cpus;
            for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(shared->Pass());
            EXPECT_EQ(sim.Max_WErode, own.Max_WErode) << seed << ", " << cpus << " threads";
            EXPECT_EQ(sim.BMatrix, own.BMatrix) << seed << ", " << cpus << " threads";
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    if (sim.MapMatrix[static_cast<size_t>(sim.CellIndex(r, c))] < 0) continue;
                    const CompressedCell a = shared->At(r, c), b = copies->At(r, c);
                    ASSERT_EQ(a.MaxFetch, b.MaxFetch) << seed << ": " << r << "," << c << ", " << cpus << " threads";
                    ASSERT_EQ(a.Pw, b.Pw) << seed << ": " << r << "," << c << ", " << cpus << " threads";
                    ASSERT_EQ(a.WPErosion, b.WPErosion) << seed << ": " << r << "," << c << ", " << cpus << " threads";
                }
        }
    }
}

// ---------------------------------------------------------------------------
// Depths from the cells

TEST(WavePower, TheCellsGiveEachDirectionTheDepthOfItsOwnWalk)
{
    // A deep lagoon east of the marsh, a shallow one north; wind from the
    // north only. The north walk's depth is that of the shallow water, as a
    // fixed depth of 0.5 m gives.
    const std::vector<std::string> rows = {".~~~~~~~~.", ".~~~~~~~~.", ".~~~~~~~~.", ".~~~~~~~~.",
                                           ".M~~~~~~~~", ".........."};
    const auto setUp = [&](WaterMap& map) {
        map.UseWaveErosion(1);
        map.WindFrom(5);
        for (int r = 0; r < 4; ++r)
            for (int c = 1; c < 9; ++c) {
                CompressedCell w = map.At(r, c);
                w.MinElevs[0] = -0.5f;
                map.cells.Set(r, c, w);
            }
        for (int c = 2; c < 10; ++c) {
            CompressedCell w = map.At(4, c);
            w.MinElevs[0] = -3.0f;
            map.cells.Set(4, c, w);
        }
    };
    WaterMap fixedDepth(rows);
    setUp(fixedDepth);
    fixedDepth.cells.sim.Site.GlobalSite.WE_Avg_Shallow_Depth = 0.5;
    ASSERT_TRUE(fixedDepth.Pass());

    WaterMap cellDepths(rows);
    setUp(cellDepths);
    cellDepths.cells.sim.Site.GlobalSite.WE_Has_Bathymetry = true;
    ASSERT_TRUE(cellDepths.Pass());
    ASSERT_GT(fixedDepth.At(4, 1).Pw, 0);
    EXPECT_FLOAT_EQ(cellDepths.At(4, 1).Pw, fixedDepth.At(4, 1).Pw);
}

TEST(WavePower, CellsOfSeveralKilometresStillGiveADepth)
{
    // Cells of 5 km leave one cell of the walk for the depth, cells of 20 km
    // none (the fixed depth then).
    for (double size : {5000.0, 20000.0}) {
        WaterMap map({"......", ".M~~~~", "......"}, size);
        map.UseWaveErosion(1);
        map.WindFrom(1);
        map.cells.sim.Site.GlobalSite.WE_Has_Bathymetry = true;
        ASSERT_TRUE(map.Pass());
        WaterMap fixedDepth({"......", ".M~~~~", "......"}, size);
        fixedDepth.UseWaveErosion(1);
        fixedDepth.WindFrom(1);
        ASSERT_TRUE(fixedDepth.Pass());
        const CompressedCell shore = map.At(1, 1);
        ASSERT_TRUE(std::isfinite(shore.Pw)) << size << " m";
        EXPECT_GT(shore.Pw, 0) << size << " m";
        // The water is 1 m deep, as the fixed depth is.
        EXPECT_FLOAT_EQ(shore.Pw, fixedDepth.At(1, 1).Pw) << size << " m";
    }
}

}  // namespace
}  // namespace quelm
