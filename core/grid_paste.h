#pragma once
// Text pasted into the editors' grids, as spreadsheets put it on the clipboard:
// one grid row per line, cells separated by tabs.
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

}  // namespace quelm
