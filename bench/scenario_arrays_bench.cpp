// The water flags and erosion words a scenario's set-up starts with, on a run
// grid of QUELM_BENCH_SITE_SIDE cells a side (default 10000: the 10^8 cells
// where these arrays alone kept the set-up on one thread for a third of a
// second), on 1 worker thread, on 8 and on all of them.
//
//   FirstScenario  the flags of the reading set again, the erosion words
//                  taken fresh from the system (the run's first scenario);
//   LaterScenario  both arrays held from the scenario before, the flags left
//                  set by it.
//
// Fresh pages cost the system a zeroed page each (on a virtual machine often
// one backed anew by its host), so the words are given back before every
// iteration of the first, outside the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "bench_site.h"
#include "engine/simulation.h"

namespace {

using quelm::TQUELM_Simulation;
using quelm::bench::AllThreads;
using quelm::bench::Cells;

int32_t Side()
{
    const char* s = std::getenv("QUELM_BENCH_SITE_SIDE");
    const long v = s ? std::atol(s) : 0;
    return v > 0 ? static_cast<int32_t>(v) : 10000;
}

// The run grid alone: the set-up of these arrays reads nothing else.
TQUELM_Simulation& Grid()
{
    static TQUELM_Simulation sim(false);
    sim.Site.RunRows = sim.Site.RunCols = Side();
    sim.BMatrix.resize(static_cast<size_t>(int64_t{Side()} * Side()));
    return sim;
}

void SetFlags(TQUELM_Simulation& s) { std::fill(s.BMatrix.begin(), s.BMatrix.end(), uint8_t{0x15}); }

void BM_FirstScenario(benchmark::State& state)
{
    TQUELM_Simulation& s = Grid();
    s.CPUs = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        quelm::MapWord().swap(s.ErodeMatrix);
        SetFlags(s);
        state.ResumeTiming();
        s.StartScenarioArrays();
    }
    benchmark::DoNotOptimize(s.ErodeMatrix.data());
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LaterScenario(benchmark::State& state)
{
    TQUELM_Simulation& s = Grid();
    s.CPUs = static_cast<int32_t>(state.range(0));
    s.StartScenarioArrays();
    for (auto _ : state) {
        state.PauseTiming();
        SetFlags(s);
        state.ResumeTiming();
        s.StartScenarioArrays();
    }
    benchmark::DoNotOptimize(s.BMatrix.data());
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_FirstScenario)->ArgName("threads")->Arg(1)->Arg(8)->Arg(AllThreads())->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LaterScenario)->ArgName("threads")->Arg(1)->Arg(8)->Arg(AllThreads())->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

BENCHMARK_MAIN();
