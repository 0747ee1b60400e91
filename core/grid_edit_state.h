#pragma once
// Where an editor's table stands between the user's keystrokes and the model:
// the cell last entered and the text typed into it, waiting to be committed
// ("~" while nothing waits). Rows are numbered as the table shows them, row 0
// the header. A window with several tables numbers them (Grid), and the state
// remembers which table each position belongs to, so that a commit or a key
// command of one table never lands in another table's data.
#include <cstdint>
#include <optional>
#include <string>

namespace quelm {

// Text typed into cell (Row, Col) of table Grid, taken for committing.
struct PendingCellText {
    int Grid = -1;
    int32_t Row = -1, Col = -1;
    std::string Text;  // trimmed; may be empty (the user cleared the cell)
};

class GridEditState {
public:
    // Cell (Row, Col) of table Grid became the current one; what was pending
    // before is forgotten (the window commits it first).
    void Enter(int Grid, int32_t Row, int32_t Col);
    // The text of cell (Row, Col) of table Grid changed while typing. A cell
    // typed into while none is entered (the table's first cell when the window
    // opens, or the same cell again after a commit) becomes the entered one;
    // typing into another cell than the entered one is not kept.
    void Typed(int Grid, int32_t Row, int32_t Col, std::string Text);
    // Escape in the cell's editor: the typed text is taken back.
    void Revert() { ValStr = "~"; }
    // Nothing entered, nothing pending.
    void Clear();

    bool IsEntered(int Grid, int32_t Row, int32_t Col) const
    {
        return Grid == EditGrid && Row == EditRow && Col == EditCol;
    }
    bool Pending() const;

    // The pending text, taken out: nothing is pending or entered afterwards.
    // Nothing (and the state unchanged) while no text waits, or when its cell
    // lies before row FirstRow or column FirstCol (the header, a label column).
    std::optional<PendingCellText> Take(int32_t FirstRow = 1, int32_t FirstCol = 0);
    // The same, but the cell stays entered: text still pending goes into its
    // record before a key command moves the records.
    std::optional<PendingCellText> TakeKeepingCell(int32_t FirstRow = 1, int32_t FirstCol = 0);

    // The record row that table Grid's key commands act on: the entered row
    // when that table entered it, else 0 (no row).
    int32_t KeyRow(int Grid) const { return Grid == EditGrid && EditRow >= 1 ? EditRow : 0; }

    int EditGrid = -1;
    int32_t EditRow = -1, EditCol = -1;
    std::string ValStr = "~";
};

}  // namespace quelm
