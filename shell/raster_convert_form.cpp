/*
 * Converts raster files dropped on a window and supplies the save dialog for raster file names. A
 * drop is filtered to local files and handed to AcceptFiles2, which runs the core conversion and
 * shows its lines in the memo as they arrive. The converting_ flag, shared by the drag handlers
 * and the conversion, admits one batch at a time.
 */
#include "shell/raster_convert_form.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <vector>

#include "core/raster_convert.h"

namespace quelm {
namespace {

// Null data or data without local files gives an empty list, which the handlers treat as nothing
// to accept.
QStringList LocalFiles(const QMimeData* mime)
{
    QStringList names;
    if (!mime) return names;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) names << url.toLocalFile();
    return names;
}

}  // namespace

TBinary_Conv_Form::TBinary_Conv_Form(ConversionProgress& Progress, QWidget* parent)
    : QDialog(parent), Memo1(new QPlainTextEdit(this)), progress_(Progress)
{
    setWindowTitle("Convert QUELM Binary Files to ASCII");
    resize(674, 328);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    Memo1->setReadOnly(true);
    // Drops belong to the window, not to the memo's text.
    Memo1->setAcceptDrops(false);
    Memo1->setPlainText("Drop one or more QUELM Binary Files (QUB) here to convert to ASCII\n"
                        "Or drop one or more QUELM ASCII files (TXT or ASX) to convert to QUB");
    setAcceptDrops(true);
}

void TBinary_Conv_Form::AcceptFiles2(const QStringList& FileNames)
{
    // Tested before the memo is cleared, so a call during a conversion leaves the running output
    // alone.
    if (converting_) return;
    converting_ = true;
    Memo1->clear();
    std::vector<std::string> names;
    // Names travel as bytes in the file system's encoding; the callback decodes its lines the same
    // way.
    for (const QString& name : FileNames) names.push_back(QFile::encodeName(name).toStdString());
    try {
        ConvertDroppedFiles(names, progress_, [this](const std::string& line) {
            Memo1->appendPlainText(QFile::decodeName(QByteArray::fromStdString(line)));
            Memo1->repaint();
        });
    } catch (...) {
        // Without this reset an exception would leave the window refusing later drops. The
        // exception still goes on to the caller.
        converting_ = false;
        throw;
    }
    converting_ = false;
}

void TBinary_Conv_Form::dragEnterEvent(QDragEnterEvent* event)
{
    if (!converting_ && !LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TBinary_Conv_Form::dragMoveEvent(QDragMoveEvent* event)
{
    if (!converting_ && !LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TBinary_Conv_Form::dropEvent(QDropEvent* event)
{
    const QStringList names = LocalFiles(event->mimeData());
    if (names.isEmpty() || converting_) return;
    event->acceptProposedAction();
    AcceptFiles2(names);
}

std::optional<std::string> ChooseRasterFileName(const RasterSaveDialog& Dialog)
{
    // "Description (*.ASC)|*.asc": the name filter takes both letter cases,
    // since names here are case-sensitive.
    const QString filter = QString::fromStdString(Dialog.Filter);
    // For "Grid (*.ASC)|*.asc" the description is cut to "Grid" and the pattern is "*.asc", which
    // makes the name filter "Grid (*.asc *.ASC)".
    QString description = filter.section('|', 0, 0);
    const QString pattern = filter.section('|', 1, 1);
    if (const int paren = description.indexOf(" ("); paren >= 0) description.truncate(paren);
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(Dialog.Title),
                       QFile::decodeName(QByteArray::fromStdString(Dialog.Folder)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(description + " (" + pattern.toLower() + " " + pattern.toUpper() + ")");
    QString suffix = QString::fromStdString(Dialog.DefaultExtension);
    // The extension may come with or without its dot: ".asc" and "asc" both give "asc".
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // Cancelling, or accepting with no file selected, gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

void InstallRasterFileNameChooser()
{
    SetRasterFileNameChooser(&ChooseRasterFileName);
}

}  // namespace quelm
