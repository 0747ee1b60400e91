// The per-cell arrays grown and written on several threads hold what a serial
// resize or fill leaves, however the array falls into pieces and whatever the
// number of threads: every element, the last piece's too, and none beyond.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/cell_array_pages.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

constexpr int32_t ThreadCounts[] = {1, 2, 3, 8};

template <typename T>
size_t CountOther(const std::vector<T>& a, T v)
{
    return static_cast<size_t>(std::count_if(a.begin(), a.end(), [v](T x) { return x != v; }));
}

TEST(CellArrayPages, AFillReachesEveryElementWhateverThePiecesAndThreads)
{
    struct Case {
        size_t Values, Piece;
    };
    // Pieces that divide the array, that leave a short last piece, one value
    // long, and one piece for the whole array (the plain fill).
    const Case cases[] = {{0, 1},  {1, 1},       {5, 1},         {63, 8},        {64, 8},    {65, 8},
                          {1000, 7}, {1000, 1000}, {1001, 1000}, {100000, 4096}, {70001, 0}};
    for (const Case& c : cases)
        for (const int32_t threads : ThreadCounts) {
            std::vector<uint8_t> flags(c.Values, uint8_t{0xAB});
            FillCellArray(flags, uint8_t{0}, threads, c.Piece);
            EXPECT_EQ(flags.size(), c.Values);
            EXPECT_EQ(CountOther(flags, uint8_t{0}), 0u) << c.Values << " by " << c.Piece << ", " << threads;

            std::vector<uint16_t> words(c.Values, uint16_t{0x1234});
            FillCellArray(words, uint16_t{0x00FF}, threads, c.Piece);
            EXPECT_EQ(words.size(), c.Values);
            EXPECT_EQ(CountOther(words, uint16_t{0x00FF}), 0u) << c.Values << " by " << c.Piece << ", " << threads;
        }
}

TEST(CellArrayPages, AnArrayGrownWithItsPagesMadeKeepsItsValuesAndFillsTheNewOnes)
{
    struct Case {
        size_t Held;
        int64_t N;
        size_t Length;  // after
    };
    // Growth from nothing and from a few values; over several pieces of
    // fresh pages (6 * 10^6 words: 12 MB) with a short last one; and no
    // change for a length at or below the held one, nor for none at all.
    const Case cases[] = {{0, 0, 0},   {0, 1, 1},       {0, 6'000'000, 6'000'000}, {3, 10, 10},
                          {3, 3, 3},   {10, 3, 10},     {2, -1, 2},                {4097, 3'000'001, 3'000'001}};
    for (const Case& c : cases)
        for (const int32_t threads : ThreadCounts) {
            std::vector<uint16_t> words(c.Held, uint16_t{7});
            EnlargeWithPagesMade(words, c.N, uint16_t{9}, threads);
            ASSERT_EQ(words.size(), c.Length) << c.Held << " to " << c.N << ", " << threads;
            const auto held = static_cast<std::ptrdiff_t>(std::min(c.Held, c.Length));
            EXPECT_EQ(std::count(words.begin(), words.begin() + held, uint16_t{7}), held)
                << c.Held << " to " << c.N << ", " << threads;
            EXPECT_EQ(std::count(words.begin() + held, words.end(), uint16_t{9}), static_cast<std::ptrdiff_t>(words.size()) - held)
                << c.Held << " to " << c.N << ", " << threads;
        }
}

// A scenario starts with no water flag set, whatever the flags held, and
// with erosion words for every run cell, the new ones 0; on a grid whose
// flags take several pieces (9 * 10^6 bytes), so that every thread writes.
TEST(CellArrayPages, AScenarioStartsWithNoWaterFlagAndWordsForEveryCell)
{
    for (const int32_t threads : ThreadCounts) {
        TQUELM_Simulation sim(false);
        sim.CPUs = threads;
        sim.Site.RunRows = 3000;
        sim.Site.RunCols = 3001;
        const size_t cells = size_t{3000} * 3001;
        // Flags of a smaller grid before, and of this one after a scenario.
        sim.BMatrix.assign(cells / 3, uint8_t{0xFF});
        for (int scenario = 0; scenario < 2; ++scenario) {
            sim.StartScenarioArrays();
            ASSERT_EQ(sim.BMatrix.size(), cells) << threads;
            EXPECT_EQ(CountOther(sim.BMatrix, uint8_t{0}), 0u) << "scenario " << scenario << ", " << threads;
            ASSERT_EQ(sim.ErodeMatrix.size(), cells) << threads;
            if (scenario == 0) {
                EXPECT_EQ(CountOther(sim.ErodeMatrix, uint16_t{0}), 0u) << threads;
            }
            std::fill(sim.BMatrix.begin(), sim.BMatrix.end(), uint8_t{0x81});
        }
        // An array longer than the grid (a larger run's before) keeps no
        // flag of that run either.
        sim.Site.RunRows = 1000;
        sim.StartScenarioArrays();
        EXPECT_EQ(sim.BMatrix.size(), cells);
        EXPECT_EQ(CountOther(sim.BMatrix, uint8_t{0}), 0u) << "a smaller grid, " << threads;
    }
}

// A grid without cells (a side of 0, or below 0 before its checks) asks for
// no memory, on any number of threads.
TEST(CellArrayPages, AGridWithoutCellsTakesNoArrays)
{
    const std::pair<int32_t, int32_t> sides[] = {{0, 0}, {0, 7}, {7, 0}, {5, -3}, {-3, 5}, {-2, -2}};
    for (const auto& [rows, cols] : sides)
        for (const int32_t threads : ThreadCounts) {
            TQUELM_Simulation sim(false);
            sim.CPUs = threads;
            sim.Site.RunRows = rows;
            sim.Site.RunCols = cols;
            EXPECT_NO_THROW(sim.StartScenarioArrays()) << rows << " x " << cols << ", " << threads;
            EXPECT_TRUE(sim.BMatrix.empty() && sim.ErodeMatrix.empty()) << rows << " x " << cols << ", " << threads;
        }
}

}  // namespace
}  // namespace quelm
