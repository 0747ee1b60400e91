// Output names and the scenario and protection texts of the result tables.
#include "engine/output_names.h"

#include <charconv>
#include <filesystem>

#include "core/errors.h"
#include "core/number_format.h"
#include "core/raster_files.h"
#include "core/shared_routines.h"
#include "engine/simulation.h"

namespace quelm {
namespace fs = std::filesystem;

namespace {

// The index is a signed 64-bit value so that a negative one is caught before the cast to size_t.
// The result refers into the table itself, and the message prints the index as passed, counted
// from zero.
template <typename Table>
const std::string& Checked(const Table& table, int64_t index, const char* what)
{
    if (index < 0 || index >= static_cast<int64_t>(table.size()))
        throw RangeError(std::string("The ") + what + " of the run (" + std::to_string(index) +
                         ") is outside its label table.");
    return table[static_cast<size_t>(index)];
}

// TSSLRIndex counts from 1: with three series, 1 to 3 are valid and 3 reads element 2.
const std::string& SeriesName(const TQUELM_Simulation& s)
{
    if (s.TSSLRIndex < 1 || s.TSSLRIndex > s.NTimeSerSLR())
        throw RangeError("The sea-level time series of the run (" + std::to_string(s.TSSLRIndex) +
                         ") is not one of the simulation's " + std::to_string(s.NTimeSerSLR()) + " series.");
    return s.TimeSerSLRs[static_cast<size_t>(s.TSSLRIndex - 1)].Name;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// two rises that differ only in their last bit still get different texts.
std::string ExactNumber(double v)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// What tells two runs apart exactly, whatever their labels print.
std::string RunIdentity(const TQUELM_Simulation& s)
{
    std::string id;
    // The flags are tested in the same order as in BaseScenarioLabel and ScenarioFields, and the
    // three must stay in step, or a run would be identified by one scenario and labelled by
    // another. A custom rise of 1.5 with developed land protected and no dikes gives "custom 1.5
    // developed nodikes".
    if (s.Running_TSSLR) id = "series " + std::to_string(s.TSSLRIndex);
    else if (s.Running_Fixed) id = "fixed " + std::to_string(s.FixedScen);
    else if (s.Running_Custom) id = "custom " + ExactNumber(s.Current_Custom_SLR);
    else id = "ipcc " + std::to_string(s.IPCCSLRate) + " " + std::to_string(s.IPCCSLEst);
    id += s.ProtectAll ? " all" : s.ProtectDeveloped ? " developed" : " none";
    if (!s.IncludeDikes) id += " nodikes";
    return id;
}

// "label" -> "label (run 3)"; a label that ends in a blank keeps it last.
std::string DistinctLabel(const std::string& label, int32_t ScenIter)
{
    const std::string tag = "(run " + std::to_string(ScenIter) + ")";
    // "1.5 meters " in run 3 becomes "1.5 meters (run 3) ". OutputNameTail adds no blank after a
    // custom label, so the blank has to stay at the end.
    if (!label.empty() && label.back() == ' ') return label + tag + " ";
    return label + " " + tag;
}

}  // namespace


std::string CustomRiseLabel(double Meters) { return FormatGeneral(Meters, 4) + " meters "; }

std::string ReplaceDotsInFileName(const std::string& Path)
{
    std::string out = Path;
    const auto sep = out.find_last_of("/\\");
    // Every dot after the last separator goes, an extension's included: "runs/a.b/out.v2" becomes
    // "runs/a.b/out_v2".
    for (size_t i = sep == std::string::npos ? 0 : sep + 1; i < out.size(); ++i)
        if (out[i] == '.') out[i] = '_';
    return out;
}

std::string BaseScenarioLabel(const TQUELM_Simulation& s)
{
    if (s.Running_TSSLR) return SeriesName(s);
    // FixedScen counts from 1 while the IPCC indexes below count from 0. Widening before the
    // subtraction keeps it from overflowing.
    if (s.Running_Fixed) return Checked(LabelFixed, int64_t{s.FixedScen} - 1, "fixed scenario");
    if (s.Running_Custom) return CustomRiseLabel(s.Current_Custom_SLR);
    return Checked(LabelIPCC, s.IPCCSLRate, "IPCC scenario") + " " +
           Checked(LabelIPCCEst, s.IPCCSLEst, "IPCC estimate");
}

// Remembers one entry per run, so repeated calls for a run return the label it got first and
// report NewlyDistinct just once. Old entries must be dropped before the lookup, or run 1 of a new
// set would receive the label of the previous set's run 1.
TRunLabels::Result TRunLabels::LabelFor(int32_t ScenIter, const std::string& Identity, const std::string& Printed,
                                        const std::string& Base)
{
    for (const Run& r : runs_) {
        // After runs 1, 2 and 3, a call for run 1 finds a higher number and clears the list. If
        // only run 1 is stored, a different Identity is what shows that a new set has begun; with
        // an equal one the call counts as a repeat.
        if (r.ScenIter > ScenIter || (r.ScenIter == ScenIter && r.Identity != Identity)) {
            runs_.clear();  // a new ExecuteRun
            break;
        }
    }
    for (const Run& r : runs_)
        if (r.ScenIter == ScenIter) return {r.Label, false, 0};

    Result result{Base, false, 0};
    for (const Run& r : runs_) {
        // The comparison uses the undistinguished text, so a third run that prints like runs 1 and
        // 2 also matches, and reports run 1 as the clash. The tag carries the run's own number,
        // which keeps the second and third labels apart.
        if (r.Printed == Printed) {
            result.Label = DistinctLabel(Base, ScenIter);
            result.NewlyDistinct = true;
            result.ClashesWith = r.ScenIter;
            break;
        }
    }
    runs_.push_back({ScenIter, Identity, Printed, result.Label});
    return result;
}

std::string ScenarioLabel(TQUELM_Simulation& s)
{
    const std::string base = BaseScenarioLabel(s);
    // Protection is part of the printed key, so the same scenario under two protections is no
    // clash. Rises of 1.50001 and 1.50002 both print as "1.5 meters " and, with equal protection,
    // do clash.
    const auto r = s.OutputLabels.LabelFor(s.ScenIter, RunIdentity(s), base + "|" + ProtectionNameText(s), base);
    if (r.NewlyDistinct && !s.RunUncertainty && !s.RunSensitivity && !UncAnalysis && !SensAnalysis)
        s.AppendRunRecord({"Run " + std::to_string(s.ScenIter) + " prints its scenario \"" + base +
                           "\" like run " + std::to_string(r.ClashesWith) +
                           ": its tables and rasters are labelled \"" + r.Label + "\" so that neither overwrites "
                           "the other's."});
    return r.Label;
}

std::pair<std::string, std::string> ScenarioFields(TQUELM_Simulation& s)
{
    const std::string label = ScenarioLabel(s);
    if (s.Running_TSSLR) return {"Time Ser. SLR", label};
    if (s.Running_Fixed) return {"Fixed", label};
    if (s.Running_Custom) return {"Custom", label};
    std::string estimate = Checked(LabelIPCCEst, s.IPCCSLEst, "IPCC estimate");
    // The IPCC label is split over two fields here, so the run tag goes on the estimate alone. A
    // label that differs from the base one is the sign that ScenarioLabel made it distinct.
    if (label != BaseScenarioLabel(s)) estimate = DistinctLabel(estimate, s.ScenIter);
    return {Checked(LabelIPCC, s.IPCCSLRate, "IPCC scenario"), estimate};
}

std::string ProtectionText(const TQUELM_Simulation& s)
{
    std::string text;
    if (SensAnalysis && s.UncertSetup->UncSens_Iter > 0) text = std::to_string(s.UncertSetup->UncSens_Iter);
    else if (s.ProtectAll) text = "Protect All Dry";
    else if (s.ProtectDeveloped) text = "Protect Developed Dry";
    else text = "Protect None";
    if (!s.IncludeDikes) text += " No Dikes";
    return text;
}

std::string ProtectionNameText(const TQUELM_Simulation& s)
{
    std::string text;
    if (s.ProtectAll) text = "Protect All Dry Land";
    else if (s.ProtectDeveloped) text = "Protect Developed Dry Land";
    if (!s.IncludeDikes) text += " No Dikes";
    return text;
}

// Later choices replace earlier ones: the output file name or, if blank, the elevation file's name
// with "_OUT"; then the numbered CSV name in an uncertainty analysis; then the XLS path in a
// sensitivity analysis.
std::string TQUELM_Simulation::OutputNameBase() const
{
    std::string name;
    if (!IsBlankName(OutputFileN)) {
        name = ReplaceDotsInFileName(ResolvePath(OutputFileN));
    } else {
        const std::string elev = ResolvePath(ElevFileN);
        name = elev.empty() ? ResolvePath("_OUT") : ChangeFileExt(elev, "") + "_OUT";
    }

    const TQUELM_Uncertainty& u = *UncertSetup;
    if (UncAnalysis) {
        const fs::path csv(ResolvePath(u.CSV_Path));
        // Iteration 0 is always numbered 0. Iteration 1 gets GIS_Start_Num itself, so a start of 5
        // gives iteration 3 the number 7, and the prefix "7_" goes before the file name, within
        // the CSV's folder.
        const int32_t number = u.UncSens_Iter == 0 ? 0 : u.GIS_Start_Num + u.UncSens_Iter - 1;
        name = (csv.parent_path() / (std::to_string(number) + "_" + csv.filename().string())).string();
    }
    if (SensAnalysis) name = ResolvePath(u.XLS_Path);
    return name;
}

// A custom rise of 1.5 in 2050 without protection and with dikes gives ", 2050, 1.5 meters ".
// Asking for a name can register the run in OutputLabels and add to the run record through
// ScenarioLabel, which is why this method is not const.
std::string TQUELM_Simulation::OutputNameTail()
{
    std::string name;
    if (Year <= 0) name += ", Initial Condition ";
    else name += ", " + std::to_string(Year) + ",";

    if (!UncAnalysis && !SensAnalysis && Year > 0) {
        // The custom label ends in its own blank; the others get one.
        const bool custom = !Running_TSSLR && !Running_Fixed && Running_Custom;
        name += " " + ScenarioLabel(*this) + (custom ? "" : " ") + ProtectionNameText(*this);
    }

    const TQUELM_Uncertainty& u = *UncertSetup;
    // Iteration 0 gets no suffix. Later ones carry their number, the percentage and the direction,
    // so the plus and minus passes of one iteration get different names.
    if (SensAnalysis && u.UncSens_Iter > 0)
        name += "Sens" + std::to_string(u.UncSens_Iter) + "_" + std::to_string(u.PctToVary) +
                (u.SensPlusLoop ? "_Pos" : "_Neg");
    return name;
}

std::string TQUELM_Simulation::MakeFileName() { return OutputNameBase() + OutputNameTail(); }

}  // namespace quelm
