/*
 * Sorts table rows in place by one column and reports the permutation. Two cells are fetched,
 * compared as text or as numbers, and their rows swapped only on a definite wrong order; the index
 * list is swapped in step with the rows so that it keeps describing them.
 */
#include "core/table_sort.h"

#include <numeric>
#include <optional>
#include <utility>

#include "core/shared_routines.h"

namespace quelm {
namespace {

// -1, 0 or 1 as a is before, with or after b; nothing when the pair is not compared.
std::optional<int> Compare(const std::string& a, const std::string& b, bool Text, const NumberLocale& Locale)
{
    const std::string ta = Trim(a), tb = Trim(b);
    if (ta.empty() || tb.empty()) return std::nullopt;
    if (Text) {
        const std::string la = LowerCase(ta), lb = LowerCase(tb);
        return la < lb ? -1 : (lb < la ? 1 : 0);
    }
    const auto na = ParseLocaleNumber(ta, Locale), nb = ParseLocaleNumber(tb, Locale);
    if (!na || !nb) return std::nullopt;
    return *na < *nb ? -1 : (*nb < *na ? 1 : 0);
}

const std::string& CellOf(const std::vector<std::string>& Row, size_t Col)
{
    // Static because a reference is returned. A row too short to have the column yields this empty
    // cell, which Compare leaves uncompared.
    static const std::string empty;
    return Col < Row.size() ? Row[Col] : empty;
}

}  // namespace

std::vector<size_t> SortTableRows(TableRows& Rows, size_t Col, bool Ascending,
                                  const std::function<bool(size_t Col)>& IsTextColumn, const NumberLocale& Locale)
{
    std::vector<size_t> order(Rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Without an IsTextColumn function the column is taken as numeric.
    const bool text = IsTextColumn && IsTextColumn(Col);
    for (size_t r = 0; r + 1 < Rows.size(); ++r) {
        for (size_t s = r + 1; s < Rows.size(); ++s) {
            const auto c = Compare(CellOf(Rows[r], Col), CellOf(Rows[s], Col), text, Locale);
            // Equal cells do not swap, yet equal rows can change order: sorting 2a, 2b, 1 as
            // numbers held beside a and b swaps the first and last rows and gives 1, 2b, 2a.
            if (!c || !(Ascending ? *c > 0 : *c < 0)) continue;
            std::swap(Rows[r], Rows[s]);
            std::swap(order[r], order[s]);
        }
    }
    return order;
}

}  // namespace quelm
