#pragma once
// The generated bay of the example's layers, written as binary rasters into a
// test's folder, with the simulation set up to read it cell for cell.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/simulation.h"
#include "support/site_rasters.h"
#include "tools/site_generator.h"

namespace quelm::test {

inline void ReadGeneratedBay(TQUELM_Simulation& Sim, const sitegen::TBaySite& Site, const std::string& Dir)
{
    const auto& layers = sitegen::ExampleLayers();
    const std::vector<std::string> files = sitegen::WriteSite(Site, Dir, layers, sitegen::RasterFormat::Binary, "");
    for (size_t i = 0; i < layers.size(); ++i) sitegen::AssignLayer(Sim, layers[i], files[i]);
    SetReadGrid(Sim, Site.Size().Rows, Site.Size().Cols, Site.Size().CellSize);
    Sim.Site.LLXCorner = Site.Size().XLL;
    Sim.Site.LLYCorner = Site.Size().YLL;
    Sim.RescaleMap = 1;
    Site.Configure(Sim);
}

}  // namespace quelm::test
