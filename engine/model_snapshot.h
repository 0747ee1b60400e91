#pragma once
// The binary form of model records as the editors' snapshots hold them, for
// telling whether an editor changed the model: an editor compares the form
// after OK with the one taken when it opened (or last saved), and marks the
// simulation changed only when they differ.
#include <cstdint>
#include <vector>

namespace quelm {

class TQUELM_Simulation;
class TSite;

// The whole simulation as its binary file body holds it. Throws a QuelmError
// when it cannot be written (a string too long for the file).
std::vector<uint8_t> SimulationBytes(TQUELM_Simulation& Sim);
// The site with its subsites and output sites.
std::vector<uint8_t> SiteBytes(const TSite& Site);

}  // namespace quelm
