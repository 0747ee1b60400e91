/*
 * Routes a run to the uncertainty driver, the sensitivity driver or the engine itself, and gives
 * the answers a host has when nothing overrides it. Even the plain run goes through the host, so
 * an overridden ExecuteRun is reached there too. The text helpers below serve the logs and output
 * rows.
 */
#include "engine/analysis_host.h"

#include <cstdio>

#include "core/progress.h"
#include "engine/sens_run.h"
#include "engine/sens_workbook.h"
#include "engine/simulation.h"
#include "engine/uncert_run.h"

namespace quelm {

const std::string AnalysisSeparator(57, '-');

void AnalysisHost::ExecuteRun(TQUELM_Simulation& SS) { SS.ExecuteRun(); }

std::optional<std::string> AnalysisHost::ChooseSaveFile(const AnalysisFileDialog& Dialog)
{
    const std::string& name = Dialog.FileName.empty() ? Dialog.Proposed : Dialog.FileName;
    if (name.empty()) return std::nullopt;
    return name;
}

void AnalysisHost::ProcessEvents()
{
    if (ProgressView* view = ProgForm().View()) view->ProcessEvents();
}

std::unique_ptr<SensWorkbook> AnalysisHost::CreateWorkbook() { return MakeSensWorkbook(); }

AnalysisHost& HeadlessAnalysisHost()
{
    static AnalysisHost host;
    return host;
}

void RunSelectedAnalysis(TQUELM_Simulation& SS, AnalysisHost& Host)
{
    if (SS.RunUncertainty)
        UncertRun(SS, Host);
    else if (SS.RunSensitivity)
        SensRun(SS, Host);
    else
        Host.ExecuteRun(SS);
}

std::string AnalysisTimeStamp(const std::tm& t)
{
    char buf[48];
    // tm_mon counts from 0 and tm_year from 1900: 5 March 2024 at 09:07 gives "03-5-24 09:07".
    std::snprintf(buf, sizeof buf, "%02d-%d-%02d %02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100, t.tm_hour,
                  t.tm_min);
    return buf;
}

std::string AnalysisTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return AnalysisTimeStamp(t);
}

std::string NoCommas(std::string InStr)
{
    for (char& c : InStr)
        if (c == ',') c = ':';
    return InStr;
}

std::string SingleBackslashes(std::string Name)
{
    // The search resumes past the backslash that was kept, so four in a row become two, not one.
    for (size_t i = Name.find("\\\\"); i != std::string::npos; i = Name.find("\\\\", i + 1)) Name.erase(i, 1);
    return Name;
}

}  // namespace quelm
