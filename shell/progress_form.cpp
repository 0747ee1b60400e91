#include "shell/progress_form.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "core/user_messages.h"

namespace quelm {
namespace {

constexpr int ClientWidth = 390;
constexpr int ClientHeight = 105;

QString Text(const std::string& s) { return QString::fromStdString(s); }

void MakeBold(QLabel& label)
{
    QFont font = label.font();
    font.setBold(true);
    label.setFont(font);
}

void MakeMaroonBold(QLabel& label)
{
    MakeBold(label);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
    label.setPalette(palette);
}

void ShowLabel(QLabel& label, const LabelState& state)
{
    const QString caption = Text(state.Caption);
    if (label.text() != caption) label.setText(caption);
    if (label.isHidden() == state.Visible) label.setVisible(state.Visible);
}

}  // namespace

TProgForm::TProgForm(TProgress& progress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ProgressLabel(this),
      YearLabel(this),
      SLRLabel(this),
      ProtectionLabel(this),
      UncertStatusLabel(this),
      Gauge1(this),
      HaltButton(this),
      progress_(progress)
{
    setObjectName("ProgForm");
    setWindowTitle("Progress");
    setModal(false);
    setFixedSize(ClientWidth, ClientHeight);

    ProgressLabel.setObjectName("ProgressLabel");
    MakeBold(ProgressLabel);
    ProgressLabel.setGeometry(8, 6, 226, 17);

    YearLabel.setObjectName("YearLabel");
    MakeMaroonBold(YearLabel);
    YearLabel.setGeometry(238, 6, 144, 17);

    UncertStatusLabel.setObjectName("UncertStatusLabel");
    MakeMaroonBold(UncertStatusLabel);
    UncertStatusLabel.setGeometry(8, 26, 116, 17);

    SLRLabel.setObjectName("SLRLabel");
    MakeMaroonBold(SLRLabel);
    SLRLabel.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    SLRLabel.setGeometry(126, 26, 138, 17);

    ProtectionLabel.setObjectName("ProtectionLabel");
    MakeMaroonBold(ProtectionLabel);
    ProtectionLabel.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProtectionLabel.setGeometry(266, 26, 116, 17);

    Gauge1.setObjectName("Gauge1");
    Gauge1.setRange(0, 100);
    Gauge1.setValue(0);
    Gauge1.setGeometry(8, 47, 374, 20);

    HaltButton.setObjectName("HaltButton");
    HaltButton.setText("Halt Execution");
    HaltButton.setAutoDefault(false);
    HaltButton.setGeometry((ClientWidth - 110) / 2, 73, 110, 26);
    connect(&HaltButton, &QPushButton::clicked, this, [this] { HaltButtonClick(); });

    // Created hidden; the progress shows it.
    Refresh(progress_);
    progress_.SetView(this);
}

TProgForm::~TProgForm()
{
    if (progress_.View() == this) progress_.SetView(nullptr);
}

void TProgForm::Refresh(const TProgress& progress)
{
    ShowLabel(ProgressLabel, progress.ProgressLabel);
    ShowLabel(YearLabel, progress.YearLabel);
    ShowLabel(SLRLabel, progress.SLRLabel);
    ShowLabel(ProtectionLabel, progress.ProtectionLabel);
    ShowLabel(UncertStatusLabel, progress.UncertStatusLabel);
    if (HaltButton.isHidden() == progress.HaltButtonVisible) HaltButton.setVisible(progress.HaltButtonVisible);
    Gauge1.setValue(std::clamp(progress.Gauge, 0, 100));

    if (progress.Shown) {
        if (!isVisible()) show();
        repaint();
    } else if (isVisible()) {
        hide();
    }
}

void TProgForm::ProcessEvents() { QCoreApplication::processEvents(); }

void TProgForm::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; the progress must know, or its next
    // paint would show the window again.
    event->accept();
    progress_.Shown = false;
}

void TProgForm::reject()
{
    // Escape must not hide the window behind the operation's back.
}

void TProgForm::showEvent(QShowEvent* event)
{
    // Centred when first shown; where the user then moves it, it stays.
    if (!centred_) {
        centred_ = true;
        CentreOnScreen();
    }
    QDialog::showEvent(event);
}

void TProgForm::CentreOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TProgForm::HaltButtonClick()
{
    const MsgAnswer answer =
        Messages().Ask(MsgKind::Confirmation, "Stop Process in Progress?", MsgButtons::YesNo, MsgAnswer::Yes);
    if (answer != MsgAnswer::No) progress_.RequestHalt();
}

QtProgressMirror::QtProgressMirror(QLabel* progressLabel, QLabel* yearLabel, QLabel* slrLabel,
                                   QLabel* protectionLabel, QProgressBar* gauge, QWidget* window)
    : labels_{progressLabel, yearLabel, slrLabel, protectionLabel}, gauge_(gauge), window_(window)
{
}

QtProgressMirror::~QtProgressMirror() { Detach(); }

void QtProgressMirror::Attach(TProgress& progress)
{
    Detach();
    progress_ = &progress;
    progress.AttachMirror(this, true, true);
    progress.Paint();
}

void QtProgressMirror::Detach()
{
    if (progress_ && progress_->Mirror() == this) progress_->DetachMirror();
    progress_ = nullptr;
}

void QtProgressMirror::SetLabel(int which, const LabelState& label)
{
    if (which < 0 || which >= 4 || !labels_[which]) return;
    ShowLabel(*labels_[which], label);
}

void QtProgressMirror::SetGauge(int value)
{
    if (gauge_) gauge_->setValue(std::clamp(value, gauge_->minimum(), gauge_->maximum()));
}

void QtProgressMirror::UpdateWindow()
{
    if (window_) window_->update();
}

}  // namespace quelm
