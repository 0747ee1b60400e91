#pragma once
// What a run shows of itself in the map window, without knowing about
// windows. The Qt map window implements it; command-line runs and tests use
// NoRunDisplay, which shows nothing and never pauses.
#include <cstdint>
#include <string>

namespace quelm {

class TQUELM_Simulation;
struct CompressedCell;

// The outcome of a step pause: "NEXT STEP", "STOP PAUSING", or a stop (the
// "STOP RUN" button, or closing the window and confirming).
enum class StepPauseResult { NextStep, StopPausing, Stop };

class RunDisplay {
public:
    virtual ~RunDisplay() = default;
    // The window shows the run (the engine's IsVisible).
    virtual bool IsVisible() const = 0;
    // Puts the window into run mode for a map of Rows x Cols cells, shows the
    // map; false when the drawing was halted or the user stopped.
    virtual bool ShowMap(int32_t Rows, int32_t Cols, TQUELM_Simulation& SS) = 0;
    virtual void ShowRunPanel() = 0;
    virtual void HideRunPanel() = 0;
    virtual void Hide() = 0;
    // Colours one transferred cell (category map).
    virtual void DrawCell(const CompressedCell& Cl, int32_t Row, int32_t Col) = 0;
    // Redraws the whole map; false only when a progress report said halt.
    virtual bool DrawEntireMap() = 0;
    // Shows the map modally with the title until the user chooses.
    virtual StepPauseResult StepPause(const std::string& Title) = 0;
    // The display list loses or regains "Probability SAV" with the distance raster.
    virtual void PrepareDisplayList(bool WithSAV) = 0;
};

class NoRunDisplay final : public RunDisplay {
public:
    bool IsVisible() const override { return false; }
    bool ShowMap(int32_t, int32_t, TQUELM_Simulation&) override { return true; }
    void ShowRunPanel() override {}
    void HideRunPanel() override {}
    void Hide() override {}
    void DrawCell(const CompressedCell&, int32_t, int32_t) override {}
    bool DrawEntireMap() override { return true; }
    StepPauseResult StepPause(const std::string&) override { return StepPauseResult::NextStep; }
    void PrepareDisplayList(bool) override {}
};

}  // namespace quelm
