#pragma once
// The shared progress of long operations, without windows. The engine calls
// ProgForm(): Setup with captions, Update2Gages with a percentage (false once
// after the user asked to halt: the caller then returns false at once, and so
// does every caller above it), Cleanup at the end. A view shows it: the Qt
// progress window in the program, a bar on standard error in command-line
// runs, nothing in tests.
//
// Callers may also set the label states, HaltButtonVisible and Gauge directly;
// such a change shows at the next paint (Setup, Show, Hide, RequestHalt, an
// Update2Gages that moves the gauge, or Update).
#include <array>
#include <chrono>
#include <functional>
#include <string>

namespace quelm {

// Worker thread numbers run 1..MaxProgressSlots.
inline constexpr int MaxProgressSlots = 100;

// A worker's report is not shown while less than this has passed since the
// last worker report that was shown (5e-6 day). Its slot is stored regardless.
inline constexpr std::chrono::milliseconds WorkerDisplayInterval{432};

struct LabelState {
    std::string Caption;
    bool Visible = true;

    friend bool operator==(const LabelState&, const LabelState&) = default;
};

class TProgress;

// What shows the progress. Refresh is the window's paint: it shows the current
// state (captions, visibility, gauge, and whether the window is shown);
// ProcessEvents lets the interface see a click on the halt button. Neither may
// wait for the user.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void Refresh(const TProgress& progress) = 0;
    virtual void ProcessEvents() {}
};

// A second set of labels and a gauge that repeat the progress (the map
// window's run panel). The mirror itself knows which of its controls exist.
class ProgressMirror {
public:
    virtual ~ProgressMirror() = default;
    virtual void SetLabel(int which, const LabelState& label) = 0;  // which: TProgress::MirrorLabel
    virtual void SetGauge(int value) = 0;
    virtual void UpdateWindow() = 0;
};

// The clock of the worker display limit; tests give a clock they move by hand.
using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

// The number of worker slots shown by a new progress: the logical processors,
// at least 1 and at most MaxProgressSlots.
int ProgressSlotCount();

class TProgress {
public:
    enum MirrorLabel { PL2 = 0, YL2, SLR2, Prot2 };

    TProgress();
    explicit TProgress(ProgressClock clock);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    // Shows the window with these captions, the halt button when ShowHalt, the
    // gauge at 0.
    void Setup(const std::string& ProgCap, const std::string& YLC, const std::string& SLRLC,
               const std::string& PLC, bool ShowHalt);
    // Level 0..100 (clamped) of the whole operation (TN 0) or of worker TN
    // (1..100; the gauge shows the smallest of slots 1..CPUs). Returns false
    // exactly once after each halt request. Main thread only: workers reach it
    // through their synchronised progress call. A TN outside 0..100 raises a
    // RangeError before anything changes, so a pending halt request survives.
    bool Update2Gages(int Level, int TN);
    // Detaches the mirror labels (the mirror gauge and window stay) and hides
    // the window.
    void Cleanup();
    // The halt button, after the user confirmed.
    void RequestHalt();

    // The controls that callers set directly.
    LabelState ProgressLabel{"Progress Label:", true};
    LabelState YearLabel{"Initial Condition", true};
    LabelState SLRLabel{"SLRLabel", true};
    LabelState ProtectionLabel{"ProtectionLabel", true};
    LabelState UncertStatusLabel{"UncertStatusLabel", false};
    bool HaltButtonVisible = true;
    int Gauge = 0;
    bool Shown = false;
    // Set to 0 by the analyses when they start and to 1 after an error; they
    // treat a non-zero value as a stop request. Nothing here changes it.
    int ModalResult = 0;

    void Show();
    void Hide();
    // Repaints the view and the mirror with the current state.
    void Paint();
    void Update() { Paint(); }

    bool SimHalted = false;
    // Worker slots whose minimum is shown; used as 1..MaxProgressSlots whatever
    // a caller stores here.
    int CPUs = 1;
    // The last level reported by each worker, indexed by worker number 1..100
    // (element 0 is unused). A slot never reported stays at 100.
    std::array<int, MaxProgressSlots + 1> ThreadProg{};
    // When the last worker report was shown (creation at first).
    std::chrono::steady_clock::time_point LastUpdate;

    // The view is not owned; it detaches itself before it goes.
    void SetView(ProgressView* view) { view_ = view; }
    ProgressView* View() const { return view_; }
    // The mirror is not owned; it detaches itself before it goes.
    void AttachMirror(ProgressMirror* mirror, bool labels = true, bool gauge = true);
    void DetachMirror();
    ProgressMirror* Mirror() const { return mirror_; }
    bool MirrorLabelsAttached() const { return mirror_ != nullptr && mirrorLabels_; }
    bool MirrorGaugeAttached() const { return mirror_ != nullptr && mirrorGauge_; }

private:
    void RefreshMirror();
    int ShownSlots() const;

    ProgressClock clock_;
    ProgressView* view_ = nullptr;
    ProgressMirror* mirror_ = nullptr;
    bool mirrorLabels_ = false;
    bool mirrorGauge_ = false;
};

// The one progress of the process, used by every long operation.
TProgress& ProgForm();

}  // namespace quelm
