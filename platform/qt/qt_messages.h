#pragma once
// The program's messenger: every message and question of the model as a modal
// QMessageBox over the active window. Installed at start with
// SetMessages(std::make_unique<QtMessages>()).
#include <QMessageBox>

#include "core/user_messages.h"

namespace quelm {

class QtMessages final : public UserMessages {
public:
    void Show(MsgKind kind, const std::string& text) override;
    MsgAnswer Ask(MsgKind kind, const std::string& text, MsgButtons buttons, MsgAnswer defaultAnswer) override;
    bool Interactive() const override { return true; }
    // Through the windows' file chooser (shell/file_chooser.h), over the active window.
    std::optional<std::string> AskSaveFileName(const SaveFileQuestion& question) override;
    std::optional<std::string> AskOpenFileName(const OpenFileQuestion& question) override;
    // QDesktopServices: the desktop's program for the file's type.
    bool OpenWithDesktop(const std::string& FileN) override;

    // How the boxes are built, shared with the tests.
    static QMessageBox::Icon IconFor(MsgKind kind);
    static QString TitleFor(MsgKind kind);
    static QMessageBox::StandardButtons ButtonsFor(MsgButtons buttons);
    static QMessageBox::StandardButton ButtonFor(MsgAnswer answer);
    // The answer of a clicked button; a box closed without one gives the
    // answer of its escape button (Cancel, else No, else OK).
    static MsgAnswer AnswerFor(QMessageBox::StandardButton clicked, MsgButtons buttons);
};

}  // namespace quelm
