// The model passes that a run calls but this build does not yet compute. Each
// leaves the cells as they are and lets the run go on, so that the run driver,
// the time steps and the command line work end to end while the passes are
// added one by one.
#include "engine/simulation.h"

namespace quelm {

bool TQUELM_Simulation::CalculateProbSAV(bool) { return true; }
bool TQUELM_Simulation::CalculateEucDistances() { return true; }

}  // namespace quelm
