// The salinity model's passes over the map: the fresh-water flow geometry of
// the creek (the river segment of every cell of its reach and the segments'
// volume tables), the finding of which cells the flows hold (once a run), the
// cell salinities of a step at the four tide levels, and
// the salinity statistics per category of time zero, in run cells per second,
// on 1 worker thread, on 8 and on all of them.
//
// The site is the generated bay of bench_site.h, square, QUELM_BENCH_SITE_SIDE
// cells a side (default 4000), with the example's parameters and its creek
// flow, read once from binary rasters written into a temporary folder that is
// removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "bench_site.h"
#include "engine/flow_cells.h"
#include "engine/simulation.h"

namespace {

using quelm::TQUELM_Simulation;
using quelm::bench::AllThreads;
using quelm::bench::Cells;

struct Site : quelm::bench::ReadSite {
    Site()
    {
        TQUELM_Simulation& s = *sim;
        s.Year = 2010;
        s.CPUs = 1;
        if (!s.CalculateFlowGeometry(s.Year)) throw quelm::QuelmError("the flow geometry was stopped");
    }
};

Site& TheSite()
{
    static Site site;
    return site;
}

void BM_FlowGeometry(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        if (!s.CalculateFlowGeometry(s.Year)) state.SkipWithError("the pass was stopped");
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
    const auto& n = s.FWFlows.at(0)->NumCells;
    state.counters["reach cells"] = static_cast<double>(std::accumulate(n.begin(), n.end(), int64_t{0}));
    state.counters["largest segment"] = n.empty() ? 0.0 : static_cast<double>(*std::max_element(n.begin(), n.end()));
}

// Which cells the flows hold and their river segments, found once per run.
void BM_FindFlowCells(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = static_cast<int32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(quelm::TFlowCells::Find(s));
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CellSalinity(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        if (!s.CalcSalinity(false, false)) state.SkipWithError("the pass was stopped");
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SalinityStats(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = static_cast<int32_t>(state.range(0));
    if (!s.CalcSalinity(false, false)) state.SkipWithError("the salinity pass was stopped");
    for (auto _ : state)
        if (!s.AggrSalinityStats()) state.SkipWithError("the pass was stopped");
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_FlowGeometry)->ArgName("threads")->Arg(1)->Arg(8)->Arg(AllThreads())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindFlowCells)->ArgName("threads")->Arg(1)->Arg(8)->Arg(AllThreads())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellSalinity)->ArgName("threads")->Arg(1)->Arg(8)->Arg(AllThreads())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SalinityStats)->ArgName("threads")->Arg(1)->Arg(8)->Arg(AllThreads())->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
