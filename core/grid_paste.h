#pragma once
// Text pasted into the editors' grids, as spreadsheets put it on the clipboard:
// one grid row per line, cells separated by tabs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelm {

// The rows of Text: every line ended by a carriage return (a line feed right
// after it belongs to the same end) or by a line feed alone, as programs on
// Linux end their lines; its cells are the pieces between tabs. A last line
// without a line end is left out: spreadsheets end every row they copy, so it
// is no row of theirs.
std::vector<std::vector<std::string>> PastedRows(std::string_view Text);

// One pasted cell at its place in the table.
struct PastedCell {
    int32_t Row = 0, Col = 0;
    std::string Text;
};

// The cells of Text laid onto a table of RowCount rows and ColCount columns
// from its cell (TopRow, LeftCol), row after row: the pasted rows go to
// consecutive table rows, their cells to consecutive columns. Cells that would
// lie outside the table are left out, so a paste never grows the table.
std::vector<PastedCell> PastedCells(std::string_view Text, int32_t TopRow, int32_t LeftCol, int32_t RowCount,
                                    int32_t ColCount);

}  // namespace quelm
