// The stages of a run that once ran on the main thread alone, on 1 thread and
// on more, up to all the machine's logical processors:
//   ReadRasters  the reading of every input raster into the cell store as a
//                run does it (no stored count of the cells to track). The
//                first reading of the process, which makes the store's
//                pages, is timed on its own (first_s and its per-core ratio,
//                on the first thread count); the iterations read into the
//                store kept from it, as every later reading of the
//                simulation does;
//   CellViews    the rebuild of the transfer's cell views before a pass;
//   FromChars    std::from_chars over the text of the elevation raster, one
//                thread: the parse rate ReadRasters is measured against.
//
// The site is the generated bay of bench_site.h, square, QUELM_BENCH_SITE_SIDE
// cells a side (default 4000), with every input raster of a simulation, written
// once as ASCII grids (QUELM_BENCH_ASCII=0 writes binary rasters) into a
// temporary folder that is removed at the end. QUELM_BENCH_LAYERS=example
// reads only the example's rasters (categories, elevation, slope, the distance
// to the mouth), as the whole run does.
//
// Counters: cells/s; values/s, the raster values parsed per second (ReadRasters,
// FromChars); speed-up, the one-thread time over this time; per_core_vs_from_chars,
// ReadRasters' values per second and thread over FromChars' rate (ASCII).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "bench_site.h"
#include "core/errors.h"
#include "support/temp_dir.h"

namespace {

using quelm::TQUELM_Simulation;
namespace sitegen = quelm::sitegen;

bool AsciiRasters()
{
    const char* s = std::getenv("QUELM_BENCH_ASCII");
    return !s || std::string(s) != "0";
}

struct Site {
    quelm::test::TempDir folder;
    std::unique_ptr<TQUELM_Simulation> sim = std::make_unique<TQUELM_Simulation>(false);
    std::string demText;  // the elevation raster's values, for FromChars
    int32_t rasters = 0;

    Site()
    {
        TQUELM_Simulation& s = *sim;
        const char* which = std::getenv("QUELM_BENCH_LAYERS");
        const auto& layers =
            which && std::string(which) == "example" ? sitegen::ExampleLayers() : sitegen::AllLayers();
        quelm::bench::WriteBenchSite(s, folder.Path().string(), layers,
                                     AsciiRasters() ? sitegen::RasterFormat::Ascii : sitegen::RasterFormat::Binary);
        rasters = static_cast<int32_t>(layers.size());
        sitegen::TBaySite(quelm::bench::BenchSiteSize()).Configure(s);
        s.ScaleCalcs();
        s.OptimizeLevel = 1;
        if (AsciiRasters()) {
            const std::string text = quelm::test::ReadFileBytes(s.ElevFileN);
            // The values start after the six header lines.
            size_t at = 0;
            for (int line = 0; line < 6 && at != std::string::npos; ++line) at = text.find('\n', at + 1);
            demText = text.substr(at == std::string::npos ? 0 : at + 1);
        }
    }

    void Read(int32_t threads)
    {
        TQUELM_Simulation& s = *sim;
        s.CPUs = threads;
        s.NumMMEntries = 0;  // as a run of a simulation file that stores no count
        if (!s.MakeDataFile(false, "", "")) throw quelm::QuelmError("the reading of the rasters was stopped");
    }
};

Site& TheSite()
{
    static Site site;
    return site;
}

// Every number of Text through std::from_chars: how many, or -1 at text that
// is no number.
int64_t ParseAll(const std::string& Text, double& Sum)
{
    int64_t values = 0;
    const char* p = Text.data();
    const char* const end = p + Text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        if (p == end) break;
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc()) return -1;
        p = r.ptr;
        Sum += v;
        ++values;
    }
    return values;
}

void BM_FromChars(benchmark::State& state)
{
    const std::string& text = TheSite().demText;
    if (text.empty()) {
        state.SkipWithError("the rasters are binary (QUELM_BENCH_ASCII=0)");
        return;
    }
    int64_t values = 0;
    double sum = 0;
    for (auto _ : state) values += ParseAll(text, sum);
    benchmark::DoNotOptimize(sum);
    state.counters["values/s"] = benchmark::Counter(static_cast<double>(values), benchmark::Counter::kIsRate);
}

// The from_chars rate once more, for ReadRasters to relate to (values/s; 0
// with binary rasters).
double FromCharsRate()
{
    static const double rate = [] {
        const std::string& text = TheSite().demText;
        if (text.empty()) return 0.0;
        double sum = 0;
        const auto start = std::chrono::steady_clock::now();
        const int64_t values = ParseAll(text, sum);
        benchmark::DoNotOptimize(sum);
        return static_cast<double>(std::max<int64_t>(values, 0)) /
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }();
    return rate;
}

double readOneThread = 0, viewsOneThread = 0;

void BM_ReadRasters(benchmark::State& state)
{
    Site& site = TheSite();
    const auto threads = static_cast<int32_t>(state.range(0));
    static bool firstDone = false;
    double first = 0;
    if (!firstDone) {
        firstDone = true;
        const auto start = std::chrono::steady_clock::now();
        site.Read(threads);
        first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        site.Read(threads);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRead = seconds / static_cast<double>(state.iterations());
    if (threads == 1) readOneThread = perRead;
    const TQUELM_Simulation& s = *site.sim;
    const double cells = static_cast<double>(s.Site.ReadRows) * s.Site.ReadCols;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["values/s"] =
        benchmark::Counter(cells * site.rasters, benchmark::Counter::kIsIterationInvariantRate);
    if (readOneThread > 0) state.counters["speed-up"] = readOneThread / perRead;
    if (const double limit = FromCharsRate(); limit > 0) {
        state.counters["per_core_vs_from_chars"] = cells * site.rasters / perRead / threads / limit;
        if (first > 0) state.counters["first_per_core_vs_from_chars"] = cells * site.rasters / first / threads / limit;
    }
    if (first > 0) state.counters["first_s"] = first;
}

void BM_CellViews(benchmark::State& state)
{
    Site& site = TheSite();
    TQUELM_Simulation& s = *site.sim;
    static const bool prepared = [&] {
        site.Read(1);
        const size_t cells = static_cast<size_t>(s.Site.RunRows) * static_cast<size_t>(s.Site.RunCols);
        s.BMatrix.assign(cells, 0);
        s.ErodeMatrix.assign(cells, 0);
        s.Site.InitElevVars();
        s.CheckConnectivity = false;  // the views do not depend on it
        return true;
    }();
    benchmark::DoNotOptimize(prepared);
    s.CPUs = static_cast<int32_t>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.BeginTransfer(false);
        s.EndTransfer(true);  // as after a step's passes
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perPass = seconds / static_cast<double>(state.iterations());
    if (state.range(0) == 1) viewsOneThread = perPass;
    const double cells = static_cast<double>(s.Site.RunRows) * s.Site.RunCols;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    if (viewsOneThread > 0) state.counters["speed-up"] = viewsOneThread / perPass;
}

void ThreadCounts(benchmark::internal::Benchmark* b)
{
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int n : {1, 2, 4, 8})
        if (n < all) b->Arg(n);
    b->Arg(all);
}

BENCHMARK(BM_FromChars)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadRasters)->ArgName("threads")->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CellViews)->ArgName("threads")->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

BENCHMARK_MAIN();
