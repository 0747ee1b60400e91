#include "shell/progress_form.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

#include "core/user_messages.h"
#include "platform/qt/window_fit.h"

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

// Shows the caption and visibility of a label. A caption wider than
// MaxWidth pixels (0: any width) is cut in its middle, whole in the hint.
void ShowLabel(QLabel& label, const LabelState& state, int MaxWidth = 0)
{
    const QString caption = Text(state.Caption);
    QString shown = caption;
    if (MaxWidth > 0 && label.fontMetrics().horizontalAdvance(caption) > MaxWidth)
        shown = label.fontMetrics().elidedText(caption, Qt::ElideMiddle, MaxWidth);
    if (label.text() != shown) {
        label.setText(shown);
        label.setToolTip(shown == caption ? QString() : caption);
    }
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

    for (QLabel* label : {&ProgressLabel, &YearLabel, &SLRLabel, &ProtectionLabel, &UncertStatusLabel})
        label->setTextFormat(Qt::PlainText);  // file and series names are shown as they are
    ProgressLabel.setObjectName("ProgressLabel");
    MakeBold(ProgressLabel);
    YearLabel.setObjectName("YearLabel");
    MakeMaroonBold(YearLabel);
    UncertStatusLabel.setObjectName("UncertStatusLabel");
    MakeMaroonBold(UncertStatusLabel);
    SLRLabel.setObjectName("SLRLabel");
    MakeMaroonBold(SLRLabel);
    SLRLabel.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ProtectionLabel.setObjectName("ProtectionLabel");
    MakeMaroonBold(ProtectionLabel);
    ProtectionLabel.setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Gauge1.setObjectName("Gauge1");
    Gauge1.setRange(0, 100);
    Gauge1.setValue(0);
    Gauge1.setFixedHeight(20);

    HaltButton.setObjectName("HaltButton");
    HaltButton.setText("Halt Execution");
    HaltButton.setAutoDefault(false);
    HaltButton.setFixedSize(110, 26);
    connect(&HaltButton, &QPushButton::clicked, this, [this] { HaltButtonClick(); });

    // The captions change all through an operation: the labels sit side by
    // side in rows, and the window grows to show them whole (FitToLabels).
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 4);
    outer->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->addWidget(&ProgressLabel);
    top->addStretch();
    top->addSpacing(6);
    top->addWidget(&YearLabel);
    auto* middle = new QHBoxLayout;
    middle->addWidget(&UncertStatusLabel);
    middle->addStretch();
    middle->addSpacing(6);
    middle->addWidget(&SLRLabel);
    middle->addSpacing(6);
    middle->addStretch();
    middle->addWidget(&ProtectionLabel);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(&HaltButton);
    bottom->addStretch();
    outer->addLayout(top);
    outer->addLayout(middle);
    outer->addWidget(&Gauge1);
    outer->addLayout(bottom);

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
    // No caption makes the window wider than the screen: the progress label
    // may take two thirds of the room, every other label one third.
    const int room = ScreenRoom() - 2 * 8 - 12;
    ShowLabel(ProgressLabel, progress.ProgressLabel, room * 2 / 3);
    ShowLabel(YearLabel, progress.YearLabel, room / 3);
    ShowLabel(SLRLabel, progress.SLRLabel, room / 3);
    ShowLabel(ProtectionLabel, progress.ProtectionLabel, room / 3);
    ShowLabel(UncertStatusLabel, progress.UncertStatusLabel, room / 3);
    if (HaltButton.isHidden() == progress.HaltButtonVisible) HaltButton.setVisible(progress.HaltButtonVisible);
    Gauge1.setValue(std::clamp(progress.Gauge, 0, 100));
    FitToLabels();

    if (progress.Shown) {
        if (!isVisible()) show();
        repaint();
    } else if (isVisible()) {
        hide();
    }
}

void TProgForm::ProcessEvents() { QCoreApplication::processEvents(); }

int TProgForm::ScreenRoom() const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Less the window manager's borders.
    return screen ? screen->availableGeometry().width() - 10 : ClientWidth;
}

void TProgForm::FitToLabels()
{
    RefreshLayouts(*this);
    const QSize needed = layout()->totalMinimumSize();
    // While shown the window only grows, so that it does not jump about as
    // the captions change; shown again, it starts from its own size.
    const QSize least = isVisible() ? size() : QSize(ClientWidth, ClientHeight);
    const QSize fitted(std::min(std::max(least.width(), needed.width()), std::max(ScreenRoom(), ClientWidth)),
                       std::max(least.height(), needed.height()));
    if (fitted != size()) setFixedSize(fitted);
}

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
        CentreOnScreen(*this);
    }
    QDialog::showEvent(event);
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
