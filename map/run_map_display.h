#pragma once
// The map window as the engine sees it during a run and in edit mode.
#include <cstdint>
#include <string>

#include "engine/run_display.h"

namespace quelm {

class TGridForm;
class TQUELM_Simulation;

class TGridRunDisplay final : public RunDisplay {
public:
    explicit TGridRunDisplay(TGridForm& form) : form_(form) {}

    bool IsVisible() const override;
    bool ShowMap(int32_t Rows, int32_t Cols, TQUELM_Simulation& SS) override;
    void ShowRunPanel() override;
    void HideRunPanel() override;
    void Hide() override;
    void DrawCell(const CompressedCell& Cl, int32_t Row, int32_t Col) override;
    bool DrawEntireMap() override;
    StepPauseResult StepPause(const std::string& Title) override;
    void PrepareDisplayList(bool WithSAV) override;
    MapEdits EditAttributes(int32_t Rows, int32_t Cols, TQUELM_Simulation& SS) override;

private:
    TGridForm& form_;
};

// Makes the map window the display of one run (or one edit) of a simulation,
// and puts the simulation's previous display back at the end.
class ScopedMapDisplay {
public:
    ScopedMapDisplay(TGridForm& form, TQUELM_Simulation& sim);
    ~ScopedMapDisplay();
    ScopedMapDisplay(const ScopedMapDisplay&) = delete;
    ScopedMapDisplay& operator=(const ScopedMapDisplay&) = delete;

private:
    TGridForm& form_;
    TQUELM_Simulation& sim_;
    RunDisplay* previous_;
};

}  // namespace quelm
