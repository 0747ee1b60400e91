// The passes of a time step that class the whole map at once:
// the connectivity of the cells to saline water (one flood-fill pass against
// the salt elevation), the inundation frequency (five nested passes, or three
// with the two storm-surge rasters) and the fresh-water flow geometry of the
// creek, in run cells per second, on 1 worker thread, on 8 and on all of
// them. Each pass reads the cells once and classes them band by band.
//
// The site is the generated bay of bench_site.h, square, QUELM_BENCH_SITE_SIDE
// cells a side (default 4000), with the example's parameters, its creek flow
// and its storm-surge rasters, read once from binary rasters written into a
// temporary folder that is removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

#include "bench_site.h"
#include "core/errors.h"
#include "engine/pass_memory.h"
#include "engine/simulation.h"
#include "support/temp_dir.h"

namespace {

using quelm::TQUELM_Simulation;
using quelm::bench::AllThreads;
using quelm::bench::Cells;
namespace sitegen = quelm::sitegen;

struct Site {
    quelm::test::TempDir folder;
    std::unique_ptr<TQUELM_Simulation> sim = std::make_unique<TQUELM_Simulation>(false);
    std::array<bool, 2> storms{};

    Site()
    {
        TQUELM_Simulation& s = *sim;
        std::vector<sitegen::SiteLayer> layers = sitegen::ExampleLayers();
        layers.push_back(sitegen::SiteLayer::StormSurge10);
        layers.push_back(sitegen::SiteLayer::StormSurge100);
        quelm::bench::WriteBenchSite(s, folder.Path().string(), layers, sitegen::RasterFormat::Binary);
        sitegen::TBaySite(quelm::bench::BenchSiteSize()).Configure(s);
        s.ScaleCalcs();
        s.OptimizeLevel = 1;
        if (!s.MakeDataFile(false, "", "")) throw quelm::QuelmError("the reading of the rasters was stopped");
        s.Site.InitElevVars();
        s.Year = 2010;
        storms = s.UseSSRaster;
    }
};

Site& TheSite()
{
    static Site site;
    return site;
}

void BM_Connectivity(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        if (!s.Calc_Inund_Connectivity()) state.SkipWithError("the pass was stopped");
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

// storms 0: the five levels H1..H5; 1: the storm rasters for the two highest.
void BM_InundationFrequency(benchmark::State& state)
{
    Site& site = TheSite();
    TQUELM_Simulation& s = *site.sim;
    s.UseSSRaster = state.range(0) ? site.storms : std::array<bool, 2>{false, false};
    s.CPUs = static_cast<int32_t>(state.range(1));
    for (auto _ : state)
        if (!s.Calc_Inund_Freq()) state.SkipWithError("the pass was stopped");
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

// A run's step: the five levels H1..H5 and the connectivity, from one
// reading of the cells, in memory kept from step to step as a run keeps it.
void BM_StepConnectivity(benchmark::State& state)
{
    Site& site = TheSite();
    TQUELM_Simulation& s = *site.sim;
    s.UseSSRaster = {false, false};
    s.CPUs = static_cast<int32_t>(state.range(0));
    const quelm::TPassMemoryKeep keep;
    for (auto _ : state)
        if (!s.CalcStepConnectivity(true, true)) state.SkipWithError("the pass was stopped");
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FlowGeometry(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = 1;
    for (auto _ : state)
        if (!s.CalculateFlowGeometry(2010)) state.SkipWithError("the pass was stopped");
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["reach cells"] = static_cast<double>(s.FWFlows.at(0)->NumCells.empty()
                                                            ? 0
                                                            : std::accumulate(s.FWFlows[0]->NumCells.begin(),
                                                                              s.FWFlows[0]->NumCells.end(), 0LL));
}

BENCHMARK(BM_Connectivity)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Arg(AllThreads())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_InundationFrequency)
    ->ArgNames({"storms", "threads"})
    ->ArgsProduct({{0, 1}, {1, 8, AllThreads()}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StepConnectivity)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_FlowGeometry)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
