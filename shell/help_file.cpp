/*
 * Answers help requests from the first source that can: the viewer set by SetHelpViewer, the
 * compiled help file, then the guide folder. When none can, ShowHelp lists the places searched.
 * The search and that list both take their folders from GuideFolders, so they agree.
 * CommandLineUsage reports the guide through the same search.
 */
#include "shell/help_file.h"

#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "core/user_messages.h"
#include "shell/help_window.h"

#ifndef QUELM_GUIDE_FROM_PROGRAM
// Joined to the program's folder, so it must stay a relative path; a build may define its own.
#define QUELM_GUIDE_FROM_PROGRAM "../share/quelm/guide"
#endif

namespace quelm {
namespace {

namespace fs = std::filesystem;

// Returned by reference so that SetHelpViewer can swap the stored viewer in place. It is created
// empty on first use.
HelpViewer& InstalledViewer()
{
    static HelpViewer viewer;
    return viewer;
}

// Needs the QCoreApplication to exist, and so do ProgramGuide and CommandLineUsage.
fs::path RunningProgramFolder() { return fs::path(QCoreApplication::applicationDirPath().toStdString()); }

// The compiled help file of earlier installations, when one lies beside the
// program and the desktop opens it.
bool OpenHelpFile()
{
    const QString help = QDir(QCoreApplication::applicationDirPath()).filePath("QUELM6.CHM");
    return QFileInfo::exists(help) && QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

}  // namespace

std::vector<fs::path> GuideFolders(const fs::path& ProgramFolder)
{
    // For a program in /opt/quelm/bin the default second folder becomes
    // /opt/quelm/share/quelm/guide. The ".." is resolved on the text alone, without looking at the
    // disk.
    return {ProgramFolder / "guide", (ProgramFolder / QUELM_GUIDE_FROM_PROGRAM).lexically_normal()};
}

std::optional<fs::path> FindGuide(const fs::path& ProgramFolder)
{
    for (const fs::path& folder : GuideFolders(ProgramFolder)) {
        // With an error code, a folder that cannot be examined counts as having no guide instead
        // of throwing.
        std::error_code error;
        if (fs::is_regular_file(folder / GuideIndexPage, error)) return folder;
    }
    return std::nullopt;
}

std::optional<fs::path> ProgramGuide() { return FindGuide(RunningProgramFolder()); }

std::string CommandLineUsage()
{
    std::string usage =
        "Usage: quelm [simulation file]\n"
        "\n"
        "Without a file, or with a simulation that does not ask to be run at once, QUELM\n"
        "opens its main window with the simulation loaded. A text parameter file (.txt)\n"
        "whose item ExecuteImmediately is TRUE is run at once with its stored settings,\n"
        "without a display, and QUELM ends when the run ends.\n"
        "\n"
        "Exit codes: 0 when every run completed; 1 when the file could not be loaded or\n"
        "a run was stopped or failed; 2 when the windows are needed and there is no\n"
        "display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "\n"
        "QUELM_THREADS=n sets the number of worker threads (default: one per processor).\n"
        "\n";
    if (const auto guide = ProgramGuide())
        usage += "The user guide: " + (*guide / GuideIndexPage).string() + "\n";
    else
        usage += "The user guide was not found beside the program.\n";
    return usage;
}

void ShowHelp(int Context)
{
    // An empty std::function tests false and lets the request go on to the help file.
    if (const HelpViewer& viewer = InstalledViewer()) {
        viewer(Context);
        return;
    }
    if (OpenHelpFile()) return;
    if (const auto guide = ProgramGuide()) {
        ShowGuideTopic(*guide, Context);
        return;
    }
    std::string looked;
    for (const fs::path& folder : GuideFolders(RunningProgramFolder()))
        looked += "\n" + (folder / GuideIndexPage).string();
    Messages().Show(MsgKind::Information, "The user guide was not found. QUELM looked for its first page in:" + looked);
}

// Passing an empty viewer brings back the default behaviour.
HelpViewer SetHelpViewer(HelpViewer Viewer) { return std::exchange(InstalledViewer(), std::move(Viewer)); }

}  // namespace quelm
