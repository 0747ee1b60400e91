/*
 * Passes the engine's display calls on to the map window and translates its answers into the
 * engine's types. ScopedMapDisplay puts this adapter into a simulation for the length of a scope,
 * marking the window as running meanwhile.
 */
#include "map/run_map_display.h"

#include "core/compressed_cell.h"
#include "engine/simulation.h"
#include "map/grid_form.h"

namespace quelm {

bool TGridRunDisplay::IsVisible() const { return form_.IsVisible; }

bool TGridRunDisplay::ShowMap(int32_t Rows, int32_t Cols, TQUELM_Simulation& SS)
{
    // The window is put into run mode before it is asked to show the map.
    form_.SetRunMode(SS);
    return form_.ShowMap(Rows, Cols, SS.Site, SS);
}

void TGridRunDisplay::ShowRunPanel() { form_.ShowRunPanel(); }

void TGridRunDisplay::HideRunPanel() { form_.HideRunPanel(); }

void TGridRunDisplay::Hide()
{
    form_.hide();
    form_.IsVisible = false;
}

void TGridRunDisplay::DrawCell(const CompressedCell& Cl, int32_t Row, int32_t Col)
{
    form_.DrawCell(Cl, Row, Col, Row, Col, GetCellCat(Cl), false, false, true, 0);
}

bool TGridRunDisplay::DrawEntireMap() { return form_.DrawEntireMap(0, true, false); }

StepPauseResult TGridRunDisplay::StepPause(const std::string& Title)
{
    switch (form_.StepPause(Title)) {
    case GridResult::Stop: return StepPauseResult::Stop;
    case GridResult::StopPausing: return StepPauseResult::StopPausing;
    // Any result other than the two stops lets the run go on to its next step.
    default: return StepPauseResult::NextStep;
    }
}

void TGridRunDisplay::PrepareDisplayList(bool WithSAV) { form_.PrepareDisplayList(WithSAV); }

MapEdits TGridRunDisplay::EditAttributes(int32_t Rows, int32_t Cols, TQUELM_Simulation& SS)
{
    form_.SetEditMode(SS);
    form_.EditAttributes(Rows, Cols, SS);
    // The flags are copied before they are cleared, so each edit reports its own changes only.
    const MapEdits edits{form_.DikesChanged, form_.NWIChanged};
    form_.DikesChanged = false;
    form_.NWIChanged = false;
    return edits;
}

ScopedMapDisplay::ScopedMapDisplay(TGridForm& form, TQUELM_Simulation& sim)
    : form_(form), sim_(sim), previous_(sim.Display)
{
    // previous_ has already taken the old display in the initialiser list, so overwriting the
    // pointer here loses nothing.
    sim.Display = &form.Display();
    form.SetRunActive(true);
}

ScopedMapDisplay::~ScopedMapDisplay()
{
    form_.SetRunActive(false);
    sim_.Display = previous_;
}

}  // namespace quelm
