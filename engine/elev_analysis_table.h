#pragma once
// What the elevation analysis window shows and edits, apart from any widget:
// the statistics areas it offers, the table of the categories' elevation
// ranges with their statistics in a chosen unit and datum, and how the typed
// range cells are read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/categories.h"
#include "core/number_locale.h"
#include "core/site.h"
#include "core/table_sort.h"

namespace quelm {

// The statistics areas in the order of the categories' ElevationStats:
// "Entire Study Area", "Global Input Subsite", each subsite's description,
// "Output raster 1" .. "Output raster <MaxROS>", each output site's
// description. On the way an output site without a description gets "Output
// Site <n>", and a MaxROS of 0 is derived from NElevStats (the areas the
// stored statistics were made for) when those hold more areas than the
// subsites and output sites alone.
std::vector<std::string> ElevAreaNames(TSite& Site, int32_t NElevStats);

// True when every category holds statistics for at least NAreas areas: the
// stored statistics were made for the areas listed.
bool ElevStatsCoverAreas(const TCategories& Cats, size_t NAreas);

// A bound Value in metres above MTL in combination K (ElevCombination): in
// half-tide units (of HT metres) or metres, above MTL, MHHW, MLLW or NAVD88
// (NAVD88Correction: MTL minus NAVD88, m). Both 0 when HT is below 1e-6.
double ConvertElevBound(double Value, int32_t K, double HT, double NAVD88Correction);

// A unit typed into the table: "h..." half-tide units, "s..." salt-boundary
// units (in any letter case), anything else metres.
ElevUnit ParseElevRangeUnit(const std::string& Text);
// The unit as the table shows it: "HTU", "Salt Elev." or "Meters".
std::string ElevRangeUnitCaption(ElevUnit u);

// "\"HTU\" = Half Tide Units approx <HT> meters (based on \"Global\" Site Record)".
std::string HalfTideNote(double HT, const NumberLocale& Locale);

struct ElevAnalysisTable {
    std::vector<std::string> Header;  // 16 titles
    TableRows Rows;                   // one per category listed, as wide as the header
    std::vector<int32_t> WhichRow;    // the category of each row
};

// The table: every category that can be flooded (InundateTo not -99), in
// index order: its name and stored range, the range's bounds for the global
// subsite converted to combination K = ElevCombination(Unit, Datum), an empty
// cell, and with WithStats the statistics of area Area in K (count, 5th and
// 95th percentiles, mean, deviation, minimum, maximum, the share below the
// range). The global subsite's MHHW and MLLW must be current (InitElevVars).
ElevAnalysisTable BuildElevAnalysisTable(const TCategories& Cats, const TSite& Site, int32_t Unit, int32_t Datum,
                                         int32_t Area, bool WithStats, const NumberLocale& Locale);
// The name, the two unit columns and the empty column sort as text.
bool ElevTableTextColumn(size_t Col);

// Reads Text typed into column Col (1 minimum, 2 its unit, 3 maximum, 4 its
// unit) of Cat's row back into its range. Empty text, a number that does not
// convert, or another column changes nothing; true when a value was stored.
bool StoreElevRangeCell(TCategory& Cat, int32_t Col, const std::string& Text, const NumberLocale& Locale);

}  // namespace quelm
