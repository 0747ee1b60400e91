/*
 * Shows one window in two roles, a start-up splash and a modal about box, and adds a small dialog
 * for picking from a list. The flag splash_ tells the roles apart: while it is set, the window's
 * general click and key handlers do not close it. As a splash it is shown by ShowAsSplash and
 * taken down by KeepUpUntil, which run short event loops of their own so that it gets painted.
 * ShowAbout then turns the same window into the about box, and FitHeight adapts the height
 * whenever the visible parts change.
 */
#include "shell/splash_form.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QVBoxLayout>

#include "core/user_messages.h"
#include "platform/qt/window_fit.h"

namespace quelm {
namespace {

constexpr int SplashWidth = 393;
// The least height; FitHeight goes beyond it when the content needs more.
constexpr int SplashHeight = 362;

// Serves the window events (paints above all) for Ms milliseconds, without
// the user's input.
void ServeEventsFor(int Ms)
{
    QEventLoop loop;
    // A wait that is already over counts as zero. The timer must be set before exec(), which
    // returns only once something quits the loop. User input is not thrown away meanwhile: Qt
    // keeps it queued until events are processed without the exclusion.
    QTimer::singleShot(std::max(Ms, 0), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Looks beside the executable, so the working directory the program was started from does not
// matter.
QString ProgramFile(const char* name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

void OpenProgramFile(const char* name)
{
    const QString file = ProgramFile(name);
    // The existence test comes first, so a missing file never reaches the desktop; both kinds of
    // failure give the same message.
    if (!QFileInfo::exists(file) || !ExecuteFile(file.toStdString()))
        Messages().Show(MsgKind::Error, "Cannot open \"" + file.toStdString() + "\".");
}

}  // namespace

bool ExecuteFile(const std::string& FileOrUrl)
{
    const QString s = QString::fromStdString(FileOrUrl);
    // Text with "://" is taken as an address, the rest as a path. A path such as "C:/docs/a.txt"
    // has only ":/" and goes through fromLocalFile; parsed directly as a URL, its drive letter
    // would be read as the scheme.
    const QUrl url = s.contains("://") ? QUrl(s) : QUrl::fromLocalFile(s);
    return QDesktopServices::openUrl(url);
}

TSplashForm::TSplashForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("SplashForm");
    setFixedSize(SplashWidth, SplashHeight);
    // Style sheets know a class by its namespace and name, joined by "--".
    setStyleSheet("quelm--TSplashForm { background: #c0c0c0; }");
    auto named = [](QWidget& w, const char* name) { w.setObjectName(name); };
    named(Panel2, "Panel2");
    named(Panel1, "Panel1");
    named(ProductName, "ProductName");
    named(VersionInfo, "VersionInfo");
    named(Label4, "Label4");
    named(ProgramIcon, "ProgramIcon");
    named(Label1, "Label1");
    named(Label3, "Label3");
    named(SourceCode, "SourceCode");
    named(LicenseButton, "LicenseButton");
    named(ExitButton, "ExitButton");
    named(SourceCodePanel, "SourceCodePanel");
    named(Label2, "Label2");
    named(Image1, "Image1");
    named(Button1, "Button1");
    named(InfoButton, "InfoButton");

    Panel2.setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2.setLineWidth(2);
    Panel1.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1.setLineWidth(2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(&Panel2);
    auto* p2 = new QVBoxLayout(&Panel2);
    p2->addWidget(&Panel1);
    auto* p1 = new QVBoxLayout(&Panel1);

    ProductName.setText("QUELM 6.7 beta");
    QFont big("Arial");
    big.setPixelSize(24);
    big.setBold(true);
    ProductName.setFont(big);
    ProductName.setAlignment(Qt::AlignCenter);
    // A placeholder: ShowAsSplash hides this label, and PrepareAbout writes the build number into
    // it before showing it.
    VersionInfo.setText("{Vers. Info}");
    VersionInfo.setAlignment(Qt::AlignCenter);
    Label4.setAlignment(Qt::AlignCenter);
    Label4.setStyleSheet("color: maroon;");
    ProgramIcon.setText("<div style='font-size:40pt; color:#1f4e79'>&#8776;</div>");
    ProgramIcon.setAlignment(Qt::AlignCenter);
    ProgramIcon.setCursor(Qt::PointingHandCursor);
    Label1.setText("This software and associated files are distributed \"as is\" without any warranties of "
                   "performance or fitness for any particular purpose.  No warranties are expressed or implied.");
    Label1.setWordWrap(true);
    Label1.setAlignment(Qt::AlignCenter);
    Label1.setStyleSheet("color: navy; font-weight: bold;");
    Label3.setText("Shapefiles are read and written by QUELM's own shapefile reader and writer.");
    Label3.setWordWrap(true);
    Label3.setAlignment(Qt::AlignCenter);
    for (QWidget* w : {static_cast<QWidget*>(&ProductName), static_cast<QWidget*>(&VersionInfo),
                       static_cast<QWidget*>(&Label4), static_cast<QWidget*>(&ProgramIcon),
                       static_cast<QWidget*>(&Label1), static_cast<QWidget*>(&Label3)})
        p1->addWidget(w);

    SourceCode.setText("Source Code");
    LicenseButton.setText("License");
    ExitButton.setText("Exit");
    ExitButton.setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&SourceCode);
    buttons->addWidget(&LicenseButton);
    buttons->addWidget(&ExitButton);
    p1->addLayout(buttons);

    Label2.setText("The source code of QUELM is free software: you may redistribute it and/or modify it under "
                   "the terms of the GNU General Public License, version 3 or later.");
    Label2.setWordWrap(true);
    Image1.setText("<u>Open Source Initiative</u>");
    Image1.setCursor(Qt::PointingHandCursor);
    Button1.setText("Download Source");
    InfoButton.setText("Info");
    auto* sp = new QVBoxLayout(&SourceCodePanel);
    sp->addWidget(&Label2);
    sp->addWidget(&Image1);
    auto* spButtons = new QHBoxLayout;
    spButtons->addWidget(&Button1);
    spButtons->addWidget(&InfoButton);
    sp->addLayout(spButtons);
    p1->addWidget(&SourceCodePanel);

    // The window starts out as a splash, without buttons. PrepareAbout reveals the three buttons;
    // SourceCodePanel appears only through the Source Code button.
    SourceCode.hide();
    LicenseButton.hide();
    ExitButton.hide();
    SourceCodePanel.hide();

    // The push buttons are left out on purpose: the filter consumes every mouse release it sees,
    // and a button needs its release to report a click.
    for (QWidget* w : {static_cast<QWidget*>(&Panel2), static_cast<QWidget*>(&Panel1),
                       static_cast<QWidget*>(&ProductName), static_cast<QWidget*>(&VersionInfo),
                       static_cast<QWidget*>(&Label4), static_cast<QWidget*>(&Label1), static_cast<QWidget*>(&Label3),
                       static_cast<QWidget*>(&ProgramIcon), static_cast<QWidget*>(&Image1)})
        w->installEventFilter(this);

    connect(&ExitButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(&SourceCode, &QPushButton::clicked, this, [this] {
        // isHidden() tells the panel's own state, so each click reverses it. The window has a
        // fixed size and would not grow or shrink by itself, hence FitHeight.
        SourceCodePanel.setVisible(SourceCodePanel.isHidden());
        FitHeight();
    });
    connect(&LicenseButton, &QPushButton::clicked, this, [] { OpenProgramFile("QUELM_License.txt"); });
    connect(&InfoButton, &QPushButton::clicked, this, [] { OpenProgramFile("Readme.txt"); });
    connect(&Button1, &QPushButton::clicked, this, [] { ExecuteFile(SourceUrl); });
}

void TSplashForm::ShowAsSplash()
{
    // Set before the window appears, so that clicks and keys handled by FormClick and
    // keyPressEvent cannot close it.
    splash_ = true;
    VersionInfo.hide();
    FitHeight();
    // Comes after FitHeight because centring needs the final size. On an available area of 1920 by
    // 1040 at the origin, the centres are (959, 519) and, at the least height, (196, 180), which
    // puts the corner at (763, 339).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // A window manager maps the window a while after show(): what is painted
    // before that never reaches the screen.
    QElapsedTimer waited;
    // The wait goes in steps of 10 ms and gives up after about a second, so a platform that never
    // reports the window as exposed cannot hold up the start.
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 1000) ServeEventsFor(10);
    // Paints at once instead of queueing an update, which would have to wait for the next event
    // loop.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Takes a moment and not a duration, so work done since the splash appeared counts towards its
// display time. If the moment has passed, the loop is skipped and the window goes at once. The
// steady clock keeps changes of the system time out of it.
void TSplashForm::KeepUpUntil(std::chrono::steady_clock::time_point Until)
{
    using namespace std::chrono;
    // Rounded up because a remainder of 0.4 ms cut down to 0 would make the loop spin on empty
    // waits; it becomes 1 ms.
    for (auto now = steady_clock::now(); now < Until; now = steady_clock::now())
        ServeEventsFor(static_cast<int>(ceil<milliseconds>(Until - now).count()));
    hide();
}

void TSplashForm::FitHeight()
{
    RefreshLayouts(*this);
    QLayout* l = layout();
    // Wrapped labels make the height depend on the width, so the layout is asked for the height at
    // the fixed width where it supports that.
    const int needed = l->hasHeightForWidth() ? l->totalHeightForWidth(SplashWidth) : l->totalSizeHint().height();
    // A needed height of 420 gives 393 by 420, one of 300 stays at 362. Setting the fixed size
    // anew also lets the window shrink when the source panel closes.
    setFixedSize(SplashWidth, std::max(SplashHeight, needed));
}

void TSplashForm::PrepareAbout()
{
    splash_ = false;
    // The window may still be up as the splash, and the modality that exec() sets takes effect
    // only when a hidden window is shown.
    hide();
    LicenseButton.show();
    ExitButton.show();
    SourceCode.show();
    // Spaces around the number are dropped, so " 57 " reads "(Build Number 57)".
    VersionInfo.setText(QString("(Build Number %1)").arg(QString(BuildNumber).trimmed()));
    VersionInfo.show();
    FitHeight();
}

// Blocks until the window closes and returns the dialog's result code, which is Accepted after
// Exit, a click on the window or a key it receives.
int TSplashForm::ShowAbout()
{
    PrepareAbout();
    return exec();
}

void TSplashForm::FormClick()
{
    if (!splash_) accept();
}

void TSplashForm::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    FormClick();
}

// The base handler is never called, so Escape does not reject: the splash ignores it, and the
// about box closes with Accepted as for other keys.
void TSplashForm::keyPressEvent(QKeyEvent* event)
{
    if (splash_) return;
    event->accept();
    accept();
}

bool TSplashForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == &ProgramIcon) {
            ExecuteFile(MakerUrl);
            return true;
        }
        if (watched == &Image1) {
            ExecuteFile(OpenSourceUrl);
            return true;
        }
        FormClick();
        // Stops the release here. The labels lie inside Panel1 and that inside Panel2, which carry
        // the same filter, so a release passed on could reach FormClick again.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ComboBox1 is on the heap and goes with its Qt parent, while the label and buttons are members,
// which leave their parents before the dialog deletes its remaining children.
TSelectListForm::TSelectListForm(QWidget* parent) : QDialog(parent), ComboBox1(new QComboBox(this))
{
    setObjectName("SelectListForm");
    setWindowTitle("Select Item From List");
    resize(312, 183);
    Label1.setObjectName("Label1");
    Label1.setText("Please select the Integer field that contains the \"Road Class\" or hit Cancel to continue "
                   "without road classes");
    Label1.setWordWrap(true);
    ComboBox1->setObjectName("ComboBox1");
    // Since the user can type here, the text need not match an entry of the list, and a caller
    // cannot take it for one.
    ComboBox1->setEditable(true);
    ComboBox1->setEditText("ComboBox1");
    OKBtn.setObjectName("OKBtn");
    OKBtn.setText("OK");
    OKBtn.setDefault(true);
    CancelBtn.setObjectName("CancelBtn");
    CancelBtn.setText("Cancel");
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(&Label1);
    inner->addWidget(ComboBox1);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(&OKBtn);
    buttons->addWidget(&CancelBtn);
    outer->addLayout(buttons);
    // The result code of the dialog is what tells a choice from a Cancel; the text in ComboBox1
    // stays readable after either.
    connect(&OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(&CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace quelm
