#include "core/progress.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/errors.h"
#include "core/shared_routines.h"

namespace quelm {

int ProgressSlotCount()
{
    // One slot per worker thread; GetLogicalCpuCount never exceeds MaxProgressSlots.
    return std::min<int>(GetLogicalCpuCount(), MaxProgressSlots);
}

TProgress::TProgress() : TProgress(ProgressClock{}) {}

TProgress::TProgress(ProgressClock clock)
    : CPUs(ProgressSlotCount()), clock_(clock ? std::move(clock) : ProgressClock{[] {
          return std::chrono::steady_clock::now();
      }})
{
    ThreadProg.fill(100);
    LastUpdate = clock_();
}

TProgress::~TProgress() = default;

void TProgress::Setup(const std::string& ProgCap, const std::string& YLC, const std::string& SLRLC,
                      const std::string& PLC, bool ShowHalt)
{
    HaltButtonVisible = ShowHalt;
    ProgressLabel.Caption = ProgCap;
    YearLabel.Caption = YLC;
    SLRLabel.Caption = SLRLC;
    ProtectionLabel.Caption = PLC;
    Gauge = 0;
    Show();
}

int TProgress::ShownSlots() const { return std::clamp(CPUs, 1, MaxProgressSlots); }

bool TProgress::Update2Gages(int Level, int TN)
{
    // Checked first: a bad worker number must not swallow a halt request.
    if (TN < 0 || TN > MaxProgressSlots)
        throw RangeError("Range check error: progress worker number " + std::to_string(TN) +
                         " is outside 1.." + std::to_string(MaxProgressSlots));

    const bool result = !SimHalted;
    SimHalted = false;

    // The gauge runs 0..100; a level beyond it would leave the window's bar
    // unchanged while the gauge here moved.
    Level = std::clamp(Level, 0, 100);

    std::chrono::steady_clock::time_point now{};
    if (TN > 0) {
        ThreadProg[static_cast<std::size_t>(TN)] = Level;
        // Many workers report in bursts; one display per interval keeps the
        // main thread on the work. The slot is kept, so the next display shows
        // the true minimum.
        now = clock_();
        if (now - LastUpdate < WorkerDisplayInterval) return result;
        const auto first = ThreadProg.begin() + 1;
        Level = *std::min_element(first, first + ShownSlots());
    }

    if (Level != Gauge) {
        Gauge = Level;
        try {
            Paint();
            if (view_) view_->ProcessEvents();
        } catch (const std::exception&) {
            // A failing paint or event handler must not end the operation:
            // the window is only updated.
            try {
                if (view_) view_->Refresh(*this);
            } catch (const std::exception&) {
            }
        }
        if (TN > 0) LastUpdate = now;
    }
    return result;
}

void TProgress::Cleanup()
{
    mirrorLabels_ = false;
    Hide();
}

void TProgress::RequestHalt()
{
    SimHalted = true;
    ProgressLabel.Caption = "Halting Process in Progress";
    Paint();
}

void TProgress::Show()
{
    Shown = true;
    Paint();
}

void TProgress::Hide()
{
    Shown = false;
    Paint();
}

void TProgress::Paint()
{
    if (view_) view_->Refresh(*this);
    RefreshMirror();
}

void TProgress::RefreshMirror()
{
    if (!mirror_) return;
    if (mirrorLabels_) {
        mirror_->SetLabel(PL2, ProgressLabel);
        mirror_->SetLabel(YL2, YearLabel);
        mirror_->SetLabel(SLR2, SLRLabel);
        mirror_->SetLabel(Prot2, ProtectionLabel);
    }
    if (mirrorGauge_) mirror_->SetGauge(Gauge);
    mirror_->UpdateWindow();
}

void TProgress::AttachMirror(ProgressMirror* mirror, bool labels, bool gauge)
{
    mirror_ = mirror;
    mirrorLabels_ = labels;
    mirrorGauge_ = gauge;
}

void TProgress::DetachMirror()
{
    mirror_ = nullptr;
    mirrorLabels_ = false;
    mirrorGauge_ = false;
}

TProgress& ProgForm()
{
    static TProgress progress;
    return progress;
}

}  // namespace quelm
