// Results do not depend on threads: the same run gives byte-identical cell
// stores, area sums, per-cell arrays and output files with 1, 2, 3 and 8
// worker threads, on the bundled example and on a fixture built to make the
// transfer's walks cross strips (offshore lines running across rows, in both
// directions, salinities and a fresh-water flow) and the water-flag pass's
// fetch walks and wave erosion cross its bands (a creek with marsh banks
// across the bands of every worker count). The generated bay with every
// layer, in several cell sizes, offshore directions, coarsenings and
// optimisation levels, must also give the tables, rasters and cells whose
// hashes were recorded from an earlier build, so that a change made for speed
// that moves any result shows here. With -DQUELM_TSAN=ON this file
// also builds alone under ThreadSanitizer, which then checks that no two
// threads touch the same data unordered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/shared_routines.h"
#include "engine/pass_memory.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"
#include "support/recording_messages.h"
#include "support/site_rasters.h"
#include "support/step_recorder.h"
#include "support/temp_dir.h"
#include "tools/site_generator.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::StepRecorder;
using test::TempDir;

constexpr int32_t ThreadCounts[] = {1, 2, 3, 8};

class CpuOverride {
public:
    explicit CpuOverride(int32_t n) { SetLogicalCpuCountOverride(n); }
    ~CpuOverride() { SetLogicalCpuCountOverride(0); }
};

// What a run produced: the bytes at every pause and every file it wrote
// (name and content), the run record (named after the run's time) left out.
struct Outcome {
    std::vector<std::string> Titles;
    std::vector<std::string> Steps;
    std::map<std::string, std::string> Files;
    bool Stopped = true;
};

// The master table dates every line with the run's start, which differs
// between two runs made one after the other.
std::string WithoutRunDates(const std::string& text)
{
    static const std::regex date(",[0-9]{4}-[0-9]{1,2}-[0-9]{1,2} [0-9]{1,2}:[0-9]{2}:[0-9]{2}(\r?)$");
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) out += std::regex_replace(line, date, ",<run date>$1") + "\n";
    return out;
}

std::map<std::string, std::string> FilesIn(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = test::ReadFileBytes(e.path().string());
    return files;
}

// The files a run wrote into dir, beside its inputs.
std::map<std::string, std::string> OutputFiles(const TQUELM_Simulation& sim, const fs::path& dir,
                                               const std::map<std::string, std::string>& inputs)
{
    // The infrastructure layers' output tables are named with the run's time.
    const std::string record = fs::path(sim.RunRecordFileName).filename().string();
    std::map<std::string, std::string> files;
    for (auto& [name, bytes] : FilesIn(dir)) {
        if (name == record) continue;
        std::string key = name;
        if (const size_t at = key.find(sim.RunTime); !sim.RunTime.empty() && at != std::string::npos)
            key.replace(at, sim.RunTime.size(), "<run time>");
        files[key] = std::move(bytes);
    }
    for (const auto& [name, bytes] : inputs) files.erase(name);
    for (auto& [name, bytes] : files)
        if (name.size() > 4 && name.substr(name.size() - 4) == ".CSV") bytes = WithoutRunDates(bytes);
    return files;
}

Outcome Collect(TQUELM_Simulation& sim, StepRecorder& rec, const fs::path& dir,
                const std::map<std::string, std::string>& inputs)
{
    Outcome o;
    o.Stopped = sim.UserStop;
    o.Titles = rec.Titles;
    o.Steps = rec.Bytes;
    o.Files = OutputFiles(sim, dir, inputs);
    return o;
}

void ExpectSame(const Outcome& a, const Outcome& b, int32_t threads)
{
    EXPECT_FALSE(b.Stopped) << threads << " threads";
    ASSERT_EQ(a.Titles, b.Titles) << threads << " threads";
    ASSERT_EQ(a.Steps.size(), b.Steps.size());
    for (size_t i = 0; i < a.Steps.size(); ++i)
        EXPECT_TRUE(a.Steps[i] == b.Steps[i]) << a.Titles[i] << " differs with " << threads << " threads";
    ASSERT_EQ(a.Files.size(), b.Files.size()) << threads << " threads";
    for (const auto& [name, bytes] : a.Files) {
        const auto it = b.Files.find(name);
        ASSERT_NE(it, b.Files.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " differs with " << threads << " threads";
    }
}

// ---------------------------------------------------------------------------
// The example

Outcome RunExample(int32_t threads)
{
    CpuOverride cpus(threads);
    TempDir dir;
    fs::copy(fs::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path());
    const auto inputs = FilesIn(dir.Path());
    std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load(dir.File("bay.txt"));
    if (!sim) return {};
    StepRecorder rec(*sim);
    sim->ExecuteRun();
    EXPECT_EQ(sim->CPUs, threads);
    return Collect(*sim, rec, dir.Path(), inputs);
}

TEST(ThreadIdentityTest, TheExample)
{
    const Outcome one = RunExample(1);
    ASSERT_FALSE(one.Stopped);
    ASSERT_EQ(one.Steps.size(), 6u);  // the initial elevations, time zero, four steps
    EXPECT_NE(one.Steps[1], one.Steps.back()) << "the example changes over the decades";
    // The results table, the master table, the categories and salinities of
    // 2100 and the road and point layers' output tables with their shape files.
    EXPECT_EQ(one.Files.size(), 10u);
    for (const int32_t n : ThreadCounts)
        if (n > 1) ExpectSame(one, RunExample(n), n);
}

// ---------------------------------------------------------------------------
// The fixture: 150 rows x 40 columns of 30 m, the sea to the south (the
// offshore lines run across the 100 strips), a subsite over the eastern 15
// columns with the sea to the north. From north to south: dry land, swamp,
// marshes, tidal flat and ocean beach (and marsh down to the water in five
// columns), then estuarine water and ocean. A creek runs from row 40 to 112
// in the west, across the bands of 2, 3 and 8 workers, so that fetch walks
// and the wave erosion passed between its marsh banks cross them.

constexpr int Rows = 150, Cols = 40;

bool Creek(int r, int c) { return c >= 1 && c <= 3 && r >= 40 && r < 113; }

int32_t Code(int r, int c)
{
    if (Creek(r, c)) return 17;                            // estuarine water
    if (r < 60) return 2;                                  // undeveloped dry land
    if (r < 90) return 3;                                  // swamp
    if (r < 110) return c % 3 == 0 ? 20 : c % 3 == 1 ? 8 : 7;  // the three salt marshes
    if (r < 120) return c >= 30 ? 12 : c >= 20 && c < 25 ? 8 : 11;  // ocean beach, marsh to the water, tidal flat
    return c < 20 ? 17 : 19;                               // estuarine water, ocean
}

double Elevation(int r, int c)
{
    const double jitter = ((c * 7 + r * 3) % 5) * 0.01;
    if (Creek(r, c)) return -0.8 - jitter;
    if (r < 60) return 3.0 - r * 0.04 + jitter;
    if (r < 90) return 0.9 - (r - 60) * 0.01 + jitter;
    if (r < 110) return 0.5 - (r - 90) * 0.02 + jitter;
    if (r < 120) return Code(r, c) == 8 ? 0.3 : -0.1 - (r - 110) * 0.03 + jitter;
    return -1 - (r - 120) * 0.05;
}

struct Fixture {
    TempDir dir;
    std::unique_ptr<TQUELM_Simulation> sim = std::make_unique<TQUELM_Simulation>(false);
    std::map<std::string, std::string> inputs;

    explicit Fixture(uint16_t optimizeLevel)
    {
        std::vector<double> dem, nwi, slope, ros, d2m;
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) {
                dem.push_back(Elevation(r, c));
                nwi.push_back(Code(r, c));
                slope.push_back((r * c) % 3 * 0.1);
                ros.push_back(c < 10 ? 1 : c < 20 ? 2 : 0);
                d2m.push_back(30.0 * (Rows - r));
            }
        test::WriteAsc(dir.File("dem.asc"), Rows, Cols, dem, 30);
        test::WriteAsc(dir.File("nwi.asc"), Rows, Cols, nwi, 30);
        test::WriteAsc(dir.File("slope.asc"), Rows, Cols, slope, 30);
        test::WriteAsc(dir.File("ros.asc"), Rows, Cols, ros, 30);
        test::WriteAsc(dir.File("d2m.asc"), Rows, Cols, d2m, 30);
        inputs = FilesIn(dir.Path());

        TQUELM_Simulation& s = *sim;
        s.ElevFileN = dir.File("dem.asc");
        s.NWIFileN = dir.File("nwi.asc");
        s.SLPFileN = dir.File("slope.asc");
        s.ROSFileN = dir.File("ros.asc");
        // The distances to the tide lines (a pass on the worker bands) and
        // the SAV probability of every step.
        s.D2MFileN = dir.File("d2m.asc");
        s.SAVParams = {0.5, 1.2, -0.8, 0.3, -0.004, 0.002, -0.0005, 1e-7};
        s.OutputFileN = dir.File("out.csv");
        s.Complete_RunRec = false;
        s.OptimizeLevel = optimizeLevel;
        s.UseBruun = true;
        s.UseSoilSaturation = true;
        s.IPCC_Scenarios.fill(false);
        s.IPCC_Estimates.fill(false);
        s.Prot_To_Run = {true, false, false};
        s.Fixed_Scenarios[2] = true;  // 2 m by 2100

        TSubSite& g = s.Site.GlobalSite;
        g.NWI_Photo_Date = g.DEM_date = 2000;
        g.Direction_OffShore = WaveDirection::Southerly;
        g.GTideRange = 1.0;
        g.SaltElev = 0.3;
        g.MarshErosion = 2;
        g.SwampErosion = 1;
        g.TFlatErosion = 0.5;
        g.MarshErodeFetch = 3;
        g.RFM2TF_Collapse = 0.05;
        g.IFM2RFM_Collapse = 0.02;
        g.FixedIrregFloodAccr = 3;
        g.Fixed_TF_Beach_Sed = 1;
        g.SwampAccr = 2;
        g.UseAccrModel[0] = true;
        g.MinAccr[0] = 2;
        g.MaxAccr[0] = 8;
        g.AccrA[0] = 1;
        g.AccrB[0] = -3;
        g.AccrC[0] = 2;
        g.AccrD[0] = 4;
        // Waves from every side, over the creek's depths in the west.
        g.USE_Wave_Erosion = true;
        g.WE_Alpha = 3;
        g.WE_Has_Bathymetry = true;
        for (size_t d = 0; d < s.WindRose.size(); ++d)
            for (size_t k = 0; k < s.WindRose[d].size(); ++k) s.WindRose[d][k] = static_cast<double>((d + k) % 4);
        TSubSite& east = s.Site.AddSubSite();
        east.SavePoly->SetPoints({{25, 0}, {39, 0}, {39, Rows - 1}, {25, Rows - 1}});
        east.Direction_OffShore = WaveDirection::Northerly;
        east.USE_Wave_Erosion = true;
        east.WE_Alpha = 0.5;
        s.Site.AddOutputSite().SaveRec = {3, 70, 33, 125};

        // An extent-only flow over the west: fresh-water rules and salinities.
        auto flow = std::make_unique<TFWFlow>();
        flow->ExtentOnly = true;
        flow->SavePoly->SetPoints({{5, 80}, {15, 80}, {15, 130}, {5, 130}});
        s.FWFlows.push_back(std::move(flow));
        // Regularly flooded marsh turns into tidal flat above 15 ppt at the
        // salt boundary.
        TCategory& rfm = s.Categories.Cats[7];
        rfm.SalRules = true;
        rfm.SalinityRules = std::make_unique<TSalinityRules>();
        TSalinityRule rule;
        rule.FromCat = 7;
        rule.ToCat = 10;
        rule.SalinityLevel = 15;
        rule.SalinityTide = 4;
        rfm.SalinityRules->Rules.push_back(rule);

        test::SetReadGrid(s, Rows, Cols, 30);
    }
};

// Salinities, which no pass of a run computes yet.
void SetSalinities(TQUELM_Simulation& s)
{
    for (int32_t r = 0; r < Rows; ++r)
        for (int32_t c = 0; c < Cols; ++c) {
            CompressedCell cell = s.RetA(r, c);
            cell.Sal = {static_cast<float>(5 + c % 7), 8, 12, static_cast<float>(10 + (r + c) % 11)};
            s.SetA(r, c, cell);
        }
}

Outcome RunFixture(uint16_t optimizeLevel, int32_t threads)
{
    CpuOverride cpus(threads);
    Fixture f(optimizeLevel);
    StepRecorder rec(*f.sim);
    std::vector<int> saltyMarsh;  // regularly flooded marsh above 15 ppt in the flow, per pause
    int saturated = 0;            // most dry-land cells that turned swamp at a pause
    int waveEroding = 0, passedOn = 0;  // most cells with wave erosion, and with more than their own
    rec.OnPause = [&](TQUELM_Simulation& s, const std::string& title) {
        if (title == "NWI Processed Elevations Over NED") SetSalinities(s);
        int n = 0, swamp = 0, waves = 0, passed = 0;
        for (int32_t r = 0; r < Rows; ++r)
            for (int32_t c = 0; c < Cols; ++c) {
                const CompressedCell cell = s.RetA(r, c);
                if (s.FWInfluenced(r, c) && CellWidth(cell, 7) > 0 && cell.Sal[3] > 15) ++n;
                if (r < 60 && CellWidth(cell, 2) > 0) ++swamp;
                if (cell.WPErosion > 0) ++waves;
                if (cell.WPErosion > 0 && !(cell.Pw > 0)) ++passed;
            }
        saltyMarsh.push_back(n);
        saturated = std::max(saturated, swamp);
        waveEroding = std::max(waveEroding, waves);
        passedOn = std::max(passedOn, passed);
    };
    f.sim->ExecuteRun();
    EXPECT_EQ(f.sim->CPUs, threads);
    if (threads == 1) {
        // The fixture reaches what it is meant to: marsh erosion (where the
        // cells' own fetch counts), beach and flat erosion, soil saturation
        // of dry land (swamp north of row 60), the salinity rule (salty
        // marsh of the flow gone at time zero).
        int eroded = 0, beach = 0, distances = 0;
        for (int32_t r = 0; r < Rows; ++r)
            for (int32_t c = 0; c < Cols; ++c) {
                const CompressedCell cell = f.sim->RetA(r, c);
                if (cell.ErosionLoss > 0) ++eroded;
                if (cell.BTFErosionLoss > 0) ++beach;
                if (cell.D2MHHW > 0) ++distances;
            }
        EXPECT_GT(distances, 0);
        EXPECT_GT(f.sim->SAV_KM, 0);
        if (optimizeLevel < 2) {
            EXPECT_GT(eroded, 0);
        }
        EXPECT_GT(beach, 0);
        EXPECT_GT(saturated, 0);
        EXPECT_GT(waveEroding, 0);
        EXPECT_GT(passedOn, 0) << "wave erosion passed on to cells without wave power of their own";
        EXPECT_GT(saltyMarsh.front(), 0);
        EXPECT_EQ(saltyMarsh.at(1), 0);
    }
    return Collect(*f.sim, rec, f.dir.Path(), f.inputs);
}

class ThreadIdentityFixture : public ::testing::TestWithParam<uint16_t> {};

TEST_P(ThreadIdentityFixture, SameOutcomeOnEveryThreadCount)
{
    const Outcome one = RunFixture(GetParam(), 1);
    ASSERT_FALSE(one.Stopped);
    ASSERT_EQ(one.Steps.size(), 6u);
    EXPECT_NE(one.Steps[1], one.Steps.back());
    for (const int32_t n : ThreadCounts)
        if (n > 1) ExpectSame(one, RunFixture(GetParam(), n), n);
}

INSTANTIATE_TEST_SUITE_P(OptimizationLevels, ThreadIdentityFixture, ::testing::Values(uint16_t{1}, uint16_t{2}));

// ---------------------------------------------------------------------------
// The generated bay against recorded hashes

// 64-bit FNV-1a: enough to tell any changed byte, and the same on every
// machine.
uint64_t Fnv1a(const std::string& bytes, uint64_t h = 14695981039346656037ull)
{
    for (const unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

struct BayVariant {
    const char* Name;
    int32_t Rows, Cols;
    double CellSize;
    WaveDirection Offshore;
    int32_t Rescale;
    uint16_t OptimizeLevel;
    // Hash of every output file (name and bytes, in name order), then of the
    // cells as the run left them; recorded from an earlier build. The file
    // hashes were recorded again when the road layers became what the
    // shapefile import makes (its fields, no pieces without length): the
    // cells' hashes held.
    uint64_t FilesHash, CellsHash;
};

void PrintTo(const BayVariant& v, std::ostream* os) { *os << v.Name; }

// The bay with every layer, its GIS rasters of every kind written for every
// step, run headless on Threads workers; the outputs and the cells hashed.
std::pair<uint64_t, uint64_t> RunBay(const BayVariant& v, int32_t threads, std::string& listing)
{
    CpuOverride cpus(threads);
    TempDir dir;
    sitegen::WriteSite(sitegen::TBaySite({v.Rows, v.Cols, v.CellSize}), dir.Path().string(), sitegen::AllLayers(),
                       sitegen::RasterFormat::Ascii, "bay.txt");
    const auto inputs = FilesIn(dir.Path());
    std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load(dir.File("bay.txt"));
    if (!sim) return {};
    sim->Site.GlobalSite.Direction_OffShore = v.Offshore;
    sim->RescaleMap = v.Rescale;
    // The roads and wells hold cells of the read grid, which a coarser run
    // grid refuses.
    if (v.Rescale > 1) sim->RoadsInf.clear(), sim->PointInf.clear();
    sim->OptimizeLevel = v.OptimizeLevel;
    sim->UseSoilSaturation = true;
    sim->UseBruun = true;
    sim->GISOptions.WriteEachYear = true;
    sim->SaveElevsGIS = sim->SaveSalinityGIS = sim->SaveInundGIS = true;
    test::MessageRecorder messages;  // the yearly salinity question goes on by default
    sim->ExecuteRun();
    EXPECT_FALSE(sim->UserStop) << v.Name << " on " << threads << " threads"
                                << (messages.Shown.empty() ? "" : ": " + messages.Shown.back().Text);
    EXPECT_EQ(sim->CPUs, threads);
    uint64_t files = Fnv1a("");
    listing.clear();
    for (const auto& [name, bytes] : OutputFiles(*sim, dir.Path(), inputs)) {
        files = Fnv1a(bytes, Fnv1a(name, files));
        listing += "  " + name + " " + std::to_string(bytes.size()) + " bytes\n";
    }
    std::string cells;
    for (int32_t r = 0; r < sim->Site.RunRows; ++r)
        for (int32_t c = 0; c < sim->Site.RunCols; ++c) {
            const CompressedCell cell = sim->RetA(r, c);
            cells.append(reinterpret_cast<const char*>(&cell), sizeof cell);
        }
    return {files, Fnv1a(cells)};
}

class GeneratedBayIdentity : public ::testing::TestWithParam<BayVariant> {};

TEST_P(GeneratedBayIdentity, SameOnOneAndAllThreadsAsRecorded)
{
    const BayVariant& v = GetParam();
    std::string listing;
    const auto one = RunBay(v, 1, listing);
    EXPECT_EQ(one.first, v.FilesHash) << std::hex << "outputs of " << v.Name << ": 0x" << one.first << "\n"
                                      << listing;
    EXPECT_EQ(one.second, v.CellsHash) << std::hex << "cells of " << v.Name << ": 0x" << one.second;
    const int32_t all = CappedWorkerCount(std::max(3u, std::thread::hardware_concurrency()));
    std::string allListing;
    EXPECT_EQ(RunBay(v, all, allListing), one) << all << " threads";
    EXPECT_EQ(allListing, listing);
}

// The passes' room is handed from pass to pass as the last one left it: a
// pass that read a value it did not write would change with what the room
// held before. Here every pass of the run takes room full of garbage, and
// the outputs and cells are still the recorded ones.
TEST_P(GeneratedBayIdentity, SameWhenThePassesTakeDirtyRoom)
{
    const BayVariant& v = GetParam();
    const TPassMemoryKeep keep;
    {
        TPassMemory<unsigned char> dirty;
        dirty.Fit(size_t{64} << 20);
        std::memset(dirty.Data(), 0xA5, dirty.Capacity());
    }
    ASSERT_GE(pass_pages::KeptBytes(), size_t{64} << 20);
    std::string listing;
    const auto outcome = RunBay(v, 3, listing);
    EXPECT_EQ(outcome.first, v.FilesHash) << std::hex << "outputs of " << v.Name << ": 0x" << outcome.first;
    EXPECT_EQ(outcome.second, v.CellsHash) << std::hex << "cells of " << v.Name << ": 0x" << outcome.second;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, GeneratedBayIdentity,
    ::testing::Values(
        BayVariant{"bay30m", 240, 300, 30, WaveDirection::Easterly, 1, 1, 0x7e50c3ad52a03dcf,
                   0x636a72add83dec4f},
        BayVariant{"west10mLevel2", 240, 300, 10, WaveDirection::Westerly, 1, 2, 0x82d9ab013a51a891,
                   0xbd5914964071ffa4},
        BayVariant{"southCoarsened", 240, 300, 30, WaveDirection::Southerly, 2, 1, 0x681c80317b0a854b,
                   0xe268129916654c7f},
        BayVariant{"north7m3", 200, 260, 7.3, WaveDirection::Northerly, 1, 1, 0xcdf185d6bf21449f,
                   0xb0b63a325c1bb30e}),
    [](const ::testing::TestParamInfo<BayVariant>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quelm
