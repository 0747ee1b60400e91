// The per-category salinity statistics: which cells count, the moments,
// percentiles and histogram of each level, and the checks of the salinity
// analysis command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "core/progress.h"
#include "core/rounding.h"
#include "engine/simulation.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;

// Both numbers serve as the cell's category and as the index into Categories.Cats, so they must
// match the set the simulation holds.
constexpr int32_t Marsh = 7;  // regularly flooded marsh in the classic set
constexpr int32_t Swamp = 3;

// One row of cells of category Cat with these MLLW salinities, and a salinity
// raster named, so that every cell counts at level 1 only.
struct StatsRow {
    // Declared before sim, which binds to m.sim; members are initialised in declaration order, so
    // swapping the two would bind a reference into an object not yet constructed.
    MapCells m;
    TQUELM_Simulation& sim = m.sim;

    StatsRow(const std::vector<float>& Sal, int32_t Cat = Marsh) : m(1, static_cast<int>(Sal.size()))
    {
        // A raster name alone selects the rule for salinity files. This constructor writes no such
        // file; the salinities are those set in the cells below.
        sim.SalFileN = "salinity.asc";
        for (int c = 0; c < m.cols; ++c) {
            CompressedCell cell = m.Cell(Cat, 0.2f);
            // The 5 at the three upper levels is a marker: a level that is aggregated shows a mean
            // of 5, one that is skipped shows 0.
            cell.Sal = {Sal[static_cast<size_t>(c)], 5, 5, 5};
            m.Set(0, c, cell);
        }
    }
    const TSalStats& Stats(int32_t Cat = Marsh) const { return sim.Categories.Cats[Cat].SalinityStats; }
};

// 1..n in a shuffled order.
std::vector<float> Shuffled(int n)
{
    std::vector<float> v;
    // Gives each of 1..n once only while n is not a multiple of 17, as with the 2, 20, 29 and 49
    // used here. For n = 49 it starts 1, 18, 35, 3.
    for (int i = 0; i < n; ++i) v.push_back(static_cast<float>((i * 17) % n + 1));
    return v;
}

TEST(SalinityStats, PercentilesRoundTheirRankHalfToEven)
{
    struct Case {
        int n;
        double p05, p95;  // the values at ranks Round((n + 1) x 0.05) and Round((n + 1) x 0.95)
    };
    // 49: ranks 2.5 -> 2 and 47.5 -> 48; 29: 1.5 -> 2 and 28.5 -> 28;
    // 2: rank 0.15 -> 0 becomes the first, 2.85 -> 3 the last.
    for (const Case c : {Case{49, 2, 48}, Case{29, 2, 28}, Case{2, 1, 2}, Case{20, 1, 20}}) {
        // For n = 20 the ranks are 1.05 -> 1 and 19.95 -> 20. Since the values are 1..n, each
        // percentile equals its own rank.
        SCOPED_TRACE(c.n);
        StatsRow r(Shuffled(c.n));
        ASSERT_TRUE(r.sim.AggrSalinityStats());
        const TSalStats& s = r.Stats();
        EXPECT_EQ(s.N[0], c.n);
        EXPECT_DOUBLE_EQ(s.p05[0], c.p05);
        EXPECT_DOUBLE_EQ(s.p95[0], c.p95);
        EXPECT_DOUBLE_EQ(s.Min[0], 1);
        EXPECT_DOUBLE_EQ(s.Max[0], c.n);
        EXPECT_DOUBLE_EQ(s.Mean[0], (c.n + 1) / 2.0);
        // The sample variance of 1..n is n (n + 1) / 12.
        EXPECT_NEAR(s.Stdev[0], std::sqrt(c.n * (c.n + 1) / 12.0), 1e-12);
        // The squared deviations before division by n - 1: for n = 2 they are 0.25 + 0.25 = 0.5,
        // and 1 x 2 x 3 / 12 gives the same.
        EXPECT_NEAR(s.Sum_e2[0], (c.n - 1) * c.n * (c.n + 1) / 12.0, 1e-9);
    }
}

TEST(SalinityStats, OneCellAndNoCells)
{
    StatsRow r({12});
    ASSERT_TRUE(r.sim.AggrSalinityStats());
    const TSalStats& one = r.Stats();
    EXPECT_EQ(one.N[0], 1);
    for (double v : {one.Min[0], one.Max[0], one.Mean[0]}) EXPECT_EQ(v, 12);
    // With a single value the percentiles stay 0 instead of becoming 12, unlike the two-cell case
    // above, where they are the first and last value.
    for (double v : {one.Stdev[0], one.p05[0], one.p95[0]}) EXPECT_EQ(v, 0);
    // No cell has this category. Its low-tide minimum and maximum must read 0, not the 1e6 and
    // 1e-6 that levels left out of the aggregation show.
    const TSalStats& none = r.Stats(Swamp);
    EXPECT_EQ(none.N[0], 0);
    for (double v : {none.Min[0], none.Max[0], none.Mean[0], none.Stdev[0], none.p05[0], none.p95[0]})
        EXPECT_EQ(v, 0);
}

TEST(SalinityStats, HistogramBinsAndNegativeSalinities)
{
    StatsRow r({35, 17.5f, -2, 34.99f, 1});
    ASSERT_TRUE(r.sim.AggrSalinityStats());
    const TSalStats& s = r.Stats();
    EXPECT_EQ(s.N[0], 5);
    EXPECT_EQ(s.Min[0], 0);  // -2 counts as fresh water
    EXPECT_EQ(s.Max[0], 35);
    // The -2 adds nothing to the sum. The tolerance covers 34.99f, which a float holds only
    // approximately.
    EXPECT_NEAR(s.Sum[0], 35 + 17.5 + 34.99 + 1, 1e-5);
    std::vector<int32_t> expected(100, 0);
    expected[0] = 1;   // -2, as 0
    expected[2] = 1;   // 1 ppt, bins of 0.35 ppt
    expected[50] = 1;  // 17.5
    expected[99] = 1;  // 34.99; 35 is in no bin
    // Comparing all 100 bins also catches a value counted in a wrong bin. They add up to 4
    // although N is 5, because 35 / 0.35 = 100 is one past the last index.
    EXPECT_EQ(std::vector<int32_t>(s.Histogram[0].begin(), s.Histogram[0].end()), expected);
}

TEST(SalinityStats, MissingSalinitiesDikedCellsAndBlankCellsDoNotCount)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only 10 and 20 are left to count: the next three are forms of a missing salinity, and the
    // cells holding 30 and 40 are replaced below.
    StatsRow r({10, -999, -9999, nan, 20, 30, 40});
    // This is a copy of the cell, so the dike takes effect only once Set writes it back.
    CompressedCell diked = r.sim.RetA(0, 5);
    diked.ProtDikes = true;
    r.m.Set(0, 5, diked);
    CompressedCell blank = r.m.Cell(-99, 0.2f);
    // A valid salinity, so that the cell can be left out only because of its category. Were it or
    // the diked cell counted, the mean would rise above 15.
    blank.Sal[0] = 40;
    r.m.Set(0, 6, blank);
    ASSERT_TRUE(r.sim.AggrSalinityStats());
    const TSalStats& s = r.Stats();
    EXPECT_EQ(s.N[0], 2);
    EXPECT_EQ(s.Mean[0], 15);
    EXPECT_EQ(s.p05[0], 10);
    EXPECT_EQ(s.p95[0], 20);
    EXPECT_TRUE(r.sim.Init_SalStats);
}

TEST(SalinityStats, WithASalinityFileOnlyLowTideIsAggregated)
{
    StatsRow r({10, 20});
    TSalStats& s = r.sim.Categories.Cats[Marsh].SalinityStats;
    // Leftovers from an earlier aggregation, different at each level, to show which fields a new
    // pass resets and which it leaves alone.
    s.p05 = {1, 2, 3, 4};
    s.p95 = {5, 6, 7, 8};
    s.N = {9, 9, 9, 9};
    s.Histogram[2][3] = 4;
    ASSERT_TRUE(r.sim.AggrSalinityStats());
    EXPECT_EQ(s.N[0], 2);
    for (size_t t = 1; t < 4; ++t) {
        EXPECT_EQ(s.N[t], 0);
        // The starting values of the running minimum and maximum, which remain because no cell is
        // added at these levels.
        EXPECT_EQ(s.Min[t], 1e6);
        EXPECT_EQ(s.Max[t], 1e-6);
        EXPECT_EQ(s.Mean[t] + s.Sum[t] + s.Sum_e2[t] + s.Stdev[t], 0);
        // Percentiles of a level that is not aggregated are not reset: level index 1 still holds
        // the 2 and 6 set above. Code reading them must look at N first.
        EXPECT_EQ(s.p05[t], 1 + t);
        EXPECT_EQ(s.p95[t], 5 + t);
    }
    EXPECT_EQ(s.Histogram[2][3], 0);
}

TEST(SalinityStats, WithTheModelFlowCellsCountAtEveryLevel)
{
    StatsRow r({10, 20, 30});
    // Without a salinity file a cell counts only inside a flow's ScalePoly, but then at all four
    // levels.
    r.sim.SalFileN.clear();
    auto f = std::make_unique<TFWFlow>();
    auto poly = std::make_shared<TPolygon>();
    poly->SetPoints({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});  // column 0 only
    f->ScalePoly = poly;
    r.sim.FWFlows.push_back(std::move(f));
    ASSERT_TRUE(r.sim.AggrSalinityStats());
    const TSalStats& s = r.Stats();
    EXPECT_EQ(s.N, (std::array<int32_t, 4>{1, 1, 1, 1}));
    // Column 0 alone gives 10; if the other two columns counted, the low-tide mean would be 20.
    EXPECT_EQ(s.Mean, (std::array<double, 4>{10, 5, 5, 5}));
}

// The moments add the values in row order and the percentiles rank the same
// values whatever the number of threads: each category's statistics are
// those of one pass cell by cell, to the last bit.
TEST(SalinityStats, TheSameOnEveryThreadCountAsCellByCell)
{
    // 61 rows do not divide evenly by 2, 3 or 8, so a split by rows gives the threads unequal
    // shares.
    const int rows = 61, cols = 23;
    MapCells m(rows, cols);
    TQUELM_Simulation& sim = m.sim;
    sim.SalFileN = "salinity.asc";
    uint32_t state = 99;
    // A fixed seed and unsigned wrap-around give the same map on every run. Each cell draws its
    // category first and its salinity second.
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    std::vector<std::vector<double>> values(2);  // Marsh, Swamp, in row order
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const bool marsh = next() % 3 != 0;
            CompressedCell cell = m.Cell(marsh ? Marsh : Swamp, 0.2f);
            // Ranges from -2 to 37.999 ppt, so some values also lie above the histogram's upper
            // end of 35.
            const float sal = static_cast<float>(next() % 40000) / 1000.0f - 2;  // some below zero
            cell.Sal = {sal, 5, 5, 5};
            m.Set(r, c, cell);
            // Stored in the order the cells are visited and already raised to zero, as the
            // aggregation does. The order matters because floating-point sums depend on it.
            values[marsh ? 0 : 1].push_back(std::max(0.0, static_cast<double>(sal)));
        }
    for (const int32_t threads : {1, 2, 3, 8}) {
        // Cleared for each thread count, so that results of the previous pass cannot satisfy the
        // checks.
        for (auto& cat : sim.Categories.Cats) cat.SalinityStats = {};
        sim.CPUs = threads;
        ASSERT_TRUE(sim.AggrSalinityStats()) << threads;
        for (int k = 0; k < 2; ++k) {
            const TSalStats& s = sim.Categories.Cats[k == 0 ? Marsh : Swamp].SalinityStats;
            const std::vector<double>& v = values[static_cast<size_t>(k)];
            double sum = 0, e2 = 0;
            for (const double x : v) sum += static_cast<float>(x);
            const double mean = sum / static_cast<double>(v.size());
            // Needs the finished mean, hence a second pass over the values, again in row order so
            // that the exact comparison below can hold.
            for (const double x : v) e2 += (static_cast<float>(x) - mean) * (static_cast<float>(x) - mean);
            std::vector<double> sorted = v;
            std::sort(sorted.begin(), sorted.end());
            // The rank Round((N + 1) * Fraction) - 1 of the sorted values.
            const auto rank = [&](double Fraction) {
                // Signed, so that a rank of 0 becomes -1 and is clamped to the first value instead
                // of wrapping to a huge index.
                const auto n = static_cast<int64_t>(sorted.size());
                return sorted[static_cast<size_t>(std::clamp<int64_t>(Round((n + 1) * Fraction) - 1, 0, n - 1))];
            };
            EXPECT_EQ(s.N[0], static_cast<int32_t>(v.size())) << threads;
            EXPECT_EQ(s.Sum[0], sum) << threads;
            EXPECT_EQ(s.Mean[0], mean) << threads;
            EXPECT_EQ(s.Sum_e2[0], e2) << threads;
            EXPECT_EQ(s.p05[0], rank(0.05)) << threads;
            EXPECT_EQ(s.p95[0], rank(0.95)) << threads;
        }
    }
}

TEST(SalinityStats, AStopEndsTheAggregationWithoutStatistics)
{
    StatsRow r({10, 20});
    // Requested before the pass starts, so the aggregation has to notice it, return false and
    // leave Init_SalStats unset.
    ProgForm().RequestHalt();
    EXPECT_FALSE(r.sim.AggrSalinityStats());
    EXPECT_FALSE(r.sim.Init_SalStats);
}

TEST(SalinityStats, StoredStatisticsSurviveTheSimulationFile)
{
    StatsRow r(Shuffled(29));
    r.sim.Categories.Cats[Marsh].HasSalStats = true;
    ASSERT_TRUE(r.sim.AggrSalinityStats());
    const std::string fn = r.m.dir.File("stats.qlm");
    r.sim.Save(fn);
    const auto back = TQUELM_Simulation::Load(fn);
    ASSERT_TRUE(back);
    // Comparing the encoded records checks every encoded field at once, bit for bit, without
    // listing them here.
    std::vector<uint8_t> a(SalStatsBytes), b(SalStatsBytes);
    EncodeSalStats(r.Stats(), a.data());
    EncodeSalStats(back->Categories.Cats[Marsh].SalinityStats, b.data());
    EXPECT_EQ(a, b);
    // Shows that the loaded record holds the 29 cells and is not merely an empty one equal to
    // another.
    EXPECT_EQ(back->Categories.Cats[Marsh].SalinityStats.N[0], 29);
}

TEST(CalibrateSalinity, SaysWhatIsMissingAndWhetherTheWindowOpens)
{
    struct Case {
        bool flow;
        const char* salFile;
        bool stats;
        std::string error;
        bool opens;
    };
    const std::string noFlows =
        "You must first define Freshwater Flows (\"Set Map Attributes\") before Calibrating Salinity.";
    const std::string runFirst = "Salinity statistics must be calculated by running the model to the start of time-zero.";
    const std::string loadFirst = "Initially, salinity statistics can be run only after loading the map.";
    // The message and the window are independent: runFirst is reported while the window still
    // opens. A name of blanks counts as no file, so flows are required; a spreadsheet or a raster
    // does not need them. Existing statistics clear the message.
    const Case cases[] = {
        {false, "  ", false, noFlows, false},     {true, "", false, runFirst, true},
        {false, "st.XLSX", false, runFirst, true}, {true, "sal.asc", false, loadFirst, false},
        {false, "sal.asc", true, "", true},        {true, "", true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.salFile);
        TQUELM_Simulation sim(false);
        // A default flow is enough, as these checks turn on whether a flow exists, not on its
        // data.
        if (c.flow) sim.FWFlows.push_back(std::make_unique<TFWFlow>());
        sim.SalFileN = c.salFile;
        sim.Init_SalStats = c.stats;
        const SalinityCalibration r = sim.CalibrateSalinity();
        EXPECT_EQ(r.Error, c.error);
        EXPECT_EQ(r.OpenWindow, c.opens);
    }
}

}  // namespace
}  // namespace quelm
