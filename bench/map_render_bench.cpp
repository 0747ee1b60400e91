// Painting the whole map into the map window's picture, in map cells per
// second: the category display at 100 % (the map window's usual redraw after a
// time step), the elevation display, and the category display at 50 %; and,
// for comparison, reading every cell out of the store without painting.
//
// The site is the generated bay of bench_site.h, square,
// QUELM_BENCH_SITE_SIDE cells a side (default 4000), read once from binary
// rasters written into a temporary folder that is removed at the end; every
// cell that is not blank is tracked by the cell store.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <string>

#include "bench_site.h"
#include "core/errors.h"
#include "engine/simulation.h"
#include "map/map_renderer.h"
#include "support/temp_dir.h"

namespace {

using quelm::MapRenderer;
using quelm::TQUELM_Simulation;
using quelm::bench::SiteSide;
using quelm::bench::WriteBenchSite;

struct Site {
    quelm::test::TempDir folder;
    std::unique_ptr<TQUELM_Simulation> sim = std::make_unique<TQUELM_Simulation>(false);
    int64_t side = SiteSide();

    Site()
    {
        TQUELM_Simulation& s = *sim;
        WriteBenchSite(s, folder.Path().string(), quelm::sitegen::ExampleLayers(), quelm::sitegen::RasterFormat::Binary);
        s.OptimizeLevel = 1;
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
    // One renderer per benchmark, as the map window keeps one: every drawing
    // after the first paints over the picture it made.
    static std::map<std::pair<int, double>, MapRenderer> renderers;
    MapRenderer& r = renderers[{mode, zoom}];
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

// What reading every cell out of the store costs by itself, for comparison.
void BM_ReadEveryCell(benchmark::State& state)
{
    Site& site = TheSite();
    const auto side = static_cast<int32_t>(site.side);
    quelm::CompressedCell Cl;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t r = 0; r < side; ++r)
            for (int32_t c = 0; c < side; ++c) {
                site.sim->RetA(r, c, Cl);
                sum += Cl.Cats[0];
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * site.side * site.side);
}

void BM_CategoriesAt100(benchmark::State& state) { DrawWholeMap(state, quelm::MapMode::Categories, 1); }
void BM_ElevationsAt100(benchmark::State& state) { DrawWholeMap(state, quelm::MapMode::Elevations, 1); }
void BM_CategoriesAt50(benchmark::State& state) { DrawWholeMap(state, quelm::MapMode::Categories, 0.5); }

BENCHMARK(BM_ReadEveryCell)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CategoriesAt100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ElevationsAt100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CategoriesAt50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
