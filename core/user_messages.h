#pragma once
// How the model speaks to the user without knowing about windows. The Qt
// program installs message boxes; tests and command-line runs use the headless
// form, which prints the message and answers every question with the default
// that the caller states, so that nothing ever waits for a keyboard.
#include <memory>
#include <optional>
#include <string>

namespace quelm {

enum class MsgKind { Information, Warning, Error, Confirmation, Plain };
enum class MsgButtons { OK, YesNo, OKCancel, YesNoCancel };
enum class MsgAnswer { OK, Cancel, Yes, No };

// A save-file dialog. Filter lists "Description|pattern" pairs separated by
// "|"; DefaultExt (without its point) is appended to a chosen name that has
// no extension.
struct SaveFileQuestion {
    std::string Title;
    std::string Filter;
    std::string DefaultExt;
    std::string FileName;
};

// An open-file dialog, Filter as for SaveFileQuestion, starting in InitialDir.
struct OpenFileQuestion {
    std::string Title;
    std::string Filter;
    std::string InitialDir;
};

class UserMessages {
public:
    virtual ~UserMessages() = default;
    // A box with an OK button.
    virtual void Show(MsgKind kind, const std::string& text) = 0;
    // A question; headless forms return defaultAnswer.
    virtual MsgAnswer Ask(MsgKind kind, const std::string& text, MsgButtons buttons,
                          MsgAnswer defaultAnswer) = 0;

    // Whether a person sits at a desktop to answer and to look at files.
    // Headless forms are not interactive.
    virtual bool Interactive() const { return false; }
    // Asks for the name of a file to write (confirming the replacement of an
    // existing one); nothing when cancelled. Headless forms cancel.
    virtual std::optional<std::string> AskSaveFileName(const SaveFileQuestion& question)
    {
        return std::nullopt;
    }
    // Asks for an existing file to read; nothing when cancelled. Headless
    // forms cancel.
    virtual std::optional<std::string> AskOpenFileName(const OpenFileQuestion& question) { return std::nullopt; }
    // Opens a file with the desktop's own program for its type, without
    // waiting for it; false when that cannot be done. Headless forms do nothing.
    virtual bool OpenWithDesktop(const std::string& FileN) { return false; }
};

// Prints to standard error: "Error: <text>", and for questions the answer taken.
class HeadlessMessages final : public UserMessages {
public:
    void Show(MsgKind kind, const std::string& text) override;
    MsgAnswer Ask(MsgKind kind, const std::string& text, MsgButtons buttons,
                  MsgAnswer defaultAnswer) override;
};

// The process-wide messenger; headless until the program installs another.
UserMessages& Messages();
// Installs a messenger and returns the one it replaces (so a test can put it back).
std::unique_ptr<UserMessages> SetMessages(std::unique_ptr<UserMessages> messages);

// Shorthands for the usual boxes.
inline void ShowMessage(const std::string& text) { Messages().Show(MsgKind::Plain, text); }
inline void ShowError(const std::string& text) { Messages().Show(MsgKind::Error, text); }

}  // namespace quelm
