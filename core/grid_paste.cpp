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

}  // namespace quelm
