#pragma once
// One borderless window that serves twice: the splash shown while the program
// starts (no modal loop, buttons hidden, clicks ignored) and the About box of
// the main window's Help menu (modal; a click on the text or any key closes it).
#include <chrono>

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <string>

namespace quelm {

inline constexpr const char* BuildNumber = "6.7.0248";

// Opens a file or web address with the desktop's default program; false when
// nothing could open it.
bool ExecuteFile(const std::string& FileOrUrl);

class TSplashForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);

    // The splash: shown at once and painted, without a modal loop.
    void ShowAsSplash();
    // Keeps the splash up, painted whenever the desktop asks, until Until;
    // then hides it. Clicks and keys wait meanwhile.
    void KeepUpUntil(std::chrono::steady_clock::time_point Until);
    // The About box: build number and buttons shown, then modal.
    int ShowAbout();
    // The About box prepared but not run (the modal loop is the caller's).
    void PrepareAbout();

    QFrame Panel2, Panel1;  // raised and lowered bevels
    QLabel ProductName, VersionInfo, Label4, ProgramIcon, Label1, Label3;
    QPushButton SourceCode, LicenseButton, ExitButton;
    QWidget SourceCodePanel;
    QLabel Label2, Image1;
    QPushButton Button1, InfoButton;

    // The addresses the pictures and the download button open.
    static constexpr const char* MakerUrl = "https://github.com/quelm-project";
    static constexpr const char* OpenSourceUrl = "https://opensource.org";
    static constexpr const char* SourceUrl = "https://github.com/quelm-project/quelm";

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormClick();
    // The window keeps its width; its height grows to what the shown
    // controls need.
    void FitHeight();
    bool splash_ = false;
};

// The pick-one-item dialog of the road import: the caller fills ComboBox1,
// runs it modally and reads the chosen index unless the result is Rejected.
class TSelectListForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSelectListForm(QWidget* parent = nullptr);
    QLabel Label1;
    QComboBox* ComboBox1;
    QPushButton OKBtn, CancelBtn;
};

}  // namespace quelm
