// The per-cell transfer of one time step (the inundation pass, then the
// erosion pass, each with the views and plan it begins with) on one thread,
// in run cells per second; on one thread through the passes themselves, on
// more (the benchmark's argument) through the strips of the run's hand-out.
//
// The site is the generated bay of bench_site.h, square, QUELM_BENCH_SITE_SIDE
// cells a side (default 4000; 2000 keeps a one-thread step near a second),
// with the example's parameters, read once from binary rasters written into a
// temporary folder that is removed at the end. The water flags and fetch are
// those of the site as read (and its connectivity); each iteration transfers a 25-year step of
// 0.2 m, so the cells change a little from one iteration to the next, as in
// a run.
//
// Counters: cells/s (cells of one pass; a step is two passes), and the share
// of the time spent preparing the passes (views and plan). BM_TransferStep
// makes the two passes one after the other, BM_TransferCells the transfer of
// a run's step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench_site.h"
#include "core/errors.h"
#include "engine/pass_memory.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace {

using quelm::TQUELM_Simulation;

struct Site : quelm::bench::ReadSite {
    Site()
    {
        TQUELM_Simulation& s = *sim;
        s.CPUs = 1;  // the passes and their sweeps
        s.Site.GlobalSite.DeltaT = 25;
        s.Site.GlobalSite.SLRise = 0.2;
        s.Year = 2035;
        s.TimeZero = false;
        if (!s.ChngWater(true, false)) throw quelm::QuelmError("the water pass was stopped");
        if (s.CheckConnectivity && !s.Calc_Inund_Connectivity())
            throw quelm::QuelmError("the connectivity pass was stopped");
        s.CatSums.assign(static_cast<size_t>(s.NumOutputAreas()), {});
    }
};

Site& TheSite()
{
    static Site site;
    return site;
}

void BM_TransferStep(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    const int32_t last = s.Site.RunRows - 1;
    const auto threads = static_cast<int32_t>(state.range(0));
    s.CPUs = threads;
    double prepare = 0, total = 0;
    // As in a run: the views and sweeps are kept from step to step.
    const quelm::TPassMemoryKeep keep;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        s.BeginTransfer(false);
        const auto t1 = std::chrono::steady_clock::now();
        auto t2 = t1, t3 = t1;
        bool ok = true;
        if (threads < 2) {
            ok = s.Inundate_Erode(0, last, "", nullptr, false);
            t2 = std::chrono::steady_clock::now();
            s.BeginTransfer(true);
            t3 = std::chrono::steady_clock::now();
            ok = ok && s.Inundate_Erode(0, last, "", nullptr, true);
        } else {
            ok = quelm::RunTransferPass(
                s.Site.RunRows, threads, "",
                [&s](int32_t StR, int32_t EnR, bool ErodeTask, quelm::trunthread* worker) {
                    return s.Inundate_Erode(StR, EnR, "", worker, ErodeTask);
                },
                {}, [&] {
                    t2 = std::chrono::steady_clock::now();
                    s.BeginTransfer(true);
                    t3 = std::chrono::steady_clock::now();
                });
        }
        s.EndTransfer(ok);
        const auto t4 = std::chrono::steady_clock::now();
        if (!ok) state.SkipWithError("the transfer was stopped");
        prepare += std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count();
        total += std::chrono::duration<double>(t4 - t0).count();
    }
    const double cells = static_cast<double>(s.Site.RunRows) * s.Site.RunCols;
    state.counters["cells/s"] = benchmark::Counter(2 * cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["prepare"] = total > 0 ? prepare / total : 0;
}

BENCHMARK(BM_TransferStep)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The step's transfer as a run makes it (row by row where the walks stay in
// their rows, as on this site).
void BM_TransferCells(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = static_cast<int32_t>(state.range(0));
    const quelm::TPassMemoryKeep keep;
    for (auto _ : state)
        if (!s.TransferCells("")) state.SkipWithError("the transfer was stopped");
    const double cells = static_cast<double>(s.Site.RunRows) * s.Site.RunCols;
    state.counters["cells/s"] = benchmark::Counter(2 * cells, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TransferCells)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
