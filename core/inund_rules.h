#pragma once
// Inundation rules: what the part of a category slot that falls below the
// category's lower bound turns into.
//
// Each category has a default target (InundateTo) and an ordered list of rule
// codes. A rule tests one fact about the cell, its surroundings or the run's
// options and, when it holds, names another target. The codes are a closed
// vocabulary of 21 rules; their targets are fixed indices of the built-in
// sets (codes 3-13 are meant for the classic set, 14-21 for the California
// set, 1 and 2 for both), whatever set is loaded. A code outside 1..21 has no
// effect.
//
// The facts about the surroundings (water flags along the offshore line,
// fetch, fresh-water influence) are computed by the transfer step for the cell
// in question and handed over in TInundContext; the run's options, the grid,
// the elevation bounds and the cells offshore are reached through
// InundSurroundings, which the simulation implements. Evaluation only reads:
// the transfer workers call it concurrently.
#include <cstdint>
#include <string>

#include "core/compressed_cell.h"
#include "core/site.h"

namespace quelm {

class TCategory;

// Filled by the transfer step for one cell and one slot.
struct TInundContext {
    // Metres offshore to the first cell flagged MostlyWater, in whole cells
    // times RunScale (0 when the cell itself is so flagged). The transfer step
    // gives it a value for every cell, also when no such cell was found.
    double DistanceToOpenSaltWater = 0;
    const TSubSite* SubS = nullptr;  // the cell's subsite: offshore direction, bounds
    bool AdjEFSW = false;            // a HasEFSW cell within the adjacency distance offshore
    bool AdjOcean = false;           // an ExposedWater cell there
    bool AdjWater = false;           // a MostlyWater cell there
    bool NearWater = false;          // a MostlyWater cell within the nearness distance, offshore or landward
    bool CellFwInfluenced = false;   // inside a fresh-water flow polygon
    double Erosion2 = 0;             // km: largest maximum fetch of the cell and the next two offshore
    int32_t EWCat = -99;             // the estuarine-water category of the list
    int32_t CellRow = 0;
    int32_t CellCol = 0;
    double CatElev = 0;  // m: minimum elevation of the slot being inundated
};

// What the rules read of the simulation. Every member must be safe to call
// from several transfer workers at once.
class InundSurroundings {
public:
    virtual ~InundSurroundings() = default;
    virtual bool ProtectAll() const = 0;
    virtual bool ProtectDeveloped() const = 0;
    virtual bool UseFloodDevDryLand() const = 0;
    virtual bool UseFloodForest() const = 0;
    virtual bool Tropical() const = 0;
    virtual int32_t RunRows() const = 0;
    virtual int32_t RunCols() const = 0;
    virtual double RunScale() const = 0;
    // Lower bound of category Cat in metres for subsite SS.
    virtual double LowerBound(int32_t Cat, const TSubSite& SS) const = 0;
    // A copy of the run cell at (Row, Col), which lies inside the run grid, as
    // the pass under way sees it. The transfer answers from its copy of the
    // grid taken when the pass began (category slots and fetch), so that
    // every cell of a pass sees the same neighbours whatever the order.
    virtual CompressedCell RetA(int32_t Row, int32_t Col) const = 0;
};

// Rule codes 1..21.
inline constexpr int32_t FirstInundRule = 1;
inline constexpr int32_t LastInundRule = 21;
inline bool IsInundRule(int32_t code) { return code >= FirstInundRule && code <= LastInundRule; }
// The category a rule converts to when it holds (-99 for the protection
// rules 1 and 2, which stop the conversion); -99 for an unknown code. The
// elevation rules (11, 12, 18, 19) compare with the lower bound of their own
// target.
int32_t InundRuleTarget(int32_t code);
// The description of a rule; empty for an unknown code.
std::string InundRuleText(int32_t code);

// The target of the inundated part of a slot of category Cat: InundateTo,
// unless a rule of Cat's list holds first. Rules are tested in list order
// while the result still equals InundateTo.
int32_t InundCategory(const TCategory& Cat, const TInundContext& PIC, const InundSurroundings& env);

// Ocean water is nearer than estuarine water: no cell from 1 to
// Trunc(DistanceToOpenSaltWater / RunScale) + 2 steps offshore holds any width
// of category EWCat. True when EWCat is -99.
bool OceanNearer(const TInundContext& PIC, const InundSurroundings& env);

// One step along the offshore direction Dir (landward when Lee); the position
// moves even when it leaves the grid. True when it is inside rows x cols.
bool AdjCell(int32_t& AdjRow, int32_t& AdjCol, bool Lee, WaveDirection Dir, int32_t rows, int32_t cols);

}  // namespace quelm
