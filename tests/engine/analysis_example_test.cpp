// The example's uncertainty set-up run as the program runs it without a
// display (the run-at-once road), on the real engine: the same tables and
// rasters at any number of worker threads and from run to run, the numbered
// outputs of every iteration, and iterations that do not accumulate memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/rand_num.h"
#include "core/item_stream.h"
#include "core/shared_routines.h"
#include "core/stream.h"
#include "core/uncert_shell_file.h"
#include "engine/analysis_host.h"
#include "engine/command_line.h"
#include "engine/simulation.h"
#include "engine/uncert_run.h"
#include "support/fake_analysis_engine.h"
#include "support/python_check.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace quelm {
namespace {

using test::TempDir;

struct CpuOverride {
    explicit CpuOverride(int32_t n) { SetLogicalCpuCountOverride(n); }
    ~CpuOverride() { SetLogicalCpuCountOverride(0); }
};

// Every file an analysis wrote, by name, but its log and the master table
// (which hold times).
std::map<std::string, std::string> Outputs(const fs::path& folder, const std::string& logName)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == logName || name == "bay.CSV" || name.ends_with(".txt") || name.ends_with(".asc")) continue;
        files[name] = test::ReadFileBytes(e.path().string());
    }
    return files;
}

std::map<std::string, std::string> RunUncertaintyExample(int32_t threads)
{
    CpuOverride cpus(threads);
    TempDir dir;
    fs::copy(fs::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path());
    test::MessageRecorder messages;
    SetSeed(-1);  // whatever the stream held before, the run seeds it
    const CommandLineResult r = LoadFromCommandLine(dir.File("bay_uncert.txt"));
    EXPECT_TRUE(r.Ran);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text;
    return Outputs(dir.Path(), "bay_uncert_uncertlog.txt");
}

TEST(AnalysisExample, TheUncertaintyRunIsTheSameAtAnyThreadCount)
{
    const auto one = RunUncertaintyExample(1);
    ASSERT_TRUE(one.count("bay_uncert_alldata.csv"));
    for (int k = 0; k <= 5; ++k) {
        const std::string raster = std::to_string(k) + "_bay_uncert.csv, 2100,_GIS.ASC";
        EXPECT_TRUE(one.count(raster)) << raster;
    }
    EXPECT_FALSE(one.count("6_bay_uncert.csv, 2100,_GIS.ASC"));
    const std::vector<std::string> table = test::Lines(one.at("bay_uncert_alldata.csv"));
    ASSERT_EQ(table.size(), 1u + 5 + 2 + 27);
    // The elevation-error maps change the map from iteration to iteration.
    EXPECT_NE(one.at("1_bay_uncert.csv, 2100,_GIS.ASC"), one.at("2_bay_uncert.csv, 2100,_GIS.ASC"));
    for (const int32_t n : {2, 3, 8}) {
        const auto other = RunUncertaintyExample(n);
        ASSERT_EQ(other.size(), one.size());
        for (const auto& [name, bytes] : one) EXPECT_TRUE(other.at(name) == bytes) << name << " with " << n << " threads";
    }
    const auto again = RunUncertaintyExample(1);
    EXPECT_TRUE(again == one) << "a second run with the same seed differs";
}

TEST(AnalysisExample, TheSensitivityRunWritesItsWorkbookWithoutADisplay)
{
    TempDir dir;
    fs::copy(fs::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path());
    test::MessageRecorder messages;
    const CommandLineResult r = LoadFromCommandLine(dir.File("bay_sens.txt"));
    EXPECT_TRUE(r.Ran);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text;
    const std::vector<std::string> log = test::Lines(test::ReadFileBytes(dir.File("bay_sens_sensitivitylog.txt")));
    EXPECT_EQ(std::count(log.begin(), log.end(), "Iteration 6 Completed.  Excel File Updated."), 1);
    const std::string out = test::RunPython(
        "-c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_name('Sensitivity'); "
        "print(s.nrows, s.ncols); [print(s.cell_value(r, 0), '|', s.cell_value(r, 1)) for r in range(s.nrows)]\" '" +
        dir.File("bay_sens.xls") + "'");
    if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with xlrd is not available";
    EXPECT_EQ(out, "9 29\n15% Sensitivity Test | Parameter Value\nBase Case | N A\nTest Parameter | \n"
                   "Historic trend (mult.) + | 1.15\nHistoric trend (mult.) - | 0.85\n"
                   "Reg. Flood Marsh Accr (mult.) + | 1.15\nReg. Flood Marsh Accr (mult.) - | 0.85\n"
                   "Marsh Erosion (mult.)) + | 1.15\nMarsh Erosion (mult.)) - | 0.85\n");
}

// The engine's run, with the memory in use after each.
class MemoryWatch final : public AnalysisHost {
public:
    explicit MemoryWatch(std::string base) : base_(std::move(base)) {}
    void ExecuteRun(TQUELM_Simulation& SS) override
    {
        SS.ExecuteRun();
        Used.push_back(MemoryUsed());
    }
    std::optional<std::string> ChooseSaveFile(const AnalysisFileDialog&) override { return base_; }
    std::vector<int64_t> Used;

private:
    std::string base_;
};

TEST(AnalysisExample, IterationsDoNotAccumulateMemory)
{
    TempDir dir;
    fs::copy(fs::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path());
    test::MessageRecorder messages;
    std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load(dir.File("bay_uncert.txt"));
    ASSERT_TRUE(sim);
    sim->UncertSetup->Iterations = 10;
    sim->SaveGIS = false;
    MemoryWatch host(dir.File("mem.csv"));
    UncertRun(*sim, host);
    ASSERT_FALSE(sim->UserStop);
    ASSERT_EQ(host.Used.size(), 11u);
    // What is left after iteration 10 against iteration 2: at most the
    // collected values and the log's growth, a few kilobytes.
    EXPECT_LT(host.Used[10] - host.Used[2], 64 * 1024) << "iteration 2 " << host.Used[2] << " B, 10 " << host.Used[10];
}

// The example's set-up file holds the set-up of its uncertainty run, as the
// set-up window's "Open Shell" reads it.
TEST(AnalysisExample, TheSetUpFileHoldsTheUncertaintyRunsSetUp)
{
    const fs::path bay = fs::path(QUELM_SOURCE_DIR) / "examples" / "bay";
    std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load((bay / "bay_uncert.txt").string());
    ASSERT_TRUE(sim);
    const auto shell = LoadUncertShell((bay / "bay_uncert_shell.txt").string(), &sim->UncertModel);
    const auto stored = [](const TQUELM_Uncertainty& u) {
        TMemoryStream st;
        {
            ItemStreamScope scope(st);
            u.Store(&st);
        }
        return st.Bytes();
    };
    EXPECT_EQ(stored(*shell), stored(*sim->UncertSetup));
    EXPECT_EQ(shell->NumDists(), 4);
}

}  // namespace
}  // namespace quelm
