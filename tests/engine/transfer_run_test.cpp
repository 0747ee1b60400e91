// The transfer and the elevation update inside whole runs: a transect of dry
// land whose cells flood in known years, the area totals of every output area
// at every step, the refusal of category lists the area sums cannot hold, and
// the elevation update on any number of worker threads.
//
// The transect: 3 rows x 6 columns of 30 m of undeveloped dry land on flat
// cells at 0.6, 0.85, 1.1, 1.35, 1.6 and 2.5 m; no water, so no water flags
// and no inundation rule but the default targets. The sea rises 1 m from
// 2000 to 2100 on a straight line, 0.25 m per 25-year step, and nothing
// accretes. Bounds (tide range 1 m, salt boundary 0.5 m): dry land 0.5 m
// (1 salt boundary), transitional marsh 0.5 m (1 half tide), regularly
// flooded marsh 0 m, tidal flat -0.5 m. Each step every slot below its bound
// turns whole into its default target: dry land into transitional marsh,
// that into regularly flooded marsh, that into tidal flat. By hand:
//   year  0.6  0.85  1.1  1.35  1.6  2.5
//   2000  D    D     D    D     D    D
//   2025  T    D     D    D     D    D      (0.35 < 0.5)
//   2050  R    T     D    D     D    D
//   2075  F    R     T    D     D    D
//   2100  F    F     R    T     D    D      (the flat at -0.40 stays)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/shared_routines.h"
#include "engine/accretion.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"
#include "support/recording_messages.h"
#include "support/generated_bay.h"
#include "support/site_rasters.h"
#include "support/step_recorder.h"
#include "support/temp_dir.h"
#include "tools/site_generator.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::StepRecorder;
using test::TempDir;
using test::WriteAsc;

constexpr int32_t D = 1, T = 6, R = 7, F = 10;  // classic categories

class CpuOverride {
public:
    explicit CpuOverride(int32_t n) { SetLogicalCpuCountOverride(n); }
    ~CpuOverride() { SetLogicalCpuCountOverride(0); }
};

struct Transect {
    TempDir dir;
    TQUELM_Simulation sim{false};

    Transect()
    {
        std::vector<double> elev, codes, slope;
        for (int r = 0; r < 3; ++r)
            for (double e : {0.6, 0.85, 1.1, 1.35, 1.6, 2.5}) {
                elev.push_back(e);
                codes.push_back(2);
                slope.push_back(0);
            }
        WriteAsc(dir.File("dem.asc"), 3, 6, elev, 30);
        WriteAsc(dir.File("nwi.asc"), 3, 6, codes, 30);
        WriteAsc(dir.File("slope.asc"), 3, 6, slope, 30);
        sim.ElevFileN = dir.File("dem.asc");
        sim.NWIFileN = dir.File("nwi.asc");
        sim.SLPFileN = dir.File("slope.asc");
        sim.OutputFileN = dir.File("out.csv");
        test::SetReadGrid(sim, 3, 6, 30);
        TSubSite& g = sim.Site.GlobalSite;
        g.NWI_Photo_Date = g.DEM_date = 2000;
        g.GTideRange = 1;
        g.SaltElev = 0.5;
        sim.Complete_RunRec = false;
        sim.UseSoilSaturation = false;
        sim.IPCC_Scenarios.fill(false);
        sim.IPCC_Estimates.fill(false);
        sim.Prot_To_Run = {true, false, false};
        TTimeSerSLR& series = sim.TimeSerSLRs.emplace_back();
        series.BaseYear = 2000;
        series.SLRArr = {{2100, 1.0}};
        // Output site 1: rows 1 and 2 of the first three columns.
        sim.Site.AddOutputSite().SaveRec = {0, 1, 2, 2};
    }
};

TEST(TransferRunTest, CellsOfTheTransectFloodInTheirYears)
{
    const std::map<std::string, std::vector<int32_t>> expected = {
        {"Map at Year 2000", {D, D, D, D, D, D}}, {"Map at Year 2025", {T, D, D, D, D, D}},
        {"Map at Year 2050", {R, T, D, D, D, D}}, {"Map at Year 2075", {F, R, T, D, D, D}},
        {"Map at Year 2100", {F, F, R, T, D, D}},
    };
    for (const int32_t cpus : {1, 4}) {
        SCOPED_TRACE(std::to_string(cpus) + " threads");
        CpuOverride threads(cpus);
        Transect t;
        StepRecorder rec(t.sim);
        std::vector<std::string> seen;
        rec.OnPause = [&](TQUELM_Simulation& s, const std::string& title) {
            const auto it = expected.find(title);
            if (it == expected.end()) return;
            seen.push_back(title);
            for (int32_t r = 0; r < 3; ++r)
                for (int32_t c = 0; c < 6; ++c)
                    EXPECT_EQ(GetCellCat(s.RetA(r, c)), it->second[static_cast<size_t>(c)])
                        << title << " row " << r << " column " << c;
        };
        t.sim.ExecuteRun();
        EXPECT_FALSE(t.sim.UserStop);
        EXPECT_EQ(t.sim.CPUs, cpus);
        EXPECT_EQ(seen.size(), expected.size());

        // The flat that the first column became sits 1 m below its 0.6 m.
        const CompressedCell first = t.sim.RetA(0, 0);
        EXPECT_NEAR(CatElev(first, F), -0.4, 1e-6);
        EXPECT_NEAR(CatElev(t.sim.RetA(2, 3), T), 0.35, 1e-6);
        // Areas of the last step in m2: 6 cells of flat, 3 of each other class.
        EXPECT_DOUBLE_EQ(t.sim.CatSums[0][F], 6 * 900.0);
        EXPECT_DOUBLE_EQ(t.sim.CatSums[0][R], 3 * 900.0);
        EXPECT_DOUBLE_EQ(t.sim.CatSums[0][T], 3 * 900.0);
        EXPECT_DOUBLE_EQ(t.sim.CatSums[0][D], 6 * 900.0);
        // Output site 1 (rows 1-2, columns 0-2): 4 cells of flat, 2 of marsh.
        EXPECT_DOUBLE_EQ(t.sim.CatSums[1][F], 4 * 900.0);
        EXPECT_DOUBLE_EQ(t.sim.CatSums[1][R], 2 * 900.0);
        EXPECT_DOUBLE_EQ(t.sim.CatSums[1][D], 0);
    }
}

TEST(TransferRunTest, EveryAreaKeepsItsTotalAtEveryStep)
{
    // The example: whatever converts, inundates or erodes, the categories of
    // each output area add up to the same area at every step (to rounding).
    CpuOverride threads(3);
    TempDir dir;
    std::filesystem::copy(std::string(QUELM_SOURCE_DIR) + "/examples/bay", dir.Path());
    std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load(dir.File("bay.txt"));
    ASSERT_TRUE(sim);
    sim->Site.AddOutputSite().SaveRec = {10, 5, 70, 40};
    sim->SaveGIS = false;
    StepRecorder rec(*sim);
    int steps = 0;
    rec.OnPause = [&](TQUELM_Simulation& s, const std::string& title) {
        if (title.rfind("Map at Year", 0) != 0) return;
        ++steps;
        ASSERT_EQ(s.CatSums.size(), 2u);
        const double whole = std::accumulate(s.CatSums[0].begin(), s.CatSums[0].end(), 0.0);
        const double site = std::accumulate(s.CatSums[1].begin(), s.CatSums[1].end(), 0.0);
        // Widths are singles: each conversion may leave a cell's widths a few
        // micrometres off its 30 m.
        EXPECT_NEAR(whole, 120.0 * 80 * 900, 1e-6 * 120 * 80 * 900) << title;
        EXPECT_NEAR(site, 61.0 * 36 * 900, 1e-6 * 61 * 36 * 900) << title;
    };
    sim->ExecuteRun();
    EXPECT_FALSE(sim->UserStop);
    EXPECT_EQ(steps, 5);  // time zero and four steps
}

TEST(TransferRunTest, AListOfMoreCategoriesThanTheSumsHoldIsRefusedBeforeARun)
{
    Transect t;
    while (t.sim.Categories.NCats() <= MaxCategories) t.sim.Categories.Cats.emplace_back();
    MessageRecorder messages;
    StepRecorder rec(t.sim);
    t.sim.ExecuteRun();
    EXPECT_TRUE(t.sim.UserStop);
    EXPECT_TRUE(rec.Titles.empty()) << "nothing was read or run";
    ASSERT_FALSE(messages.Shown.empty());
    EXPECT_EQ(messages.Shown.back().Text,
              "Land categories: the list holds 32 categories; a run can use at most 31.");
}

TEST(TransferRunTest, AHaltRequestedBetweenStepsEndsTheRun)
{
    for (const int32_t cpus : {1, 3}) {
        CpuOverride threads(cpus);
        Transect t;
        StepRecorder rec(t.sim);
        rec.OnPause = [](TQUELM_Simulation&, const std::string& title) {
            if (title == "Map at Year 2025") ProgForm().RequestHalt();
        };
        t.sim.ExecuteRun();
        EXPECT_TRUE(t.sim.UserStop);
        EXPECT_EQ(rec.Titles.back(), "Map at Year 2025") << cpus;
        EXPECT_TRUE(ProgForm().Update2Gages(0, 0)) << "the halt request was used up";
    }
}

TEST(TransferRunTest, AConversionIntoNoCategoryEndsTheRunWithItsMessage)
{
    // Tidal flat next to estuarine water erodes 1 m/yr into "no category":
    // the first step after time zero fails, on any number of threads.
    for (const int32_t cpus : {1, 3}) {
        CpuOverride threads(cpus);
        TempDir dir;
        TQUELM_Simulation sim(false);
        WriteAsc(dir.File("dem.asc"), 2, 4, {-0.2, -0.2, -1, -1, -0.2, -0.2, -1, -1}, 30);
        WriteAsc(dir.File("nwi.asc"), 2, 4, {11, 11, 17, 17, 11, 11, 17, 17}, 30);
        WriteAsc(dir.File("slope.asc"), 2, 4, std::vector<double>(8, 0), 30);
        sim.ElevFileN = dir.File("dem.asc");
        sim.NWIFileN = dir.File("nwi.asc");
        sim.SLPFileN = dir.File("slope.asc");
        sim.OutputFileN = dir.File("out.csv");
        test::SetReadGrid(sim, 2, 4, 30);
        TSubSite& g = sim.Site.GlobalSite;
        g.NWI_Photo_Date = g.DEM_date = 2000;
        g.GTideRange = 1;
        g.SaltElev = 0.5;
        g.TFlatErosion = 1;
        sim.Categories.Cats[10].ErodeTo = NoCategory;
        sim.Complete_RunRec = false;
        sim.IPCC_Scenarios.fill(false);
        sim.IPCC_Estimates.fill(false);
        sim.Prot_To_Run = {true, false, false};
        sim.Fixed_Scenarios[0] = true;
        MessageRecorder messages;
        StepRecorder rec(sim);
        sim.ExecuteRun();
        EXPECT_TRUE(sim.UserStop);
        EXPECT_EQ(rec.Titles.back(), "Map at Year 2000") << "time zero has no erosion (a step of 0 years)";
        ASSERT_FALSE(messages.Shown.empty());
        EXPECT_NE(messages.Shown.back().Text.find("Convert to Blank Category Error, Category Setup for number 10"),
                  std::string::npos)
            << messages.Shown.back().Text;
    }
}

// ---------------------------------------------------------------------------
// The erosion pass's views, made again only where the inundation pass changed
// cells

// A generated bay read into the store as the transfer's stage bench reads it,
// the sea raised 0.6 m a step so that cells change in every step; at
// optimisation level 2 its open water is untracked.
struct BaySteps {
    TempDir dir;
    TQUELM_Simulation sim{false};
    explicit BaySteps(int32_t Cpus, uint16_t Level = 1)
    {
        test::ReadGeneratedBay(sim, sitegen::TBaySite({120, 150, 30, 500000, 4100000}), dir.Path().string());
        sim.ScaleCalcs();
        sim.OptimizeLevel = Level;
        EXPECT_TRUE(sim.MakeDataFile(false, "", ""));
        const size_t cells = static_cast<size_t>(sim.Site.RunRows) * static_cast<size_t>(sim.Site.RunCols);
        sim.BMatrix.assign(cells, 0);
        sim.ErodeMatrix.assign(cells, 0);
        sim.Site.InitElevVars();
        sim.CPUs = Cpus;
        sim.Site.GlobalSite.DeltaT = 25;
        sim.Site.GlobalSite.SLRise = 0.6;
        sim.Year = 2035;
        sim.TimeZero = false;
        sim.CatSums.assign(static_cast<size_t>(sim.NumOutputAreas()), {});
    }
    // The water flags and the connectivity of a step.
    bool Prepare(bool Later)
    {
        return sim.ChngWater(true, Later) && (!sim.CheckConnectivity || sim.Calc_Inund_Connectivity());
    }
};

TEST(TransferViewsTest, TheErosionViewsMadeWhereCellsChangedAreTheViewsOfEveryCell)
{
    // At level 2 the subsite the transfer finds for an untracked cell's copy
    // is not a change: the blocks of unchanged open water are not made again.
    for (const uint16_t level : {1, 2})
    for (const int32_t cpus : {1, 2, 3, 8}) {
        SCOPED_TRACE("level " + std::to_string(level));
        BaySteps bay(cpus, level);
        TQUELM_Simulation& s = bay.sim;
        const int32_t rows = s.Site.RunRows, cols = s.Site.RunCols, last = rows - 1;
        const int64_t cells = int64_t{rows} * cols;
        for (int32_t step = 0; step < 3; ++step) {
            ASSERT_TRUE(bay.Prepare(step > 0));
            s.BeginTransfer(false);
            EXPECT_EQ(s.TransferViewsMade(), cells);
            ASSERT_TRUE(s.Inundate_Erode(0, last, "", nullptr, false));
            s.BeginTransfer(true);
            // The first step floods what lies below the bounds (the sea is
            // not raised again: the later steps change less or nothing).
            if (step == 0) {
                EXPECT_GT(s.TransferViewsMade(), 0) << "on " << cpus << " threads";
            }
            EXPECT_LT(s.TransferViewsMade(), cells / 2) << "step " << step << " on " << cpus << " threads";
            // Open water, tracked or not, changes in no later step.
            if (step > 0) {
                EXPECT_LT(s.TransferViewsMade(), cells / 10) << "step " << step << " on " << cpus << " threads";
            }
            TCellViews every;
            every.Fit(rows, cols);
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < cols; ++c) every.Set(r, c, s.RetA(r, c), s.Categories.NCats());
            int64_t differ = 0;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < cols; ++c)
                    differ += std::memcmp(&every.At(r, c), &s.TransferViews().At(r, c), sizeof(TCellView)) != 0;
            EXPECT_EQ(differ, 0) << "step " << step << " on " << cpus << " threads";
            ASSERT_TRUE(s.Inundate_Erode(0, last, "", nullptr, true));
            EXPECT_TRUE(s.EndTransfer(true));
        }
    }
}

// A pass over only some rows leaves the erosion views to be made whole.
TEST(TransferViewsTest, EveryErosionViewIsMadeAfterAPartialInundationPass)
{
    BaySteps bay(1);
    TQUELM_Simulation& s = bay.sim;
    ASSERT_TRUE(bay.Prepare(false));
    s.BeginTransfer(false);
    ASSERT_TRUE(s.Inundate_Erode(0, s.Site.RunRows / 2, "", nullptr, false));
    s.BeginTransfer(true);
    EXPECT_EQ(s.TransferViewsMade(), int64_t{s.Site.RunRows} * s.Site.RunCols);
    s.EndTransfer(false);
}

// ---------------------------------------------------------------------------
// The erosion pass's area sums, found a row at a time

// The bay of BaySteps with output sites of both shapes (a rectangle given
// corner to corner backwards, a polygon reaching beyond the grid, one with no
// points) and Ros random raster output sites; the whole map counts only the
// raster sites' cells with OnlyROS.
void AddOutputAreas(BaySteps& Bay, int32_t Ros, bool OnlyROS, uint32_t Seed)
{
    TQUELM_Simulation& s = Bay.sim;
    const int32_t rows = s.Site.RunRows, cols = s.Site.RunCols;
    s.Site.AddOutputSite().ScaleRec = {cols - 10, rows - 20, 40, 30};
    TOutputSite2& poly = s.Site.AddOutputSite();
    poly.UsePolygon = true;
    poly.ScalePoly = std::make_shared<TPolygon>();
    poly.ScalePoly->SetPoints({{-5, 10}, {cols / 2, rows + 4}, {cols + 3, 40}, {60, 70}});
    TOutputSite2& empty = s.Site.AddOutputSite();
    empty.UsePolygon = true;
    empty.ScalePoly = std::make_shared<TPolygon>();
    s.Site.AddOutputSite().ScaleRec = {0, 0, cols - 1, 0};  // the first row
    s.Site.MaxROS = Ros;
    s.ROSArray.clear();
    if (Ros > 0) {
        std::mt19937 rng(Seed);
        s.ROSArray.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
        for (uint8_t& k : s.ROSArray) k = static_cast<uint8_t>(std::uniform_int_distribution<int32_t>(0, Ros + 1)(rng));
    }
    s.SaveROSArea = OnlyROS;
    s.CatSums.assign(static_cast<size_t>(s.NumOutputAreas()), {});
    s.CatSums[0][3] = 0.1;  // the sums add to what they hold
}

TEST(TransferAreaSumsTest, TheRowsSumsAreTheCellByCellSumsOnAnyNumberOfThreads)
{
    struct Case {
        const char* what;
        int32_t ros;
        bool onlyROS;
    };
    const Case cases[] = {{"no raster sites", 0, false},
                          {"raster sites", 5, false},
                          {"raster sites, the whole map of their cells only", 5, true}};
    for (const Case& c : cases)
        for (const uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
            // The reference: the erosion pass cell by cell through the
            // transfer's own sums.
            BaySteps ref(1);
            TQUELM_Simulation& r = ref.sim;
            AddOutputAreas(ref, c.ros, c.onlyROS, seed);
            ASSERT_TRUE(ref.Prepare(false));
            r.BeginTransfer(false);
            ASSERT_TRUE(r.Inundate_Erode(0, r.Site.RunRows - 1, "", nullptr, false));
            r.BeginTransfer(true);
            for (int32_t row = 0; row < r.Site.RunRows; ++row)
                for (int32_t col = 0; col < r.Site.RunCols; ++col) {
                    CompressedCell cell = r.RetA(row, col);
                    r.TRANSFER(cell, row, col, true);
                    r.SetA(row, col, cell);
                }
            ASSERT_TRUE(r.EndTransfer(true));
            const std::vector<std::array<double, MaxCategories>> expected = r.CatSums;
            ASSERT_EQ(expected.size(), static_cast<size_t>(5 + c.ros));
            for (size_t a = 0; a < expected.size(); ++a) {
                if (a == 3) continue;  // the site of no points
                EXPECT_GT(std::accumulate(expected[a].begin(), expected[a].end(), 0.0), 0) << "area " << a;
            }

            for (const int32_t cpus : {1, 2, 3, 8}) {
                BaySteps bay(cpus);
                TQUELM_Simulation& s = bay.sim;
                AddOutputAreas(bay, c.ros, c.onlyROS, seed);
                ASSERT_TRUE(bay.Prepare(false));
                s.BeginTransfer(false);
                const int32_t last = s.Site.RunRows - 1;
                bool ok = true;
                if (cpus < 2) {
                    ok = s.Inundate_Erode(0, last, "", nullptr, false);
                    s.BeginTransfer(true);
                    ok = ok && s.Inundate_Erode(0, last, "", nullptr, true);
                } else {
                    ok = RunTransferPass(
                        s.Site.RunRows, cpus, "",
                        [&s](int32_t StR, int32_t EnR, bool ErodeTask, trunthread* worker) {
                            return s.Inundate_Erode(StR, EnR, "", worker, ErodeTask);
                        },
                        {}, [&s] { s.BeginTransfer(true); });
                }
                ASSERT_TRUE(ok);
                ASSERT_TRUE(s.EndTransfer(true));
                ASSERT_EQ(s.CatSums.size(), expected.size());
                for (size_t a = 0; a < expected.size(); ++a)
                    EXPECT_EQ(std::memcmp(s.CatSums[a].data(), expected[a].data(), sizeof(expected[a])), 0)
                        << "area " << a << ", " << cpus << " threads";
            }
        }
}

// ---------------------------------------------------------------------------
// The transfer row by row

// What a step's transfer leaves: every cell as stored, the index map, the
// erosion and stored-elevation words and the area sums.
struct TransferOutcome {
    std::vector<CompressedCell> Cells;
    MapDisk Codes;
    MapWord Erode, DataElev;
    std::vector<std::array<double, MaxCategories>> Sums;

    explicit TransferOutcome(const TQUELM_Simulation& s)
        : Codes(s.MapMatrix), Erode(s.ErodeMatrix), DataElev(s.DataElev), Sums(s.CatSums)
    {
        for (int32_t r = 0; r < s.Site.RunRows; ++r)
            for (int32_t c = 0; c < s.Site.RunCols; ++c) Cells.push_back(s.RetA(r, c));
    }
    // Byte for byte.
    friend bool operator==(const TransferOutcome& a, const TransferOutcome& b)
    {
        const auto sameSums = [&] {
            return a.Sums.size() == b.Sums.size() &&
                   std::memcmp(a.Sums.data(), b.Sums.data(), a.Sums.size() * sizeof(a.Sums[0])) == 0;
        };
        return a.Cells.size() == b.Cells.size() &&
               std::memcmp(a.Cells.data(), b.Cells.data(), a.Cells.size() * sizeof(CompressedCell)) == 0 &&
               a.Codes == b.Codes && a.Erode == b.Erode && a.DataElev == b.DataElev && sameSums();
    }
};

// The bay of BaySteps with Seed's mix: the site's offshore direction and
// three subsites over bands of columns, each easterly or westerly with its own
// rise; some cells lowered, some protected; soil saturation, the Bruun rule,
// the protection of developed land and the connectivity on or off; the output
// areas of AddOutputAreas.
void MixRowWalks(BaySteps& Bay, uint32_t Seed)
{
    TQUELM_Simulation& s = Bay.sim;
    std::mt19937 rng(Seed);
    const auto pick = [&](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(rng); };
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto alongRows = [&] { return pick(2) == 0 ? WaveDirection::Easterly : WaveDirection::Westerly; };
    const int32_t rows = s.Site.RunRows, cols = s.Site.RunCols;
    s.Site.GlobalSite.Direction_OffShore = alongRows();
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t x0 = pick(cols), x1 = std::min(cols, x0 + 10 + pick(cols / 2));
        TSubSite& sub = s.Site.AddSubSite();
        sub = TSubSite::CreateWith(s.Site.GlobalSite);
        sub.Description = "Band " + std::to_string(k);
        sub.ScalePoly = std::make_shared<TPolygon>();
        sub.ScalePoly->SetPoints({{x0, -1}, {x1, -1}, {x1, rows + 1}, {x0, rows + 1}});
        sub.Direction_OffShore = alongRows();
        sub.DeltaT = 25;
        sub.SLRise = uniform(0.2, 0.8);
    }
    s.Site.InitElevVars();
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            CompressedCell cell = s.RetA(r, c);
            cell.SubsiteIndex = -9999;  // found again, in the subsites
            if (pick(4) == 0)
                for (float& e : cell.MinElevs)
                    if (e < 999) e = static_cast<float>(e + uniform(-0.5, 0.1));
            if (pick(25) == 0) cell.PROT_Num = 1;
            s.SetA(r, c, cell);
        }
    s.UseSoilSaturation = (Seed & 1) != 0;
    s.UseBruun = (Seed & 2) != 0;
    s.ProtectDeveloped = Seed % 3 == 0;
    s.CheckConnectivity = Seed % 3 != 1;
    AddOutputAreas(Bay, 3, Seed == 2, Seed);
}

TEST(TransferByRowsTest, WalksAlongRowsAsksEveryOffshoreDirection)
{
    TSite site;
    for (const WaveDirection d : {WaveDirection::Easterly, WaveDirection::Westerly}) {
        site.GlobalSite.Direction_OffShore = d;
        EXPECT_TRUE(WalksAlongRows(site));
    }
    site.AddSubSite().Direction_OffShore = WaveDirection::Easterly;
    EXPECT_TRUE(WalksAlongRows(site));
    for (const WaveDirection d : {WaveDirection::Southerly, WaveDirection::Northerly}) {
        site.SubSite(0).Direction_OffShore = d;
        EXPECT_FALSE(WalksAlongRows(site));
        site.SubSite(0).Direction_OffShore = WaveDirection::Westerly;
        site.GlobalSite.Direction_OffShore = d;
        EXPECT_FALSE(WalksAlongRows(site));
        site.GlobalSite.Direction_OffShore = WaveDirection::Easterly;
    }
}

TEST(TransferByRowsTest, RowByRowGivesTheTwoPassesOnAnyNumberOfThreads)
{
    for (const uint16_t level : {1, 2})
        for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", seed " + std::to_string(seed));
            // The reference: the inundation pass over every cell, then the
            // erosion pass, on one thread, step after step.
            BaySteps ref(1, level);
            MixRowWalks(ref, seed);
            ASSERT_TRUE(WalksAlongRows(ref.sim.Site));
            std::vector<TransferOutcome> expected;
            for (int32_t step = 0; step < 3; ++step) {
                ASSERT_TRUE(ref.sim.UpdateElevations());
                ASSERT_TRUE(ref.Prepare(step > 0));
                ASSERT_TRUE(ref.sim.TransferCells("", false));
                expected.emplace_back(ref.sim);
            }
            EXPECT_FALSE(expected[0] == expected[2]) << "the cells change from step to step";

            for (const int32_t cpus : {1, 2, 3, 8}) {
                BaySteps bay(cpus, level);
                MixRowWalks(bay, seed);
                TQUELM_Simulation& s = bay.sim;
                for (int32_t step = 0; step < 3; ++step) {
                    ASSERT_TRUE(s.UpdateElevations());
                    ASSERT_TRUE(bay.Prepare(step > 0));
                    ASSERT_TRUE(s.TransferCells(""));
                    EXPECT_TRUE(TransferOutcome(s) == expected[static_cast<size_t>(step)])
                        << "step " << step << " on " << cpus << " threads";
                }
            }
        }
}

// A halt ends the transfer by rows on any number of threads: the step's sums
// are not added, and on one thread, which asks before every row, no row is
// transferred. A worker learns of the halt when its paced report is
// answered, so how many rows the workers finish first depends on the load.
TEST(TransferByRowsTest, AHaltEndsItAtTheNextRow)
{
    for (const int32_t cpus : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(cpus) + " threads");
        BaySteps bay(cpus);
        TQUELM_Simulation& s = bay.sim;
        ASSERT_TRUE(bay.Prepare(false));
        const TransferOutcome before(s);
        ProgForm().RequestHalt();
        EXPECT_FALSE(s.TransferCells("Running Yearly Scenario : "));
        const TransferOutcome after(s);
        EXPECT_EQ(std::memcmp(after.Sums.data(), before.Sums.data(), before.Sums.size() * sizeof(before.Sums[0])), 0);
        int32_t changedRows = 0;
        const auto cols = static_cast<size_t>(s.Site.RunCols);
        for (size_t r = 0; r < static_cast<size_t>(s.Site.RunRows); ++r)
            changedRows += std::memcmp(&before.Cells[r * cols], &after.Cells[r * cols], cols * sizeof(CompressedCell)) != 0;
        if (cpus == 1) {
            EXPECT_EQ(changedRows, 0);
        }
        EXPECT_TRUE(ProgForm().Update2Gages(0, 0));
    }
}

// The passes make the views of every cell before they transfer any: a cell
// of an unknown category is named before the failure of an erosion in an
// earlier row (into no category), row by row too.
TEST(TransferByRowsTest, AnUnknownCategoryIsNamedBeforeAFailingErosion)
{
    for (const int32_t cpus : {1, 3}) {
        std::string expected;
        for (const bool byRows : {false, true}) {
            SCOPED_TRACE(std::to_string(cpus) + " threads" + (byRows ? ", by rows" : ""));
            BaySteps bay(cpus);
            TQUELM_Simulation& s = bay.sim;
            for (TCategory& cat : s.Categories.Cats) cat.ErodeTo = NoCategory;
            ASSERT_TRUE(bay.Prepare(false));
            // The water pass would refuse the cell too.
            const int32_t row = s.Site.RunRows - 1, col = s.Site.RunCols - 1;
            CompressedCell bad = s.RetA(row, col);
            bad.Cats[0] = 40;
            s.SetA(row, col, bad);
            try {
                s.TransferCells("", byRows);
                ADD_FAILURE() << "no failure";
            } catch (const QuelmError& e) {
                if (!byRows) expected = e.what();
                EXPECT_EQ(e.what(), expected);
            }
        }
        EXPECT_NE(expected.find("holds category 40"), std::string::npos) << expected;
    }
}

// With a failing erosion in many rows the message is the first failing row's,
// as on one thread, whichever strip fails first.
TEST(TransferByRowsTest, TheFirstFailingRowIsNamedOnAnyNumberOfThreads)
{
    std::string expected;
    for (const int32_t cpus : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::to_string(cpus) + " threads");
        BaySteps bay(cpus);
        TQUELM_Simulation& s = bay.sim;
        for (TCategory& cat : s.Categories.Cats) cat.ErodeTo = NoCategory;
        ASSERT_TRUE(bay.Prepare(false));
        try {
            s.TransferCells("", true);
            ADD_FAILURE() << "no failure";
        } catch (const QuelmError& e) {
            if (cpus == 1) expected = e.what();
            EXPECT_EQ(e.what(), expected);
        }
    }
    EXPECT_FALSE(expected.empty());
}

// The two passes of a site whose walks leave their rows, with a failing
// erosion in many rows, name the first failing cell of a one-thread run
// (which inundates every row, then erodes every row), whichever strip fails
// first on more threads.
TEST(TransferPassesTest, TheFirstFailingRowIsNamedOnAnyNumberOfThreads)
{
    for (const WaveDirection d : {WaveDirection::Northerly, WaveDirection::Southerly}) {
        std::string expected;
        for (const int32_t cpus : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::string(d == WaveDirection::Northerly ? "northerly, " : "southerly, ") +
                         std::to_string(cpus) + " threads");
            BaySteps bay(cpus);
            TQUELM_Simulation& s = bay.sim;
            s.Site.GlobalSite.Direction_OffShore = d;
            ASSERT_FALSE(WalksAlongRows(s.Site));
            for (TCategory& cat : s.Categories.Cats) cat.ErodeTo = NoCategory;
            ASSERT_TRUE(bay.Prepare(false));
            try {
                s.TransferCells("");
                ADD_FAILURE() << "no failure";
            } catch (const QuelmError& e) {
                if (cpus == 1) expected = e.what();
                EXPECT_EQ(e.what(), expected);
            }
        }
        EXPECT_NE(expected.find("Convert to Blank Category Error"), std::string::npos) << expected;
    }
}

// A site whose walks leave their rows is transferred pass after pass, and a
// plan by rows refuses it.
TEST(TransferByRowsTest, ColumnWalksTakeTheTwoPasses)
{
    BaySteps bay(3);
    TQUELM_Simulation& s = bay.sim;
    s.Site.GlobalSite.Direction_OffShore = WaveDirection::Southerly;
    ASSERT_TRUE(bay.Prepare(false));
    ASSERT_TRUE(s.TransferCells(""));
    EXPECT_THROW(s.BeginTransferByRows(), QuelmError);
}

// ---------------------------------------------------------------------------
// The elevation update over the cell store

struct UpdateSite {
    TempDir dir;
    TQUELM_Simulation sim{false};

    explicit UpdateSite(int rows = 23, int cols = 7)
    {
        std::vector<double> elev, codes, slope;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                elev.push_back(0.05 * ((r * 7 + c * 3) % 20) - 0.3);
                codes.push_back((r + c) % 3 == 0 ? 8 : (r + c) % 3 == 1 ? 20 : 2);  // marshes and dry land
                slope.push_back(0);
            }
        WriteAsc(dir.File("dem.asc"), rows, cols, elev, 30);
        WriteAsc(dir.File("nwi.asc"), rows, cols, codes, 30);
        WriteAsc(dir.File("slope.asc"), rows, cols, slope, 30);
        sim.ElevFileN = dir.File("dem.asc");
        sim.NWIFileN = dir.File("nwi.asc");
        sim.SLPFileN = dir.File("slope.asc");
        test::SetReadGrid(sim, rows, cols, 30);
        TSubSite& g = sim.Site.GlobalSite;
        g.NWI_Photo_Date = g.DEM_date = 2000;
        g.GTideRange = 1.2;
        g.SaltElev = 0.8;
        g.UseAccrModel = {true, true, false, false};
        g.MinAccr = {2, 1, 0, 0};
        g.MaxAccr = {9, 6, 0, 0};
        g.AccrA = {1, -2, 0, 0};
        g.AccrB = {-3, 1, 0, 0};
        g.AccrC = {2, 2, 0, 0};
        g.AccrD = {4, 3, 0, 0};
        g.SLRise = 0.2;
        g.DeltaT = 25;
        if (!sim.MakeDataFile(false, "", "")) throw std::runtime_error("stopped");
        sim.Site.InitElevVars();
        sim.Year = 2025;
    }

    std::vector<CompressedCell> Cells() const
    {
        std::vector<CompressedCell> out;
        for (int32_t r = 0; r < sim.Site.RunRows; ++r)
            for (int32_t c = 0; c < sim.Site.RunCols; ++c) out.push_back(sim.RetA(r, c));
        return out;
    }
};

bool SameBytes(const std::vector<CompressedCell>& a, const std::vector<CompressedCell>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CompressedCell)) == 0;
}

TEST(UpdateElevationsTest, SameCellsOnAnyNumberOfThreadsAsCellByCell)
{
    // Cell by cell with the per-cell update gives the reference.
    UpdateSite ref;
    const TElevUpdatePlan plan(ref.sim.Site, ref.sim.Categories, true, 2025, ref.sim.FWFlows,
                               [](int32_t, int32_t, int32_t) { return false; });
    for (int32_t r = 0; r < ref.sim.Site.RunRows; ++r)
        for (int32_t c = 0; c < ref.sim.Site.RunCols; ++c) {
            CompressedCell cell = ref.sim.RetA(r, c);
            if (UpdateCellElevations(cell, r, c, plan)) ref.sim.SetA(r, c, cell);
        }
    const std::vector<CompressedCell> expected = ref.Cells();

    for (const int32_t cpus : {1, 2, 3, 8}) {
        UpdateSite s;
        const std::vector<CompressedCell> before = s.Cells();
        s.sim.CPUs = cpus;
        ASSERT_TRUE(s.sim.UpdateElevations());
        EXPECT_FALSE(SameBytes(s.Cells(), before));
        EXPECT_TRUE(SameBytes(s.Cells(), expected)) << cpus << " threads";
    }
}

// A random map over UpdateSite: every category in random slots (the blank
// one, absent and repeated categories among them), random uplift, dikes and
// cached subsites, two subsites over parts of the map, and untracked cells of
// every template. Flows: none, or a turbid one over a part of the map.
void Randomize(UpdateSite& s, uint32_t Seed, bool TurbidFlow)
{
    TQUELM_Simulation& sim = s.sim;
    std::mt19937 rng(Seed);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto pick = [&](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(rng); };
    const int32_t rows = sim.Site.RunRows, cols = sim.Site.RunCols, nCats = sim.Categories.NCats();
    for (const auto& [x0, x1, rise] : {std::tuple{0, 4, 0.35}, std::tuple{3, 9, 0.05}}) {
        TSubSite& sub = sim.Site.AddSubSite();
        const auto poly = std::make_shared<TPolygon>();
        poly->SetPoints({{x0, 2}, {x1, 2}, {x1, rows - 3}, {x0, rows - 3}});
        const TSubSite& g = sim.Site.GlobalSite;
        sub.Description = "Part " + std::to_string(x0);
        sub.NWI_Photo_Date = g.NWI_Photo_Date;
        sub.DEM_date = g.DEM_date;
        sub.SaltElev = g.SaltElev;
        sub.MinAccr = {1, 3, 2, 4};
        sub.MaxAccr = {7, 5, 6, 8};
        sub.AccrA = g.AccrA;
        sub.AccrB = g.AccrB;
        sub.AccrC = g.AccrC;
        sub.AccrD = {2, 1, 3, 2};
        sub.DeltaT = g.DeltaT;
        sub.ScalePoly = poly;
        sub.SLRise = rise;
        sub.GTideRange = 0.9 + rise;
        sub.UseAccrModel = {true, false, true, true};
    }
    sim.Site.InitElevVars();
    if (TurbidFlow) {
        auto f = std::make_unique<TFWFlow>();
        f->Name = "Creek";
        f->UseTurbidities = true;
        f->Turbidities = {{2000, 1.4}, {2050, 0.6}};
        f->ScalePoly = std::make_shared<TPolygon>();
        f->ScalePoly->SetPoints({{2, 0}, {6, 0}, {6, rows}, {2, rows}});
        sim.FWFlows.push_back(std::move(f));
    }
    // An accreting estuarine template with more ocean than estuarine water:
    // it is recoded as ocean when written, and in the turbid flow it needs
    // its turbidity cell by cell.
    sim.EOWCell.Cats = {8, sim.Categories.OpenOcean, sim.Categories.EstuarineWater};
    sim.EOWCell.Widths = {10, 15, 5};
    sim.EOWCell.MinElevs = {0.2f, -0.5f, 999};
    const int32_t codes[] = {BlankTemplateCode, -(sim.Categories.OpenOcean + 1),
                             -(sim.Categories.EstuarineWater + 1), -(sim.Categories.DevDryLand + 1),
                             -(sim.Categories.UndDryLand + 1)};
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            if (pick(5) == 0) {
                sim.MapMatrix[static_cast<size_t>(sim.CellIndex(r, c))] = codes[pick(5)];
                continue;
            }
            CompressedCell cell = sim.RetA(r, c);
            for (int32_t k = 0; k < NumCellSlots; ++k) {
                const int32_t kind = pick(10);
                cell.Cats[k] = kind == 0   ? NoCategory
                               : kind == 1 ? -1
                               : kind == 2 && k > 0 ? cell.Cats[0]
                                                    : pick(nCats);
                cell.MinElevs[k] = pick(8) == 0 ? 999.0f : static_cast<float>(uniform(-2, 3));
                cell.Widths[k] = static_cast<float>(pick(4) * 10);
            }
            cell.Uplift = static_cast<float>(uniform(-0.5, 0.5));
            cell.ProtDikes = pick(4) == 0;
            cell.SubsiteIndex = static_cast<int16_t>(pick(3) == 0 ? -9999 : pick(3));
            sim.SetA(r, c, cell);
        }
}

TEST(UpdateElevationsTest, RandomMapsGiveTheCellByCellUpdateOnAnyNumberOfThreads)
{
    for (const bool turbid : {false, true})
        for (const uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (turbid ? ", turbid flow" : ""));
            UpdateSite ref(31, 11);
            Randomize(ref, seed, turbid);
            const TElevUpdatePlan plan(ref.sim.Site, ref.sim.Categories, true, 2025, ref.sim.FWFlows,
                                       [&ref](int32_t Row, int32_t Col, int32_t FWNum) {
                                           return ref.sim.FWInfluenced(Row, Col, FWNum);
                                       });
            for (int32_t r = 0; r < ref.sim.Site.RunRows; ++r)
                for (int32_t c = 0; c < ref.sim.Site.RunCols; ++c) {
                    CompressedCell cell = ref.sim.RetA(r, c);
                    if (UpdateCellElevations(cell, r, c, plan)) ref.sim.SetA(r, c, cell);
                }
            for (const int32_t cpus : {1, 2, 3, 8}) {
                UpdateSite s(31, 11);
                Randomize(s, seed, turbid);
                s.sim.CPUs = cpus;
                ASSERT_TRUE(s.sim.UpdateElevations());
                EXPECT_TRUE(SameBytes(s.Cells(), ref.Cells())) << cpus << " threads";
                EXPECT_EQ(s.sim.MapMatrix, ref.sim.MapMatrix) << cpus << " threads";
            }
        }
}

// One cell of the map (the last in row order) reads back as an undeveloped
// dry-land template whose elevation is not a number.
void OneFailingTemplateCell(UpdateSite& s)
{
    TQUELM_Simulation& sim = s.sim;
    const int32_t dry = -(sim.Categories.UndDryLand + 1);
    std::replace(sim.MapMatrix.begin(), sim.MapMatrix.end(), dry, BlankTemplateCode);
    sim.MapMatrix[static_cast<size_t>(sim.CellIndex(sim.Site.RunRows - 1, sim.Site.RunCols - 1))] = dry;
    sim.UndDryCell.MinElevs[0] = std::numeric_limits<float>::quiet_NaN();
}

TEST(UpdateElevationsTest, AFailingTemplateCellFailsWithItsMessageOnAnyNumberOfThreads)
{
    std::string expected;
    {
        UpdateSite ref(31, 11);
        Randomize(ref, 4, false);
        OneFailingTemplateCell(ref);
        const TElevUpdatePlan plan(ref.sim.Site, ref.sim.Categories, true, 2025, ref.sim.FWFlows,
                                   [](int32_t, int32_t, int32_t) { return false; });
        try {
            for (int32_t r = 0; r < ref.sim.Site.RunRows; ++r)
                for (int32_t c = 0; c < ref.sim.Site.RunCols; ++c) {
                    CompressedCell cell = ref.sim.RetA(r, c);
                    UpdateCellElevations(cell, r, c, plan);
                }
        } catch (const QuelmError& e) {
            expected = e.what();
        }
    }
    ASSERT_NE(expected.find("row 30, column 10 is not a number"), std::string::npos) << expected;
    for (const int32_t cpus : {1, 2, 3, 8}) {
        UpdateSite s(31, 11);
        Randomize(s, 4, false);
        OneFailingTemplateCell(s);
        s.sim.CPUs = cpus;
        try {
            s.sim.UpdateElevations();
            ADD_FAILURE() << cpus << " threads: no error";
        } catch (const QuelmError& e) {
            EXPECT_EQ(e.what(), expected) << cpus << " threads";
        }
    }
}

// Every row from row 48 down holds a cell of a category beyond the list, so
// several strips fail at once on several threads: the message names the cell
// of row 48, the first in row order, as on one thread. A halt still ends the
// update with false.
TEST(UpdateElevationsTest, TheFirstBadCellInRowOrderIsReportedOnAnyNumberOfThreads)
{
    constexpr int32_t rows = 96, cols = 120, firstBad = 48;
    const auto spoil = [&](UpdateSite& s) {
        for (int32_t r = firstBad; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                if (s.sim.MapMatrix[static_cast<size_t>(s.sim.CellIndex(r, c))] < 0) continue;  // a template
                CompressedCell cell = s.sim.RetA(r, c);
                cell.Cats[0] = 99;
                s.sim.SetA(r, c, cell);
                break;
            }
    };
    std::string expected;
    for (const int32_t cpus : {1, 2, 3, 8}) {
        UpdateSite s(rows, cols);
        s.sim.CPUs = cpus;
        ProgForm().RequestHalt();
        EXPECT_FALSE(s.sim.UpdateElevations()) << cpus << " threads";
        EXPECT_TRUE(ProgForm().Update2Gages(0, 0));
        spoil(s);
        try {
            s.sim.UpdateElevations();
            ADD_FAILURE() << cpus << " threads: no error";
        } catch (const QuelmError& e) {
            if (cpus == 1) expected = e.what();
            EXPECT_EQ(e.what(), expected) << cpus << " threads";
        }
    }
    EXPECT_NE(expected.find("row " + std::to_string(firstBad) + ","), std::string::npos) << expected;
    EXPECT_NE(expected.find("holds category 99"), std::string::npos) << expected;
}

// The areas of time zero as a pass cell by cell adds them to CatSums.
std::vector<std::array<double, MaxCategories>> InitialSumsCellByCell(TQUELM_Simulation& sim)
{
    std::vector<std::array<double, MaxCategories>> sums = sim.CatSums;
    const int32_t nCats = sim.Categories.NCats(), nOut = sim.Site.NOutputSites();
    for (int32_t r = 0; r < sim.Site.RunRows; ++r)
        for (int32_t c = 0; c < sim.Site.RunCols; ++c) {
            const CompressedCell cell = sim.RetA(r, c);
            const auto add = [&](size_t area) {
                for (int32_t s = 0; s < NumCellSlots; ++s) {
                    const int32_t k = cell.Cats[s];
                    const auto before = cell.Cats.begin() + s;
                    if (k < 0 || k >= nCats || std::find(cell.Cats.begin(), before, k) != before) continue;
                    sums[area][static_cast<size_t>(k)] += cell.Widths[s] * sim.Site.RunScale;
                }
            };
            if (sim.In_Area_to_Save(c, r, !sim.SaveROSArea)) add(0);
            for (int32_t n = 1; n <= nOut; ++n)
                if (sim.Site.InOutSite(c, r, n)) add(static_cast<size_t>(n));
            if (!sim.ROSArray.empty()) {
                const int32_t k = sim.ROSArray[static_cast<size_t>(sim.CellIndex(r, c))];
                if (k > 0 && k <= sim.Site.MaxROS) add(static_cast<size_t>(nOut + k));
            }
        }
    return sums;
}

TEST(SumInitialConditionTest, RandomMapsGiveTheCellByCellSumsOnAnyNumberOfThreads)
{
    struct Case {
        const char* what;
        int32_t rosSites;  // raster output sites; beyond 63 areas the sums go cell by cell
        bool saveROSArea;
        // Three cells in four of one category: on several threads its areas
        // are split over several tasks of the adding.
        bool oneCategoryDominates = false;
    };
    const Case cases[] = {{"no raster sites", 0, false},
                          {"raster sites", 5, false},
                          {"raster sites, their area only", 5, true},
                          {"70 raster sites", 70, false},
                          {"60 raster sites, one category dominates", 60, false, true},
                          {"no raster sites, one category dominates", 0, false, true}};
    const auto prepare = [](UpdateSite& s, const Case& c, uint32_t seed) {
        TQUELM_Simulation& sim = s.sim;
        Randomize(s, seed, false);
        std::mt19937 rng(seed + 100);
        // Fractional widths, so that the order of the additions shows.
        for (int32_t r = 0; r < sim.Site.RunRows; ++r)
            for (int32_t col = 0; col < sim.Site.RunCols; ++col) {
                CompressedCell cell = sim.RetA(r, col);
                for (float& w : cell.Widths) w = std::uniform_real_distribution<float>(0, 30)(rng);
                if (col % 7 == 3) cell.Cats[1] = sim.Categories.NCats() + 2;  // beyond the list
                if (c.oneCategoryDominates && (r + col) % 4 != 0) cell.Cats[0] = 2;
                sim.SetA(r, col, cell);
            }
        TOutputSite2& box = sim.Site.AddOutputSite();
        box.ScaleRec = {1, 2, 6, 20};
        TOutputSite2& poly = sim.Site.AddOutputSite();
        poly.UsePolygon = true;
        poly.ScalePoly = std::make_shared<TPolygon>();
        poly.ScalePoly->SetPoints({{0, 5}, {9, 9}, {4, 28}});
        sim.SaveROSArea = c.saveROSArea;
        sim.Site.MaxROS = c.rosSites;
        if (c.rosSites > 0) {
            sim.ROSArray.resize(static_cast<size_t>(sim.Site.RunRows) * sim.Site.RunCols);
            for (uint8_t& k : sim.ROSArray)
                k = static_cast<uint8_t>(std::uniform_int_distribution<int32_t>(0, c.rosSites + 1)(rng));
        }
        sim.CatSums.assign(static_cast<size_t>(sim.NumOutputAreas()), {});
        sim.CatSums[0][3] = 0.1;  // the sums add to what they hold
        sim.Site.RunScale = 29.97;  // terms that round when added
    };
    // Blocks of 16 rows per thread: the sums carry from block to block on
    // every thread count.
    for (const int32_t rows : {37, 600})
    for (const Case& c : cases)
        for (const uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed) + ", " + std::to_string(rows) + " rows");
            UpdateSite ref(rows, 11);
            prepare(ref, c, seed);
            const std::vector<std::array<double, MaxCategories>> expected = InitialSumsCellByCell(ref.sim);
            double total = 0;
            for (const auto& sums : expected) total += std::accumulate(sums.begin(), sums.end(), 0.0);
            EXPECT_GT(total, 1000);
            for (const int32_t cpus : {1, 2, 3, 8}) {
                UpdateSite s(rows, 11);
                prepare(s, c, seed);
                s.sim.CPUs = cpus;
                ASSERT_TRUE(s.sim.SumInitialCondition());
                ASSERT_EQ(s.sim.CatSums.size(), expected.size());
                for (size_t a = 0; a < expected.size(); ++a)
                    EXPECT_EQ(std::memcmp(s.sim.CatSums[a].data(), expected[a].data(), sizeof(expected[a])), 0)
                        << "area " << a << ", " << cpus << " threads";
            }
        }
}

TEST(UpdateElevationsTest, AHaltIsFeltAtTheNextRow)
{
    for (const int32_t cpus : {1, 3}) {
        UpdateSite s(40, 5);
        s.sim.CPUs = cpus;
        const std::vector<CompressedCell> before = s.Cells();
        ProgForm().RequestHalt();
        EXPECT_FALSE(s.sim.UpdateElevations()) << cpus;
        const std::vector<CompressedCell> after = s.Cells();
        // On the main thread the very first row already stops; with workers
        // each band stops at its next row once the halt is seen, so most rows
        // stay as they were.
        int changedRows = 0;
        for (int32_t r = 0; r < 40; ++r)
            if (std::memcmp(&before[static_cast<size_t>(r) * 5], &after[static_cast<size_t>(r) * 5],
                            5 * sizeof(CompressedCell)) != 0)
                ++changedRows;
        if (cpus == 1) {
            EXPECT_EQ(changedRows, 0);
        }
        EXPECT_LT(changedRows, 40) << cpus;
        EXPECT_TRUE(ProgForm().Update2Gages(0, 0));
    }
}

TEST(PreprocessWetlandsTest, OverTheCellStore)
{
    // Three rows of regularly flooded marsh (bounds 0 m to 1.2 half tides =
    // 0.6 m) with estuarine water to the east, where the scan lines start:
    // each row is one run from the water inland, ending at the grid's edge,
    // so it ramps from 0 m towards the top of the range, 0.2 m per cell.
    TempDir dir;
    TQUELM_Simulation sim(false);
    WriteAsc(dir.File("dem.asc"), 3, 4, {2, 2, 2, -1, 2, 2, 2, -1, 2, 2, 2, -1}, 30);
    WriteAsc(dir.File("nwi.asc"), 3, 4, {8, 8, 8, 17, 8, 8, 8, 17, 8, 8, 8, 17}, 30);
    WriteAsc(dir.File("slope.asc"), 3, 4, std::vector<double>(12, 0), 30);
    sim.ElevFileN = dir.File("dem.asc");
    sim.NWIFileN = dir.File("nwi.asc");
    sim.SLPFileN = dir.File("slope.asc");
    test::SetReadGrid(sim, 3, 4, 30);
    sim.Site.GlobalSite.GTideRange = 1;
    sim.Site.GlobalSite.Use_Preprocessor = true;
    ASSERT_TRUE(sim.MakeDataFile(false, "", ""));
    sim.Site.InitElevVars();
    ASSERT_TRUE(sim.PreprocessWetlands());
    for (int32_t r = 0; r < 3; ++r) {
        EXPECT_NEAR(CatElev(sim.RetA(r, 2), 7), 0.0, 1e-6) << r;
        EXPECT_NEAR(CatElev(sim.RetA(r, 1), 7), 0.2, 1e-6) << r;
        EXPECT_NEAR(CatElev(sim.RetA(r, 0), 7), 0.4, 1e-6) << r;
        EXPECT_FLOAT_EQ(sim.RetA(r, 0).TanSlope, static_cast<float>(0.6 / 90)) << r;
        EXPECT_FLOAT_EQ(CatElev(sim.RetA(r, 3), 16), -1.0f) << "water is left";
    }
}

TEST(PreprocessWetlandsTest, AHaltIsFeltAfterTheScanLineUnderWay)
{
    // Developed dry land (category 0, the first processed) at 0.3 m, below
    // the salt boundary of 0.5 m: every row would ramp from 0.5 m. A halt
    // lets only the first scan line (row 0) finish.
    TempDir dir;
    TQUELM_Simulation sim(false);
    WriteAsc(dir.File("dem.asc"), 3, 3, std::vector<double>(9, 0.3), 30);
    WriteAsc(dir.File("nwi.asc"), 3, 3, std::vector<double>(9, 1), 30);
    WriteAsc(dir.File("slope.asc"), 3, 3, std::vector<double>(9, 0), 30);
    sim.ElevFileN = dir.File("dem.asc");
    sim.NWIFileN = dir.File("nwi.asc");
    sim.SLPFileN = dir.File("slope.asc");
    test::SetReadGrid(sim, 3, 3, 30);
    sim.Site.GlobalSite.GTideRange = 1;
    sim.Site.GlobalSite.SaltElev = 0.5;
    sim.Site.GlobalSite.Use_Preprocessor = true;
    ASSERT_TRUE(sim.MakeDataFile(false, "", ""));
    sim.Site.InitElevVars();
    ProgForm().RequestHalt();
    EXPECT_FALSE(sim.PreprocessWetlands());
    EXPECT_FLOAT_EQ(CatElev(sim.RetA(0, 2), 0), 0.5f);  // the offshore end of row 0
    for (int32_t r = 1; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(CatElev(sim.RetA(r, c), 0), 0.3f) << r << " " << c;
}

}  // namespace
}  // namespace quelm
