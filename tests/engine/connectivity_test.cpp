// Connectivity and inundation frequency: the flood fill against a water
// elevation, checked on drawn maps, against a breadth-first labelling written
// here over the same rules, and through the five nested levels of the
// inundation-frequency classes with and without storm-surge rasters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "core/compressed_cell.h"
#include "core/errors.h"
#include "core/progress.h"
#include "engine/cell_classes.h"
#include "engine/connectivity.h"
#include "engine/simulation.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;

constexpr int32_t RegFloodMarsh = 7;

// A map drawn one character per cell, cells of 10 m with a salt elevation of
// 0.5 m and H1..H5 at 0.2, 0.4, 0.6, 0.8 and 1.0 m:
//   O  open ocean at -2 m            #  dry land at 3 m
//   .  marsh at 0.1 m                :  marsh at 0.7 m (below H4, above H3)
//   D  marsh at 0.1 m behind a dike  E  an elevation dike (crest) at 0.1 m
//   e  an elevation dike at 3 m      (space)  blank at 0 m, b  blank at 3 m
struct DrawnMap {
    std::vector<std::string> rows;
    MapCells cells;

    explicit DrawnMap(std::vector<std::string> Rows)
        : rows(std::move(Rows)), cells(static_cast<int>(rows.size()), static_cast<int>(rows.at(0).size()))
    {
        for (int r = 0; r < cells.rows; ++r)
            for (int c = 0; c < cells.cols; ++c) Draw(r, c, rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        TSubSite& g = sim().Site.GlobalSite;
        g.SaltElev = 0.5;
        g.InundElev = {0.2, 0.4, 0.6, 0.8, 1.0};
    }
    TQUELM_Simulation& sim() { return cells.sim; }

    void Draw(int r, int c, char ch)
    {
        const TCategories& cats = sim().Categories;
        CompressedCell cell;
        switch (ch) {
            case 'O': cell = cells.Cell(cats.OpenOcean, -2.0f); break;
            case '#': cell = cells.Cell(cats.UndDryLand, 3.0f); break;
            case '.': cell = cells.Cell(RegFloodMarsh, 0.1f); break;
            case ':': cell = cells.Cell(RegFloodMarsh, 0.7f); break;
            case 'D': cell = cells.Cell(RegFloodMarsh, 0.1f); cell.ProtDikes = true; break;
            case 'E': cell = cells.Cell(cats.DevDryLand, 0.1f); cell.ProtDikes = cell.ElevDikes = true; break;
            case 'e': cell = cells.Cell(cats.DevDryLand, 3.0f); cell.ProtDikes = cell.ElevDikes = true; break;
            case ' ': cell = cells.Cell(-99, 0.0f); break;
            case 'b': cell = cells.Cell(-99, 3.0f); break;
            default: throw std::invalid_argument(std::string("no cell is drawn as '") + ch + "'");
        }
        cells.Set(r, c, cell);
    }

    // The codes of a map as text, one digit (or "*" for a class) per cell.
    std::vector<std::string> Codes(const MapBoolean& arr) const
    {
        std::vector<std::string> out;
        for (int r = 0; r < cells.rows; ++r) {
            std::string line;
            for (int c = 0; c < cells.cols; ++c) {
                const int v = arr.at(cells.Index(r, c));
                line += v < 10 ? static_cast<char>('0' + v) : '*';
            }
            out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> Connectivity()
    {
        EXPECT_TRUE(sim().Calc_Inund_Connectivity());
        return Codes(sim().Connect_Arr);
    }
};

using Rows = std::vector<std::string>;

TEST(Connectivity, ABasinBehindARidgeJoinsTheSeaWhenARidgeCellIsLowered)
{
    DrawnMap m({"OO#...",
                "OO#...",
                "OO#..."});
    EXPECT_EQ(m.Connectivity(), (Rows{"882444", "882444", "882444"}));
    m.Draw(1, 2, '.');
    EXPECT_EQ(m.Connectivity(), (Rows{"882333", "883333", "882333"}));
}

TEST(Connectivity, CornerContactJoinsOnlyWithEightNeighbours)
{
    DrawnMap m({"O.##",
                "##..",
                "####"});
    EXPECT_EQ(m.Connectivity(), (Rows{"8322", "2244", "2222"}));
    m.sim().ConnectNearEight = 1;
    EXPECT_EQ(m.Connectivity(), (Rows{"8322", "2233", "2222"}));
}

TEST(Connectivity, DikesBlanksAndElevations)
{
    struct Case {
        const char* what;
        bool classic;
        Rows map, codes;
    };
    const Case cases[] = {
        {"a classic dike stops the water and is marked by the scan", true, {"OD."}, {"874"}},
        {"a classic dike stops an elevation dike too", true, {"OE."}, {"874"}},
        {"an elevation dike below the water takes part in the fill", false, {"OE."}, {"833"}},
        {"an elevation dike above the water is marked", false, {"Oe."}, {"874"}},
        {"a flag of a dike raster without a crest stops the water", false, {"OD."}, {"874"}},
        {"a blank cell the scan reaches first", true, {"O .."}, {"8944"}},
        {"a low blank cell a fill reaches first", true, {"O. ", "## "}, {"839", "229"}},
        {"a high blank cell a fill reaches first is dry land to it", true, {"O.b", "##b"}, {"832", "229"}},
    };
    for (const Case& c : cases) {
        DrawnMap m(c.map);
        m.sim().ClassicDike = c.classic;
        EXPECT_EQ(m.Connectivity(), c.codes) << c.what;
    }

    // Strictly below: a cell exactly at the water elevation stays dry; a
    // cell whose centre stands above it is dry unless its minimum counts.
    DrawnMap m({"O..."});
    CompressedCell at = m.cells.Cell(RegFloodMarsh, 0.5f);
    m.cells.Set(0, 1, at);
    EXPECT_EQ(m.Connectivity(), (Rows{"8244"}));
    CompressedCell steep = m.cells.Cell(RegFloodMarsh, 0.25f);
    steep.TanSlope = 0.1f;  // the centre stands 0.5 m higher on 10 m cells
    m.cells.Set(0, 1, steep);
    EXPECT_EQ(m.Connectivity(), (Rows{"8244"}));
    m.sim().ConnectMinElev = 1;
    EXPECT_EQ(m.Connectivity(), (Rows{"8333"}));
}

// The labelling of the test: a breadth-first search over the same rules.
MapBoolean Labelling(TQUELM_Simulation& sim, double level)
{
    const int32_t rows = sim.Site.RunRows, cols = sim.Site.RunCols;
    const auto idx = [cols](int32_t r, int32_t c) { return static_cast<size_t>(r) * cols + c; };
    std::vector<CompressedCell> cell(static_cast<size_t>(rows) * cols);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) cell[idx(r, c)] = sim.RetA(r, c);
    const auto barrier = [&](const CompressedCell& x) {
        return sim.ClassicDike ? x.ProtDikes : (x.ProtDikes && !x.ElevDikes);
    };
    const auto below = [&](const CompressedCell& x) {
        double e = GetMinElev(x);
        if (sim.ConnectMinElev == 0) e += sim.Site.RunScale * 0.5 * x.TanSlope;
        return e < level;
    };
    const auto above = [](const CompressedCell& x) -> uint8_t { return x.ProtDikes && x.ElevDikes ? 7 : 2; };
    const auto saline = [&](const CompressedCell& x) { return IsSalineWater(sim.Categories, x); };
    std::vector<std::pair<int, int>> steps = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    if (sim.ConnectNearEight == 1) steps.insert(steps.end(), {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}});

    MapBoolean code(cell.size(), 0);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            const CompressedCell& x = cell[idx(r, c)];
            if (code[idx(r, c)] != 0) continue;
            if (barrier(x)) code[idx(r, c)] = 7;
            else if (GetCellCat(x) == -99) code[idx(r, c)] = 9;
            else if (saline(x)) code[idx(r, c)] = 8;
            else if (!below(x)) code[idx(r, c)] = above(x);
            else {
                std::deque<std::pair<int, int>> queue{{r, c}};
                std::vector<size_t> members{idx(r, c)};
                code[idx(r, c)] = 100;
                bool reached = false;
                while (!queue.empty()) {
                    const auto [qr, qc] = queue.front();
                    queue.pop_front();
                    for (const auto& [sr, sc] : steps) {
                        const int nr = qr + sr, nc = qc + sc;
                        if (nr < 0 || nr >= rows || nc < 0 || nc >= cols) continue;
                        uint8_t& k = code[idx(nr, nc)];
                        const CompressedCell& y = cell[idx(nr, nc)];
                        if (k == 8) reached = true;
                        if (k != 0 || barrier(y)) continue;
                        if (saline(y)) {
                            k = 8;
                            reached = true;
                        } else if (!below(y)) {
                            k = above(y);
                        } else if (GetCellCat(y) == -99) {
                            k = 9;
                        } else {
                            k = 100;
                            members.push_back(idx(nr, nc));
                            queue.emplace_back(nr, nc);
                        }
                    }
                }
                for (size_t i : members) code[i] = reached ? 3 : 4;
            }
        }
    for (uint8_t& k : code)
        if (k == 0) k = 7;  // a dike no fill took
    return code;
}

// A random map of ocean, marsh, dry land, dikes of both kinds and blanks at
// random elevations and slopes.
void RandomMap(MapCells& cells, uint32_t seed)
{
    const TCategories& cats = cells.sim.Categories;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int r = 0; r < cells.rows; ++r)
        for (int c = 0; c < cells.cols; ++c) {
            const uint32_t kind = next() % 20;
            const float elev = static_cast<float>(next() % 1400) / 1000.0f - 0.2f;
            CompressedCell x;
            if (kind < 2) x = cells.Cell(cats.OpenOcean, -2.0f);
            else if (kind < 3) x = cells.Cell(cats.EstuarineWater, -1.0f);
            else if (kind < 4) x = cells.Cell(-99, elev);
            else if (kind < 5) x = cells.Cell(14, elev);  // inland open water: not saline
            else x = cells.Cell(kind < 12 ? RegFloodMarsh : cats.UndDryLand, elev);
            if (kind == 19) x.ProtDikes = true;
            if (kind == 18) x.ProtDikes = x.ElevDikes = true;
            x.TanSlope = static_cast<float>(next() % 100) / 1000.0f;
            cells.Set(r, c, x);
        }
}

TEST(Connectivity, RandomMapsAgreeWithABreadthFirstLabelling)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        MapCells cells(37, 53);
        RandomMap(cells, seed);
        TQUELM_Simulation& sim = cells.sim;
        sim.Site.GlobalSite.SaltElev = 0.55;
        for (const bool eight : {false, true})
            for (const bool classic : {false, true})
                for (const int minElev : {0, 1}) {
                    sim.ConnectNearEight = eight ? 1 : 0;
                    sim.ClassicDike = classic;
                    sim.ConnectMinElev = minElev;
                    ASSERT_TRUE(sim.Calc_Inund_Connectivity());
                    for (const int code : {2, 3, 4, 7, 8, 9})
                        ASSERT_NE(std::count(sim.Connect_Arr.begin(), sim.Connect_Arr.end(), code), 0) << code;
                    ASSERT_EQ(sim.Connect_Arr, Labelling(sim, 0.55))
                        << "seed " << seed << (eight ? ", 8" : ", 4") << " neighbours, classic " << classic
                        << ", minimum elevation " << minElev;
                }
    }
}

// The classes nest: a cell carries the lowest level at which it is connected
// (each level examined afresh here), and a cell connected at none keeps its
// code at H5.
TEST(InundationFrequency, ClassesNestAndAgreeWithTheLabellingOfEachLevel)
{
    for (uint32_t seed : {11u, 12u, 13u}) {
        MapCells cells(41, 47);
        RandomMap(cells, seed);
        TQUELM_Simulation& sim = cells.sim;
        sim.Site.GlobalSite.InundElev = {0.1, 0.3, 0.5, 0.7, 0.9};
        sim.ConnectNearEight = seed % 2;
        sim.ConnectMinElev = 1;
        ASSERT_TRUE(sim.Calc_Inund_Freq());
        std::array<MapBoolean, 5> level;
        for (int k = 0; k < 5; ++k) level[static_cast<size_t>(k)] = Labelling(sim, sim.Site.GlobalSite.InundElev[static_cast<size_t>(k)]);
        for (size_t i = 0; i < sim.Inund_Arr.size(); ++i) {
            uint8_t expected = level[4][i];
            for (int k = 4; k >= 0; --k)
                if (level[static_cast<size_t>(k)][i] == 3) expected = static_cast<uint8_t>(30 * (k + 1));
            ASSERT_EQ(sim.Inund_Arr[i], expected) << "seed " << seed << ", cell " << i;
            // Nesting: connected at a level means connected at every level above.
            for (int k = 0; k + 1 < 5; ++k) {
                if (level[static_cast<size_t>(k)][i] == 3) {
                    ASSERT_EQ(level[static_cast<size_t>(k) + 1][i], 3);
                }
            }
        }
        for (const int cls : {30, 60, 90, 120, 150, 2, 7, 8, 9})
            EXPECT_NE(std::count(sim.Inund_Arr.begin(), sim.Inund_Arr.end(), cls), 0) << "seed " << seed << ", " << cls;
    }
}

TEST(InundationFrequency, LevelsWithoutStormRasters)
{
    // From the sea: marsh at 0.1 m (below H1), a cell at 0.7 m between H3
    // and H4, and a dike and a ridge that keep the water out.
    DrawnMap m({"O.:#..",
                "O.:D.."});
    ASSERT_TRUE(m.sim().Calc_Inund_Freq());
    const MapBoolean& a = m.sim().Inund_Arr;
    EXPECT_EQ(a[m.cells.Index(0, 1)], 30);
    EXPECT_EQ(a[m.cells.Index(0, 2)], 120);
    EXPECT_EQ(a[m.cells.Index(0, 3)], 2);
    EXPECT_EQ(a[m.cells.Index(1, 3)], 7);
    EXPECT_EQ(a[m.cells.Index(0, 4)], 4);
    EXPECT_EQ(a[m.cells.Index(0, 0)], 8);
    EXPECT_EQ(TranslateInundNum(a[m.cells.Index(0, 2)]), 4);

    // A cell between H2 and H3, connected: class 90.
    CompressedCell mid = m.cells.Cell(RegFloodMarsh, 0.5f);
    m.cells.Set(0, 2, mid);
    ASSERT_TRUE(m.sim().Calc_Inund_Freq());
    EXPECT_EQ(m.sim().Inund_Arr[m.cells.Index(0, 2)], 90);
}

// A cell compares with the levels of its own parameter set: here the two
// marsh columns next to the sea belong to a subsite whose levels lie above
// them all, the others to the site, whose levels from H4 up lie above them.
TEST(InundationFrequency, EachCellTakesTheLevelsOfItsParameterSet)
{
    DrawnMap m({"O::::", "O::::", "O::::"});
    TQUELM_Simulation& sim = m.sim();
    TSubSite& high = sim.Site.AddSubSite();
    high.SaltElev = 0.9;
    high.InundElev = {0.75, 0.8, 0.85, 0.9, 0.95};
    for (int r = 0; r < m.cells.rows; ++r)
        for (const int c : {1, 2}) {
            CompressedCell cell = m.cells.Cell(RegFloodMarsh, 0.7f);
            cell.SubsiteIndex = 1;
            m.cells.Set(r, c, cell);
        }
    for (const int32_t cpus : {1, 2, 3, 8}) {
        sim.CPUs = cpus;
        ASSERT_TRUE(sim.Calc_Inund_Freq());
        ASSERT_TRUE(sim.Calc_Inund_Connectivity());
        for (int r = 0; r < m.cells.rows; ++r) {
            EXPECT_EQ(m.Codes(sim.Inund_Arr)[static_cast<size_t>(r)], "8****") << cpus;
            EXPECT_EQ(sim.Inund_Arr[m.cells.Index(r, 1)], 30) << cpus;
            EXPECT_EQ(sim.Inund_Arr[m.cells.Index(r, 3)], 120) << cpus;
            EXPECT_EQ(sim.Inund_Arr[m.cells.Index(r, 4)], 120) << cpus;
            // Below the subsite's salt elevation (0.9), above the site's (0.5).
            EXPECT_EQ(m.Codes(sim.Connect_Arr)[static_cast<size_t>(r)], "83322") << cpus;
        }
    }
}

// Storm levels as the reading of the rasters stores them: FloatToWord of the
// level above mean tide level, per run cell.
void SetStorm(TQUELM_Simulation& sim, size_t ri, size_t slot, float level)
{
    const size_t n = static_cast<size_t>(sim.Site.RunRows) * sim.Site.RunCols;
    sim.SSRasters[ri][slot].assign(n, FloatToWord(level));
    sim.UseSSRaster[ri] = true;
}

TEST(InundationFrequency, StormRastersStandInForTheTwoHighestLevels)
{
    // Behind the ridge, not connected: at 0.7 m below the 10-year storm
    // (0.75 m), at 1.2 m below only the 100-year storm (1.5 m), at 2 m
    // above both; the connected marsh keeps its class 30.
    DrawnMap m({"O.#:", "O.#:"});
    m.Draw(1, 3, '#');
    CompressedCell high = m.cells.Cell(RegFloodMarsh, 1.2f);
    m.cells.Set(0, 2, high);
    CompressedCell dry = m.cells.Cell(m.sim().Categories.UndDryLand, 2.0f);
    m.cells.Set(1, 2, dry);
    m.sim().SS_SLR = {{{0, -1}, {0, -1}}};
    SetStorm(m.sim(), 0, 0, 0.75f);
    SetStorm(m.sim(), 1, 0, 1.5f);
    ASSERT_TRUE(m.sim().Calc_Inund_Freq());
    EXPECT_EQ(m.Codes(m.sim().Inund_Arr), (Rows{"8***", "8*22"}));
    const MapBoolean& a = m.sim().Inund_Arr;
    EXPECT_EQ(a[m.cells.Index(0, 1)], 30);
    EXPECT_EQ(a[m.cells.Index(0, 2)], 150);
    EXPECT_EQ(a[m.cells.Index(0, 3)], 120) << "below the 10-year storm, whether connected or not";
}

TEST(InundationFrequency, StormLevelsBetweenTwoSeaLevels)
{
    // Rasters for today's sea and 6 inches more; the sea 0.05 m above time
    // zero. Interpolated and brought to today's mean tide level:
    // 1.0 + 0.3 * 0.05 / 0.1524 - 0.05 = 1.0484 m.
    struct Case {
        const char* what;
        float cellElev;
        float val1, val2;  // -10 no data
        double slot2SLR;
        bool stepping;
        bool flooded;
    };
    const Case cases[] = {
        {"between the two rasters, just below", 1.045f, 1.0f, 1.3f, 0.1524, true, true},
        {"between the two rasters, just above", 1.052f, 1.0f, 1.3f, 0.1524, true, false},
        {"only the lower raster: its level less its rise", 0.99f, 1.0f, -10, 0.1524, true, true},
        {"only the higher raster: its level less its rise", 1.14f, -10, 1.3f, 0.1524, true, true},
        {"only the higher raster, above", 1.15f, -10, 1.3f, 0.1524, true, false},
        {"an empty second slot does not count", 0.99f, 1.0f, 1.3f, -1, true, true},
        {"no stepping: the base raster as it stands", 0.99f, 1.0f, 5.0f, 0.1524, false, true},
    };
    for (const Case& c : cases) {
        DrawnMap m({"O#"});
        CompressedCell cell = m.cells.Cell(RegFloodMarsh, c.cellElev);
        m.cells.Set(0, 1, cell);
        TQUELM_Simulation& s = m.sim();
        s.Site.GlobalSite.T0SLR = 0.1;
        s.Site.GlobalSite.NewSL = 0.15;
        SetStorm(s, 0, 0, c.val1);
        SetStorm(s, 0, 1, c.val2);
        s.SS_SLR[0] = {0, c.slot2SLR};
        s.SS_Raster_SLR[0] = c.stepping;
        MapBoolean marks(2, 0);
        ASSERT_TRUE(s.CalcSSRaster(1, marks)) << c.what;
        EXPECT_EQ(marks[1], c.flooded ? 120 : 0) << c.what;
        EXPECT_EQ(marks[0], 0) << "open water takes no storm class";
    }
}

// The inundation classes and connectivity codes of a random map with five
// levels, from the two passes on one thread.
struct OneThreadMaps {
    MapBoolean classes, codes;
};
OneThreadMaps RandomMapsOnOneThread(MapCells& cells, uint32_t seed)
{
    RandomMap(cells, seed);
    TQUELM_Simulation& sim = cells.sim;
    sim.Site.GlobalSite.InundElev = {0.1, 0.3, 0.5, 0.7, 0.9};
    sim.CPUs = 1;
    EXPECT_TRUE(sim.Calc_Inund_Freq());
    EXPECT_TRUE(sim.Calc_Inund_Connectivity());
    return {sim.Inund_Arr, sim.Connect_Arr};
}

TEST(InundationFrequency, TheSameClassesOnAnyNumberOfWorkers)
{
    MapCells cells(61, 43);
    const auto [classes, codes] = RandomMapsOnOneThread(cells, 21);
    TQUELM_Simulation& sim = cells.sim;
    for (const int32_t cpus : {2, 3, 8}) {
        sim.CPUs = cpus;
        ASSERT_TRUE(sim.Calc_Inund_Freq());
        ASSERT_TRUE(sim.Calc_Inund_Connectivity());
        EXPECT_EQ(sim.Inund_Arr, classes) << cpus;
        EXPECT_EQ(sim.Connect_Arr, codes) << cpus;
    }
    // The storm rasters standing in for the two highest levels, at levels
    // that vary from cell to cell.
    sim.SS_SLR = {{{0, -1}, {0, -1}}};
    SetStorm(sim, 0, 0, 0.75f);
    SetStorm(sim, 1, 0, 1.1f);
    for (size_t i = 0; i < sim.SSRasters[1][0].size(); ++i)
        sim.SSRasters[1][0][i] = FloatToWord(0.2f + static_cast<float>(i % 13) * 0.1f);
    sim.CPUs = 1;
    ASSERT_TRUE(sim.Calc_Inund_Freq());
    const MapBoolean stormClasses = sim.Inund_Arr;
    EXPECT_NE(std::count(stormClasses.begin(), stormClasses.end(), 150), 0);
    EXPECT_NE(std::count(stormClasses.begin(), stormClasses.end(), 120), 0);
    for (const int32_t cpus : {2, 3, 8}) {
        sim.CPUs = cpus;
        ASSERT_TRUE(sim.Calc_Inund_Freq());
        EXPECT_EQ(sim.Inund_Arr, stormClasses) << cpus << " threads, storm rasters";
    }
}

TEST(InundationFrequency, AStepsMapsFromOneReadingAreThoseOfTheTwoPasses)
{
    MapCells cells(47, 39);
    const auto [classes, codes] = RandomMapsOnOneThread(cells, 5);
    TQUELM_Simulation& sim = cells.sim;
    for (const int32_t cpus : {1, 2, 3, 8}) {
        sim.CPUs = cpus;
        sim.Inund_Arr.assign(classes.size(), 77);
        sim.Connect_Arr.assign(codes.size(), 77);
        ASSERT_TRUE(sim.CalcStepConnectivity(true, true));
        EXPECT_EQ(sim.Inund_Arr, classes) << cpus;
        EXPECT_EQ(sim.Connect_Arr, codes) << cpus;
        EXPECT_TRUE(sim.InundFreqCheck && sim.ConnectCheck);
        // A map not asked for is cleared.
        ASSERT_TRUE(sim.CalcStepConnectivity(false, true));
        EXPECT_TRUE(sim.Inund_Arr.empty());
        EXPECT_FALSE(sim.InundFreqCheck);
        EXPECT_EQ(sim.Connect_Arr, codes) << cpus;
        ASSERT_TRUE(sim.CalcStepConnectivity(true, false));
        EXPECT_EQ(sim.Inund_Arr, classes) << cpus;
        EXPECT_TRUE(sim.Connect_Arr.empty());
        EXPECT_FALSE(sim.ConnectCheck);
    }
}

// The pass as it was when it ran on the main thread alone: a scan in row
// order starting a depth-first fill at each low cell it meets, the fill
// classing each neighbour when first met. `code` holds the codes the pass
// starts from (a cell not at 1 is left as it is); the cells sit below
// `level` (there are no subsites here).
void SerialPass(TQUELM_Simulation& sim, double level, MapBoolean& code)
{
    const int32_t rows = sim.Site.RunRows, cols = sim.Site.RunCols;
    const auto at = [cols](int32_t x, int32_t y) { return static_cast<size_t>(y) * cols + x; };
    std::vector<CompressedCell> cell(static_cast<size_t>(rows) * cols);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) cell[at(c, r)] = sim.RetA(r, c);
    const auto barrier = [&](size_t i) {
        return sim.ClassicDike ? cell[i].ProtDikes : cell[i].ProtDikes && !cell[i].ElevDikes;
    };
    const auto blank = [&](size_t i) { return GetCellCat(cell[i]) == -99; };
    const auto saline = [&](size_t i) {
        return ISOpenWater(sim.Categories, cell[i]) && IsSalineWater(sim.Categories, cell[i]);
    };
    const auto below = [&](size_t i) {
        const double half = sim.ConnectMinElev == 0 ? sim.Site.RunScale * 0.5 : 0;
        return GetMinElev(cell[i]) + half * cell[i].TanSlope < level;
    };
    const auto aboveCode = [&](size_t i) -> uint8_t { return cell[i].ProtDikes && cell[i].ElevDikes ? 7 : 2; };
    const bool eight = sim.ConnectNearEight == 1;
    static constexpr int32_t dx[8] = {1, -1, 0, 0, 1, -1, 1, -1};
    static constexpr int32_t dy[8] = {0, 0, 1, -1, 1, 1, -1, -1};
    std::vector<std::pair<int32_t, int32_t>> stack, taken;
    const auto fill = [&](int32_t fx, int32_t fy) {
        uint8_t result = 4;
        code[at(fx, fy)] = 6;
        stack.assign(1, {fx, fy});
        taken.assign(1, {fx, fy});
        while (!stack.empty()) {
            const auto [px, py] = stack.back();
            stack.pop_back();
            for (int32_t d = 0; d < (eight ? 8 : 4); ++d) {
                const int32_t X = px + dx[d], Y = py + dy[d];
                if (X < 0 || X >= cols || Y < 0 || Y >= rows) continue;
                const size_t i = at(X, Y);
                uint8_t& c = code[i];
                if (c == 8) result = 3;
                if (c != 1 || barrier(i)) continue;
                if (saline(i)) {
                    result = 3;
                    c = 8;
                } else if (!below(i)) {
                    c = aboveCode(i);
                } else if (blank(i)) {
                    c = 9;
                } else {
                    c = 6;
                    stack.emplace_back(X, Y);
                    taken.emplace_back(X, Y);
                }
            }
        }
        for (const auto& [px, py] : taken) code[at(px, py)] = result;
    };
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < cols; ++x) {
            const size_t i = at(x, y);
            uint8_t& c = code[i];
            if (c != 1) continue;
            if (barrier(i)) c = 7;
            else if (blank(i)) c = 9;
            else if (saline(i)) c = 8;
            else if (below(i)) fill(x, y);
            else c = aboveCode(i);
        }
}

// Corridors of low marsh one cell wide winding down and up the whole map, so
// that one region crosses every band seam many times, with blank cells
// (high and low) and elevation dikes in the walls and the sea at one end.
void WindingMap(MapCells& cells, uint32_t seed)
{
    const TCategories& cats = cells.sim.Categories;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    cells.SetAll(cells.Cell(RegFloodMarsh, 0.1f));
    for (int c = 1; c < cells.cols; c += 2)
        for (int r = 0; r < cells.rows; ++r) {
            if (r == ((c / 2) % 2 == 0 ? cells.rows - 1 : 0)) continue;
            const uint32_t kind = next() % 10;
            CompressedCell x = cells.Cell(cats.UndDryLand, 3.0f);
            if (kind == 0) x = cells.Cell(-99, 3.0f);
            else if (kind == 1) x = cells.Cell(-99, 0.0f);
            else if (kind == 2) {
                x = cells.Cell(cats.DevDryLand, 3.0f);
                x.ProtDikes = x.ElevDikes = true;
            }
            cells.Set(r, c, x);
        }
    if (seed % 2) cells.Set(cells.rows - 1, cells.cols - 1, cells.Cell(cats.OpenOcean, -2.0f));
}

// The pass on the worker bands gives every cell the code of the serial pass,
// on random maps, winding ones and from codes left by an earlier level, at
// every water elevation and on 1, 2, 3 and 8 threads.
TEST(Connectivity, BandsGiveTheCodesOfTheSerialFill)
{
    int compared = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        MapCells cells(seed % 2 ? 97 : 64, seed % 3 ? 41 : 23);
        if (seed <= 2) RandomMap(cells, seed * 7);
        else WindingMap(cells, seed);
        TQUELM_Simulation& sim = cells.sim;
        TSubSite& global = sim.Site.GlobalSite;
        global.SaltElev = 0.55;
        global.InundElev = {0.1, 0.3, 0.5, 0.7, 0.9};
        uint32_t state = seed;
        for (const bool eight : {false, true})
            for (const bool classic : {false, true})
                for (const int32_t elevType : {-1, 3})
                    for (const bool fresh : {true, false}) {
                        sim.ConnectNearEight = eight ? 1 : 0;
                        sim.ClassicDike = classic;
                        sim.ConnectMinElev = seed % 2;
                        // Codes an earlier level left: mostly 1, with saline water and
                        // the other classes strewn about.
                        MapBoolean start(static_cast<size_t>(cells.rows) * cells.cols, 1);
                        if (!fresh)
                            for (uint8_t& c : start) {
                                state = state * 1664525u + 1013904223u;
                                const uint32_t k = (state >> 8) % 40;
                                c = k == 0 ? 8 : k == 1 ? 4 : k == 2 ? 2 : k == 3 ? 9 : 1;
                            }
                        MapBoolean expected = start;
                        SerialPass(sim, elevType < 0 ? global.SaltElev : global.InundElev[elevType], expected);
                        for (const int32_t cpus : {1, 2, 3, 8}) {
                            sim.CPUs = cpus;
                            MapBoolean got = start;
                            ASSERT_TRUE(sim.Calc_Inund_Connectivity(got, false, elevType));
                            ASSERT_EQ(got, expected)
                                << "seed " << seed << (eight ? ", 8" : ", 4") << " neighbours, classic " << classic
                                << ", level " << elevType << (fresh ? ", fresh" : ", from codes") << ", " << cpus
                                << " threads";
                            ++compared;
                        }
                    }
    }
    EXPECT_EQ(compared, 4 * 2 * 2 * 2 * 2 * 4);
}

// Labelling every level of a step in one sweep gives the codes of labelling
// each level after the one above, on random and winding maps (whose regions
// cross every band seam many times) whose cells belong to three
// parameter sets with levels in different orders (the salt elevation above,
// among and below the inundation levels, the levels nesting or not), with
// four and eight neighbours, both dike rules and both elevations, on 1, 2, 3
// and 8 threads.
TEST(InundationFrequency, OneSweepOverTheLevelsGivesTheCodesOfLevelByLevel)
{
    struct LevelByLevel {
        LevelByLevel() { SetConnectLevelsInOneSweep(false); }
        ~LevelByLevel() { SetConnectLevelsInOneSweep(true); }
    };
    struct Sets {
        std::array<double, 6> global, first, second;  // salt, H1..H5
    };
    const std::vector<Sets> cases = {
        {{0.55, 0.1, 0.3, 0.5, 0.7, 0.9}, {1.1, 0.2, 0.25, 0.6, 0.65, 1.0}, {0.05, 0.0, 0.4, 0.4, 0.8, 1.2}},
        {{0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, {0.9, 0.1, 0.2, 0.3, 0.4, 0.5}, {0.45, 0.5, 0.6, 0.7, 0.8, 0.9}},
        // H3 above H4 in one set: every level by itself.
        {{0.55, 0.1, 0.3, 0.5, 0.7, 0.9}, {0.6, 0.2, 0.4, 0.8, 0.6, 1.0}, {0.5, 0.1, 0.2, 0.3, 0.4, 0.5}},
    };
    int compared = 0;
    for (uint32_t seed : {31u, 32u, 33u, 35u}) {
        const bool winding = seed == 35;
        MapCells cells(seed == 32 ? 64 : 53, seed == 33 ? 29 : 47);
        if (winding) WindingMap(cells, seed);
        else RandomMap(cells, seed);
        TQUELM_Simulation& sim = cells.sim;
        sim.Site.AddSubSite();
        sim.Site.AddSubSite();
        uint32_t state = seed;
        for (int r = 0; r < cells.rows; ++r)
            for (int c = 0; c < cells.cols; ++c) {
                state = state * 1664525u + 1013904223u;
                CompressedCell x = sim.RetA(r, c);
                // Subsites in blocks, so that regions cross from one to another.
                x.SubsiteIndex = static_cast<int16_t>(((r / 7 + c / 5 + (state >> 30)) % 3));
                cells.Set(r, c, x);
            }
        for (const Sets& sets : cases) {
            const auto setLevels = [](TSubSite& ss, const std::array<double, 6>& l) {
                ss.SaltElev = l[0];
                for (size_t k = 0; k < 5; ++k) ss.InundElev[k] = l[k + 1];
            };
            setLevels(sim.Site.GlobalSite, sets.global);
            setLevels(sim.Site.SubSite(0), sets.first);
            setLevels(sim.Site.SubSite(1), sets.second);
            for (const bool eight : {false, true})
                for (const bool classic : {false, true})
                    for (const int32_t minElev : {0, 1}) {
                        sim.ConnectNearEight = eight ? 1 : 0;
                        sim.ClassicDike = classic;
                        sim.ConnectMinElev = minElev;
                        MapBoolean classes, codes, alone;
                        {
                            const LevelByLevel byLevel;
                            sim.CPUs = 1;
                            ASSERT_TRUE(sim.CalcStepConnectivity(true, true));
                            classes = sim.Inund_Arr;
                            codes = sim.Connect_Arr;
                            ASSERT_TRUE(sim.Calc_Inund_Freq());
                            ASSERT_EQ(sim.Inund_Arr, classes);
                        }
                        if (!winding) {
                            for (const int cls : {30, 60, 90, 120, 150, 8, 9})
                                ASSERT_NE(std::count(classes.begin(), classes.end(), cls), 0) << cls;
                            for (const int code : {2, 3, 4, 8, 9})
                                ASSERT_NE(std::count(codes.begin(), codes.end(), code), 0) << code;
                        }
                        for (const int32_t cpus : {1, 2, 3, 8}) {
                            sim.CPUs = cpus;
                            const auto what = [&] {
                                return "seed " + std::to_string(seed) + ", case " +
                                       std::to_string(&sets - cases.data()) + (eight ? ", 8" : ", 4") +
                                       " neighbours, classic " + std::to_string(classic) + ", minimum elevation " +
                                       std::to_string(minElev) + ", " + std::to_string(cpus) + " threads";
                            };
                            sim.Inund_Arr.assign(classes.size(), 77);
                            sim.Connect_Arr.assign(codes.size(), 77);
                            ASSERT_TRUE(sim.CalcStepConnectivity(true, true));
                            ASSERT_EQ(sim.Inund_Arr, classes) << what();
                            ASSERT_EQ(sim.Connect_Arr, codes) << what();
                            ASSERT_TRUE(sim.Calc_Inund_Freq());
                            ASSERT_EQ(sim.Inund_Arr, classes) << what();
                            ASSERT_TRUE(sim.CalcStepConnectivity(false, true));
                            ASSERT_EQ(sim.Connect_Arr, codes) << what();
                            ++compared;
                        }
                    }
        }
    }
    EXPECT_EQ(compared, 4 * 3 * 2 * 2 * 2 * 4);
}

TEST(Connectivity, ALongWindingFillNeedsNoRecursion)
{
    // A maze of one-cell corridors, 300 x 300: the fill walks 45,000 cells in
    // one line from the sea at the top left.
    const int n = 300;
    MapCells cells(n, n);
    const TCategories& cats = cells.sim.Categories;
    cells.SetAll(cells.Cell(RegFloodMarsh, 0.1f));
    for (int c = 1; c < n; c += 2)
        for (int r = 0; r < n; ++r)
            if (r != ((c / 2) % 2 == 0 ? n - 1 : 0)) cells.Set(r, c, cells.Cell(cats.UndDryLand, 3.0f));
    cells.Set(0, 0, cells.Cell(cats.OpenOcean, -2.0f));
    cells.sim.Site.GlobalSite.SaltElev = 0.5;
    ASSERT_TRUE(cells.sim.Calc_Inund_Connectivity());
    const MapBoolean& a = cells.sim.Connect_Arr;
    EXPECT_EQ(a[cells.Index(n - 1, n - 2)], 3) << "the far end of the corridor";
    EXPECT_EQ(a[cells.Index(n / 2, n - 2)], 3);
    EXPECT_EQ(a[cells.Index(n / 2, 1)], 2);
}

TEST(Connectivity, AMapOfAnotherGridIsRebuiltAndAStopLeavesFalse)
{
    DrawnMap m({"O..", "O.."});
    m.sim().Connect_Arr.assign(2, 3);  // left from a smaller map
    m.sim().Inund_Arr.assign(1000, 30);
    EXPECT_EQ(m.Connectivity(), (Rows{"833", "833"}));
    ASSERT_TRUE(m.sim().Calc_Inund_Freq());
    EXPECT_EQ(m.sim().Inund_Arr.size(), 6u);
    ProgForm().RequestHalt();
    EXPECT_FALSE(m.sim().Calc_Inund_Connectivity());
    ProgForm().RequestHalt();
    EXPECT_FALSE(m.sim().Calc_Inund_Freq());
    EXPECT_THROW(m.sim().Calc_Inund_Connectivity(m.sim().Connect_Arr, true, 5), RangeError);
}

}  // namespace
}  // namespace quelm
