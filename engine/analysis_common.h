#pragma once
// What the uncertainty and the sensitivity runs share: the state a run puts
// back however it ends, the engine's results they read, the names of their
// output files per output area, and the statistics of the collected values.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quelm {

class TQUELM_Simulation;
class TQUELM_Uncertainty;
class TInputDist;
class TextWriter;
class AnalysisHost;

// The analyses read the first 27 columns of the engine's summary rows.
inline constexpr int32_t NumAnalysisOutputs = 27;
using AnalysisOutputs = std::array<double, NumAnalysisOutputs>;

// For the life of one analysis run: Flag (UncAnalysis or SensAnalysis) is
// true; at its end, however the run ends, the flag is false again, both error
// maps are cleared, every distribution and sensitivity parameter has the
// subsite number it had at the start and no saved point estimates, and the
// iteration counter and the direction of the sensitivity test are back at
// 0 and false. (The model values themselves are put back by the runs, test
// by test.)
class AnalysisRunState {
public:
    AnalysisRunState(TQUELM_Simulation& SS, bool& Flag);
    ~AnalysisRunState();
    AnalysisRunState(const AnalysisRunState&) = delete;
    AnalysisRunState& operator=(const AnalysisRunState&) = delete;

private:
    TQUELM_Simulation& SS_;
    bool& flag_;
    std::vector<int32_t> distSites_, sensSites_;
};

// Keeps a distribution's subsite number for a scope that changes it.
class SubSiteNumScope {
public:
    explicit SubSiteNumScope(TInputDist& d);
    ~SubSiteNumScope();
    SubSiteNumScope(const SubSiteNumScope&) = delete;
    SubSiteNumScope& operator=(const SubSiteNumScope&) = delete;

private:
    TInputDist& d_;
    int32_t site_;
};

// Empties both elevation-error map slots (and releases their memory).
void ClearErrorMaps(TQUELM_Uncertainty& U);

// Columns 0..26 of the last summary row (UncSens_Row - 1) of output area
// Area that the engine's last run wrote. A RangeError when there is none.
AnalysisOutputs LastSummaryOutputs(const TQUELM_Simulation& SS, int32_t Area);

// The part an output area adds to an analysis's file names: nothing for the
// whole map (area 0), "_OS" and the site number for output sites 1..
// NOutputSites, "_ROS" and the raster output site number for the rest.
std::string AnalysisAreaSuffix(const TQUELM_Simulation& SS, int32_t Area);

// Where an analysis's save dialog starts: the folder of the land-cover raster.
std::string AnalysisInitialDir(const TQUELM_Simulation& SS);
// The base name a run without a display takes when none was chosen before:
// the simulation file (else the output name) with extension Ext.
std::string ProposedAnalysisName(const TQUELM_Simulation& SS, const std::string& Ext);

// The run's base name and its log: the dialog "Select Base Output File"
// (Filter, DefaultExt) starts at Path, which takes the choice; the log is
// created beside it, the extension replaced by LogSuffix, with its first
// lines: the separator, Title, the separator, the start time, the separator.
// Null when the dialog was cancelled or the log cannot be created (after the
// message).
std::unique_ptr<TextWriter> OpenAnalysisLog(TQUELM_Simulation& SS, AnalysisHost& Host, std::string& Path,
                                            const std::string& Filter, const std::string& DefaultExt,
                                            const std::string& LogSuffix, const std::string& Title);

struct SampleStatistics {
    double Min = 0, Mean = 0, Max = 0;
    double StdDev = 0;  // with n - 1; 0 for fewer than two values
};
// Computed in two passes (the mean first), so a spread small against the
// mean keeps its digits.
SampleStatistics Statistics(const std::vector<double>& Values);

}  // namespace quelm
