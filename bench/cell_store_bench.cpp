// Reading a whole site into the cell store at each optimisation level, in read
// cells per second, with the memory that the store and its side arrays take.
//
// The site is the generated bay, square, QUELM_BENCH_SITE_SIDE cells a side
// (default 4000), with every input raster of a simulation: elevation, categories, slope, dikes,
// shoreline protection, raster output sites, vertical datum, uplift, salinity,
// both storm-surge rasters and the distance to the river mouth. They are
// written once as binary rasters (QUELM_BENCH_ASCII=1 writes ASCII grids) into
// a temporary folder that is removed at the end.
//
// Counters per level:
//   cells/s                 read cells stored per second;
//   tracked                 cells with a record of their own;
//   store_B_per_tracked     bytes of the allocated blocks per tracked cell
//                           (112 and the unused part of the last block);
//   side_B_per_tracked      bytes of the per-cell side arrays per tracked cell;
//   index_B_per_untracked   what an untracked cell costs (its index-map entry).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_site.h"
#include "support/temp_dir.h"
#include "core/errors.h"
#include "core/raster_files.h"
#include "engine/simulation.h"

namespace {

using quelm::TQUELM_Simulation;
namespace sitegen = quelm::sitegen;

bool AsciiRasters()
{
    const char* s = std::getenv("QUELM_BENCH_ASCII");
    return s && std::string(s) == "1";
}

using BenchFolder = quelm::test::TempDir;

struct Site {
    BenchFolder folder;
    std::unique_ptr<TQUELM_Simulation> sim = std::make_unique<TQUELM_Simulation>(false);

    Site()
    {
        TQUELM_Simulation& s = *sim;
        quelm::bench::WriteBenchSite(s, folder.Path().string(), sitegen::AllLayers(),
                                     AsciiRasters() ? sitegen::RasterFormat::Ascii : sitegen::RasterFormat::Binary);
        s.Site.GlobalSite.SaltElev = 1.2;
        s.Site.GlobalSite.Historic_trend = 3.1;
        s.Site.GlobalSite.Historic_Eustatic_trend = 1.7;
    }
};

Site& TheSite()
{
    static Site site;
    return site;
}

int64_t SideArrayBytes(const TQUELM_Simulation& s)
{
    int64_t bytes = static_cast<int64_t>(s.MapMatrix.size() * sizeof(int32_t) + s.BMatrix.size() +
                                         s.DataElev.size() * 2 + s.MaxFetchArr.size() * 2 + s.ROSArray.size());
    for (const auto& interval : s.SSRasters)
        for (const auto& slot : interval) bytes += static_cast<int64_t>(slot.size() * 2);
    return bytes;
}

void ReadSite(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.OptimizeLevel = static_cast<uint16_t>(state.range(0));
    s.DisposeMem();
    s.NumMMEntries = 0;
    if (!s.Count_MMEntries()) state.SkipWithError("counting was stopped");
    for (auto _ : state) {
        if (!s.MakeDataFile(false, "", "")) state.SkipWithError("reading was stopped");
    }
    const double cells = static_cast<double>(s.Site.ReadRows) * s.Site.ReadCols;
    const double tracked = s.NumMMEntries;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tracked"] = tracked;
    state.counters["store_B_per_tracked"] =
        static_cast<double>(s.StoreCapacity()) * sizeof(quelm::CompressedCell) / tracked;
    state.counters["side_B_per_tracked"] = static_cast<double>(SideArrayBytes(s)) / tracked;
    state.counters["index_B_per_untracked"] = sizeof(int32_t);
    s.DisposeMem();
}

void CountSite(benchmark::State& state)
{
    TQUELM_Simulation& s = *TheSite().sim;
    s.OptimizeLevel = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) {
        if (!s.Count_MMEntries()) state.SkipWithError("counting was stopped");
    }
    const double cells = static_cast<double>(s.Site.ReadRows) * s.Site.ReadCols;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tracked"] = s.NumMMEntries;
}

BENCHMARK(ReadSite)->ArgName("level")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(CountSite)->ArgName("level")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
