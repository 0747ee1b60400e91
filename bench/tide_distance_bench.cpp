// The distances to the tide lines of every cell (the exact distance transform
// on the worker bands), in run cells per second, on 1 worker thread and on
// more, up to all the machine's logical processors; and the SAV probability
// that follows it in every step (with the distances, on as many workers).
//
// The site is the generated bay of bench_site.h, square, QUELM_BENCH_SITE_SIDE
// cells a side (default 4000), read once from binary rasters written into a
// temporary folder that is removed at the end.
//
// Counters: cells/s; speed-up, the time of the one-thread pass over this
// pass's time (the one-thread benchmark runs first); the tide-line cells and
// the cells that get a distance.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bench_site.h"
#include "engine/pass_memory.h"
#include "engine/simulation.h"

namespace {

using quelm::TQUELM_Simulation;

using Site = quelm::bench::ReadSite;

Site& TheSite()
{
    static Site site;
    return site;
}

double oneThreadSeconds = 0;
double oneSAVSeconds = 0;

void BM_TideDistances(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    const quelm::TPassMemoryKeep keep;  // as in a run: the passes' room is kept
    s.CPUs = static_cast<int32_t>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!s.CalculateEucDistances()) state.SkipWithError("the pass was stopped");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perPass = seconds / static_cast<double>(state.iterations());
    if (state.range(0) == 1) oneThreadSeconds = perPass;
    const double cells = static_cast<double>(s.Site.RunRows) * s.Site.RunCols;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    if (oneThreadSeconds > 0) state.counters["speed-up"] = oneThreadSeconds / perPass;
    if (state.range(0) == 1) {
        double lines = 0, distances = 0;
        for (int32_t r = 0; r < s.Site.RunRows; ++r)
            for (int32_t c = 0; c < s.Site.RunCols; ++c) {
                quelm::CompressedCell cell = s.RetA(r, c);
                if (cell.D2MHHW == 0 || cell.D2MLLW == 0) ++lines;
                if (cell.D2MHHW > -9999) ++distances;
            }
        state.counters["distances"] = distances;
        state.counters["on a line"] = lines;
    }
}

void BM_ProbSAV(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    const quelm::TPassMemoryKeep keep;  // as in a run: the passes' room is kept
    s.CPUs = static_cast<int32_t>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!s.CalculateProbSAV(false)) state.SkipWithError("the pass was stopped");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perPass = seconds / static_cast<double>(state.iterations());
    if (state.range(0) == 1) oneSAVSeconds = perPass;
    if (oneSAVSeconds > 0) state.counters["speed-up"] = oneSAVSeconds / perPass;
    const double cells = static_cast<double>(s.Site.RunRows) * s.Site.RunCols;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["SAV km2"] = s.SAV_KM;
}

// As BM_ProbSAV, but as in a run, where every step moves the elevations: before
// each pass (outside the time) every cell's elevations move 2 cm up or down,
// in turn, so the tide lines move and most records written change.
void BM_ProbSAVMoving(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    const quelm::TPassMemoryKeep keep;
    s.CPUs = static_cast<int32_t>(state.range(0));
    double seconds = 0;
    float shift = 0.02f;
    for (auto _ : state) {
        for (int32_t r = 0; r < s.Site.RunRows; ++r)
            for (int32_t c = 0; c < s.Site.RunCols; ++c) {
                quelm::CompressedCell cell = s.RetA(r, c);
                for (float& e : cell.MinElevs)
                    if (e < 900) e += shift;
                s.SetA(r, c, cell);
            }
        shift = -shift;
        const auto start = std::chrono::steady_clock::now();
        if (!s.CalculateProbSAV(false)) state.SkipWithError("the pass was stopped");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["s/pass"] = seconds / static_cast<double>(state.iterations());
    state.counters["SAV km2"] = s.SAV_KM;
}

void ThreadCounts(benchmark::internal::Benchmark* b)
{
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int n : {1, 2, 4, 8})
        if (n < all) b->Arg(n);
    b->Arg(all);
}

BENCHMARK(BM_TideDistances)
    ->ArgName("threads")
    ->Apply(ThreadCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_ProbSAV)->ArgName("threads")->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ProbSAVMoving)->ArgName("threads")->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
