#pragma once
// TExcelOutput: one workbook that a window, a run or the salinity-station
// reader writes or reads, held in memory (see workbook.h) and saved to disk by
// the program itself. No spreadsheet application is needed or started.
//
// The caller owns the wrapper (std::unique_ptr) and drops it when done; no
// call destroys it. Cells are addressed through WS(), the current sheet, by
// row and column counted from 1.
//
// Calling orders:
//
//   Elevation histogram window (asks the user for the name):
//     auto ex = std::make_unique<TExcelOutput>(false);
//     if (ex->GetSaveName("histogram.xls", "Save histogram")) {
//         ex->WS().SetName("Units=m, Zero=MTL");
//         ex->WS().SetCell(1, 1, "Category"); ex->WS().SetBold(1, 1); ...
//         ex->SaveandClose();  // reports a failed save, then "View your Excel File now?"
//     }                        // false: cancelled or the file is in use (already told)
//
//   Distribution export, table exports (the caller has the name):
//     auto ex = std::make_unique<TExcelOutput>(false);
//     ex->FileN = name;
//     if (ex->OpenFiles()) { write cells; ex->SaveandClose(); }
//
//   Sensitivity run (no questions, many saves of a growing workbook):
//     auto ex = std::make_unique<TExcelOutput>(true);
//     ex->FileN = "base.xls"; ex->OpenFiles();
//     after each test: write its rows; if (!ex->Save()) log ex->LastError();
//     at the end: ex->SaveandClose();  // returns false on a failed save
//
//   Salinity-station reader (an existing workbook):
//     auto ex = TExcelOutput::OpenFile(false, name);  // throws SpreadsheetError
//     read ex->WS().Cell(r, c) of sheet 1; ex->ChangeTab(2); read sheet 2;
//     ex->Close(true);  // also before raising its own reading error
//
// Saving: the first Save fixes the file and its format from FileN's extension
// (".xls" the 97-2003 format, ".xlsx"/".xlsm" OOXML, any other name OOXML with
// ".xlsx" appended, which FileN then shows); every Save writes the whole
// workbook to a temporary file beside the target and renames it over the old
// file, so a failed save never costs the file that was there.
//
// Everything runs on the calling thread; the questions and the "view" go
// through the process-wide messenger (core/user_messages.h), so a headless
// run is never asked anything and never opens a window.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/spreadsheet/workbook.h"

namespace quelm {

class TExcelOutput {
public:
    // Create: an empty wrapper, no workbook yet. TS (Threadsafe): never show
    // a message or ask a question.
    explicit TExcelOutput(bool TS);

    // A wrapper over the existing workbook FN with its sheet 1 current; FileN
    // is FN. A workbook that cannot be read is a SpreadsheetError naming the
    // file and the reason, raised at once (nothing is shown: the caller shows
    // or passes on the error).
    static std::unique_ptr<TExcelOutput> OpenFile(bool TS, const std::string& FN);

    // Asks for the output file (title TString, initial name FName, default
    // extension "xls", filter "Excel files (*.xls*)|*.xls*|All files (*.*)|*.*")
    // and starts a new one-sheet workbook. False when the dialog was cancelled
    // or when the chosen existing file cannot be replaced ("File cannot be
    // accessed.  May be in use by another application.", unless Threadsafe).
    // The existing file is not touched here: the first Save replaces it.
    bool GetSaveName(const std::string& FName, const std::string& TString);

    // A new workbook with one sheet ("Sheet1"), which becomes current. Always
    // true; FileN stays as the caller left it.
    bool OpenFiles();

    // The current sheet; a SpreadsheetError when there is no workbook.
    Worksheet& WS();
    // Makes sheet Tab (from 1, worksheets in tab order) current. A number
    // beyond the workbook's sheets is a SpreadsheetError naming it.
    void ChangeTab(int32_t Tab);

    // Writes the workbook (see Saving above) and counts the call in SaveIter.
    // False on any failure, with LastError() naming the file and the reason;
    // nothing is shown.
    bool Save();
    // Save, then: unless Threadsafe, a failed save is shown as an error; a
    // saved file is offered with "View your Excel File now?" in an
    // interactive session (Yes opens it with the desktop's program), or
    // opened straight away when Threadsafe and interactive, as the workbook
    // is handed to the user. Then the workbook is closed. Returns Save's result.
    bool SaveandClose();
    // Drops the workbook without saving.
    void CloseFiles();
    // Ends the use of the workbook: with TerminateExcel it is dropped unsaved
    // (CloseFiles); without, it is left as it is. The caller then drops the wrapper.
    void Close(bool TerminateExcel);

    bool HasWorkbook() const { return WBk.has_value(); }
    const std::string& LastError() const { return lastError_; }

    // The name the workbook is saved under (or was read from); the first Save
    // may append ".xlsx" to it, and every Save sets it back to the name the
    // first one chose.
    std::string FileN;
    bool Threadsafe = false;
    // The number of Save calls so far, failed ones included.
    int32_t SaveIter = 0;
    // The workbook created or opened.
    std::optional<Workbook> WBk;

private:
    int32_t current_ = 0;  // index of WS() in WBk, from 1
    std::optional<SpreadsheetTarget> target_;
    std::string lastError_;
};

}  // namespace quelm
