/*
 * Reads the stored 500-bin elevation counts of the categories and presents them as a stepped chart
 * line or as worksheet columns. Both paths find their statistics through ElevStatsOf and pass over
 * categories without cells, which also keeps the division by N valid. The 1-based combination K is
 * checked before it becomes an array index.
 */
#include "core/elev_histogram.h"

#include "platform/spreadsheet/workbook.h"

namespace quelm {
namespace {

bool ValidCombination(int32_t K) { return K >= 1 && K <= ElevCombinations; }

}  // namespace

const TElevStats* ElevStatsOf(const TCategory& Cat, int32_t Area)
{
    // The sign is tested before the cast, since a negative Area would turn into a huge unsigned
    // index.
    if (Area < 0 || static_cast<size_t>(Area) >= Cat.ElevationStats.size()) return nullptr;
    return &Cat.ElevationStats[static_cast<size_t>(Area)];
}

int64_t ElevCellCount(const TCategory& Cat, int32_t Area)
{
    const TElevStats* s = ElevStatsOf(Cat, Area);
    return s ? s->N : 0;
}

std::optional<ChartSeries> ElevHistogramSeries(const TCategory& Cat, int32_t Area, int32_t K, int32_t NBins,
                                               bool Counts)
{
    const TElevStats* s = ElevStatsOf(Cat, Area);
    if (!s || s->N <= 0 || !ValidCombination(K) || NBins < 1 || NBins > ElevHistogramBins) return std::nullopt;
    const size_t k = static_cast<size_t>(K - 1);
    const double min = s->Stats[k].Min, max = s->Stats[k].Max;
    // The bin counts on offer divide 500, so the groups cover each stored bin once: 20 bins give
    // groups of 25.
    const int32_t group = ElevHistogramBins / NBins;
    const double width = (max - min) / NBins;
    const double normaliser = Counts ? 1.0 : static_cast<double>(s->N);
    ChartSeries series;
    series.Title = Cat.TextName;
    series.Colour = Cat.Color;
    series.Width = 2;
    series.MarkerSize = 3;
    for (int32_t i = 0; i < NBins; ++i) {
        int64_t count = 0;
        for (int32_t b = i * group; b < (i + 1) * group; ++b) count += s->Histogram[k][static_cast<size_t>(b)];
        const double value = static_cast<double>(count) / normaliser;
        const double start = min + i * width;
        // The tiny offset keeps x ascending where two steps meet. From 0 to 10 in 5 bins, the
        // first step ends at 2 and the second starts just above 2.
        series.Points.push_back({start + 1e-10, value});
        series.Points.push_back({start + width, value});
    }
    series.Points.push_back({max, 0});
    return series;
}

std::string ElevHistogramSheetName(const std::string& Units, const std::string& Zero)
{
    return "Units=" + Units + ", Zero=" + Zero;
}

void WriteElevHistogramSheet(Worksheet& WS, const TCategories& Cats, int32_t Area, int32_t K,
                             const std::string& Units, const std::string& Zero)
{
    // Naming comes before the check, so an invalid K still leaves a named sheet, without columns.
    WS.SetName(ElevHistogramSheetName(Units, Zero));
    if (!ValidCombination(K)) return;
    const size_t k = static_cast<size_t>(K - 1);
    int32_t col = 1;
    for (const TCategory& cat : Cats.Cats) {
        const TElevStats* s = ElevStatsOf(cat, Area);
        // Skipping leaves col unchanged, so no blank columns appear between categories.
        if (!s || s->N <= 0) continue;
        const double min = s->Stats[k].Min, max = s->Stats[k].Max;
        const double n = static_cast<double>(s->N);
        WS.SetCell(1, col, cat.TextName);
        WS.SetBold(1, col);
        WS.SetCell(2, col, "Elev. (" + Units + "," + Zero + ")");
        WS.SetCell(2, col + 1, "Frequency");
        WS.SetCell(3, col, min);
        WS.SetCell(3, col + 1, 0.0);
        for (int32_t q = 0; q < ElevHistogramBins; ++q) {
            // Row 4 holds the upper edge of bin 0 and row 503 that of bin 499, which is the
            // maximum.
            WS.SetCell(q + 4, col, min + (q + 1) * (max - min) / ElevHistogramBins);
            WS.SetCell(q + 4, col + 1, s->Histogram[k][static_cast<size_t>(q)] / n);
        }
        col += 2;
    }
    // Here col is the next free column; it is still 1 when no category was written.
    if (col > 1) WS.AutoFitColumns(1, col - 1);
}

}  // namespace quelm
