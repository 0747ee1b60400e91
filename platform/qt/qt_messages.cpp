/*
 * Shows the model's messages and questions as Qt boxes and file choosers. Ask translates the
 * model's buttons and default answer into Qt's, lets Run show the box and wait, and has AnswerFor
 * translate the click back. The mapping functions are static and keep no state. File questions go
 * to the shared chooser, with the active window as parent.
 */
#include "platform/qt/qt_messages.h"

#include <filesystem>

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "shell/file_chooser.h"

namespace quelm {
namespace {

// Picks the most cautious answer the set offers, so closing a box never counts as Yes. The return
// after the switch serves a value outside the enumerators.
MsgAnswer EscapeAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK: return MsgAnswer::OK;
    case MsgButtons::YesNo: return MsgAnswer::No;
    case MsgButtons::OKCancel:
    case MsgButtons::YesNoCancel: return MsgAnswer::Cancel;
    }
    return MsgAnswer::Cancel;
}

QMessageBox::StandardButton Run(MsgKind kind, const std::string& text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QtMessages::IconFor(kind), QtMessages::TitleFor(kind), QString::fromStdString(text), buttons,
                    QApplication::activeWindow());
    // A default that is not among the buttons is passed over and Qt chooses its own: Cancel asked
    // for on a Yes/No box changes nothing.
    if (defaultButton != QMessageBox::NoButton && (buttons & defaultButton)) box.setDefaultButton(defaultButton);
    // exec blocks until the box is closed, while events of the application are still handled.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

QMessageBox::Icon QtMessages::IconFor(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Information: return QMessageBox::Information;
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Confirmation: return QMessageBox::Question;
    // Plain leaves the switch for the common return below, as does a value outside the
    // enumerators; TitleFor works the same way.
    case MsgKind::Plain: break;
    }
    return QMessageBox::NoIcon;
}

QString QtMessages::TitleFor(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Information: return QStringLiteral("Information");
    case MsgKind::Warning: return QStringLiteral("Warning");
    case MsgKind::Error: return QStringLiteral("Error");
    case MsgKind::Confirmation: return QStringLiteral("Confirm");
    case MsgKind::Plain: break;
    }
    // A plain box carries the program's title.
    return QGuiApplication::applicationDisplayName();
}

QMessageBox::StandardButtons QtMessages::ButtonsFor(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK: return QMessageBox::Ok;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::OKCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton QtMessages::ButtonFor(MsgAnswer answer)
{
    switch (answer) {
    case MsgAnswer::OK: return QMessageBox::Ok;
    case MsgAnswer::Cancel: return QMessageBox::Cancel;
    case MsgAnswer::Yes: return QMessageBox::Yes;
    case MsgAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

MsgAnswer QtMessages::AnswerFor(QMessageBox::StandardButton clicked, MsgButtons buttons)
{
    // NoButton is zero, so it fails this test like a button that was not offered. For a Yes/No box
    // both NoButton and Cancel come back as No.
    if (!(ButtonsFor(buttons) & clicked)) return EscapeAnswer(buttons);
    switch (clicked) {
    case QMessageBox::Ok: return MsgAnswer::OK;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: break;
    }
    return EscapeAnswer(buttons);
}

void QtMessages::Show(MsgKind kind, const std::string& text)
{
    // With a single button there is nothing to decide, so the result is dropped.
    Run(kind, text, QMessageBox::Ok, QMessageBox::Ok);
}

MsgAnswer QtMessages::Ask(MsgKind kind, const std::string& text, MsgButtons buttons, MsgAnswer defaultAnswer)
{
    return AnswerFor(Run(kind, text, ButtonsFor(buttons), ButtonFor(defaultAnswer)), buttons);
}

std::optional<std::string> QtMessages::AskSaveFileName(const SaveFileQuestion& question)
{
    SaveFileRequest request;
    request.Title = question.Title;
    request.Filter = question.Filter;
    request.FileName = question.FileName;
    // The chooser starts in the folder of the suggested name: "/data/run.txt" gives "/data", while
    // a bare "run.txt" gives an empty folder. The full suggestion still goes along in FileName.
    request.InitialDir = std::filesystem::path(question.FileName).parent_path().string();
    request.DefaultSuffix = question.DefaultExt;
    const std::optional<SaveFileAnswer> answer = Chooser().SaveFile(QApplication::activeWindow(), request);
    // No answer from the chooser is passed on as no name, so callers must test the result before
    // they write.
    if (!answer) return std::nullopt;
    return answer->FileName;
}

std::optional<std::string> QtMessages::AskOpenFileName(const OpenFileQuestion& question)
{
    OpenFileRequest request;
    request.Title = question.Title;
    request.Filter = question.Filter;
    // Here the caller names the folder itself, as there is no suggested file to take it from.
    request.InitialDir = question.InitialDir;
    return Chooser().OpenFile(QApplication::activeWindow(), request);
}

bool QtMessages::OpenWithDesktop(const std::string& FileN)
{
    // fromLocalFile keeps characters such as # in a file name from being read as URL syntax. True
    // means that the desktop took the request, not that a program managed to open the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(FileN)));
}

}  // namespace quelm
