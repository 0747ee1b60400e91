/*
 * Runs a sensitivity test: a deterministic base run, then two runs for each selected parameter,
 * one with its value raised and one with it lowered by a set percentage. SensRun creates a
 * TSensitivityRun, whose Run checks the setup, opens the log and does the base run before any
 * test. That order is needed because the base run step counts the output areas and creates one
 * workbook per area, to which the tests add their rows. The log is shared and carries the figures
 * of the first area. A run that fails or is stopped leaves UserStop set on the simulation for the
 * caller.
 */
#include "engine/sens_run.h"

#include <memory>
#include <utility>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "core/raster_files.h"
#include "core/shared_routines.h"
#include "core/text_file.h"
#include "core/user_messages.h"
#include "engine/analysis_common.h"
#include "engine/analysis_host.h"
#include "engine/sens_workbook.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

// Holds the state of one sensitivity run and is used once: the row and step counters start from
// their initial values and are not reset by Run.
class TSensitivityRun {
public:
    TSensitivityRun(TQUELM_Simulation& SS, AnalysisHost& Host)
        : SS_(SS), U_(*SS.UncertSetup), Host_(Host), state_(SS, SensAnalysis)
    {
    }
    void Run();

private:
    bool InitTextResults();
    void Log(const std::string& line) { log_->WriteLine(line); }
    bool DeterministicStep();
    void CreateExcel();
    void WriteParamNames();
    void WriteOutputs(int32_t OutF, int32_t Row);
    void Write_Sensitivity_Results(const TSensParam& SensParam, const std::string& NegStr, double TestVal);
    void Failed(const std::exception& e);
    void CloseTExs();

    TQUELM_Simulation& SS_;
    TQUELM_Uncertainty& U_;
    AnalysisHost& Host_;
    AnalysisRunState state_;
    // Holds the scaling of the test under way; it has to be undone before the next test, or the
    // factors would add up.
    TScaledValues scaled_;

    std::unique_ptr<TextWriter> log_;
    std::string logLine_;  // the log line being built
    // Indexed by output area, in the order CreateExcel adds them.
    std::vector<std::unique_ptr<SensWorkbook>> TEx;
    int32_t areas_ = 0;
    // One less than the sheet row last used: the first test raises it to 3 and writes to sheet row
    // 4, below the two headings and the base case.
    int32_t WriteRow = 2;
    int32_t StepNum = 0;
    bool UserInterrupt = false;
};

void TSensitivityRun::Run()
{
    U_.UncSens_Iter = 0;
    SS_.UserStop = false;
    if (const std::string problem = VerifySensSetup(SS_); !problem.empty()) {
        ShowError(problem);
        SS_.UserStop = true;
        return;
    }
    if (!InitTextResults()) {
        SS_.UserStop = true;
        return;
    }
    const int32_t NumTests = 2 * U_.NumSens();
    TProgress& prog = ProgForm();
    // A value other than 0 is read as a request to stop after each test, so one left from an
    // earlier run has to be cleared.
    prog.ModalResult = 0;
    prog.Gauge = 0;
    prog.Show();
    prog.UncertStatusLabel = {"Deterministic Run...", true};
    ClearErrorMaps(U_);

    if (!DeterministicStep()) {
        // Workbooks started before a failure there are dropped unsaved.
        TEx.clear();
    } else {
        try {
            // A PctToVary of 15 gives the factors 1.15 and 0.85.
            const double PMax = 1 + U_.PctToVary / 100.0;
            const double PMin = 1 - U_.PctToVary / 100.0;
            for (const auto& param : U_.SensArray) {
                for (const bool NegTest : {false, true}) {
                    TSensParam& SensParam = *param;
                    ++StepNum;
                    ++U_.UncSens_Iter;
                    const std::string step = std::to_string(StepNum) + " of " + std::to_string(NumTests);
                    prog.UncertStatusLabel.Caption = "Iteration " + step;
                    prog.Update();
                    Log("Iteration " + step + " Starts at " + AnalysisTimeNow());
                    Log("");
                    const std::string NegStr = NegTest ? "-" : "+";
                    const double TestVal = NegTest ? PMin : PMax;
                    U_.SensPlusLoop = !NegTest;

                    scaled_.Scale(SensParam, TestVal);
                    try {
                        Host_.ExecuteRun(SS_);
                    } catch (const std::exception& e) {
                        // The values go back before anything is shown or logged, so that they are
                        // restored even if one of those calls throws.
                        scaled_.RestoreAll();
                        Log("Execute Model Error at " + AnalysisTimeNow());
                        ShowError("Model Execution Error.");
                        ShowError(e.what());
                        ClearErrorMaps(U_);
                        UserInterrupt = true;
                        // Leaves just the inner loop; the test of UserInterrupt after it ends the
                        // loop over the parameters.
                        break;
                    }
                    // Done before events are handled and results are written, so that neither
                    // meets a scaled parameter.
                    scaled_.RestoreAll();
                    Host_.ProcessEvents();
                    Host_.SetTitle("QUELM6 - " + step);
                    // The results of a run that was stopped are not written, as they may be
                    // incomplete; rows of earlier tests stay.
                    if (SS_.UserStop || prog.ModalResult != 0) {
                        Log("Run Terminated at " + AnalysisTimeNow());
                        UserInterrupt = true;
                        break;
                    }
                    Write_Sensitivity_Results(SensParam, NegStr, TestVal);
                }
                if (UserInterrupt) break;
            }
        } catch (const std::exception& e) {
            scaled_.RestoreAll();
            Failed(e);
        }
        Host_.SetTitle("QUELM 6 beta");
        if (!UserInterrupt) {
            try {
                Log("Run Successfully Completed At " + AnalysisTimeNow());
                Log(AnalysisSeparator);
            } catch (const std::exception& e) {
                Failed(e);
            }
        }
    }
    if (UserInterrupt) SS_.UserStop = true;

    ClearErrorMaps(U_);
    try {
        // Closed explicitly rather than by the destructor, so that a failure to write the last
        // lines can be reported.
        log_->Close();
    } catch (const std::exception& e) {
        prog.ModalResult = 1;
        ShowError("Run-Time Error Writing to File After Sensitivity Run");
        ShowError(e.what());
        SS_.UserStop = true;
    }
    log_.reset();
    prog.Hide();
    // Also reached after an interruption, so the rows finished by then are saved. After a failed
    // base run the list is empty and nothing is written.
    CloseTExs();
}

void TSensitivityRun::Failed(const std::exception& e)
{
    ProgForm().ModalResult = 1;
    ShowError("Run-Time Error During Sensitivity Iteration");
    ShowError(e.what());
    try {
        // Logs what was collected of an unfinished line first. The exchange empties logLine_
        // before Log is called, so the text is not written twice.
        if (!logLine_.empty()) Log(std::exchange(logLine_, std::string()));
        Log("Run Terminated at " + AnalysisTimeNow());
        Log(std::string("    Due to ") + e.what());
    } catch (const std::exception&) {
        ShowError("No Data Written");
    }
    // Set outside the inner try, so the run ends even when the log cannot be written; Run turns it
    // into UserStop.
    UserInterrupt = true;
}

// The deterministic run and the workbooks' first rows; false when the run
// ends there.
bool TSensitivityRun::DeterministicStep()
{
    try {
        Host_.ExecuteRun(SS_);
        // A stop during the base run ends everything without an error message, and before any
        // workbook exists.
        if (SS_.UserStop) return false;
        areas_ = SS_.NumOutputAreas();
        // CreateExcel must come first, since the two calls after it index TEx by area.
        // WriteOutputs gets row 1, which is sheet row 2, the line labelled "Base Case".
        CreateExcel();
        WriteParamNames();
        for (int32_t area = 0; area < areas_; ++area) WriteOutputs(area, 1);
        Log(std::exchange(logLine_, std::string()));
        // Saved now, so that the log's word holds even if no test follows.
        for (const auto& wb : TEx) wb->Save();
        Log("Deterministic Iteration Completed.  Excel File Updated.");
        Log(AnalysisSeparator);
        return true;
    } catch (const std::exception& e) {
        ShowError("Model Execution Error.");
        ShowError(e.what());
        SS_.UserStop = true;
        return false;
    }
}

bool TSensitivityRun::InitTextResults()
{
    log_ = OpenAnalysisLog(SS_, Host_, U_.XLS_Path, "XLS File (*.xls)|*.xls", ".xls", "_sensitivitylog.txt",
                           "            Sensitivity Test for QUELM 6 Model ");
    // Without a log the run does not start; Run then sets UserStop.
    if (!log_) return false;
    Log("");
    return true;
}

void TSensitivityRun::CreateExcel()
{
    const std::string base = SS_.ResolvePath(U_.XLS_Path);
    for (int32_t area = 0; area < areas_; ++area) {
        std::unique_ptr<SensWorkbook> wb = Host_.CreateWorkbook();
        if (!wb) throw QuelmError("Error Creating Excel Files for Sensitivity Output");
        wb->FileN = ChangeFileExt(base, AnalysisAreaSuffix(SS_, area) + ".xls");
        wb->SetSheetName("Sensitivity");
        wb->SetText(1, 1, std::to_string(U_.PctToVary) + "% Sensitivity Test");
        wb->SetText(1, 2, "Parameter Value");
        wb->SetText(2, 1, "Base Case");
        wb->SetText(2, 2, "N A");
        // Added once its fixed cells are filled, so a failure while setting up a workbook leaves
        // that one out of TEx.
        TEx.push_back(std::move(wb));
    }
}

void TSensitivityRun::WriteParamNames()
{
    for (int32_t area = 0; area < areas_; ++area) {
        SensWorkbook& wb = *TEx[static_cast<size_t>(area)];
        for (int32_t j = 0; j < NumAnalysisOutputs; ++j) {
            // The first two columns hold the parameter's name and factor, so output j goes to
            // column j + 3, here and in WriteOutputs.
            wb.SetText(1, j + 3, SS_.ColLabel[static_cast<size_t>(j)]);
            wb.SetText(3, j + 3, "");  // an empty text cell
        }
        wb.SetText(3, 1, "Test Parameter");
    }
    WriteRow = 2;
    std::string line = "Output Columns --->";
    for (int32_t j = 0; j < NumAnalysisOutputs; ++j) line += ", \"" + SS_.ColLabel[static_cast<size_t>(j)] + "\"";
    Log(line);
    Log("");
}

void TSensitivityRun::WriteOutputs(int32_t OutF, int32_t Row)
{
    const AnalysisOutputs out = LastSummaryOutputs(SS_, OutF);
    SensWorkbook& wb = *TEx[static_cast<size_t>(OutF)];
    for (int32_t j = 0; j < NumAnalysisOutputs; ++j) {
        // Row counts from 0 while the sheet counts from 1, hence Row + 1.
        wb.SetNumber(Row + 1, j + 3, out[static_cast<size_t>(j)]);
        // Appends to the line the caller has begun; the caller also logs and empties it. Other
        // areas go to their workbooks alone.
        if (OutF == 0) logLine_ += ", " + FormatGeneral(out[static_cast<size_t>(j)], 8);
    }
}

void TSensitivityRun::Write_Sensitivity_Results(const TSensParam& SensParam, const std::string& NegStr,
                                                double TestVal)
{
    // Raised once per test, outside the loop, so that a test has the same row in every area's
    // workbook.
    ++WriteRow;
    for (int32_t area = 0; area < areas_; ++area) {
        SensWorkbook& wb = *TEx[static_cast<size_t>(area)];
        wb.SetNumber(WriteRow + 1, 2, TestVal);
        wb.SetText(WriteRow + 1, 1, SensParam.DName + " " + NegStr);
        if (area == 0)
            logLine_ += "\"" + SensParam.DName + " " + NegStr + "\" Multiplied by " + FormatGeneral(TestVal, 8) +
                        "       > ";
        WriteOutputs(area, WriteRow);
        // Saving after each test keeps the finished rows on disk if a later run fails.
        wb.Save();
    }
    Log(std::exchange(logLine_, std::string()));
    Log("Was Testing " + SensParam.DName + " At Value " + FormatGeneral(TestVal, 8));
    Log("Iteration " + std::to_string(StepNum) + " Completed.  Excel File Updated.");
    Log(AnalysisSeparator);
}

void TSensitivityRun::CloseTExs()
{
    for (const auto& wb : TEx) {
        // The try is inside the loop so that one workbook that cannot be saved does not keep the
        // others from being saved.
        try {
            wb->FitColumn(1);
            wb->SaveAndClose();
        } catch (const std::exception& e) {
            ShowError(e.what());
            SS_.UserStop = true;
        }
    }
    TEx.clear();
}

}  // namespace

std::string VerifySensSetup(TQUELM_Simulation& SS)
{
    const TQUELM_Uncertainty& U = *SS.UncertSetup;
    std::string message;
    // At exactly 100 the lowered factor is 0, which is allowed; at 120 it would be -0.2.
    if (U.PctToVary > 100)
        message = "The sensitivity run cannot vary its parameters by " + std::to_string(U.PctToVary) +
                  " %: above 100 % the lowered values change sign.";
    // When both problems exist, this one replaces the message about the percentage; an empty
    // result means that the run may start.
    if (std::string problem = U.SensScalingProblem(); !problem.empty()) message = problem;
    return message;
}

void SensRun(TQUELM_Simulation& SS, AnalysisHost& Host)
{
    try {
        TSensitivityRun run(SS, Host);
        run.Run();
    } catch (const std::exception& e) {
        // What the run's own handlers did not catch; the run has put its
        // values back on the way here.
        ShowError(e.what());
        SS.UserStop = true;
    }
}

}  // namespace quelm
