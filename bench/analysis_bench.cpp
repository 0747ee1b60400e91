// The analyses' costs:
//   BM_ErrorMap/<threads>      one elevation-error map on a square grid of
//                              QUELM_BENCH_MAP_SIDE cells a side (default 4000)
//                              with the defaults of a new map distribution
//                              (RMSE 0.12 m, q 0.245); counter sweeps;
//   BM_UncertaintyExample      the example's uncertainty set-up with 10
//                              iterations (and its error map), run as the
//                              command line runs it; counters: the memory in
//                              use after iterations 2 and 10, and the peak
//                              resident size after each.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/rand_num.h"
#include "core/shared_routines.h"
#include "core/uncertainty_setup.h"
#include "engine/analysis_host.h"
#include "engine/simulation.h"
#include "engine/uncert_map.h"
#include "engine/uncert_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quelm;

namespace {

int32_t MapSide()
{
    const char* s = std::getenv("QUELM_BENCH_MAP_SIDE");
    const int v = s ? std::atoi(s) : 0;
    return v > 1 ? v : 4000;
}

int64_t PeakResidentKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class Watch final : public AnalysisHost {
public:
    explicit Watch(std::string base) : base_(std::move(base)) {}
    void ExecuteRun(TQUELM_Simulation& SS) override
    {
        SS.ExecuteRun();
        used.push_back(MemoryUsed());
        peak.push_back(PeakResidentKB());
    }
    std::optional<std::string> ChooseSaveFile(const AnalysisFileDialog&) override { return base_; }
    std::vector<int64_t> used, peak;

private:
    std::string base_;
};

void BM_UncertaintyExample(benchmark::State& state)
{
    test::TempDir dir;
    fs::copy(fs::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path());
    std::unique_ptr<Watch> host;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load(dir.File("bay_uncert.txt"));
        sim->UncertSetup->Iterations = 10;
        host = std::make_unique<Watch>(dir.File("bench.csv"));
        state.ResumeTiming();
        UncertRun(*sim, *host);
        if (sim->UserStop) state.SkipWithError("the run stopped");
    }
    if (host && host->used.size() == 11) {
        state.counters["used_MB_it2"] = host->used[2] / 1048576.0;
        state.counters["used_MB_it10"] = host->used[10] / 1048576.0;
        state.counters["peak_MB_it2"] = host->peak[2] / 1024.0;
        state.counters["peak_MB_it10"] = host->peak[10] / 1024.0;
    }
}
BENCHMARK(BM_UncertaintyExample)->Unit(benchmark::kSecond)->Iterations(3);

void BM_ErrorMap(benchmark::State& state)
{
    SetLogicalCpuCountOverride(static_cast<int32_t>(state.range(0)));
    const int32_t side = MapSide();
    TQUELM_Uncertainty u;
    for (auto _ : state) {
        Fseed(20);
        MakeUncertMap(u, 1, side, side, 0.12, 0.245);
    }
    SetLogicalCpuCountOverride(0);
    state.counters["sweeps"] = u.NMapIter;
    state.counters["cells"] = static_cast<double>(side) * side;
}
BENCHMARK(BM_ErrorMap)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
