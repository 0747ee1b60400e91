#pragma once
// The map of a simulation as a run holds it before its first step: the input
// rasters read into the cell store at the simulation's scale and, where the
// salinities are computed rather than read, the salinities of time zero (which
// also derive the categories' salinity statistics). For the programs that
// picture the example.
#include <cstddef>

#include "engine/simulation.h"

namespace quelm {

// False when a pass was stopped or refused (it has said why).
inline bool ReadTimeZeroMap(TQUELM_Simulation& Sim)
{
    Sim.ScaleCalcs();
    if (!Sim.MakeDataFile(false, "", "")) return false;
    Sim.Site.InitElevVars();
    if (!Sim.SalinityComputed()) return true;  // a salinity raster gave them while it was read
    const size_t cells = static_cast<size_t>(Sim.Site.RunRows) * static_cast<size_t>(Sim.Site.RunCols);
    Sim.BMatrix.assign(cells, 0);
    Sim.ErodeMatrix.assign(cells, 0);
    if (!Sim.PreprocessWetlands()) return false;
    Sim.Year = Sim.Site.GlobalSite.NWI_Photo_Date;
    return Sim.CalcSalinity(true, true);
}

}  // namespace quelm
