/*
 * Runs the life of one in-memory workbook, WBk, which OpenFiles creates (directly or through
 * GetSaveName) or OpenFile loads, and which is then edited through WS and written by Save.
 * current_ picks the sheet that WS returns. target_ holds the file name and format from the first
 * Save until OpenFiles clears it. SaveandClose builds on Save and drops the workbook whether or
 * not the write succeeded.
 */
#include "platform/spreadsheet/excel_output.h"

#include <filesystem>
#include <unistd.h>

#include "core/user_messages.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// Whether a save can put a new file in place of FileN: the file and its
// folder must be writable (the new file is renamed over the old one).
bool Replaceable(const std::string& FileN)
{
    std::error_code ec;
    if (fs::is_directory(FileN, ec)) return false;
    // A bare name such as "a.xls" has no parent path, so the working directory is tested in its
    // place.
    const fs::path folder = fs::path(FileN).has_parent_path() ? fs::path(FileN).parent_path() : fs::path(".");
    return ::access(FileN.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

TExcelOutput::TExcelOutput(bool TS) : Threadsafe(TS) {}

std::unique_ptr<TExcelOutput> TExcelOutput::OpenFile(bool TS, const std::string& FN)
{
    auto ex = std::make_unique<TExcelOutput>(TS);
    // Load throws on an unreadable file, and the unique_ptr then frees the half-built wrapper.
    ex->WBk = Workbook::Load(FN);
    ex->FileN = FN;
    ex->current_ = 1;
    return ex;
}

bool TExcelOutput::GetSaveName(const std::string& FName, const std::string& TString)
{
    SaveFileQuestion question;
    question.Title = TString;
    question.Filter = "Excel files (*.xls*)|*.xls*|All files (*.*)|*.*";
    question.DefaultExt = "xls";
    question.FileName = FName;
    const std::optional<std::string> chosen = Messages().AskSaveFileName(question);
    if (!chosen) return false;
    FileN = *chosen;
    // "report" becomes "report.xls", whereas "report.txt" is kept here and turns into
    // "report.txt.xlsx" at the first Save.
    if (!fs::path(FileN).has_extension()) FileN += "." + question.DefaultExt;
    std::error_code ec;
    if (fs::exists(FileN, ec) && !Replaceable(FileN)) {
        if (!Threadsafe) ShowError("File cannot be accessed.  May be in use by another application.");
        return false;
    }
    return OpenFiles();
}

bool TExcelOutput::OpenFiles()
{
    WBk.emplace();
    WBk->AddSheet("Sheet1");
    current_ = 1;
    // Forgetting the old target makes the next Save derive name and format afresh from FileN.
    target_.reset();
    return true;
}

Worksheet& TExcelOutput::WS()
{
    if (!WBk) throw SpreadsheetError("No workbook is open");
    return WBk->Sheet(current_);
}

void TExcelOutput::ChangeTab(int32_t Tab)
{
    if (!WBk) throw SpreadsheetError("No workbook is open");
    WBk->Sheet(Tab);  // a sheet that does not exist is refused here
    current_ = Tab;
}

bool TExcelOutput::Save()
{
    ++SaveIter;
    lastError_.clear();
    if (!target_) {
        if (FileN.empty()) {
            lastError_ = "Cannot save spreadsheet: no file name was given";
            return false;
        }
        target_ = SpreadsheetTargetFor(FileN);
    }
    // The first save's name holds for every later one.
    FileN = target_->FileN;
    if (!WBk) {
        lastError_ = "Cannot save spreadsheet \"" + FileN + "\": no workbook is open";
        return false;
    }
    try {
        WBk->Save(*target_);
    } catch (const QuelmError& e) {
        // The message already carries the file name, added by Workbook::Save. Only a QuelmError
        // becomes a false result; any other exception leaves this method.
        lastError_ = e.what();
        return false;
    }
    return true;
}

bool TExcelOutput::SaveandClose()
{
    const bool saved = Save();
    UserMessages& messages = Messages();
    if (!saved) {
        if (!Threadsafe) ShowError(lastError_);
    } else if (messages.Interactive()) {
        if (Threadsafe ||
            messages.Ask(MsgKind::Confirmation, "View your Excel File now?", MsgButtons::YesNo, MsgAnswer::No) ==
                MsgAnswer::Yes) {
            if (!messages.OpenWithDesktop(FileN) && !Threadsafe)
                ShowError("No program of the desktop could open \"" + FileN + "\"");
        }
    }
    // Runs after a failed save too, so the cell data cannot be saved again from this wrapper.
    CloseFiles();
    return saved;
}

void TExcelOutput::CloseFiles()
{
    WBk.reset();
    current_ = 0;
}

void TExcelOutput::Close(bool TerminateExcel)
{
    if (TerminateExcel) CloseFiles();
}

}  // namespace quelm
