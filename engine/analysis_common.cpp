/*
 * Brackets an analysis run and serves it while it lasts. One guard saves the subsite numbers of
 * the whole setup and another that of a single distribution, and their destructors put them back,
 * also when an exception ends the scope. In between, the other functions open the run's log, copy
 * the engine's result rows and reduce collected values to statistics. Both guards hold references,
 * so the simulation, the flag and the distribution must outlive them.
 */
#include "engine/analysis_common.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "core/errors.h"
#include "core/text_file.h"
#include "core/user_messages.h"
#include "core/raster_files.h"
#include "core/uncertainty_setup.h"
#include "engine/analysis_host.h"
#include "engine/simulation.h"

namespace fs = std::filesystem;

namespace quelm {

AnalysisRunState::AnalysisRunState(TQUELM_Simulation& SS, bool& Flag) : SS_(SS), flag_(Flag)
{
    flag_ = true;
    // Saved by position, without a name or key: the destructor can match entry i only while the
    // lists keep their order.
    for (const auto& d : SS.UncertSetup->DistArray) distSites_.push_back(d->SubSiteNum);
    for (const auto& p : SS.UncertSetup->SensArray) sensSites_.push_back(p->SubSiteNum);
}

AnalysisRunState::~AnalysisRunState()
{
    flag_ = false;
    TQUELM_Uncertainty& U = *SS_.UncertSetup;
    ClearErrorMaps(U);
    // The lists do not change during a run; a mismatch would be a run that
    // edited them, and then nothing is matched up.
    if (U.DistArray.size() == distSites_.size())
        for (size_t i = 0; i < distSites_.size(); ++i) U.DistArray[i]->SubSiteNum = distSites_[i];
    if (U.SensArray.size() == sensSites_.size())
        for (size_t i = 0; i < sensSites_.size(); ++i) U.SensArray[i]->SubSiteNum = sensSites_[i];
    // These resets run over the lists as they are now, so they happen even when the lengths differ
    // and the subsite numbers were left alone.
    for (const auto& d : U.DistArray) d->PointEsts.clear();
    for (const auto& p : U.SensArray) p->PointEsts.clear();
    U.UncSens_Iter = 0;
    U.SensPlusLoop = false;
}

SubSiteNumScope::SubSiteNumScope(TInputDist& d) : d_(d), site_(d.SubSiteNum) {}
SubSiteNumScope::~SubSiteNumScope() { d_.SubSiteNum = site_; }

void ClearErrorMaps(TQUELM_Uncertainty& U)
{
    U.ZUncertMap[1] = {};
    U.ZUncertMap[2] = {};
}

AnalysisOutputs LastSummaryOutputs(const TQUELM_Simulation& SS, int32_t Area)
{
    // UncSens_Row stands one past the row wanted: at 5 this reads index 4, and at 0 the index is
    // -1 and the check below raises.
    const int32_t row = SS.UncertSetup->UncSens_Row - 1;
    if (Area < 0 || static_cast<size_t>(Area) >= SS.Summary.size() || row < 0 ||
        static_cast<size_t>(row) >= SS.Summary[static_cast<size_t>(Area)].size())
        throw RangeError("Range check error: the engine's run left no summary row " + std::to_string(row + 1) +
                         " for output area " + std::to_string(Area) + ".");
    const auto& r = SS.Summary[static_cast<size_t>(Area)][static_cast<size_t>(row)];
    AnalysisOutputs out{};
    // The row must hold at least NumAnalysisOutputs columns; further ones are ignored.
    std::copy_n(r.begin(), NumAnalysisOutputs, out.begin());
    return out;
}

std::string AnalysisAreaSuffix(const TQUELM_Simulation& SS, int32_t Area)
{
    const int32_t sites = SS.Site.NOutputSites();
    if (Area == 0) return "";
    if (Area <= sites) return "_OS" + std::to_string(Area);
    // Raster output sites are numbered from 1 again: with 3 output sites, area 2 gives "_OS2" and
    // area 5 gives "_ROS2".
    return "_ROS" + std::to_string(Area - sites);
}

std::string AnalysisInitialDir(const TQUELM_Simulation& SS)
{
    const std::string nwi = SS.ResolvePath(SS.NWIFileN);
    return nwi.empty() ? SS.BaseFolder() : fs::path(nwi).parent_path().string();
}

std::string ProposedAnalysisName(const TQUELM_Simulation& SS, const std::string& Ext)
{
    // When both names are empty and resolve to nothing, the result is empty, which the default
    // ChooseSaveFile answers like a cancelled dialog unless a name was chosen before.
    const std::string base = !SS.FileN.empty() ? SS.ResolvePath(SS.FileN) : SS.ResolvePath(SS.OutputFileN);
    return base.empty() ? std::string() : ChangeFileExt(base, Ext);
}

std::unique_ptr<TextWriter> OpenAnalysisLog(TQUELM_Simulation& SS, AnalysisHost& Host, std::string& Path,
                                            const std::string& Filter, const std::string& DefaultExt,
                                            const std::string& LogSuffix, const std::string& Title)
{
    AnalysisFileDialog dialog;
    dialog.Title = "Select Base Output File";
    dialog.Filter = Filter;
    dialog.DefaultExt = DefaultExt;
    dialog.FileName = Path;
    dialog.InitialDir = AnalysisInitialDir(SS);
    dialog.Proposed = ProposedAnalysisName(SS, DefaultExt);
    const std::optional<std::string> chosen = Host.ChooseSaveFile(dialog);
    if (!chosen) return nullptr;
    // Stored before the log is opened, so the choice is kept for the next dialog even if creating
    // the file fails.
    Path = *chosen;
    try {
        auto log = std::make_unique<TextWriter>(SingleBackslashes(ChangeFileExt(SS.ResolvePath(Path), LogSuffix)));
        log->WriteLine(AnalysisSeparator);
        log->WriteLine(Title);
        log->WriteLine(AnalysisSeparator);
        log->WriteLine("        Run Starts at " + AnalysisTimeNow());
        log->WriteLine(AnalysisSeparator);
        return log;
    } catch (const std::exception& e) {
        ShowError(e.what());
        return nullptr;
    }
}

SampleStatistics Statistics(const std::vector<double>& Values)
{
    SampleStatistics st;
    if (Values.empty()) return st;
    // Seeded from the first value rather than 0, so that an all-negative sample keeps its true
    // maximum.
    st.Min = st.Max = Values.front();
    double sum = 0;
    for (double v : Values) {
        st.Min = std::min(st.Min, v);
        st.Max = std::max(st.Max, v);
        sum += v;
    }
    const double m = static_cast<double>(Values.size());
    st.Mean = sum / m;
    if (Values.size() >= 2) {
        double ss = 0;
        for (double v : Values) ss += (v - st.Mean) * (v - st.Mean);
        // For 2, 4 and 6 the mean is 4 and the squares sum to 8, so the variance is 8 / 2 = 4 and
        // StdDev 2.
        const double variance = ss / (m - 1);
        st.StdDev = variance > 0 ? std::sqrt(variance) : 0;
    }
    return st;
}

}  // namespace quelm
