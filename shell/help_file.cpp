#include "shell/help_file.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "core/user_messages.h"

namespace quelm {

void ShowHelp(int /*Context*/)
{
    const QString help = QDir(QCoreApplication::applicationDirPath()).filePath("QUELM6.CHM");
    if (QFileInfo::exists(help))
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
    else
        Messages().Show(MsgKind::Information, "The help file \"" + help.toStdString() + "\" was not found.");
}

}  // namespace quelm
