#pragma once
// How a run's outputs are named and labelled: the base name of the run's
// rasters and results table (MakeFileName, a member of the simulation), the
// scenario and protection texts that the names and the result tables print,
// and the bookkeeping that keeps two runs of one ExecuteRun whose scenarios
// print alike (two custom rises equal to four significant digits, two
// sea-level series of one name) from writing over each other's files.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_routines.h"  // IsBlankName

namespace quelm {

class TQUELM_Simulation;

// A custom rise as labels print it: four significant digits and " meters "
// (1.5 -> "1.5 meters ").
std::string CustomRiseLabel(double Meters);

// The path with every "." of its file-name part (after the last "/" or "\")
// replaced by "_"; the folders keep theirs.
std::string ReplaceDotsInFileName(const std::string& Path);

// The scenario of the run under way as printed, before any distinction
// between runs: the series' name, the fixed scenario's label, the custom rise,
// or the IPCC scenario and estimate separated by a blank. An index outside its
// table raises a RangeError.
std::string BaseScenarioLabel(const TQUELM_Simulation& s);

// The run's scenario label (SLLabel): BaseScenarioLabel, or, for a run whose
// label and protection print like those of an earlier run of the same
// ExecuteRun, that label with "(run N)" added, N the run's ScenIter. The first
// time a run gets such a label the run record of a plain run says so.
std::string ScenarioLabel(TQUELM_Simulation& s);

// The two scenario fields of the result tables, unquoted: "Time Ser. SLR" and
// the label, "Fixed" and the label, "Custom" and the label, or the IPCC
// scenario and the estimate. They carry the distinct label of ScenarioLabel.
std::pair<std::string, std::string> ScenarioFields(TQUELM_Simulation& s);

// The protection field of the result tables, unquoted: the sensitivity test's
// number during a sensitivity run past its deterministic case, else "Protect
// All Dry", "Protect Developed Dry" or "Protect None"; then " No Dikes" when
// dikes are left out.
std::string ProtectionText(const TQUELM_Simulation& s);

// The protection in output names: "Protect All Dry Land", "Protect Developed
// Dry Land" or nothing; then " No Dikes" when dikes are left out.
std::string ProtectionNameText(const TQUELM_Simulation& s);

// The labels that the runs of one ExecuteRun printed. The run driver numbers
// the runs of an ExecuteRun 1, 2, ... (ScenIter) and starts again at 1 for the
// next one; a lower number than one already seen, or run number 1 of another
// scenario, therefore begins a new ExecuteRun and forgets the old labels.
class TRunLabels {
public:
    struct Result {
        std::string Label;
        bool NewlyDistinct = false;  // first time this run got a distinct label
        int32_t ClashesWith = 0;     // the earlier run it prints like
    };
    // Identity tells runs apart exactly (scenario family and exact value,
    // protection); Printed is what a name or table shows of the run
    // (label and protection); Base the label before any distinction.
    Result LabelFor(int32_t ScenIter, const std::string& Identity, const std::string& Printed,
                    const std::string& Base);
    void Clear() { runs_.clear(); }

private:
    struct Run {
        int32_t ScenIter;
        std::string Identity;
        std::string Printed;
        std::string Label;
    };
    std::vector<Run> runs_;
};

}  // namespace quelm
