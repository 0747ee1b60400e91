/*
 * Turns the categories' stored elevation ranges and statistics into display text, and reads edited
 * range cells back. The area names share their order with each category's ElevationStats, so a
 * position in that list is the Area that picks the statistics. Building a table first resolves
 * each bound to metres for the global subsite, then converts it to the chosen unit and datum. An
 * edit goes straight into the category's range, so the converted columns show it only once the
 * table is built again.
 */
#include "engine/elev_analysis_table.h"

#include "core/elev_histogram.h"
#include "core/shared_routines.h"
#include "engine/elevation_bounds.h"

namespace quelm {
namespace {

std::string Shown(double v, const NumberLocale& Locale) { return LocaleGeneral(v, 6, 4, Locale); }

}  // namespace

std::vector<std::string> ElevAreaNames(TSite& Site, int32_t NElevStats)
{
    std::vector<std::string> names = {"Entire Study Area", "Global Input Subsite"};
    for (int32_t i = 0; i < Site.NSubSites(); ++i) names.push_back(Site.SubSite(i).Description);
    const int32_t fixedAreas = Site.NSubSites() + Site.NOutputSites() + 2;
    // The derived count stays in Site for later calls. With 3 subsites, 2 output sites and
    // NElevStats of 9, fixedAreas is 7 and MaxROS becomes 2. Output sites are listed after the
    // rasters, so a different count would shift their positions against the statistics.
    if (Site.MaxROS == 0 && NElevStats > fixedAreas) Site.MaxROS = NElevStats - fixedAreas;
    for (int32_t r = 1; r <= Site.MaxROS; ++r) names.push_back("Output raster " + std::to_string(r));
    for (int32_t o = 0; o < Site.NOutputSites(); ++o) {
        TOutputSite2& site = Site.OutputSite(o);
        if (Trim(site.Description).empty()) site.Description = "Output Site " + std::to_string(o + 1);
        names.push_back(site.Description);
    }
    return names;
}

// Extra areas are accepted, and an empty category list gives true.
bool ElevStatsCoverAreas(const TCategories& Cats, size_t NAreas)
{
    for (const TCategory& c : Cats.Cats)
        if (c.ElevationStats.size() < NAreas) return false;
    return true;
}

double ConvertElevBound(double Value, int32_t K, double HT, double NAVD88Correction)
{
    // Guards the divisions below, but zeroes the metre combinations as well.
    if (HT < 1e-6) return 0;
    switch (K) {
    // Cases 1 to 4 give half-tide units and 5 to 8 metres. MHHW lies one HT above MTL and MLLW one
    // below: 1.5 m with HT 0.5 is 3 above MTL, 2 above MHHW and 4 above MLLW.
    case 1: return Value / HT;
    case 2: return Value / HT - 1;
    case 3: return Value / HT + 1;
    case 4: return (Value + NAVD88Correction) / HT;
    case 5: return Value;
    case 6: return Value - HT;
    case 7: return Value + HT;
    case 8: return Value + NAVD88Correction;
    default: return 0;
    }
}

// Reads each caption of ElevRangeUnitCaption back to its own unit.
ElevUnit ParseElevRangeUnit(const std::string& Text)
{
    const std::string t = LowerCase(Text);
    if (!t.empty() && t[0] == 'h') return ElevUnit::HalfTide;
    if (!t.empty() && t[0] == 's') return ElevUnit::SaltBound;
    return ElevUnit::Meters;
}

std::string ElevRangeUnitCaption(ElevUnit u)
{
    switch (u) {
    case ElevUnit::HalfTide: return "HTU";
    case ElevUnit::SaltBound: return "Salt Elev.";
    default: return "Meters";
    }
}

std::string HalfTideNote(double HT, const NumberLocale& Locale)
{
    return "\"HTU\" = Half Tide Units approx " + Shown(HT, Locale) + " meters (based on \"Global\" Site Record)";
}

ElevAnalysisTable BuildElevAnalysisTable(const TCategories& Cats, const TSite& Site, int32_t Unit, int32_t Datum,
                                         int32_t Area, bool WithStats, const NumberLocale& Locale)
{
    const int32_t k = ElevCombination(Unit, Datum);
    const std::string unit = Unit == 1 ? "(m)" : "(HTU)";
    ElevAnalysisTable table;
    table.Header = {"QUELM Category", "Min Elev.",         "Min Unit",           "Max Elev.",
                    "Max Unit",       "Min " + unit,       "Max " + unit,        " ",
                    "n cells",        "5th Pct." + unit,   "95th Pct." + unit,   "mean " + unit,
                    "st.dev. " + unit, "min " + unit,      "max " + unit,        "%<Min Elev"};
    const TSubSite& global = Site.GlobalSite;
    const double ht = global.GTideRange / 2;
    for (int32_t c = 0; c < Cats.NCats(); ++c) {
        const TCategory& cat = Cats.Cats[static_cast<size_t>(c)];
        // Skipping makes row and category numbers differ, hence WhichRow.
        if (cat.InundateTo == NoCategory) continue;
        // Cells not filled below stay empty, including columns 8 to 15 when there are no
        // statistics.
        std::vector<std::string> row(table.Header.size());
        row[0] = cat.TextName;
        row[1] = Shown(cat.ElevDat.MinElev, Locale);
        row[2] = ElevRangeUnitCaption(cat.ElevDat.MinUnit);
        row[3] = Shown(cat.ElevDat.MaxElev, Locale);
        row[4] = ElevRangeUnitCaption(cat.ElevDat.MaxUnit);
        row[5] = Shown(ConvertElevBound(LowerBound(Cats, c, global), k, ht, global.NAVD88MTL_correction), Locale);
        row[6] = Shown(ConvertElevBound(UpperBound(Cats, c, global), k, ht, global.NAVD88MTL_correction), Locale);
        // Combinations count from 1, Stats from 0.
        if (const TElevStats* s = WithStats ? ElevStatsOf(cat, Area) : nullptr; s && k >= 1 && k <= ElevCombinations) {
            const StatRecord& st = s->Stats[static_cast<size_t>(k - 1)];
            row[8] = std::to_string(s->N);
            // The order must match header columns 9 to 15.
            const double values[] = {st.p05, st.p95, st.Mean, st.Stdev, st.Min, st.Max, s->pLowerMin};
            for (size_t i = 0; i < std::size(values); ++i) row[9 + i] = Shown(values[i], Locale);
        }
        table.Rows.push_back(std::move(row));
        table.WhichRow.push_back(c);
    }
    return table;
}

bool ElevTableTextColumn(size_t Col) { return Col == 0 || Col == 2 || Col == 4 || Col == 7; }

bool StoreElevRangeCell(TCategory& Cat, int32_t Col, const std::string& Text, const NumberLocale& Locale)
{
    const std::string text = Trim(Text);
    if (text.empty()) return false;
    ClassElev& e = Cat.ElevDat;
    // A new unit leaves the number alone: 1.5 half-tide units become 1.5 metres.
    if (Col == 2 || Col == 4) {
        (Col == 2 ? e.MinUnit : e.MaxUnit) = ParseElevRangeUnit(text);
        return true;
    }
    if (Col != 1 && Col != 3) return false;
    const auto v = ParseLocaleNumber(text, Locale);
    if (!v) return false;
    (Col == 1 ? e.MinElev : e.MaxElev) = *v;
    return true;
}

}  // namespace quelm
