#pragma once
// Sorting a window's table by one of its columns, as the analysis windows do
// when a header is double-clicked: text columns compare ignoring letter case,
// number columns as numbers read in the user's locale.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/number_locale.h"

namespace quelm {

using TableRows = std::vector<std::vector<std::string>>;

// Sorts the data rows Rows by column Col (ascending or descending) with an
// exchange sort: each row is compared with every row after it and the two swap
// when they are out of order. A pair is left as it is when either cell is
// empty (or blank), or, in a number column, is no number; so rows without a
// value keep their places. IsTextColumn tells the text columns. Returns the
// order applied: element i is the index, before sorting, of the row now at i.
std::vector<size_t> SortTableRows(TableRows& Rows, size_t Col, bool Ascending,
                                  const std::function<bool(size_t Col)>& IsTextColumn, const NumberLocale& Locale);

}  // namespace quelm
