#include "shell/help_file.h"

#include <utility>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "core/user_messages.h"

namespace quelm {
namespace {

HelpViewer& InstalledViewer()
{
    static HelpViewer viewer;
    return viewer;
}

void OpenHelpFile()
{
    const QString help = QDir(QCoreApplication::applicationDirPath()).filePath("QUELM6.CHM");
    if (QFileInfo::exists(help))
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
    else
        Messages().Show(MsgKind::Information, "The help file \"" + help.toStdString() + "\" was not found.");
}

}  // namespace

void ShowHelp(int Context)
{
    if (const HelpViewer& viewer = InstalledViewer())
        viewer(Context);
    else
        OpenHelpFile();
}

HelpViewer SetHelpViewer(HelpViewer Viewer) { return std::exchange(InstalledViewer(), std::move(Viewer)); }

}  // namespace quelm
