/*
 * Asks for a file name, checks that it can be written, writes the table and then offers to show
 * it. Cancelling, a failed check or a failed write ends the export with false. The caller can
 * supply both the writer and the viewer through TableExport; SaveAsExcelFile and the desktop serve
 * otherwise.
 */
#include "shell/table_export.h"

#include <filesystem>

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "core/errors.h"
#include "core/table_workbook.h"
#include "core/user_messages.h"
#include "shell/file_chooser.h"

namespace quelm {

bool ExportTableToExcel(QWidget* Parent, const std::vector<std::vector<std::string>>& Cells,
                        const std::string& SheetName, const std::string& Extension, const TableExport& How)
{
    SaveFileRequest request;
    request.Title = "Please Specify an Excel File into which to Save this Table:";
    request.Filter = "Excel files (*." + Extension + ")|*." + Extension + "|All files (*.*)|*.*";
    request.PromptOverwrite = true;
    request.DefaultSuffix = Extension;
    const auto answer = Chooser().SaveFile(Parent, request);
    if (!answer) return false;
    std::string name = answer->FileName;
    // Only a name without any extension gets one: with Extension "xls", "sites" becomes
    // "sites.xls" while "sites.csv" stays as it is.
    if (std::filesystem::path(name).extension().empty()) name += "." + Extension;
    const QFileInfo file(QString::fromStdString(name));
    if ((file.exists() && !file.isWritable()) || !QFileInfo(file.absolutePath()).isWritable()) {
        ShowError("Cannot gain exclusive access to the file to overwrite it.");
        return false;
    }
    try {
        // The writer's returned name replaces the requested one, since the question and the viewer
        // must use the name saved under.
        name = How.Write ? How.Write(Cells, SheetName, name) : SaveAsExcelFile(Cells, SheetName, name);
    } catch (const QuelmError& e) {
        ShowError("Data could not be saved to " + name + ": " + e.what());
        return false;
    }
    if (Messages().Ask(MsgKind::Confirmation, "Data Saved to " + name + ".  View now?", MsgButtons::YesNo,
                       MsgAnswer::No) == MsgAnswer::Yes) {
        if (How.View) How.View(name);
        else QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(name)));
    }
    return true;
}

}  // namespace quelm
