// Distances to the tide lines against a search over every tide-line cell
// written here, and the SAV probability against its formula.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "core/compressed_cell.h"
#include "core/progress.h"
#include "engine/simulation.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;

// Classic categories.
constexpr int32_t DryLand = 1, TransMarsh = 6, RegMarsh = 7, TidalFlat = 10, EstuarineWater = 16;
constexpr float None = -9999;

struct Distances {
    std::vector<float> low, high;
    friend bool operator==(const Distances&, const Distances&) = default;
};

Distances Read(const MapCells& m)
{
    Distances d;
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) {
            const CompressedCell cell = m.sim.RetA(r, c);
            d.low.push_back(cell.D2MLLW);
            d.high.push_back(cell.D2MHHW);
        }
    return d;
}

// The search the pass stands for: every eligible cell against every
// tide-line cell, the nearest in whole cells, then metres.
Distances BruteForce(const MapCells& m)
{
    const TQUELM_Simulation& s = m.sim;
    std::vector<std::pair<int64_t, int64_t>> low, high;
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) {
            CompressedCell cell = s.RetA(r, c);
            const double e = GetMinElev(cell);
            const TSubSite& sub = s.Site.GetSubSite(c, r, cell);
            if (std::abs(e - sub.MLLW) < 0.03) low.emplace_back(r, c);
            if (std::abs(e - sub.MHHW) < 0.03) high.emplace_back(r, c);
        }
    const auto nearest = [&](const std::vector<std::pair<int64_t, int64_t>>& pts, int64_t r, int64_t c) {
        if (pts.empty()) return None;
        int64_t best = std::numeric_limits<int64_t>::max();
        for (const auto& [pr, pc] : pts) best = std::min(best, (pr - r) * (pr - r) + (pc - c) * (pc - c));
        return static_cast<float>(std::sqrt(static_cast<double>(best)) * s.Site.RunScale);
    };
    Distances d;
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) {
            const CompressedCell cell = s.RetA(r, c);
            const int32_t cat = GetCellCat(cell);
            const double e = GetMinElev(cell);
            const bool eligible = (cat == RegMarsh || cat == TidalFlat || cat == EstuarineWater) && e > -1.9 && e < 0.5;
            d.low.push_back(eligible ? nearest(low, r, c) : None);
            d.high.push_back(eligible ? nearest(high, r, c) : None);
        }
    return d;
}

// A random estuary of 37 x 53 cells of 7.5 m: tidal flats, marshes, water and
// dry land at elevations among which some sit on the tide lines, with a
// polygon subsite of other tide levels over part of it.
void RandomEstuary(MapCells& m, unsigned seed)
{
    TSubSite& g = m.sim.Site.GlobalSite;
    g.MHHW = 0.4;
    g.MLLW = -0.6;
    TSubSite& sub = m.sim.Site.AddSubSite();
    sub.MHHW = 0.2;
    sub.MLLW = -0.3;
    sub.SavePoly->SetPoints({{10, 5}, {40, 5}, {40, 30}, {10, 30}});
    m.sim.ScaleCalcs();
    std::mt19937 gen(seed);
    const int32_t cats[] = {DryLand, TransMarsh, RegMarsh, TidalFlat, EstuarineWater};
    const float elevs[] = {-2.5f, -1.9f, -1.2f, -0.61f, -0.6f, -0.3f, 0, 0.2f, 0.22f, 0.4f, 0.45f, 0.5f, 1.5f, 999};
    std::uniform_int_distribution<int> cat(0, 4), elev(0, 13);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) m.Set(r, c, m.Cell(cats[cat(gen)], elevs[elev(gen)]));
}

TEST(TideDistances, EqualTheFullSearchOnAnyNumberOfWorkers)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        MapCells m(37, 53, 7.5);
        RandomEstuary(m, seed);
        const Distances expected = BruteForce(m);
        for (const int32_t cpus : {1, 2, 3, 8}) {
            m.sim.CPUs = cpus;
            ASSERT_TRUE(m.sim.CalculateEucDistances());
            const Distances got = Read(m);
            ASSERT_EQ(got.low.size(), expected.low.size());
            for (size_t i = 0; i < got.low.size(); ++i) {
                ASSERT_EQ(got.low[i], expected.low[i]) << "seed " << seed << ", " << cpus << " CPUs, cell " << i;
                ASSERT_EQ(got.high[i], expected.high[i]) << "seed " << seed << ", " << cpus << " CPUs, cell " << i;
            }
        }
    }
}

TEST(TideDistances, TideLinesAndTheCellsThatGetDistances)
{
    MapCells m(1, 8, 10);
    m.sim.Site.GlobalSite.MHHW = 0.4;
    m.sim.Site.GlobalSite.MLLW = -0.5;
    m.Set(0, 0, m.Cell(DryLand, 0.4299f));          // on the MHHW line
    m.Set(0, 1, m.Cell(DryLand, 0.4301f));          // just off it
    m.Set(0, 2, m.Cell(TidalFlat, 0));              // 2 cells from MHHW
    m.Set(0, 3, m.Cell(EstuarineWater, -1.9001f));  // too deep
    m.Set(0, 4, m.Cell(RegMarsh, 0.5f));            // too high
    m.Set(0, 5, m.Cell(DryLand, 0));                // not wet
    m.Set(0, 6, m.Cell(EstuarineWater, -0.52f));    // on the MLLW line, and 6 cells from MHHW
    m.Set(0, 7, m.Cell(TransMarsh, 0));             // transitional: not counted
    ASSERT_TRUE(m.sim.CalculateEucDistances());
    const Distances d = Read(m);
    EXPECT_EQ(d.high, (std::vector<float>{None, None, 20, None, None, None, 60, None}));
    EXPECT_EQ(d.low, (std::vector<float>{None, None, 40, None, None, None, 0, None}));
}

TEST(TideDistances, ALineWithoutCellsGivesNoDistanceAndNoSAV)
{
    MapCells m(5, 5, 10);
    m.sim.Site.GlobalSite.MHHW = 0.4;
    m.sim.Site.GlobalSite.MLLW = -0.5;
    CompressedCell flat = m.Cell(TidalFlat, 0);
    flat.D2Mouth = 100;
    flat.MTLminusNAVD = 0.1f;
    m.SetAll(flat);
    m.Set(4, 4, m.Cell(TidalFlat, -0.5f));  // the only tide-line cell, on MLLW
    ASSERT_TRUE(m.sim.CalculateProbSAV(false));
    const CompressedCell c = m.sim.RetA(0, 0);
    EXPECT_EQ(c.D2MHHW, None);
    EXPECT_FLOAT_EQ(c.D2MLLW, static_cast<float>(std::sqrt(32.0) * 10));
    EXPECT_EQ(c.ProbSAV, 0);
    EXPECT_EQ(m.sim.SAV_KM, 0);
}

TEST(TideDistances, SquaredDistancesBeyond32Bits)
{
    // 50000 columns: the far end lies 49999 cells from the line, whose
    // square does not fit 32 bits.
    MapCells m(1, 50000, 1);
    m.sim.Site.GlobalSite.MHHW = 0.4;
    m.sim.Site.GlobalSite.MLLW = -0.5;
    m.SetAll(m.Cell(EstuarineWater, 0));
    m.Set(0, 0, m.Cell(DryLand, 0.4f));
    m.Set(0, 1, m.Cell(DryLand, -0.5f));
    m.sim.CPUs = 3;
    ASSERT_TRUE(m.sim.CalculateEucDistances());
    EXPECT_EQ(m.sim.RetA(0, 49999).D2MHHW, 49999);
    EXPECT_EQ(m.sim.RetA(0, 49999).D2MLLW, 49998);
    EXPECT_EQ(m.sim.RetA(0, 2).D2MHHW, 2);
}

// ---------------------------------------------------------------------------

// The SAV probability as one pass over the rows after the distances, cell by
// cell: what the distance passes compute along with the distances, in strips
// on any number of workers.
double SerialSAV(TQUELM_Simulation& s)
{
    const SAVParamsRec& k = s.SAVParams;
    double EV = 0;
    for (int32_t r = 0; r < s.Site.RunRows; ++r)
        for (int32_t c = 0; c < s.Site.RunCols; ++c) {
            CompressedCell cell = s.RetA(r, c);
            s.Site.GetSubSite(c, r, cell);
            const double DEM = GetMinElev(cell) + cell.MTLminusNAVD;
            const double d2m = cell.D2Mouth;
            float p = 0;
            if (!(cell.D2MLLW < -9998 || cell.D2MHHW < -9998 || DEM > 9 || d2m < 0)) {
                const double logit = k.Intcpt + k.C_DEM * DEM + k.C_DEM2 * (DEM * DEM) + k.C_DEM3 * (DEM * DEM * DEM) +
                                     k.C_D2MLLW * cell.D2MLLW + k.C_D2MHHW * cell.D2MHHW + k.C_D2M * d2m +
                                     k.C_D2M2 * (d2m * d2m);
                const double prob = logit < -100 ? 0 : 1 / (1 + std::exp(-logit));
                p = std::isfinite(logit) && std::isfinite(prob) ? static_cast<float>(prob) : 0;
                EV += s.Site.RunScale * s.Site.RunScale * p * 1e-6;
            }
            cell.ProbSAV = p;
            s.SetA(r, c, cell);
        }
    return EV;
}

TEST(TideDistances, SquaredDistancesJustWithin32Bits)
{
    // Rows of 2 x 23,000 and 23,001 columns, whose squares the pass adds in
    // 32 bits, and of 23,170, the first it adds in 64, a tide line at either
    // end: exact distances either way, on one worker and on several.
    for (const int32_t cols : {23000, 23001, 23170}) {
        MapCells m(2, cols, 1);
        m.sim.Site.GlobalSite.MHHW = 0.4;
        m.sim.Site.GlobalSite.MLLW = -0.5;
        m.SetAll(m.Cell(EstuarineWater, 0));
        m.Set(1, 0, m.Cell(DryLand, 0.4f));
        m.Set(0, cols - 1, m.Cell(DryLand, -0.5f));
        for (const int32_t cpus : {1, 3}) {
            m.sim.CPUs = cpus;
            ASSERT_TRUE(m.sim.CalculateEucDistances());
            const auto expect = [&](int32_t r, int32_t c, double high, double low) {
                EXPECT_EQ(m.sim.RetA(r, c).D2MHHW, static_cast<float>(high)) << cols << " columns, cell " << r << "," << c;
                EXPECT_EQ(m.sim.RetA(r, c).D2MLLW, static_cast<float>(low)) << cols << " columns, cell " << r << "," << c;
            };
            const double far = cols - 1;
            expect(0, 0, 1, std::sqrt(far * far + 1));
            expect(1, cols - 1, far, 1);
            const double half = cols / 2;
            expect(0, cols / 2, std::sqrt(half * half + 1), far - half);
        }
    }
}

TEST(TideDistances, TheSAVProbabilityWithTheDistancesEqualsASerialPassOnAnyNumberOfWorkers)
{
    for (const unsigned seed : {4u, 5u, 6u}) {
        MapCells m(71, 43, 7.5);
        RandomEstuary(m, seed);
        m.sim.SAVParams = {0.5, 1.2, -0.8, 0.3, -0.004, 0.002, -0.0005, 1e-7};
        // What earlier steps left: probabilities, distances on cells that no
        // longer get any, subsites cached or not.
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> pick(0, 5);
        for (int r = 0; r < m.rows; ++r)
            for (int c = 0; c < m.cols; ++c) {
                CompressedCell cell = m.sim.RetA(r, c);
                cell.D2Mouth = pick(gen) == 0 ? -9999.0f : static_cast<float>(100 * pick(gen));
                cell.MTLminusNAVD = 0.1f * static_cast<float>(pick(gen));
                cell.ProbSAV = pick(gen) < 2 ? 0.25f : (pick(gen) == 0 ? -0.0f : 0.0f);
                if (pick(gen) < 2) cell.D2MLLW = cell.D2MHHW = 30;
                cell.SubsiteIndex = static_cast<int16_t>(pick(gen) < 3 ? -9999 : pick(gen) % 2);
                m.Set(r, c, cell);
            }
        std::vector<CompressedCell> start;
        for (int r = 0; r < m.rows; ++r)
            for (int c = 0; c < m.cols; ++c) start.push_back(m.sim.RetA(r, c));
        const auto restore = [&] {
            for (int r = 0; r < m.rows; ++r)
                for (int c = 0; c < m.cols; ++c) m.Set(r, c, start[m.Index(r, c)]);
        };
        m.sim.CPUs = 1;
        ASSERT_TRUE(m.sim.CalculateEucDistances());
        const double expectedKm = SerialSAV(m.sim);
        std::vector<CompressedCell> expected;
        for (int r = 0; r < m.rows; ++r)
            for (int c = 0; c < m.cols; ++c) expected.push_back(m.sim.RetA(r, c));
        ASSERT_GT(expectedKm, 0);
        for (const int32_t cpus : {1, 2, 3, 8}) {
            restore();
            m.sim.CPUs = cpus;
            ASSERT_TRUE(m.sim.CalculateProbSAV(false));
            EXPECT_EQ(m.sim.SAV_KM, expectedKm) << "seed " << seed << ", " << cpus << " CPUs";
            for (int r = 0; r < m.rows; ++r)
                for (int c = 0; c < m.cols; ++c) {
                    const CompressedCell got = m.sim.RetA(r, c);
                    const CompressedCell& want = expected[m.Index(r, c)];
                    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                        << "seed " << seed << ", " << cpus << " CPUs, row " << r << ", column " << c;
                }
        }
    }
}

// Records on which threads the progress form is reached (painted, or its
// events processed), and halts at the n-th time it is during the distance
// passes: while shown (a hidden form has no halt button to press) and before
// the SAV probability's last look at the gauge, which ends the operation
// (a halt asked after it is for the operation that follows).
class HaltingView final : public ProgressView {
public:
    void Refresh(const TProgress&) override { Reached(); }
    void ProcessEvents() override { Reached(); }
    std::set<std::thread::id> threads;
    std::set<std::string> captions;  // the label whenever the form is reached
    int reached = 0;
    int haltAt = 0;  // 0: never
    std::string haltedAt;  // the label when the halt was asked

private:
    void Reached()
    {
        threads.insert(std::this_thread::get_id());
        if (!ProgForm().Shown || ProgForm().ProgressLabel.Caption == "Calculating Probability of SAV") return;
        captions.insert(ProgForm().ProgressLabel.Caption);
        if (++reached != haltAt) return;
        ProgForm().SimHalted = true;
        haltedAt = ProgForm().ProgressLabel.Caption;
    }
};

TEST(TideDistances, AHaltAskedDuringAnyPassIsAnsweredAndOnlyTheCallingThreadReachesTheForm)
{
    // A halt asked at any moment the form is reached, in any of the three
    // passes on any number of workers: the pass answers it (the distances
    // and SAV probability return false and no halt is left pending), and the
    // workers' progress reaches the form only through this thread.
    for (const int32_t cpus : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::to_string(cpus) + " CPUs");
        MapCells m(71, 43, 7.5);
        RandomEstuary(m, 9);
        m.sim.CPUs = cpus;
        HaltingView view;
        ProgForm().SetView(&view);
        ASSERT_TRUE(m.sim.CalculateProbSAV(false));
        const int reaches = view.reached;
        const std::string workers = "Calc. Euclidean Distances (" + std::to_string(cpus) + " CPUs) ";
        EXPECT_TRUE(view.captions.count(cpus > 1 ? "Locating MLLW, MHHW " : "Locating MLLW, MHHW"));
        EXPECT_TRUE(view.captions.count(cpus > 1 ? workers : "Calculating Euclidean Distances"));
        std::set<std::string> halts;  // the labels of the halts asked
        for (int n = 1; n <= reaches; ++n) {
            HaltingView halting;
            halting.haltAt = n;
            ProgForm().SetView(&halting);
            const bool completed = m.sim.CalculateProbSAV(false);
            // The workers' timing changes how often the form is reached.
            if (halting.reached < n) continue;
            halts.insert(halting.haltedAt);
            EXPECT_FALSE(completed) << "halt at reach " << n << " of " << reaches;
            EXPECT_FALSE(ProgForm().SimHalted) << "halt at reach " << n;
            EXPECT_EQ(halting.threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
        // Halts in the first pass and in the two others.
        EXPECT_EQ(halts, view.captions);
        EXPECT_EQ(view.threads, std::set<std::thread::id>{std::this_thread::get_id()});
        ProgForm().SetView(nullptr);
    }
}

double Logistic(double logit) { return 1 / (1 + std::exp(-logit)); }

class SAVProbability : public ::testing::Test {
protected:
    SAVProbability()
    {
        m.sim.Site.GlobalSite.MHHW = 0.4;
        m.sim.Site.GlobalSite.MLLW = -0.5;
        m.SetAll(m.Cell(DryLand, 3));
        m.Set(0, 0, m.Cell(DryLand, 0.4f));   // MHHW
        m.Set(0, 3, m.Cell(DryLand, -0.5f));  // MLLW
        for (int c = 0; c < 4; ++c) {
            CompressedCell wet = m.Cell(TidalFlat, -0.25f);
            wet.MTLminusNAVD = 0.75f;  // 0.5 m above NAVD88
            wet.D2Mouth = 1200;
            m.Set(1, c, wet);
        }
    }
    MapCells m{2, 4, 30};
};

TEST_F(SAVProbability, EligibleCellsGetTheLogisticOfTheirRegression)
{
    SAVParamsRec& k = m.sim.SAVParams;
    k = {0.5, 1.2, -0.8, 0.3, -0.004, 0.002, -0.0005, 1e-7};
    CompressedCell noMouth = m.sim.RetA(1, 3);
    noMouth.D2Mouth = -1;  // no distance to the mouth
    m.Set(1, 3, noMouth);
    ASSERT_TRUE(m.sim.CalculateProbSAV(false));
    double ev = 0;
    for (int c = 0; c < 3; ++c) {
        const CompressedCell cell = m.sim.RetA(1, c);
        const double DEM = 0.5, d2m = 1200;
        const double logit = k.Intcpt + k.C_DEM * DEM + k.C_DEM2 * DEM * DEM + k.C_DEM3 * DEM * DEM * DEM +
                             k.C_D2MLLW * cell.D2MLLW + k.C_D2MHHW * cell.D2MHHW + k.C_D2M * d2m + k.C_D2M2 * d2m * d2m;
        EXPECT_NEAR(cell.ProbSAV, Logistic(logit), 1e-6) << c;
        EXPECT_GT(cell.ProbSAV, 0.01);
        ev += 30.0 * 30.0 * cell.ProbSAV * 1e-6;
    }
    EXPECT_FLOAT_EQ(m.sim.RetA(1, 0).D2MHHW, static_cast<float>(std::sqrt(1.0) * 30));
    EXPECT_FLOAT_EQ(m.sim.RetA(1, 0).D2MLLW, static_cast<float>(std::sqrt(10.0) * 30));
    EXPECT_EQ(m.sim.RetA(1, 3).ProbSAV, 0);
    EXPECT_EQ(m.sim.RetA(0, 1).ProbSAV, 0);  // dry land
    EXPECT_NEAR(m.sim.SAV_KM, ev, 1e-15);
}

TEST_F(SAVProbability, TheLogitDecidesAtItsLimits)
{
    struct Case {
        const char* what;
        SAVParamsRec k;
        float p;
    } cases[] = {
        {"all coefficients 0", {}, 0.5f},
        {"logit -100.5", {-100.5, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"logit -99", {-99, 0, 0, 0, 0, 0, 0, 0}, static_cast<float>(Logistic(-99))},
        {"logit far above", {1e6, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"a coefficient not a number", {std::nan(""), 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        m.sim.SAVParams = c.k;
        ASSERT_TRUE(m.sim.CalculateProbSAV(false));
        for (int col = 0; col < 4; ++col) EXPECT_EQ(m.sim.RetA(1, col).ProbSAV, c.p) << c.what;
        EXPECT_DOUBLE_EQ(m.sim.SAV_KM, 4 * 30 * 30 * static_cast<double>(c.p) * 1e-6) << c.what;
    }
}

}  // namespace
}  // namespace quelm
