/*
 * Turns pasted text into table cells in two steps. PastedRows cuts the text into lines and tabbed
 * pieces, and PastedCells shifts each piece by the top left cell and drops what falls outside the
 * table.
 */
#include "core/grid_paste.h"

namespace quelm {

std::vector<std::vector<std::string>> PastedRows(std::string_view Text)
{
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (true) {
        const size_t end = Text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) break;
        const std::string_view line = Text.substr(start, end - start);
        std::vector<std::string>& cells = rows.emplace_back();
        size_t from = 0;
        while (true) {
            // Empty pieces are kept so that later columns stay in place: "a", two tabs and "b"
            // give "a", "" and "b", and an empty line gives one empty cell.
            const size_t tab = line.find('\t', from);
            cells.emplace_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        start = end + 1;
        if (Text[end] == '\r' && start < Text.size() && Text[start] == '\n') ++start;
    }
    return rows;
}

std::vector<PastedCell> PastedCells(std::string_view Text, int32_t TopRow, int32_t LeftCol, int32_t RowCount,
                                    int32_t ColCount)
{
    std::vector<PastedCell> cells;
    const auto rows = PastedRows(Text);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The 64-bit sum cannot overflow. A row outside is skipped, not the end: from TopRow -1
        // the second line lands in row 0.
        const int64_t row = int64_t{TopRow} + static_cast<int64_t>(i);
        if (row < 0 || row >= RowCount) continue;
        for (size_t j = 0; j < rows[i].size(); ++j) {
            const int64_t col = int64_t{LeftCol} + static_cast<int64_t>(j);
            if (col < 0 || col >= ColCount) continue;
            cells.push_back({static_cast<int32_t>(row), static_cast<int32_t>(col), rows[i][j]});
        }
    }
    return cells;
}

}  // namespace quelm
