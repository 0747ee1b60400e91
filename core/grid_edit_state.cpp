/*
 * Holds one entered cell and its typed text, with "~" in ValStr standing for no text. Enter and
 * Typed fill the state, and the two Take calls hand the trimmed text out and put "~" back.
 */
#include "core/grid_edit_state.h"

#include <utility>

#include "core/shared_routines.h"

namespace quelm {

void GridEditState::Enter(int Grid, int32_t Row, int32_t Col)
{
    EditGrid = Grid;
    EditRow = Row;
    EditCol = Col;
    ValStr = "~";
}

void GridEditState::Typed(int Grid, int32_t Row, int32_t Col, std::string Text)
{
    if (EditGrid == -1 && EditRow == -1 && EditCol == -1) {
        EditGrid = Grid;
        EditRow = Row;
        EditCol = Col;
    }
    if (IsEntered(Grid, Row, Col)) ValStr = std::move(Text);
}

void GridEditState::Clear()
{
    EditGrid = -1;
    EditRow = EditCol = -1;
    ValStr = "~";
}

// An empty ValStr is pending, because clearing a cell is an edit too; a typed "~" is not.
bool GridEditState::Pending() const { return EditRow >= 0 && Trim(ValStr) != "~"; }

std::optional<PendingCellText> GridEditState::TakeKeepingCell(int32_t FirstRow, int32_t FirstCol)
{
    // Refusal comes before any reset, so text in row 0 stays waiting.
    if (!Pending() || EditRow < FirstRow || EditCol < FirstCol) return std::nullopt;
    PendingCellText taken{EditGrid, EditRow, EditCol, Trim(ValStr)};
    ValStr = "~";
    return taken;
}

std::optional<PendingCellText> GridEditState::Take(int32_t FirstRow, int32_t FirstCol)
{
    auto taken = TakeKeepingCell(FirstRow, FirstCol);
    if (taken) Clear();
    return taken;
}

}  // namespace quelm
