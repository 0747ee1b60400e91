/*
 * Samples accretion rate against elevation for one marsh type and returns a chart line for each
 * chosen parameter set, along with the labels and parameter text that go with the graph. A marsh
 * item is first turned into a representative category, whose elevation bounds give the range to
 * sample. Each rate comes from DynamicAccretion, so the graph follows the same rule as the model
 * itself. Item positions in the subsite list must match the decoding in AccretionCurves.
 */
#include "engine/accretion_curves.h"

#include <cmath>

#include "core/compressed_cell.h"
#include "core/errors.h"
#include "core/number_format.h"
#include "engine/accretion.h"
#include "engine/cell_store.h"
#include "engine/elevation_bounds.h"

namespace quelm {
namespace {

std::string SubSiteLabel(int32_t n, const TSubSite& SS)
{
    return (n == 0 ? std::string("G") : std::to_string(n)) + ": " + SS.Description;
}

}  // namespace

// Searches from the end of the list, so when several categories share a model the last one
// supplies the elevation range. An item outside 0..2 falls through to TidalFM; callers must check
// the range themselves.
int32_t AccrGraphCategory(const TCategories& Cats, int32_t MarshItem)
{
    const AccrModels wanted = MarshItem == 0   ? AccrModels::RegFM
                              : MarshItem == 1 ? AccrModels::IrregFM
                              : MarshItem == 2 ? AccrModels::BeachTF
                                               : AccrModels::TidalFM;
    for (int32_t c = Cats.NCats() - 1; c >= 0; --c)
        if (Cats.GetCat(c).AccrModel == wanted) return c;
    return -1;
}

std::vector<std::string> AccrGraphSubSiteItems(const TSite& Site)
{
    std::vector<std::string> items{"All Subsites", SubSiteLabel(0, Site.GlobalSite)};
    for (int32_t n = 1; n <= Site.NSubSites(); ++n) items.push_back(SubSiteLabel(n, Site.SubSite(n - 1)));
    return items;
}

std::vector<ChartSeries> AccretionCurves(const TSite& Site, const TCategories& Cats, int32_t MarshItem,
                                         int32_t SubSiteItem, bool HalfTideUnits)
{
    const int32_t cat = AccrGraphCategory(Cats, MarshItem);
    if (cat < 0) throw QuelmError("No category uses the accretion model of this marsh type");
    if (MarshItem < 0 || MarshItem >= NumAccrModels)
        throw QuelmError("No accretion model belongs to this marsh type");
    if (SubSiteItem < 0 || SubSiteItem > Site.NSubSites() + 1)
        throw RangeError("Subsite item " + std::to_string(SubSiteItem) + " is not in the list");

    std::vector<ChartSeries> curves;
    for (int32_t s = 0; s <= Site.NSubSites(); ++s) {
        // Item 0 keeps every set; otherwise the item is one ahead of the set number, so item 1 is
        // the global site and item 3 is s = 2, SubSite(1).
        if (SubSiteItem > 0 && s != SubSiteItem - 1) continue;
        const TSubSite& SS = s == 0 ? Site.GlobalSite : Site.SubSite(s - 1);
        const double minElev = LowerBound(Cats, cat, SS), maxElev = UpperBound(Cats, cat, SS);

        ChartSeries curve;
        // Counts curves drawn, not subsites: the tenth takes colour 0 and is dashed, and the
        // eleventh reuses colour 1, told apart from the first by its dashes.
        const auto number = static_cast<int32_t>(curves.size()) + 1;
        curve.Title = SubSiteLabel(s, SS);
        curve.Kind = SeriesKind::Line;
        curve.Colour = ChartColors[static_cast<size_t>(number % 10)];
        curve.Width = 2;
        curve.Dashed = number >= 10;

        CompressedCell cell;
        InitCell(cell);
        SETCELLWIDTH(cell, cat, 100);
        for (int32_t k = 0; k < AccrCurvePoints; ++k) {
            // Dividing by one less than the point count puts samples on both bounds.
            double x = minElev + (maxElev - minElev) / (AccrCurvePoints - 1) * k;
            SETCatElev(cell, cat, static_cast<float>(x));
            const double y = DynamicAccretion(cell, cat, SS, Cats, MarshItem);
            // Converted only after the rate is found, because the cell holds metres; a zero MHHW
            // is caught by the check below.
            if (HalfTideUnits) x /= SS.MHHW;
            // Axes cannot show a point that is no number: say so instead of drawing nonsense.
            if (!std::isfinite(x) || !std::isfinite(y))
                throw QuelmError("The accretion curve of " + curve.Title + " has a point that is not a number");
            curve.Points.push_back({x, y});
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

std::string AccrParamsLine(const TSubSite& SS, int32_t ModelNum)
{
    if (ModelNum < 0 || ModelNum >= NumAccrModels)
        throw RangeError("Accretion model " + std::to_string(ModelNum) + " does not exist");
    const auto m = static_cast<size_t>(ModelNum);
    if (!SS.UseAccrModel[m]) return "Fixed Accretion Rate";
    const auto g = [](double v) { return FormatGeneral(v, 8); };
    return "Max: " + g(SS.MaxAccr[m]) + "; Min: " + g(SS.MinAccr[m]) + "; A: " + g(SS.AccrA[m]) +
           "; B: " + g(SS.AccrB[m]) + "; C: " + g(SS.AccrC[m]) + "; D: " + g(SS.AccrD[m]);
}

}  // namespace quelm
