// One water-flag-and-fetch pass (the flags of every cell, then the fetch walks,
// wave power and wave erosion), in run cells per second, on 1 worker thread
// and on more, up to all the machine's logical processors.
//
// The site is the generated bay of bench_site.h, square, QUELM_BENCH_SITE_SIDE
// cells a side (default 4000), with the example's wind rose and wave erosion
// over the lagoon's depths, read once from binary rasters written into a
// temporary folder that is removed at the end.
//
// Counters: cells/s, and speed-up, the time of the one-thread pass over this
// pass's time (the one-thread benchmark runs first).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bench_site.h"
#include "core/errors.h"
#include "engine/simulation.h"

namespace {

using quelm::TQUELM_Simulation;

struct Site : quelm::bench::ReadSite {
    Site()
    {
        TQUELM_Simulation& s = *sim;
        s.Site.GlobalSite.DeltaT = 25;  // a step of the example, for the spread of wave erosion
        // The first pass after reading also resets the wave values the
        // rasters leave unset; every later step's pass is what is measured.
        if (!s.ChngWater(true, false)) throw quelm::QuelmError("the first pass was stopped");
    }
};

Site& TheSite()
{
    static Site site;
    return site;
}

double oneThreadSeconds = 0;

void BM_WaterFlagsAndFetch(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = static_cast<int32_t>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!s.ChngWater(true, false)) state.SkipWithError("the pass was stopped");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perPass = seconds / static_cast<double>(state.iterations());
    if (state.range(0) == 1) oneThreadSeconds = perPass;
    const double cells = static_cast<double>(s.Site.RunRows) * s.Site.RunCols;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    if (oneThreadSeconds > 0) state.counters["speed-up"] = oneThreadSeconds / perPass;
    state.counters["Max_WErode"] = s.Max_WErode;
}

void ThreadCounts(benchmark::internal::Benchmark* b)
{
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int n : {1, 2, 4, 8})
        if (n < all) b->Arg(n);
    b->Arg(all);
}

BENCHMARK(BM_WaterFlagsAndFetch)
    ->ArgName("threads")
    ->Apply(ThreadCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
