#pragma once
// What the salinity statistics window shows of the categories' salinity
// statistics (TCategory::SalinityStats), apart from any widget: the table of
// counts, percentiles and means, and the histogram lines.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/categories.h"
#include "core/chart_series.h"
#include "core/number_locale.h"
#include "core/table_sort.h"

namespace quelm {

// The tide level shown: 1 (MLLW) when the salinities come from an input file,
// which fills that level only; else 4, the 30-day high water.
int32_t SalinityLevelShown(bool HasSalinityFile);

// The table's column titles: 15 columns (the count at MHHW, then the 5th
// percentile, mean and 95th percentile at each tide level), or 9 with a
// salinity input file (count, percentiles, mean, deviation, minimum, maximum).
std::vector<std::string> SalinityTableHeader(bool HasSalinityFile);
// One row per category, in index order, each as wide as the header: its name,
// its count and an empty cell, then its statistics. Without statistics
// (HaveStats false) every row is empty.
TableRows SalinityTableRows(const TCategories& Cats, bool HasSalinityFile, bool HaveStats, const NumberLocale& Locale);
// The name column and the empty third column sort as text.
bool SalinityTableTextColumn(size_t Col);

// The histogram line of one category at tide level Level (1..4) in NBins bins
// (5, 10, 20, 25, 50 or 100), each the sum of 100 / NBins of the 100 stored
// bins from MinHist to MaxHist ppt, as the fraction of the category's cells
// there: a flat step per bin, then a drop to 0 at the last bin's end. With
// SuppressZero the first bin is not drawn (the fractions of the others stay).
// None for a category without cells at that level.
std::optional<ChartSeries> SalinityHistogramSeries(const TCategory& Cat, int32_t Level, int32_t NBins,
                                                   bool SuppressZero);

// "3 rules defined", or "(none defined)".
std::string SalinityRuleCountText(int32_t NRules);

}  // namespace quelm
