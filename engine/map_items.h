#pragma once
// The five lists that the map window's first page edits (input subsites,
// output sites, fresh-water flows, road layers, point infrastructure layers)
// and the geometry its boundary and path tools draw for them: subsite and
// flow polygons, output-site rectangles and a flow's channel path. Every
// item lives in the simulation; the window keeps only which one is chosen.
//
// Indices are 0-based; an index outside a list changes nothing. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/grid_point.h"

namespace quelm {

class TQUELM_Simulation;
class TFWFlow;

// The kinds, by their item in the window's "InputBox".
namespace EditKind {
inline constexpr int SubSites = 0, OutputSites = 1, FWFlows = 2, Roads = 3, PointLayers = 4;
}

int32_t ItemCount(const TQUELM_Simulation& SS, int Kind);
// The names the item list shows: descriptions of subsites and output sites,
// names of flows, ID names of layers.
std::vector<std::string> ItemNames(const TQUELM_Simulation& SS, int Kind);
void RenameItem(TQUELM_Simulation& SS, int Kind, int32_t Index, const std::string& Name);

// Adds a new item at the end of the kind's list ("SubSite <n>", "OutputSite
// <n>", "New Flow", "New Roads Layer", "New Infr. Layer") and returns its
// index; -1 for an unknown kind. A new subsite or output site makes the
// elevation statistics per subsite stale.
int32_t AddItem(TQUELM_Simulation& SS, int Kind);
// The question before a deletion: "Delete Subsite "North" ?" and alike.
std::string DeleteItemQuestion(int Kind, const std::string& Name);
// Deletes the item once (the later ones move down); false when there is no
// such item. Marks the elevation statistics stale.
bool DeleteItem(TQUELM_Simulation& SS, int Kind, int32_t Index);

// "Define Boundary": whether the item already has a boundary to redefine (a
// polygon point, or a rectangle's first corner), the question asked then
// ("Redefine Sub-site?", "Redefine Output-site?", "Redefine Boundary?"), and
// the reset before drawing: an empty polygon, or a rectangle not yet drawn
// (and no polygon use). Kinds without a boundary have none and reset nothing.
bool HasBoundary(const TQUELM_Simulation& SS, int Kind, int32_t Index);
std::string RedefineQuestion(int Kind);
void ClearBoundary(TQUELM_Simulation& SS, int Kind, int32_t Index);
// The number of polygon points drawn for a subsite or a flow (0 otherwise).
int32_t BoundaryPoints(const TQUELM_Simulation& SS, int Kind, int32_t Index);

enum class BoundaryStep { None, PolygonPoint, FirstCorner, RectangleDone };
// One boundary click at Cell (column, row): a vertex of the subsite's or the
// flow's polygon; for an output site its first corner while none is set,
// else its second (the rectangle is then done).
BoundaryStep AddBoundaryPoint(TQUELM_Simulation& SS, int Kind, int32_t Index, TPoint Cell);
// Whether the output site's first corner is set.
bool HasFirstCorner(const TQUELM_Simulation& SS, int32_t Index);

// One click of the channel path at Cell: with a previous point (NextOrigin.X
// not negative) a segment from it to Cell is added; Cell becomes the next
// origin either way. The path is a chain: each segment starts where the one
// before ended.
void AddChannelPoint(TFWFlow& Flow, TPoint& NextOrigin, TPoint Cell);

}  // namespace quelm
