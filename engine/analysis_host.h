#pragma once
// What the uncertainty and the sensitivity runs need of the program around
// them: the engine's run, the save-file dialogs, the application title, the
// interface's pending events and the workbooks of the sensitivity output
// (which hand themselves to the user through the messenger). The
// defaults suit a run without a display: every dialog answers with the name
// it starts with, nothing is shown. The Qt program overrides what it shows;
// tests override ExecuteRun with a fake engine.
//
// Also here: the dispatch of a run to the analysis the simulation selects,
// the time stamps and separator of the analyses' logs, and the comma removal
// of text put into their comma-separated rows.
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace quelm {

class TQUELM_Simulation;
class SensWorkbook;

// A save-file dialog as the analyses ask for one.
struct AnalysisFileDialog {
    std::string Title;
    std::string Filter;      // "CSV File (*.csv)|*.csv"
    std::string DefaultExt;  // ".csv"
    std::string FileName;    // the name it starts with (the last one chosen); may be empty
    std::string InitialDir;  // where it starts when FileName names no folder
    std::string Proposed;    // the name a run without a display takes when FileName is empty
};

class AnalysisHost {
public:
    virtual ~AnalysisHost() = default;
    // The engine's run of every selected scenario (TQUELM_Simulation::ExecuteRun).
    virtual void ExecuteRun(TQUELM_Simulation& SS);
    // The chosen name; nullopt when the dialog was cancelled. Default: the
    // dialog's FileName, else its Proposed name (nullopt when both are empty).
    virtual std::optional<std::string> ChooseSaveFile(const AnalysisFileDialog& Dialog);
    virtual void SetTitle(const std::string& Title) {}
    // Lets the interface process its pending events (through the progress view).
    virtual void ProcessEvents();
    // A new, empty one-sheet workbook for the sensitivity output; null when
    // none can be made (the run then fails with its message).
    virtual std::unique_ptr<SensWorkbook> CreateWorkbook();
};

// The host of runs without a display.
AnalysisHost& HeadlessAnalysisHost();

// The run the simulation selects: the uncertainty run when RunUncertainty is
// set, else the sensitivity run when RunSensitivity is set, else the engine's
// ExecuteRun. Afterwards SS.UserStop tells whether it ended early.
void RunSelectedAnalysis(TQUELM_Simulation& SS, AnalysisHost& Host);

// The line between the blocks of the analyses' logs: 57 hyphens.
extern const std::string AnalysisSeparator;
// A log's time stamp, "mm-d-yy hh:mm": two-digit month, the day without a
// leading zero, two-digit year, the time of day.
std::string AnalysisTimeStamp(const std::tm& t);
std::string AnalysisTimeNow();
// Text with every "," made ":", so that it stays one comma-separated field.
std::string NoCommas(std::string InStr);
// A name with every doubled backslash reduced to one.
std::string SingleBackslashes(std::string Name);

}  // namespace quelm
