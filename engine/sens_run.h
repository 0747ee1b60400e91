#pragma once
// The one-at-a-time sensitivity run: one engine run with the point estimates,
// then, for every sensitivity parameter in list order, one with the parameter
// raised by PctToVary percent everywhere (the global site and every subsite)
// and one with it lowered by as much.
//
// Writes, beside the base name chosen (XLS_Path): the log
// "<base>_sensitivitylog.txt" and per output area a workbook "<base>.xls",
// "<base>_OS<n>.xls", "<base>_ROS<n>.xls" with the sheet "Sensitivity": the
// headers, the deterministic outputs and one row per test, saved after every
// test. The engine names its outputs after XLS_Path, the test number and the
// direction ("Sens3_15_Pos").
//
// Every value a test scales is put back before the run goes on or ends.
#include <string>

namespace quelm {

class TQUELM_Simulation;
class AnalysisHost;

// The run. Afterwards SS.UserStop is true when it was refused, cancelled,
// stopped or ended by an error.
void SensRun(TQUELM_Simulation& SS, AnalysisHost& Host);

// What keeps the set-up from a sensitivity run; empty when it can run.
std::string VerifySensSetup(TQUELM_Simulation& SS);

}  // namespace quelm
