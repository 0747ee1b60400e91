#pragma once
// The progress window: the one modeless window that shows the progress of
// long operations (a TProgress, ProgForm() by default) and offers "Halt
// Execution". It only shows the core's state: everything the engine does goes
// to the TProgress, which repaints this window.
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "core/progress.h"

namespace quelm {

class TProgForm final : public QDialog, public ProgressView {
    Q_OBJECT
public:
    explicit TProgForm(TProgress& progress = ProgForm(), QWidget* parent = nullptr);
    ~TProgForm() override;

    void Refresh(const TProgress& progress) override;
    void ProcessEvents() override;

    TProgress& Progress() { return progress_; }

    // The controls, as the window shows them.
    QLabel ProgressLabel;
    QLabel YearLabel;
    QLabel SLRLabel;
    QLabel ProtectionLabel;
    QLabel UncertStatusLabel;
    QProgressBar Gauge1;
    QPushButton HaltButton;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

public slots:
    void reject() override;

private:
    void HaltButtonClick();
    // The width the screen leaves for the window.
    int ScreenRoom() const;
    // Sized to show every caption whole, never below the window's own size.
    void FitToLabels();

    TProgress& progress_;
    bool centred_ = false;
};

// Repeats the progress in another window's labels and gauge (the map window's
// run panel). Any control may be null; controls deleted meanwhile are skipped.
// Detaches itself from the progress it was attached to when it goes.
class QtProgressMirror final : public ProgressMirror {
public:
    QtProgressMirror(QLabel* progressLabel, QLabel* yearLabel, QLabel* slrLabel, QLabel* protectionLabel,
                     QProgressBar* gauge, QWidget* window);
    ~QtProgressMirror() override;
    QtProgressMirror(const QtProgressMirror&) = delete;
    QtProgressMirror& operator=(const QtProgressMirror&) = delete;

    // Attaches labels, gauge and window, and repaints so they show the state at once.
    void Attach(TProgress& progress = ProgForm());
    void Detach();

    void SetLabel(int which, const LabelState& label) override;
    void SetGauge(int value) override;
    void UpdateWindow() override;

private:
    QPointer<QLabel> labels_[4];
    QPointer<QProgressBar> gauge_;
    QPointer<QWidget> window_;
    TProgress* progress_ = nullptr;
};

}  // namespace quelm
