/*
 * Carries out the analyses' requests with Qt and the shell's file chooser, falling back on the
 * base class for a run when no hook was given.
 */
#include "shell/qt_analysis_host.h"

#include <filesystem>

#include <QGuiApplication>
#include <QString>

#include "engine/simulation.h"
#include "shell/file_chooser.h"

namespace quelm {

QtAnalysisHost::QtAnalysisHost(QWidget* parent, std::function<void(TQUELM_Simulation&)> run)
    : parent_(parent),
      run_(std::move(run))
{
}

void QtAnalysisHost::ExecuteRun(TQUELM_Simulation& SS)
{
    if (run_)
        run_(SS);
    else
        AnalysisHost::ExecuteRun(SS);
}

std::optional<std::string> QtAnalysisHost::ChooseSaveFile(const AnalysisFileDialog& Dialog)
{
    SaveFileRequest request;
    request.Title = Dialog.Title;
    request.Filter = Dialog.Filter;
    request.FileName = Dialog.FileName;
    const std::filesystem::path start(Dialog.FileName);
    // A folder in the proposed name wins: "out/a.csv" starts in "out", a bare "a.csv" in
    // InitialDir.
    request.InitialDir = start.has_parent_path() ? start.parent_path().string() : Dialog.InitialDir;
    const std::optional<SaveFileAnswer> answer = Chooser().SaveFile(parent_, request);
    if (!answer || answer->FileName.empty()) return std::nullopt;
    std::string name = answer->FileName;
    // DefaultExt is appended as it stands, so it must bring its own dot.
    if (!std::filesystem::path(name).has_extension()) name += Dialog.DefaultExt;
    return name;
}

void QtAnalysisHost::SetTitle(const std::string& Title)
{
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(Title));
}

}  // namespace quelm
