/*
 * Decides which category a cell turns into when it is inundated. InundCategory starts from the
 * category's default target and walks its rule codes; RuleHolds tests a code against the cell's
 * context and the surroundings, and kRules supplies the target. The table and the switch in
 * RuleHolds share the same numbering, so a rule must be changed in both. Rules 4 and 15 also
 * depend on OceanNearer, which steps offshore through the run grid with AdjCell. The elevation
 * rules and that walk need the cell's subsite and throw when it is not given.
 */
#include "core/inund_rules.h"

#include <array>

#include "core/categories.h"
#include "core/errors.h"
#include "core/rounding.h"

namespace quelm {
namespace {

struct RuleInfo {
    int32_t Target;  // -99: the rule stops the conversion
    const char* Text;
};

// Indexed by code - 1.
const std::array<RuleInfo, 21> kRules = {{
    {-99, "Do not inundate if Protect All Dry Land is selected.  "},
    {-99, "Do not inundate if Protect Developed Dry Land is selected.  "},
    {22, "If \"Use Flooded Developed\" is selected then inundate to flooded developed dry land.  "},
    {11, "If \"AdjOcean\" and ocean water is nearer than estuarine water then convert to ocean beach.  "},
    {9, "If \"AdjWater\" with a fetch > 20 km then inundate to estuarine beach.  "},
    {8, "If site is designated as tropical and cell is \"NearWater\" then inundate to mangrove.  "},
    {21, "If the cell is \"fresh water influenced\" then convert to tidal swamp.  "},
    {8, "If site is designated as tropical then inundate to mangrove.  "},
    {18, "If \"AdjOcean\" then inundate to open ocean.  "},
    {5, "If the cell is \"fresh water influenced\" then inundate to tidal fresh marsh.  "},
    {19,
     "If the cell elevation is above than the lower bound for irregularly-flooded marsh then convert to "
     "transitional marsh.  "},
    {7,
     "If the cell elevation is above than the lower bound for regularly-flooded marsh then convert to "
     "regularly-flooded.  "},
    {23, "If \"Use Flooded Forest\" is selected then inundate to \"flooded forest.\"  "},
    {27, "If \"Use Flooded Developed\" is selected then inundate to flooded developed dry land.  "},
    {18, "If \"AdjOcean\" and ocean water is nearer than estuarine water then convert to ocean beach.  "},
    {12, "If the cell is \"fresh water influenced\" then convert to tidal forested/shrub.  "},
    {13, "If the cell is \"fresh water influenced\" then inundate to tidal fresh marsh.  "},
    {14,
     "If the cell elevation is above than the lower bound for irregularly-flooded marsh then convert to "
     "irregularly-flooded marsh. "},
    {19,
     "If the cell elevation is above than the lower bound for regularly-flooded marsh then convert to "
     "regularly-flooded.  "},
    {26, "If \"AdjOcean\" then inundate to open ocean.  "},
    {15,
     "If the cell is \"Adjacent to Estuarine forested/shrub wetland,\" then convert to that category.  "},
}};

const TSubSite& SubSiteOf(const TInundContext& PIC)
{
    if (!PIC.SubS) throw QuelmError("Inundation rules: the cell's subsite is not given");
    return *PIC.SubS;
}

// At or above the bound; a NaN elevation or bound fails the test.
bool AtOrAboveBound(const TInundContext& PIC, const InundSurroundings& env, int32_t boundCat)
{
    return PIC.CatElev >= env.LowerBound(boundCat, SubSiteOf(PIC));
}

// Whether rule `code` holds for the cell.
bool RuleHolds(int32_t code, const TInundContext& PIC, const InundSurroundings& env)
{
    // Several codes share a test and differ only in their target: 7, 10, 16 and 17 all ask for
    // CellFwInfluenced but lead to 21, 5, 12 and 13. The elevation rules 11, 12, 18 and 19 compare
    // with the lower bound of the very category they convert to.
    switch (code) {
        case 1: return env.ProtectAll();
        case 2: return env.ProtectDeveloped();
        case 3: return env.UseFloodDevDryLand();
        case 4: return PIC.AdjOcean && OceanNearer(PIC, env);
        case 5: return PIC.AdjWater && PIC.Erosion2 >= 20.0;
        case 6: return env.Tropical() && PIC.NearWater;
        case 7: return PIC.CellFwInfluenced;
        case 8: return env.Tropical();
        case 9: return PIC.AdjOcean;
        case 10: return PIC.CellFwInfluenced;
        case 11: return AtOrAboveBound(PIC, env, 19);
        case 12: return AtOrAboveBound(PIC, env, 7);
        case 13: return env.UseFloodForest();
        case 14: return env.UseFloodDevDryLand();
        case 15: return PIC.AdjOcean && OceanNearer(PIC, env);
        case 16: return PIC.CellFwInfluenced;
        case 17: return PIC.CellFwInfluenced;
        case 18: return AtOrAboveBound(PIC, env, 14);
        case 19: return AtOrAboveBound(PIC, env, 19);
        case 20: return PIC.AdjOcean;
        case 21: return PIC.AdjEFSW;
        default: return false;
    }
}

}  // namespace

// The check comes before the lookup because the table is indexed by code - 1, so code 0 would read
// in front of it. The -99 for an unknown code is the same value that rules 1 and 2 give.
int32_t InundRuleTarget(int32_t code) { return IsInundRule(code) ? kRules[code - 1].Target : -99; }

std::string InundRuleText(int32_t code) { return IsInundRule(code) ? kRules[code - 1].Text : std::string(); }

// The first rule that holds and changes the target wins, so the order of InundRules matters. With
// default 11 and rules 10, 12, a cell influenced by fresh water gets 5 and rule 12 is not tested.
// With default 5, rule 10 gives 5 again, the walk goes on, and rule 12 can still make it 7.
int32_t InundCategory(const TCategory& Cat, const TInundContext& PIC, const InundSurroundings& env)
{
    int32_t result = Cat.InundateTo;
    for (int32_t code : Cat.InundRules) {
        // A rule that names the default target does not end the walk.
        if (result != Cat.InundateTo) break;
        if (IsInundRule(code) && RuleHolds(code, PIC, env)) result = InundRuleTarget(code);
    }
    return result;
}

// Moves the position one cell offshore, or the opposite way when Lee is set: Easterly adds 1 to
// the column, and with Lee takes 1 away. The position is changed even when the result is false, so
// a caller must not use it as a grid index then.
bool AdjCell(int32_t& AdjRow, int32_t& AdjCol, bool Lee, WaveDirection Dir, int32_t rows, int32_t cols)
{
    const int32_t step = Lee ? -1 : 1;
    switch (Dir) {
        case WaveDirection::Easterly: AdjCol += step; break;
        case WaveDirection::Westerly: AdjCol -= step; break;
        case WaveDirection::Southerly: AdjRow += step; break;
        case WaveDirection::Northerly: AdjRow -= step; break;
    }
    return AdjRow >= 0 && AdjCol >= 0 && AdjRow < rows && AdjCol < cols;
}

namespace {

// The walk offshore has passed the grid's edge, or runs beside the grid, and
// can never come back into it.
bool OutForGood(int32_t row, int32_t col, WaveDirection dir, int32_t rows, int32_t cols)
{
    // Only the edge ahead counts in the walking direction. An Easterly walk at column -1 may still
    // enter the grid and gives false, whereas a row outside never changes on that walk and gives
    // true.
    switch (dir) {
        case WaveDirection::Easterly: return col >= cols || row < 0 || row >= rows;
        case WaveDirection::Westerly: return col < 0 || row < 0 || row >= rows;
        case WaveDirection::Southerly: return row >= rows || col < 0 || col >= cols;
        case WaveDirection::Northerly: return row < 0 || col < 0 || col >= cols;
    }
    return true;
}

}  // namespace

// Walks offshore from the cell and answers false once a cell on the way holds some width of
// category EWCat. With EWCat -99 there is nothing to look for, and the ocean counts as nearer.
bool OceanNearer(const TInundContext& PIC, const InundSurroundings& env)
{
    if (PIC.EWCat == -99) return true;
    const int32_t rows = env.RunRows();
    const int32_t cols = env.RunCols();
    const WaveDirection dir = SubSiteOf(PIC).Direction_OffShore;
    // The distance in whole cells plus two: a distance of 95 at a cell size of 30 gives 3 + 2 = 5
    // steps.
    const int64_t steps = Trunc(PIC.DistanceToOpenSaltWater / env.RunScale()) + 2;

    int32_t row = PIC.CellRow;
    int32_t col = PIC.CellCol;
    bool nearer = true;
    for (int64_t k = 0; k < steps; ++k) {
        // The step comes before the test, so the starting cell itself is not examined. RetA is
        // called only for positions inside the grid.
        if (AdjCell(row, col, false, dir, rows, cols)) {
            if (CellWidth(env.RetA(row, col), PIC.EWCat) > 0) nearer = false;
        } else if (OutForGood(row, col, dir, rows, cols)) {
            break;  // every further step would be skipped as well
        }
    }
    return nearer;
}

}  // namespace quelm
