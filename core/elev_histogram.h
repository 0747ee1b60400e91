#pragma once
// The elevation histograms of the categories (TCategory::ElevationStats),
// apart from any widget: the lines the histogram window draws and the
// worksheet of the full distributions it saves.
#include <cstdint>
#include <optional>
#include <string>

#include "core/categories.h"
#include "core/chart_series.h"

namespace quelm {

class Worksheet;

// The windows' unit and datum choices as the statistics' combination number
// K = Unit x 4 + Datum (1..8): Unit 0 half-tide units, 1 metres; Datum 1 MTL,
// 2 MHHW, 3 MLLW, 4 NAVD88. Stats[K - 1] and Histogram[K - 1] hold it.
inline int32_t ElevCombination(int32_t Unit, int32_t Datum) { return Unit * 4 + Datum; }

// The statistics of Cat in statistics area Area; null when it has none there.
const TElevStats* ElevStatsOf(const TCategory& Cat, int32_t Area);
// The cells of Cat counted in Area (0 without statistics there).
int64_t ElevCellCount(const TCategory& Cat, int32_t Area);

// The histogram line of Cat in Area for combination K in NBins bins (5, 10,
// 20, 25, 50, 100, 250 or 500), each the sum of 500 / NBins stored bins over
// the combination's range: a flat step per bin, then a drop to 0 at the
// maximum; the fraction of the category's cells, or with Counts the cell
// counts. None without cells there or for a K or NBins out of range.
std::optional<ChartSeries> ElevHistogramSeries(const TCategory& Cat, int32_t Area, int32_t K, int32_t NBins,
                                               bool Counts);

// The sheet name of the saved distributions: "Units=HTU, Zero=MTL".
std::string ElevHistogramSheetName(const std::string& Units, const std::string& Zero);
// Writes the full distribution (500 bins, fractions) of every category with
// cells in Area for combination K, two columns per category from column A:
// its name in bold; "Elev. (<Units>,<Zero>)" and "Frequency"; the minimum and
// 0; then each bin's upper edge and the fraction of the category's cells in
// it. The sheet is named by ElevHistogramSheetName and its columns fitted.
void WriteElevHistogramSheet(Worksheet& WS, const TCategories& Cats, int32_t Area, int32_t K,
                             const std::string& Units, const std::string& Zero);

}  // namespace quelm
