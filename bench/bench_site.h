#pragma once
// The site of the benchmarks that read, compute or paint a whole map: the
// generated bay (tools/site_generator.h), square, QUELM_BENCH_SITE_SIDE cells
// a side (default 4000) of 30 m.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "engine/simulation.h"
#include "support/temp_dir.h"
#include "tools/site_generator.h"

namespace quelm::bench {

inline int64_t SiteSide()
{
    const char* s = std::getenv("QUELM_BENCH_SITE_SIDE");
    const long v = s ? std::atol(s) : 0;
    return v > 0 ? v : 4000;
}

inline sitegen::TSiteSize BenchSiteSize()
{
    const auto side = static_cast<int32_t>(SiteSide());
    return {side, side, 30, 500000, 4100000};
}

// Writes the layers of the site into Folder and names them in Sim, whose
// read grid (and run grid, at full resolution) becomes the site's.
inline void WriteBenchSite(TQUELM_Simulation& Sim, const std::string& Folder,
                           const std::vector<sitegen::SiteLayer>& Layers, sitegen::RasterFormat Format)
{
    const sitegen::TBaySite site(BenchSiteSize());
    const std::vector<std::string> files = sitegen::WriteSite(site, Folder, Layers, Format, "");
    for (size_t i = 0; i < Layers.size(); ++i) sitegen::AssignLayer(Sim, Layers[i], files[i]);
    const sitegen::TSiteSize& size = site.Size();
    Sim.Site.ReadRows = size.Rows;
    Sim.Site.ReadCols = size.Cols;
    Sim.Site.ReadScale = size.CellSize;
    Sim.Site.LLXCorner = size.XLL;
    Sim.Site.LLYCorner = size.YLL;
    Sim.RescaleMap = 1;
    Sim.ScaleCalcs();
}

// The site written into Folder and read into Sim's cell store with the
// example's parameters and wind rose, at optimisation level 1, its water flags
// and erosion words zero (the first water pass sets the flags).
inline void ReadBenchSite(TQUELM_Simulation& Sim, const std::string& Folder)
{
    WriteBenchSite(Sim, Folder, sitegen::ExampleLayers(), sitegen::RasterFormat::Binary);
    sitegen::TBaySite(BenchSiteSize()).Configure(Sim);
    Sim.ScaleCalcs();
    Sim.OptimizeLevel = 1;
    if (!Sim.MakeDataFile(false, "", "")) throw QuelmError("the reading of the rasters was stopped");
    const size_t cells = static_cast<size_t>(Sim.Site.RunRows) * static_cast<size_t>(Sim.Site.RunCols);
    Sim.BMatrix.assign(cells, 0);
    Sim.ErodeMatrix.assign(cells, 0);
    Sim.Site.InitElevVars();
}

// A bench's site as ReadBenchSite reads it, with the temporary folder of its
// rasters, removed when the site goes; a bench's own settings follow in the
// constructor of what derives from it.
struct ReadSite {
    test::TempDir folder;
    std::unique_ptr<TQUELM_Simulation> sim = std::make_unique<TQUELM_Simulation>(false);

    ReadSite() { ReadBenchSite(*sim, folder.Path().string()); }
};

// The run cells of Sim's map, for a cells/s counter.
inline double Cells(const TQUELM_Simulation& Sim) { return static_cast<double>(Sim.Site.RunRows) * Sim.Site.RunCols; }

// Every logical processor, the last thread count the benches try.
inline int AllThreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace quelm::bench
