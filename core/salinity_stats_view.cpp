/*
 * Prepares the category statistics for display, as table text and as chart points. The table's
 * layout depends on whether a salinity file is used, and header and rows must be asked for with
 * the same flag, since the rows take their width from the header. The histogram merges the stored
 * bins into wider ones and outlines them as steps.
 */
#include "core/salinity_stats_view.h"

#include "core/shared_routines.h"

namespace quelm {
namespace {

std::string Shown(double v, const NumberLocale& Locale) { return LocaleGeneral(v, 6, 4, Locale); }

}  // namespace

int32_t SalinityLevelShown(bool HasSalinityFile) { return HasSalinityFile ? 1 : 4; }

std::vector<std::string> SalinityTableHeader(bool HasSalinityFile)
{
    if (HasSalinityFile)
        return {"QUELM Category", "n cells", " ", "5th pctile", "mean ", "95th pctile", "st.dev. ", "min ", "max "};
    return {"QUELM Category", "n cells MHHW", " ",        "5th(MLLW)",  "mean(MLLW)",
            "95th(MLLW)",     "5th(MTL)",     "mean(MTL)", "95th(MTL)",  "5th(MHHW)",
            "mean(MHHW)",     "95th(MHHW)",   "5th(30D)",  "mean(30D)",  "95th(30D)"};
}

TableRows SalinityTableRows(const TCategories& Cats, bool HasSalinityFile, bool HaveStats, const NumberLocale& Locale)
{
    const size_t width = SalinityTableHeader(HasSalinityFile).size();
    TableRows rows(static_cast<size_t>(Cats.NCats()), std::vector<std::string>(width));
    if (!HaveStats) return rows;
    for (size_t c = 0; c < rows.size(); ++c) {
        const TCategory& cat = Cats.Cats[c];
        const TSalStats& s = cat.SalinityStats;
        std::vector<std::string>& row = rows[c];
        row[0] = cat.TextName;
        // The count of the first level: the level an input file fills, and
        // the one every aggregation counts (each cell has all levels or none).
        row[1] = std::to_string(s.N[0]);
        if (HasSalinityFile) {
            const double values[] = {s.p05[0], s.Mean[0], s.p95[0], s.Stdev[0], s.Min[0], s.Max[0]};
            // The six values fill columns 3 to 8, after the name, the count and the blank column.
            for (size_t k = 0; k < std::size(values); ++k) row[3 + k] = Shown(values[k], Locale);
        } else {
            for (size_t t = 0; t < SalTideLevels; ++t) {
                // Each tide level takes three columns from column 3 on: t = 2 fills 9 to 11, the
                // MHHW titles of the header.
                row[3 + 3 * t] = Shown(s.p05[t], Locale);
                row[4 + 3 * t] = Shown(s.Mean[t], Locale);
                row[5 + 3 * t] = Shown(s.p95[t], Locale);
            }
        }
    }
    return rows;
}

bool SalinityTableTextColumn(size_t Col) { return Col == 0 || Col == 2; }

std::optional<ChartSeries> SalinityHistogramSeries(const TCategory& Cat, int32_t Level, int32_t NBins,
                                                   bool SuppressZero)
{
    if (Level < 1 || Level > SalTideLevels || NBins < 1 || NBins > SalHistogramBins) return std::nullopt;
    const TSalStats& s = Cat.SalinityStats;
    const size_t t = static_cast<size_t>(Level - 1);
    // Also keeps the division by the cell count below from dividing by zero.
    if (s.N[t] < 1) return std::nullopt;
    // NBins has to divide the stored bins evenly. Of 100 bins, 20 gives groups of 5, while 30
    // would give groups of 3 and count only the first 90.
    const int32_t group = SalHistogramBins / NBins;
    const double width = (MaxHist - MinHist) / NBins;
    ChartSeries series;
    series.Title = Cat.TextName;
    series.Colour = Cat.Color;
    series.Width = 2;
    series.MarkerSize = 3;
    double end = MinHist;
    for (int32_t i = 0; i < NBins; ++i) {
        int64_t count = 0;
        for (int32_t b = i * group; b < (i + 1) * group; ++b) count += s.Histogram[t][static_cast<size_t>(b)];
        const double value = static_cast<double>(count) / s.N[t];
        const double start = MinHist + i * width;
        end = start + width;
        // Skipped only after end is updated, so the closing drop to 0 still gets its position from
        // the loop.
        if (SuppressZero && i == 0) continue;
        // The tiny offset puts a step's start just right of the previous step's end, so the two
        // points do not share one x.
        series.Points.push_back({start + 1e-10, value});
        series.Points.push_back({end, value});
    }
    series.Points.push_back({end, 0});
    return series;
}

std::string SalinityRuleCountText(int32_t NRules)
{
    return NRules > 0 ? std::to_string(NRules) + " rules defined" : "(none defined)";
}

}  // namespace quelm
