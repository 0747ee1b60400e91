#pragma once
// The shared progress of long operations, without windows. The engine calls
// ProgForm(): Setup with captions, Update2Gages with a percentage (false once
// after the user asked to halt: the caller then returns false at once, and so
// does every caller above it), Cleanup at the end. A view shows it: the Qt
// progress window in the program, a bar on standard error in command-line
// runs, nothing in tests.
#include <array>
#include <chrono>
#include <memory>
#include <string>

namespace quelm {

// Worker thread numbers run 1..MaxProgressSlots.
inline constexpr int MaxProgressSlots = 100;

struct LabelState {
    std::string Caption;
    bool Visible = true;
};

class TProgress;

// What shows the progress. Refresh is the window's paint: it shows the current
// state (and the mirror); ProcessEvents lets the interface see a click on the
// halt button.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void Refresh(const TProgress& progress) = 0;
    virtual void ProcessEvents() {}
};

// A second set of labels and a gauge that repeat the progress (the map
// window's run panel). Each is optional.
class ProgressMirror {
public:
    virtual ~ProgressMirror() = default;
    virtual void SetLabel(int which, const LabelState& label) = 0;  // which: MirrorLabel
    virtual void SetGauge(int value) = 0;
    virtual void UpdateWindow() = 0;
};

class TProgress {
public:
    enum MirrorLabel { PL2 = 0, YL2, SLR2, Prot2 };

    TProgress();
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    void Setup(const std::string& ProgCap, const std::string& YLC, const std::string& SLRLC,
               const std::string& PLC, bool ShowHalt);
    // Level 0..100 of the whole operation (TN 0) or of worker TN (1..CPUs).
    // Returns false exactly once after each halt request. Main thread only.
    bool Update2Gages(int Level, int TN);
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

    void Show();
    void Hide();
    // Repaints the view and the mirror with the current state.
    void Paint();

    bool SimHalted = false;
    int CPUs = 1;
    std::array<int, MaxProgressSlots> ThreadProg{};
    std::chrono::steady_clock::time_point LastUpdate;

    void SetView(ProgressView* view) { view_ = view; }
    // Mirror labels are detached by Cleanup; the mirror gauge and window stay.
    void AttachMirror(ProgressMirror* mirror, bool labels, bool gauge);
    void DetachMirror();

private:
    ProgressView* view_ = nullptr;
    ProgressMirror* mirror_ = nullptr;
    bool mirrorLabels_ = false;
    bool mirrorGauge_ = false;
};

// The one progress of the process, used by every long operation.
TProgress& ProgForm();

}  // namespace quelm
