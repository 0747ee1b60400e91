// The passes over the cell store that stream it rather than compute: the
// elevation update of a step, the areas of time zero and the GIS rasters of a
// year (categories and elevations, ASCII: what a run's outputs write), in run
// cells per second, on 1 worker thread, on 8 and on all of them.
//
// The site is the generated bay of bench_site.h, square, QUELM_BENCH_SITE_SIDE
// cells a side (default 4000), with the example's parameters, read once from
// binary rasters written into a temporary folder that is removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench_site.h"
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
        // A step of 25 years and a tenth of a millimetre of rise: the
        // elevations barely move over the iterations.
        s.Site.GlobalSite.DeltaT = 25;
        s.Site.GlobalSite.SLRise = 1e-4;
        s.CatSums.assign(static_cast<size_t>(s.NumOutputAreas()), {});
        s.OutputFileN = (folder.Path() / "bay").string();
    }
};

Site& TheSite()
{
    static Site site;
    return site;
}

void BM_UpdateElevations(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        if (!s.UpdateElevations()) state.SkipWithError("the pass was stopped");
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SumInitialCondition(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (auto& sums : s.CatSums) sums.fill(0);
        if (!s.SumInitialCondition()) state.SkipWithError("the pass was stopped");
    }
    state.counters["cells/s"] = benchmark::Counter(Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SaveGISFiles(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.CPUs = static_cast<int32_t>(state.range(0));
    s.SaveGIS = true;
    s.SaveBinaryGIS = false;
    s.SaveElevsGIS = true;
    s.SaveSalinityGIS = false;
    s.SaveInundGIS = false;
    for (auto _ : state)
        if (!s.Save_GIS_Files()) state.SkipWithError("the writing was stopped");
    state.counters["cells/s"] = benchmark::Counter(2 * Cells(s), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_UpdateElevations)->ArgName("threads")->Arg(1)->Arg(8)->Arg(AllThreads())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SumInitialCondition)->ArgName("threads")->Arg(1)->Arg(8)->Arg(AllThreads())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveGISFiles)->ArgName("threads")->Arg(1)->Arg(8)->Arg(AllThreads())->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
