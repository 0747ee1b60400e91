#pragma once
// The Latin hypercube uncertainty run: after the set-up check, one engine run
// with the point estimates (the deterministic run), then one per iteration
// with every uncertain parameter multiplied by its stratified draw and, for
// elevation uncertainty, fresh spatially correlated error maps added to the
// elevations as the engine reads them.
//
// Writes, beside the base name chosen (CSV_Path): the log "<base>_uncertlog.txt"
// (whose "~FILENAME=", "~NUM_ITER=", "~TIME_ZERO=" and "~GIS_START=" lines
// the per-polygon extraction reads back), and per output area a table "<base>_alldata.csv",
// "<base>_OS<n>_alldata.csv", "<base>_ROS<n>_alldata.csv": the draws and the
// first 27 summary columns of every iteration, then minimum, mean, maximum,
// standard deviation and the deterministic value of each column. The engine
// names its own outputs "<n>_<base file name>, <year>, ..." with n from
// GIS_Start_Num (0 for the deterministic run).
//
// All draws and maps come from the one random stream, seeded with Seed when
// UseSeed: a fixed seed gives the same tables, byte for byte, in any process
// and at any thread count. Every model value the run scales, and the subsite
// numbers of the distributions, are put back on every way out.
#include <string>

namespace quelm {

class TQUELM_Simulation;
class AnalysisHost;

// The run. Afterwards SS.UserStop is true when it was refused, cancelled,
// stopped or ended by an error.
void UncertRun(TQUELM_Simulation& SS, AnalysisHost& Host);

// What keeps the set-up from an uncertainty run; empty when it can run. When
// several checks fail the last one is reported.
std::string VerifyUncertSetup(TQUELM_Simulation& SS);

}  // namespace quelm
