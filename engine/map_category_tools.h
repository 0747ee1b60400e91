#pragma once
// The map window's whole-map commands that change land categories or dike
// flags by rule, the statistics of the elevation dikes inside a rectangle and
// the output site that leaves out a buffer strip. They read and write cells
// through RetA and SetA over the run grid of the cell store; the questions
// before them and the redrawing after them are the window's. The whole-map
// commands show the shared progress without a halt button and run to the end.
// Main thread only.
#include <cstdint>
#include <string>

#include "core/site.h"
#include "core/user_messages.h"

namespace quelm {

class TQUELM_Simulation;
class TCategories;

// The text of the statistics of the elevation dikes (cells with both
// ElevDikes and ProtDikes) inside the rectangle, corners in either order,
// cells outside the grid skipped. A dike's elevation is the cell's lowest
// category elevation plus half its rise across the cell (RunScale x 0.5 x
// TanSlope), in m with 4 significant digits:
// "No Elevation Dikes Found", "One Elevation Dike Found with Elev 1.5", or
// "2 Dikes; Average Elev 2; Min Elev 1.5; 2nd Lowest Elev 2.5; Max Elev 2.5".
std::string DikeStatsText(const TQUELM_Simulation& SS, TRectangle Corners, const std::string& DecimalPoint = ".");

// "Combine Dikes": every cell whose Uplift is above 0 becomes a protecting
// dike that is no elevation dike. Returns the number of such cells.
int64_t CombineDikes(TQUELM_Simulation& SS);

// "Draw Buffer Subsite": an output site over the whole map less a strip of
// 201 columns at the left ("right" in the file name or the description, in
// any case) or 200 at the right ("left"), named "Left No Buffer" or "Right
// No Buffer". The message to show tells what was done, or why nothing was:
// neither word given, or a map too narrow to leave the strip out (the
// rectangle would turn inside out).
struct ToolMessage {
    MsgKind Kind = MsgKind::Information;
    std::string Text;
};
ToolMessage AddBufferSite(TQUELM_Simulation& SS);

// The category that blank cells become as dry land: the undeveloped dry-land
// category of lowest index; -1 when the list has none (developed dry land
// alone does not count: blank land is not built on).
int32_t DryLandFillCategory(const TCategories& Cats);
// Every blank cell that has an elevation (neither -9999 nor 999) becomes
// FillCat over the full CellWidth at that elevation. Returns the cells changed;
// any change makes the elevation statistics stale.
int64_t FillBlanksAsDryLand(TQUELM_Simulation& SS, int32_t FillCat, double CellWidth);

// The classic list's Mangrove and Trans. Salt Marsh, by index.
inline constexpr int32_t MangroveCat = 8, TransSaltMarshCat = 6;
// Why "Mangrove to Transitional" cannot run: "Not relevant to California
// categories" (a confirmation-style box), or a list that has no category at
// those indices (an error); an empty text when it can.
ToolMessage MangroveRefusal(const TQUELM_Simulation& SS);
// Every cell whose dominant category is Mangrove has that slot relabelled
// Trans. Salt Marsh, width and elevation kept. Returns the cells changed.
int64_t MangroveToTransitional(TQUELM_Simulation& SS);

}  // namespace quelm
