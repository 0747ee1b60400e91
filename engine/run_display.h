#pragma once
// What a run shows of itself in the map window, without knowing about
// windows. The Qt map window implements it; command-line runs and tests use
// NoRunDisplay.
#include <cstdint>
#include <string>

namespace quelm {

class TQUELM_Simulation;
struct CompressedCell;

// The outcome of a step pause: "NEXT STEP", "STOP PAUSING", or a stop (the
// "STOP RUN" button, or closing the window and confirming).
enum class StepPauseResult { NextStep, StopPausing, Stop };

// What the user edited in the map's edit mode: the dike flags, the land
// categories. The engine then offers to write those rasters back.
struct MapEdits {
    bool DikesChanged = false;
    bool NWIChanged = false;
};

// Every operation does nothing by default: a display overrides what it shows.
class RunDisplay {
public:
    virtual ~RunDisplay() = default;
    // The window shows the run (the engine's IsVisible).
    virtual bool IsVisible() const { return false; }
    // Puts the window into run mode for a map of Rows x Cols cells, shows the
    // map; false when the drawing was halted or the user stopped.
    virtual bool ShowMap(int32_t Rows, int32_t Cols, TQUELM_Simulation& SS) { return true; }
    virtual void ShowRunPanel() {}
    virtual void HideRunPanel() {}
    virtual void Hide() {}
    // Colours one transferred cell (category map).
    virtual void DrawCell(const CompressedCell& Cl, int32_t Row, int32_t Col) {}
    // Redraws the whole map; false only when a progress report said halt.
    virtual bool DrawEntireMap() { return true; }
    // Shows the map modally with the title until the user chooses.
    virtual StepPauseResult StepPause(const std::string& Title) { return StepPauseResult::NextStep; }
    // The display list loses or regains "Probability SAV" with the distance raster.
    virtual void PrepareDisplayList(bool WithSAV) {}
    // Edit mode: shows the map of Rows x Cols cells modally until the user
    // closes it, and tells what was edited (clearing the window's marks).
    virtual MapEdits EditAttributes(int32_t Rows, int32_t Cols, TQUELM_Simulation& SS) { return {}; }
};

// Command-line runs and tests: shows nothing, never pauses.
class NoRunDisplay final : public RunDisplay {};

}  // namespace quelm
