// The run grid from the read grid: with a rescale factor k every run cell
// stands for k x k read cells. Run columns start at the left edge of the read
// grid and run rows end at its bottom edge, so only the rightmost run column
// (RightColWidth read columns) and the top run row (TopRowHeight read rows)
// may be partial.
//
// Reads the read grid, RescaleMap and the drawn geometry (SavePoly, SaveRec);
// writes the run grid fields of the site and every ScalePoly and ScaleRec.
// With k = 1 the run polygons of output sites and subsites are the drawn
// polygons themselves; otherwise, and always for flows, they are copies.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

// Run coordinate of a read coordinate, truncating toward zero as the map
// window's integer division does (an undrawn -99 corner becomes -33 for k = 3).
int32_t ScaleColumn(int64_t X, int64_t k) { return static_cast<int32_t>(X / k); }
int32_t ScaleRow(int64_t Y, int64_t k, int64_t topRowHeight)
{
    return static_cast<int32_t>((Y + k - topRowHeight) / k);
}

void RescaleFactorCheck(int32_t k)
{
    if (k < 1) throw RangeError("The rescale factor of the map is " + std::to_string(k) + ", below 1.");
}

}  // namespace

int32_t TQUELM_Simulation::ScaledX(int32_t X) const
{
    RescaleFactorCheck(RescaleMap);
    return ScaleColumn(X, RescaleMap);
}

int32_t TQUELM_Simulation::ScaledY(int32_t Y) const
{
    RescaleFactorCheck(RescaleMap);
    return ScaleRow(Y, RescaleMap, Site.TopRowHeight);
}

void TQUELM_Simulation::ScaleCalcs()
{
    const int32_t k = RescaleMap;
    RescaleFactorCheck(k);
    TSite& s = Site;

    // A fresh copy in run coordinates; the polygon it replaces is released by
    // whoever still holds it (the drawn polygon is never lost).
    const auto scaledPoly = [&](const std::shared_ptr<TPolygon>& in, std::shared_ptr<TPolygon>& out) {
        if (!in) {
            out.reset();
            return;
        }
        auto copy = std::make_shared<TPolygon>(in->CopyPolygon());
        const int64_t top = s.TopRowHeight;
        copy->EditPoints([&](std::vector<TPoint>& pts) {
            for (TPoint& p : pts) p = {ScaleColumn(p.X, k), ScaleRow(p.Y, k, top)};
        });
        out = std::move(copy);
    };

    if (k == 1) {
        s.RunScale = s.ReadScale;
        s.RunRows = s.ReadRows;
        s.RunCols = s.ReadCols;
        s.TopRowHeight = 1;
        s.RightColWidth = 1;
        for (int32_t i = 0; i < s.NOutputSites(); ++i) {
            TOutputSite2& o = s.OutputSite(i);
            o.ScalePoly = o.SavePoly;
            o.ScaleRec = o.SaveRec;
        }
        for (auto& f : FWFlows) scaledPoly(f->SavePoly, f->ScalePoly);
        for (int32_t i = 0; i < s.NSubSites(); ++i) s.SubSite(i).ScalePoly = s.SubSite(i).SavePoly;
        return;
    }

    s.RunScale = s.ReadScale * k;
    s.RunRows = static_cast<int32_t>((static_cast<int64_t>(s.ReadRows) + k - 1) / k);
    s.RunCols = static_cast<int32_t>((static_cast<int64_t>(s.ReadCols) + k - 1) / k);
    s.TopRowHeight = s.ReadRows % k == 0 ? k : s.ReadRows % k;
    s.RightColWidth = s.ReadCols % k == 0 ? k : s.ReadCols % k;
    const int64_t top = s.TopRowHeight;
    for (int32_t i = 0; i < s.NOutputSites(); ++i) {
        TOutputSite2& o = s.OutputSite(i);
        if (o.UsePolygon && o.SavePoly) scaledPoly(o.SavePoly, o.ScalePoly);
        o.ScaleRec = {ScaleColumn(o.SaveRec.X1, k), ScaleRow(o.SaveRec.Y1, k, top), ScaleColumn(o.SaveRec.X2, k),
                      ScaleRow(o.SaveRec.Y2, k, top)};
    }
    for (auto& f : FWFlows) scaledPoly(f->SavePoly, f->ScalePoly);
    for (int32_t i = 0; i < s.NSubSites(); ++i) scaledPoly(s.SubSite(i).SavePoly, s.SubSite(i).ScalePoly);
}

bool TQUELM_Simulation::Count_MMEntries()
{
    ScaleCalcs();
    return MakeDataFile(true, "", "");
}

std::vector<std::string> TQUELM_Simulation::GridProblems() const
{
    std::vector<std::string> problems;
    if (RescaleMap < 1) problems.push_back("The rescale factor of the map is below 1.");
    else if (RescaleMap > 1 && RescaleMap > std::max(Site.ReadRows, Site.ReadCols))
        problems.push_back("The rescale factor of the map (RescaleMap) is " + std::to_string(RescaleMap) +
                           ": it cannot be larger than the site's grid of " + std::to_string(Site.ReadRows) +
                           " rows and " + std::to_string(Site.ReadCols) + " columns.");
    if (Site.ReadRows < 1) problems.push_back("The site's grid has no rows: set up the input rasters first.");
    if (Site.ReadCols < 1) problems.push_back("The site's grid has no columns: set up the input rasters first.");
    if (!(Site.ReadScale >= 1) || !std::isfinite(Site.ReadScale))
        problems.push_back("The site's cell size is below 1 m: set up the input rasters first.");
    return problems;
}

}  // namespace quelm
