/*
 * Loads a simulation, then runs its selected analysis if the global DRIVE_EXTERNALLY is set after
 * the load.
 */
#include "engine/command_line.h"

#include "core/shared_routines.h"
#include "engine/analysis_host.h"
#include "engine/simulation.h"

namespace quelm {

CommandLineResult LoadFromCommandLine(const std::string& FileName)
{
    CommandLineResult result;
    // Cleared before Load, so a true left from earlier cannot start a run.
    DRIVE_EXTERNALLY = false;
    result.Simulation = TQUELM_Simulation::Load(FileName);
    if (!result.Simulation) {
        // Ran stays false on a failed load, unlike a stopped run.
        result.ExitCode = 1;
        return result;
    }
    if (DRIVE_EXTERNALLY) {
        // An uncertainty or sensitivity run when the file selects one.
        RunSelectedAnalysis(*result.Simulation, HeadlessAnalysisHost());
        result.Ran = true;
        result.ExitCode = result.Simulation->UserStop ? 1 : 0;
    }
    return result;
}

}  // namespace quelm
