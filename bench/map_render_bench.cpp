// Painting the whole map into the map window's picture, in map cells per
// second: the category display at 100 % (the map window's usual redraw after a
// time step), the elevation display, and the category display at 50 %.
//
// The site is square, QUELM_BENCH_SITE_SIDE cells a side (default 4000), read
// once from binary rasters written into a temporary folder that is removed at
// the end; every cell that is not blank is tracked by the cell store.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/errors.h"
#include "core/raster_files.h"
#include "engine/simulation.h"
#include "map/map_renderer.h"
#include "support/temp_dir.h"

namespace {

using quelm::MapRenderer;
using quelm::TQUELM_Simulation;
using quelm::TQUELMOutputFile;

int64_t SiteSide()
{
    const char* s = std::getenv("QUELM_BENCH_SITE_SIDE");
    const long v = s ? std::atol(s) : 0;
    return v > 0 ? v : 4000;
}

// Classic categories: open ocean in the east, an estuary across the middle,
// marshes and flats along it, dry land in the west, a no-data margin on top.
float Code(int64_t r, int64_t c, int64_t side)
{
    if (r < side / 20) return -9999;
    if (c > side * 3 / 4) return 19;
    if (std::llabs(r - side / 2) < side / 40) return 17;
    if (c > side * 5 / 8) return (r + c) % 5 == 0 ? 11 : 8;
    if (c > side / 2) return 20;
    return (r / 100 + c / 100) % 4 == 0 ? 1 : 2;
}

float Elev(int64_t r, int64_t c, int64_t side)
{
    const float west = static_cast<float>(side - c) / static_cast<float>(side);
    return west * 20.0f - 6.0f + static_cast<float>((r * 31 + c * 17) % 100) * 0.001f;
}

void WriteRaster(const std::string& name, int64_t side, float (*value)(int64_t, int64_t, int64_t))
{
    TQUELMOutputFile out(static_cast<int32_t>(side), static_cast<int32_t>(side), 500000, 4100000, 30, name);
    std::string msg;
    if (!out.WriteHeader(false, msg)) throw quelm::QuelmError(msg);
    for (int64_t r = 0; r < side; ++r) {
        for (int64_t c = 0; c < side; ++c) out.WriteNextNumber(value(r, c, side), r == side - 1 && c == side - 1);
        out.CR();
    }
    out.Close();
}

struct Site {
    quelm::test::TempDir folder;
    std::unique_ptr<TQUELM_Simulation> sim = std::make_unique<TQUELM_Simulation>(false);
    int64_t side = SiteSide();

    Site()
    {
        TQUELM_Simulation& s = *sim;
        s.NWIFileN = folder.File("nwi.qub");
        s.ElevFileN = folder.File("elev.qub");
        s.SLPFileN = folder.File("slope.qub");
        WriteRaster(s.NWIFileN, side, Code);
        WriteRaster(s.ElevFileN, side, Elev);
        WriteRaster(s.SLPFileN, side, [](int64_t, int64_t, int64_t) { return 0.0f; });
        s.Site.ReadRows = s.Site.ReadCols = static_cast<int32_t>(side);
        s.Site.ReadScale = 30;
        s.Site.LLXCorner = 500000;
        s.Site.LLYCorner = 4100000;
        s.RescaleMap = 1;
        s.OptimizeLevel = 1;
        s.ScaleCalcs();
        if (!s.MakeDataFile(false, "", "")) throw quelm::QuelmError("the reading of the rasters was stopped");
    }
};

Site& TheSite()
{
    static Site site;
    return site;
}

void DrawWholeMap(benchmark::State& state, int mode, double zoom)
{
    Site& site = TheSite();
    MapRenderer r;
    r.SS = site.sim.get();
    r.MapNR = r.MapNC = static_cast<int32_t>(site.side);
    r.ZoomFactor = zoom;
    int rows = 0;
    for (auto _ : state) {
        if (r.DrawMap(0, false, mode, [&](int) { return ++rows, true; }) != MapRenderer::DrawResult::Drawn)
            state.SkipWithError("the map was not drawn");
        benchmark::DoNotOptimize(r.Picture().constBits());
    }
    state.SetItemsProcessed(state.iterations() * site.side * site.side);
    state.counters["picture_px"] = static_cast<double>(r.Picture().width()) * r.Picture().height();
}

void BM_CategoriesAt100(benchmark::State& state) { DrawWholeMap(state, quelm::MapMode::Categories, 1); }
void BM_ElevationsAt100(benchmark::State& state) { DrawWholeMap(state, quelm::MapMode::Elevations, 1); }
void BM_CategoriesAt50(benchmark::State& state) { DrawWholeMap(state, quelm::MapMode::Categories, 0.5); }

BENCHMARK(BM_CategoriesAt100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ElevationsAt100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CategoriesAt50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
