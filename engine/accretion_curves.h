#pragma once
// The curves of the accretion graphs window: the accretion rate (mm/yr) that
// the engine gives a marsh category over its whole elevation range, under one
// dynamic accretion model, for the global subsite, one subsite or all of them.
// No widgets: the window draws what these compute.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/categories.h"
#include "core/chart_series.h"
#include "core/site.h"

namespace quelm {

// The curve colours, by curve number mod 10 (0x00BBGGRR): black, blue, red,
// green, fuchsia, orange, purple, olive, maroon, aqua.
inline constexpr std::array<uint32_t, 10> ChartColors = {0x000000, 0xFF0000, 0x0000FF, 0x008000, 0xFF00FF,
                                                         0x0080FF, 0x800080, 0x008080, 0x000080, 0xFFFF00};

// The items of the marsh box; the item index is the accretion model number
// (the fifth, empty item has no model).
inline constexpr std::array<const char*, 5> AccrGraphMarshItems = {
    "Regularly-Flooded Marsh", "Irregularly-Flooded Marsh", "Tidal Flat", "Tidal-Fresh Marsh", ""};
inline constexpr int32_t AccrCurvePoints = 100;

// The category a marsh item graphs: the highest-numbered category whose
// accretion model is that of the item (items 0 to 3: regularly flooded marsh,
// irregularly flooded marsh, beach and tidal flat, tidal fresh marsh; any
// other item: tidal fresh marsh). -1 when the list has none.
int32_t AccrGraphCategory(const TCategories& Cats, int32_t MarshItem);

// The subsite box: "All Subsites", "G: " + the global description, then
// "n: " + the description of each subsite n.
std::vector<std::string> AccrGraphSubSiteItems(const TSite& Site);

// The curves for marsh item MarshItem and subsite item SubSiteItem (0 all
// subsites, the global one first; 1 the global subsite; n + 1 subsite n):
// 100 points each over the category's elevation range for the subsite, x in
// metres above MTL (divided by the subsite's MHHW in half-tide units), y the
// rate of the accretion model numbered MarshItem. Curve k (from 1) is titled
// as its subsite item, coloured ChartColors[k mod 10], 2 pixels wide, dashed
// from the tenth on. Raises a QuelmError when no graph is possible: no
// category for the item, no model for it (the fifth item), a subsite item
// outside the box, or a point that is not a finite number (a zero tide range
// in half-tide units, parameters that give no number).
std::vector<ChartSeries> AccretionCurves(const TSite& Site, const TCategories& Cats, int32_t MarshItem,
                                         int32_t SubSiteItem, bool HalfTideUnits);

// The parameter line shown for one subsite and model: "Max: ..; Min: ..; A:
// ..; B: ..; C: ..; D: .." (8 significant digits) when the subsite uses the
// model, else "Fixed Accretion Rate".
std::string AccrParamsLine(const TSubSite& SS, int32_t ModelNum);

}  // namespace quelm
