// The water flags of a cell, and what the flag phase of the pass writes
// besides them: the cleared erosion words and the accretion of the stored
// elevation words at optimisation level 2.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "engine/simulation.h"
#include "support/map_cells.h"
#include "support/water_map.h"

namespace quelm {
namespace {

using test::MapCells;
using test::WaterMap;

// Slots of a cell of 100 m: (category, width) pairs.
CompressedCell Slots(std::vector<std::pair<int32_t, float>> slots)
{
    CompressedCell c;
    for (size_t s = 0; s < slots.size(); ++s) {
        c.Cats[s] = slots[s].first;
        c.Widths[s] = slots[s].second;
        c.MinElevs[s] = 0;
    }
    return c;
}

TEST(WaterFlags, EachFlagNeedsMoreThanItsShareOfTheCell)
{
    TQUELM_Simulation sim(false);
    const TCategories& cats = sim.Categories;
    const int32_t ocean = cats.OpenOcean, estuary = cats.EstuarineWater, marsh = 7, dry = cats.UndDryLand;
    const int32_t inland = 14;  // inland open water: open water, not tidal, and the HasEFSW index
    struct Case {
        const char* what;
        CompressedCell cell;
        uint8_t flags;
    };
    const Case cases[] = {
        {"ocean over exactly half", Slots({{ocean, 50}, {dry, 50}}), SaltWater},
        {"ocean over a little more", Slots({{ocean, 51}, {dry, 49}}), SaltWater | ExposedWater},
        {"open water over exactly 0.9", Slots({{estuary, 90}, {dry, 10}}), SaltWater},
        {"open water over 0.91", Slots({{estuary, 91}, {dry, 9}}), SaltWater | MostlyWater},
        {"an estuary is mostly water, not exposed", Slots({{estuary, 100}}), SaltWater | MostlyWater},
        {"open water of two slots adds up", Slots({{estuary, 50}, {ocean, 41}, {dry, 9}}), SaltWater | MostlyWater},
        {"tidal over exactly 0.1", Slots({{marsh, 10}, {dry, 90}}), 0},
        {"tidal over 0.11", Slots({{marsh, 11}, {dry, 89}}), SaltWater},
        {"index 14 over exactly 0.01", Slots({{inland, 1}, {dry, 99}}), 0},
        {"index 14 over 0.02", Slots({{inland, 2}, {dry, 98}}), HasEFSW},
        {"inland water: open, not tidal", Slots({{inland, 100}}), MostlyWater | HasEFSW},
        {"empty slots and blank width count for nothing", Slots({{-99, 100}}), 0},
        {"dry land", Slots({{dry, 100}}), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(WaterFlags(cats, c.cell, 100), c.flags) << c.what;

    // The literal index 14, whichever set: the California set's 14 is a marsh.
    TQUELM_Simulation ca(true);
    EXPECT_EQ(WaterFlags(ca.Categories, Slots({{14, 100}}), 100), SaltWater | HasEFSW);
    // A slot category beyond the list is an error, not a read past it.
    EXPECT_THROW(WaterFlags(cats, Slots({{cats.NCats(), 100}}), 100), RangeError);
}

// The pass's table compares widths with the least width above each share
// instead of dividing: it gives the flags of the division for every width,
// those a step either side of each bound included, at every cell size.
TEST(WaterFlags, ThePassTableGivesTheFlagsOfTheDivision)
{
    TQUELM_Simulation sim(false);
    const TCategories& cats = sim.Categories;
    const int32_t ocean = cats.OpenOcean, estuary = cats.EstuarineWater, marsh = 7, dry = cats.UndDryLand;
    const int32_t inland = 14;
    std::mt19937 rng(27122026);
    int64_t compared = 0;
    for (const double scale : {1.0, 2.0, 3.0, 7.0, 10.0, 12.5, 30.0, 30.48, 100.0, 0.3, 1e-7, 4096.0, 1e13}) {
        const TWaterFlagTable table(cats, scale);
        std::vector<float> widths;
        for (const double share : {0.5, 0.9, 0.01, 0.1, 0.45, 0.41, 0.09, 0.05}) {
            float w = static_cast<float>(share * scale);
            for (int k = 0; k < 3; ++k) w = std::nextafter(w, 0.0f);
            for (int k = 0; k < 7; ++k, w = std::nextafter(w, HUGE_VALF)) widths.push_back(w);
        }
        std::uniform_int_distribution<size_t> pick(0, widths.size() - 1);
        for (int trial = 0; trial < 3000; ++trial) {
            const int32_t kinds[] = {ocean, estuary, marsh, inland, dry, -99};
            CompressedCell c = Slots({{kinds[trial % 6], widths[pick(rng)]},
                                      {kinds[(trial / 6) % 6], widths[pick(rng)]},
                                      {kinds[(trial / 36) % 6], trial % 5 == 0 ? 0.0f : widths[pick(rng)]}});
            ASSERT_EQ(table(c), WaterFlags(cats, c, scale)) << "cell size " << scale << ", trial " << trial;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 39000);
}

TEST(WaterFlags, ThePassSetsTheFlagsAndClearsTheErosionWords)
{
    WaterMap map({".~O", "M m"});
    TQUELM_Simulation& s = map.cells.sim;
    std::fill(s.ErodeMatrix.begin(), s.ErodeMatrix.end(), uint16_t{77});
    std::fill(s.BMatrix.begin(), s.BMatrix.end(), uint8_t{0xFF});
    for (int32_t cpus : {1, 3}) {
        s.CPUs = cpus;
        ASSERT_TRUE(map.Pass(false));
        EXPECT_EQ(map.Flags(0, 0), 0);
        EXPECT_EQ(map.Flags(0, 1), SaltWater | MostlyWater);
        EXPECT_EQ(map.Flags(0, 2), SaltWater | MostlyWater | ExposedWater);
        EXPECT_EQ(map.Flags(1, 0), SaltWater);
        EXPECT_EQ(map.Flags(1, 1), 0);
        EXPECT_EQ(map.Flags(1, 2), SaltWater | MostlyWater);
        for (uint16_t w : s.ErodeMatrix) EXPECT_EQ(w, 0);
    }
}

// Optimisation level 2 keeps elevations as words of millimetres; the pass adds
// the step's accretion of the cell's main category to them.
struct AccretionSite {
    MapCells map{1, 4};
    TQUELM_Simulation& s = map.sim;

    AccretionSite()
    {
        const size_t n = 4;
        s.BMatrix.assign(n, 0);
        s.ErodeMatrix.assign(n, 0);
        s.DataElev.assign(n, 30000);
        s.MaxFetchArr.assign(n, 0);
        TSubSite& g = s.Site.GlobalSite;
        g.SwampAccr = 4;  // mm/yr
        g.DeltaT = 10;
        // Swamp, swamp behind a dike, an empty cell, dry land (no accretion).
        map.Set(0, 0, map.Cell(2));
        CompressedCell diked = map.Cell(2);
        diked.ProtDikes = true;
        map.Set(0, 1, diked);
        CompressedCell empty = map.Cell(2);
        empty.Widths[0] = 0;
        map.Set(0, 2, empty);
        map.Set(0, 3, map.Cell(1));
    }
};

TEST(WaterFlags, AccretionGoesIntoTheElevationWordsAtLevelTwoOnly)
{
    struct Case {
        uint16_t level;
        bool includeDikes;
        uint16_t start;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {
        {2, true, 30000, {30040, 30000, 30000, 30000}},
        {2, false, 30000, {30040, 30040, 30000, 30000}},  // dikes not modelled: the diked swamp accretes
        {2, true, 65500, {65535, 65500, 65500, 65500}},   // beyond the 65500 of an elevation, up to 65535
        {1, true, 30000, {30000, 30000, 30000, 30000}},
        {0, true, 30000, {30000, 30000, 30000, 30000}},
    };
    for (const Case& c : cases) {
        for (int32_t cpus : {1, 2}) {
            AccretionSite site;
            site.s.CPUs = cpus;
            site.s.OptimizeLevel = c.level;
            site.s.IncludeDikes = c.includeDikes;
            std::fill(site.s.DataElev.begin(), site.s.DataElev.end(), c.start);
            ASSERT_TRUE(site.s.ChngWater(true, false));
            EXPECT_EQ(site.s.DataElev, c.words) << "level " << c.level << ", dikes " << c.includeDikes;
        }
    }
}

TEST(WaterFlags, ArraysTooShortForTheGridAreAnErrorBeforeAnyCell)
{
    AccretionSite site;
    site.s.OptimizeLevel = 2;
    site.s.DataElev.resize(3);
    EXPECT_THROW(site.s.ChngWater(true, false), RangeError);
    site.s.DataElev.resize(4);
    site.s.ErodeMatrix.clear();
    EXPECT_THROW(site.s.ChngWater(false, false), RangeError);
}

TEST(WaterFlags, WithoutTheFetchTheWaveValuesAndTheirMaximumStayOnEveryThreadCount)
{
    for (int32_t cpus : {1, 4}) {
        WaterMap map({"....", ".~~.", "...."});
        TQUELM_Simulation& s = map.cells.sim;
        s.CPUs = cpus;
        CompressedCell c = map.At(0, 1);
        c.MaxFetch = 3;
        c.Pw = 2;
        c.WPErosion = 1;
        map.cells.Set(0, 1, c);
        s.Max_WErode = 7.5;
        ASSERT_TRUE(map.Pass(false));
        EXPECT_EQ(s.Max_WErode, 7.5) << cpus << " CPUs";
        const CompressedCell after = map.At(0, 1);
        EXPECT_EQ(after.MaxFetch, 3);
        EXPECT_EQ(after.Pw, 2);
        EXPECT_EQ(after.WPErosion, 1);
        // With the fetch it is the largest erosion of the pass: none here.
        ASSERT_TRUE(map.Pass(true));
        EXPECT_EQ(s.Max_WErode, 0.0) << cpus << " CPUs";
    }
}

TEST(WaterFlags, AStopEndsThePassWithFalseAndNoFetch)
{
    for (int32_t cpus : {1, 3}) {
        WaterMap map({"....", ".~~.", "...."});
        map.cells.sim.CPUs = cpus;
        ProgForm().RequestHalt();
        EXPECT_FALSE(map.Pass(true)) << cpus << " CPUs";
        EXPECT_EQ(map.At(1, 0).MaxFetch, -1) << "no fetch was computed";
    }
}

// Every row from row 40 down holds a cell with a category beyond the list (a
// slot of no width, category 100 + its row), so several strips fail at once on
// several threads: the message is that of row 40, the first in row order, as
// on one thread. A halt still ends the pass with false.
TEST(WaterFlags, TheFirstBadCellInRowOrderIsReportedOnAnyNumberOfThreads)
{
    constexpr int rows = 80, firstBad = 40;
    std::string expected;
    for (const int32_t cpus : {1, 2, 3, 8}) {
        WaterMap map(std::vector<std::string>(rows, std::string(60, '~')));
        TQUELM_Simulation& s = map.cells.sim;
        s.CPUs = cpus;
        ProgForm().RequestHalt();
        EXPECT_FALSE(map.Pass(true)) << cpus << " CPUs";
        EXPECT_TRUE(ProgForm().Update2Gages(0, 0));
        for (int r = firstBad; r < rows; ++r) {
            CompressedCell c = map.At(r, 7);
            c.Cats[2] = 100 + r;
            c.Widths[2] = 0;
            map.cells.Set(r, 7, c);
        }
        try {
            map.Pass(true);
            ADD_FAILURE() << cpus << " CPUs: no error";
        } catch (const RangeError& e) {
            if (cpus == 1) expected = e.what();
            EXPECT_EQ(e.what(), expected) << cpus << " CPUs";
        }
    }
    EXPECT_EQ(expected.rfind("Category index " + std::to_string(100 + firstBad) + " is out of range", 0), 0u)
        << expected;
}

}  // namespace
}  // namespace quelm
