/*
 * Serves the map window's item lists by switching on the kind to the matching container in the
 * simulation, so callers handle subsites, output sites, flows and layers through one set of calls.
 * Nothing is cached here: each call reads or changes the simulation's own items, and an index
 * stays valid only until a deletion in the same list. Calls taking a kind and an index pass a
 * common range check before they touch an item. Boundaries take two forms, a polygon for subsites
 * and flows and a corner pair for output sites, whose negative first corner doubles as the state
 * of the drawing. Redrawing an existing boundary therefore needs the reset first, then the clicks.
 */
#include "engine/map_items.h"

#include <memory>

#include "engine/simulation.h"

namespace quelm {
namespace {

// An unknown kind has a count of 0, so every index fails here and the callers need no separate
// test of the kind.
bool Has(const TQUELM_Simulation& SS, int Kind, int32_t Index)
{
    return Index >= 0 && Index < ItemCount(SS, Kind);
}

// The polygon of a subsite or a flow (owned by the item, so reachable from a
// const simulation); null for the other kinds.
TPolygon* PolygonOf(const TQUELM_Simulation& SS, int Kind, int32_t Index)
{
    if (!Has(SS, Kind, Index)) return nullptr;
    if (Kind == EditKind::SubSites) return SS.Site.SubSite(Index).SavePoly.get();
    if (Kind == EditKind::FWFlows) return SS.FWFlows[static_cast<size_t>(Index)]->SavePoly.get();
    return nullptr;
}

// Erasing the owning pointer destroys the item, so pointers to it dangle afterwards. The index is
// not checked here; DeleteItem does that first.
template <class T>
void EraseAt(std::vector<std::unique_ptr<T>>& list, int32_t Index)
{
    list.erase(list.begin() + Index);
}

}  // namespace

int32_t ItemCount(const TQUELM_Simulation& SS, int Kind)
{
    switch (Kind) {
    case EditKind::SubSites: return SS.Site.NSubSites();
    case EditKind::OutputSites: return SS.Site.NOutputSites();
    case EditKind::FWFlows: return SS.NumFwFlows();
    case EditKind::Roads: return SS.NRoadInf();
    case EditKind::PointLayers: return SS.NPointInf();
    default: return 0;
    }
}

std::vector<std::string> ItemNames(const TQUELM_Simulation& SS, int Kind)
{
    std::vector<std::string> names;
    const int32_t n = ItemCount(SS, Kind);
    for (int32_t i = 0; i < n; ++i) {
        switch (Kind) {
        case EditKind::SubSites: names.push_back(SS.Site.SubSite(i).Description); break;
        case EditKind::OutputSites: names.push_back(SS.Site.OutputSite(i).Description); break;
        case EditKind::FWFlows: names.push_back(SS.FWFlows[static_cast<size_t>(i)]->Name); break;
        case EditKind::Roads: names.push_back(SS.RoadsInf[static_cast<size_t>(i)]->IDName); break;
        case EditKind::PointLayers: names.push_back(SS.PointInf[static_cast<size_t>(i)]->IDName); break;
        default: break;
        }
    }
    return names;
}

// Empty and duplicate names are accepted, since items are identified by index. The elevation
// statistics stay valid because only the label changes.
void RenameItem(TQUELM_Simulation& SS, int Kind, int32_t Index, const std::string& Name)
{
    if (!Has(SS, Kind, Index)) return;
    switch (Kind) {
    case EditKind::SubSites: SS.Site.SubSite(Index).Description = Name; break;
    case EditKind::OutputSites: SS.Site.OutputSite(Index).Description = Name; break;
    case EditKind::FWFlows: SS.FWFlows[static_cast<size_t>(Index)]->Name = Name; break;
    case EditKind::Roads: SS.RoadsInf[static_cast<size_t>(Index)]->IDName = Name; break;
    case EditKind::PointLayers: SS.PointInf[static_cast<size_t>(Index)]->IDName = Name; break;
    default: break;
    }
}

int32_t AddItem(TQUELM_Simulation& SS, int Kind)
{
    switch (Kind) {
    case EditKind::SubSites: SS.Site.AddSubSite(); break;
    case EditKind::OutputSites: SS.Site.AddOutputSite(); break;
    case EditKind::FWFlows: SS.FWFlows.push_back(std::make_unique<TFWFlow>()); break;
    // A layer is built with the address of the simulation that owns it.
    case EditKind::Roads: SS.RoadsInf.push_back(std::make_unique<TRoadInfrastructure>(&SS)); break;
    case EditKind::PointLayers: SS.PointInf.push_back(std::make_unique<TPointInfrastructure>(&SS)); break;
    default: return -1;
    }
    // The elevation statistics are kept per subsite and per output site.
    if (Kind == EditKind::SubSites || Kind == EditKind::OutputSites) SS.Init_ElevStats = false;
    return ItemCount(SS, Kind) - 1;
}

std::string DeleteItemQuestion(int Kind, const std::string& Name)
{
    const char* what = "";
    switch (Kind) {
    case EditKind::SubSites: what = "Delete Subsite "; break;
    case EditKind::OutputSites: what = "Delete Output site "; break;
    case EditKind::FWFlows: what = "Delete Estuary "; break;
    case EditKind::Roads: what = "Delete Roads Layer "; break;
    case EditKind::PointLayers: what = "Delete Infrastructure Layer "; break;
    default: break;
    }
    // The parentheses make the quote and Name a std::string first; without them two character
    // pointers would be added, which does not compile.
    return what + ("\"" + Name + "\" ?");
}

bool DeleteItem(TQUELM_Simulation& SS, int Kind, int32_t Index)
{
    if (!Has(SS, Kind, Index)) return false;
    switch (Kind) {
    case EditKind::SubSites: SS.Site.DelSubSite(Index); break;
    case EditKind::OutputSites: SS.Site.DelOutputSite(Index); break;
    case EditKind::FWFlows: EraseAt(SS.FWFlows, Index); break;
    case EditKind::Roads: EraseAt(SS.RoadsInf, Index); break;
    case EditKind::PointLayers: EraseAt(SS.PointInf, Index); break;
    default: return false;
    }
    // Set for every kind, whereas AddItem does so for the two site kinds only.
    SS.Init_ElevStats = false;
    return true;
}

bool HasBoundary(const TQUELM_Simulation& SS, int Kind, int32_t Index)
{
    if (!Has(SS, Kind, Index)) return false;
    if (Kind == EditKind::OutputSites) {
        const TRectangle& r = SS.Site.OutputSite(Index).SaveRec;
        // One non-negative coordinate is enough, so a corner at cell (0, 0) counts as drawn. This
        // is the same condition as in HasFirstCorner and must stay the complement of the test in
        // AddBoundaryPoint.
        return r.X1 >= 0 || r.Y1 >= 0;
    }
    return BoundaryPoints(SS, Kind, Index) > 0;
}

std::string RedefineQuestion(int Kind)
{
    switch (Kind) {
    case EditKind::SubSites: return "Redefine Sub-site?";
    case EditKind::OutputSites: return "Redefine Output-site?";
    case EditKind::FWFlows: return "Redefine Boundary?";
    default: return {};
    }
}

void ClearBoundary(TQUELM_Simulation& SS, int Kind, int32_t Index)
{
    if (!Has(SS, Kind, Index)) return;
    if (Kind == EditKind::OutputSites) {
        TOutputSite2& os = SS.Site.OutputSite(Index);
        // Both coordinates must go negative for the next click to count as a first corner. X2 and
        // Y2 keep their old values until the second click.
        os.SaveRec.X1 = -99;
        os.SaveRec.Y1 = -99;
        os.UsePolygon = false;
        return;
    }
    if (TPolygon* poly = PolygonOf(SS, Kind, Index)) {
        poly->Clear();
        poly->Reserve(100);
    }
}

int32_t BoundaryPoints(const TQUELM_Simulation& SS, int Kind, int32_t Index)
{
    const TPolygon* poly = PolygonOf(SS, Kind, Index);
    return poly ? poly->NumPts() : 0;
}

bool HasFirstCorner(const TQUELM_Simulation& SS, int32_t Index)
{
    if (!Has(SS, EditKind::OutputSites, Index)) return false;
    const TRectangle& r = SS.Site.OutputSite(Index).SaveRec;
    return !(r.X1 < 0 && r.Y1 < 0);
}

BoundaryStep AddBoundaryPoint(TQUELM_Simulation& SS, int Kind, int32_t Index, TPoint Cell)
{
    if (!Has(SS, Kind, Index)) return BoundaryStep::None;
    if (Kind == EditKind::OutputSites) {
        TRectangle& r = SS.Site.OutputSite(Index).SaveRec;
        if (r.X1 < 0 && r.Y1 < 0) {
            r.X1 = Cell.X;
            r.Y1 = Cell.Y;
            return BoundaryStep::FirstCorner;
        }
        // The corners are stored as clicked, not sorted. After a reset, clicks at (5, 7) and (2,
        // 3) give X1=5, Y1=7, X2=2, Y2=3. A further click moves only this second corner and
        // reports RectangleDone again.
        r.X2 = Cell.X;
        r.Y2 = Cell.Y;
        return BoundaryStep::RectangleDone;
    }
    TPolygon* poly = PolygonOf(SS, Kind, Index);
    if (!poly) return BoundaryStep::None;
    poly->AddPoint(Cell);
    return BoundaryStep::PolygonPoint;
}

void AddChannelPoint(TFWFlow& Flow, TPoint& NextOrigin, TPoint Cell)
{
    // The caller keeps NextOrigin between clicks and starts a path with a negative X. Clicks at
    // (3, 4), (5, 6) and (8, 6) then add two segments, (3, 4) to (5, 6) and (5, 6) to (8, 6).
    if (NextOrigin.X >= 0) Flow.AddSegment(NextOrigin, Cell);
    NextOrigin = Cell;
}

}  // namespace quelm
