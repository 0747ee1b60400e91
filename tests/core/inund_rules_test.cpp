// Inundation rules against a fake simulation: the rule walk, the ocean-nearer
// search offshore, the step along the offshore direction and the rule texts.
#include "core/inund_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/categories.h"
#include "core/errors.h"

namespace quelm {
namespace {

// The simulation as the rules see it: options, a small grid of cells and the
// lower bounds of a few categories. It counts what the rules ask of it.
class FakeSurroundings final : public InundSurroundings {
public:
    // All options start off, so a case turns on just those it names.
    bool protectAll = false, protectDeveloped = false, useFloodDevDryLand = false, useFloodForest = false,
         tropical = false;
    int32_t rows = 1, cols = 1;
    double scale = 10;
    // Holds only the categories a test lists. A rule that asks for another one makes at() throw,
    // so a wrong category cannot go unnoticed.
    std::map<int32_t, double> bounds;
    std::vector<CompressedCell> cells = std::vector<CompressedCell>(1);
    // The interface methods are const, so the counters and the remembered subsite have to be
    // mutable.
    mutable int boundCalls = 0;
    mutable int cellReads = 0;
    mutable const TSubSite* boundSubSite = nullptr;

    // Replaces all cells with empty ones, so it must come before Put. Cells are stored row by row,
    // and the size_t cast keeps the product out of 32-bit arithmetic.
    void Grid(int32_t r, int32_t c)
    {
        rows = r;
        cols = c;
        cells.assign(static_cast<size_t>(r) * c, CompressedCell{});
    }
    // Puts `width` metres of category `cat` into the cell.
    void Put(int32_t row, int32_t col, int32_t cat, float width)
    {
        // Only slot 0 is filled, so a second Put into the same cell replaces the first.
        CompressedCell& cell = cells.at(static_cast<size_t>(row) * cols + col);
        cell.Cats[0] = cat;
        cell.Widths[0] = width;
        cell.MinElevs[0] = 0;
    }

    bool ProtectAll() const override { return protectAll; }
    bool ProtectDeveloped() const override { return protectDeveloped; }
    bool UseFloodDevDryLand() const override { return useFloodDevDryLand; }
    bool UseFloodForest() const override { return useFloodForest; }
    bool Tropical() const override { return tropical; }
    int32_t RunRows() const override { return rows; }
    int32_t RunCols() const override { return cols; }
    double RunScale() const override { return scale; }
    double LowerBound(int32_t Cat, const TSubSite& SS) const override
    {
        ++boundCalls;
        boundSubSite = &SS;
        return bounds.at(Cat);
    }
    CompressedCell RetA(int32_t Row, int32_t Col) const override
    {
        // Counted before the range check, so a read that is refused counts too.
        ++cellReads;
        // Throwing makes a search that runs over the edge fail its test instead of reading a
        // neighbouring row.
        if (Row < 0 || Col < 0 || Row >= rows || Col >= cols)
            throw RangeError("cell read outside the grid: " + std::to_string(Row) + ", " + std::to_string(Col));
        return cells[static_cast<size_t>(Row) * cols + Col];
    }
};

// Bits for the options and facts of a case. The two sets use the same values, so they are kept in
// separate members: 1 means ProtAll in options but AdjEFSW in facts.
enum Opt : unsigned { ProtAll = 1, ProtDev = 2, FloodDev = 4, FloodForest = 8, Tropic = 16 };
enum Fact : unsigned { AdjEFSW = 1, AdjOcean = 2, AdjWater = 4, NearWater = 8, FwInfl = 16 };

struct WalkCase {
    const char* what;
    std::vector<int32_t> rules;
    // The result when no rule gives another one; -99 stands for no category.
    int32_t inundateTo;
    unsigned options;
    unsigned facts;
    double erosion2;
    double catElev;
    int32_t expected;
    // How often a lower bound is asked for, which shows how far the walk went through the
    // elevation rules.
    int expectedBoundCalls;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rules are tried in list order, and the first to give something other than the default target
// ends the walk. With rules 8 and 9 and default 8, rule 8 gives 8, which changes nothing, so rule
// 9 is still tried and gives 18. Protection rules give -99, which also ends the walk. Codes
// without a rule are passed over.
TEST(InundRules, RuleWalks)
{
    // Lower bounds of the categories the elevation rules compare with.
    const std::map<int32_t, double> bounds = {{7, -0.2}, {14, 0.3}, {19, 0.1}};
    // Limits are inclusive: a fetch of exactly 20 and an elevation equal to the bound both pass,
    // while NaN fails either comparison. In the case with rules 18 and 19, elevation 0.2 misses
    // the 0.3 of category 14, then passes under rule 19, which makes two bound calls.
    const WalkCase cases[] = {
        {"no rules", {}, 6, ProtAll, AdjOcean, 0, 0, 6, 0},
        {"no rules, no default target", {}, -99, 0, 0, 0, 0, -99, 0},
        {"protect all first stops the walk", {1, 11, 3}, 6, ProtAll | FloodDev, 0, 0, 1.0, -99, 0},
        {"protect all not chosen", {1}, 6, ProtDev, 0, 0, 0, 6, 0},
        {"protect developed", {1, 2, 3}, 6, ProtDev | FloodDev, 0, 0, 0, -99, 0},
        {"flooded developed, classic", {1, 2, 3}, 6, FloodDev, 0, 0, 0, 22, 0},
        {"flooded developed, California", {1, 2, 14}, 14, FloodDev, 0, 0, 0, 27, 0},
        {"ocean beach, no estuarine category", {4}, 6, 0, AdjOcean, 0, 0, 11, 0},
        {"ocean beach needs AdjOcean", {4}, 6, 0, AdjWater | NearWater, 0, 0, 6, 0},
        {"California ocean beach", {15}, 14, 0, AdjOcean, 0, 0, 18, 0},
        {"estuarine beach at a fetch of exactly 20 km", {5}, 6, 0, AdjWater, 20.0, 0, 9, 0},
        {"estuarine beach below 20 km", {5}, 6, 0, AdjWater, 19.999999, 0, 6, 0},
        {"estuarine beach needs AdjWater", {5}, 6, 0, AdjOcean, 50, 0, 6, 0},
        {"estuarine beach with a NaN fetch", {5}, 6, 0, AdjWater, kNaN, 0, 6, 0},
        {"mangrove near water", {6}, 6, Tropic, NearWater, 0, 0, 8, 0},
        {"mangrove needs near water", {6}, 6, Tropic, AdjWater, 0, 0, 6, 0},
        {"mangrove needs tropical", {6}, 6, 0, NearWater, 0, 0, 6, 0},
        {"tidal swamp", {7}, 6, 0, FwInfl, 0, 0, 21, 0},
        {"mangrove", {8}, 10, Tropic, 0, 0, 0, 8, 0},
        {"open ocean", {9}, 16, 0, AdjOcean, 0, 0, 18, 0},
        {"tidal fresh marsh", {10}, 6, 0, FwInfl, 0, 0, 5, 0},
        {"transitional marsh at its bound", {11}, 10, 0, 0, 0, 0.1, 19, 1},
        {"transitional marsh below its bound", {11}, 10, 0, 0, 0, 0.0999999, 10, 1},
        {"regularly flooded at its bound", {12}, 10, 0, 0, 0, -0.2, 7, 1},
        {"regularly flooded above its bound", {12}, 10, 0, 0, 0, 5.0, 7, 1},
        {"regularly flooded, NaN elevation", {12}, 10, 0, 0, 0, kNaN, 10, 1},
        {"flooded forest", {13, 6}, 16, FloodForest, 0, 0, 0, 23, 0},
        {"tidal forested/shrub", {16}, 14, 0, FwInfl, 0, 0, 12, 0},
        {"California tidal fresh marsh", {17}, 14, 0, FwInfl, 0, 0, 13, 0},
        {"California irregularly flooded at its bound", {18, 19}, 21, 0, 0, 0, 0.3, 14, 1},
        {"California regularly flooded", {18, 19}, 21, 0, 0, 0, 0.2, 19, 2},
        {"California open ocean", {20}, 25, 0, AdjOcean, 0, 0, 26, 0},
        {"next to estuarine forested/shrub", {21}, 25, 0, AdjEFSW, 0, 0, 15, 0},
        {"first rule that holds wins", {7, 6, 10}, 6, Tropic, FwInfl | NearWater, 0, 0, 21, 0},
        {"a rule giving the default target goes on", {8, 9}, 8, Tropic, AdjOcean, 0, 0, 18, 0},
        {"a rule giving the default target at the end", {9, 8}, 8, Tropic, 0, 0, 0, 8, 0},
        {"unknown codes do nothing", {0, 22, -5, 99, 1000}, 6, ProtAll | FloodDev | Tropic, 0xFF, 99, 9, 6, 0},
        {"unknown codes among rules", {0, 7, 22}, 6, 0, FwInfl, 0, 0, 21, 0},
        {"classic developed dry land, nothing holds", {1, 2, 3, 4, 5, 6, 7}, 6, 0, 0, 0, 0, 6, 0},
        {"classic developed dry land, fresh water", {1, 2, 3, 4, 5, 6, 7}, 6, 0, FwInfl, 0, 0, 21, 0},
        {"classic undeveloped dry land, big fetch", {1, 4, 5, 6, 7}, 6, ProtDev, AdjWater | FwInfl, 25, 0, 9, 0},
        {"a later elevation rule is not tested", {7, 11}, 6, 0, FwInfl, 0, 0, 21, 0},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new simulation for each case, so its counters start at 0.
        FakeSurroundings env;
        env.bounds = bounds;
        env.protectAll = c.options & ProtAll;
        env.protectDeveloped = c.options & ProtDev;
        env.useFloodDevDryLand = c.options & FloodDev;
        env.useFloodForest = c.options & FloodForest;
        env.tropical = c.options & Tropic;
        TSubSite sub;
        TInundContext ctx;
        // The context keeps a pointer, so the subsite has to live as long as the context is used.
        ctx.SubS = &sub;
        ctx.AdjEFSW = c.facts & AdjEFSW;
        ctx.AdjOcean = c.facts & AdjOcean;
        ctx.AdjWater = c.facts & AdjWater;
        ctx.NearWater = c.facts & NearWater;
        ctx.CellFwInfluenced = c.facts & FwInfl;
        ctx.Erosion2 = c.erosion2;
        ctx.CatElev = c.catElev;
        // Without an estuarine category the ocean always counts as nearer. Rules 4 and 15 then
        // depend on AdjOcean alone, and no cell is read.
        ctx.EWCat = -99;
        TCategory cat;
        cat.InundateTo = c.inundateTo;
        cat.InundRules = c.rules;
        EXPECT_EQ(cat.InundCat(ctx, env), c.expected);
        EXPECT_EQ(env.boundCalls, c.expectedBoundCalls);
        if (c.expectedBoundCalls > 0) {
            // The addresses are compared: the bound must be asked for the very subsite of the
            // context, as bounds can differ between subsites.
            EXPECT_EQ(env.boundSubSite, &sub);
        }
        EXPECT_EQ(env.cellReads, 0);
    }
}

// ---------------------------------------------------------------------------
// Ocean nearer than estuarine water

struct NearCase {
    const char* what;
    WaveDirection dir;
    int32_t row, col;                // the cell
    int32_t ewRow, ewCol;            // a cell holding estuarine water, or -1
    // Width of the estuarine water in that cell; anything above 0 counts as water.
    float ewWidth;
    double distance;                 // DistanceToOpenSaltWater, with RunScale 10
    bool expected;
    // Cells that lie inside the grid along the search. It does not shrink when water is found
    // early.
    int expectedReads;
};

// The search covers the truncated distance in cells plus two, starting with the neighbour
// offshore. 35 m at 10 m per cell gives 3 + 2 = 5 cells, so from column 3 it reaches the water in
// column 8. Estuarine water on that stretch makes the answer false. The sliver lies two cells off,
// yet all four cells are read, so the search does not stop at a find.
TEST(InundRules, OceanNearerLooksTruncDistancePlusTwoCellsOffshore)
{
    // Any category number would do here, as long as the context and the cell agree on it.
    const int32_t ew = 16;
    // A 9 x 9 grid; the cell in its middle (4, 4) unless a case says otherwise.
    const NearCase cases[] = {
        // distance 20 m: Trunc(2) + 2 = 4 cells
        {"east, estuarine 4 cells off", WaveDirection::Easterly, 4, 4, 4, 8, 5, 20, false, 4},
        {"east, estuarine 5 cells off", WaveDirection::Easterly, 4, 3, 4, 8, 5, 20, true, 4},
        {"east, 35 m is 3 cells plus 2", WaveDirection::Easterly, 4, 3, 4, 8, 5, 35, false, 5},
        {"east, 39.99 m still 3 plus 2", WaveDirection::Easterly, 4, 2, 4, 8, 5, 39.99, true, 5},
        {"west", WaveDirection::Westerly, 4, 4, 4, 0, 5, 20, false, 4},
        {"west, landward water does not count", WaveDirection::Westerly, 4, 4, 4, 5, 5, 20, true, 4},
        {"south", WaveDirection::Southerly, 4, 4, 6, 4, 5, 20, false, 4},
        {"north", WaveDirection::Northerly, 4, 4, 0, 4, 5, 20, false, 4},
        {"north, water off the line does not count", WaveDirection::Northerly, 4, 4, 0, 5, 5, 20, true, 4},
        {"the cell itself is not looked at", WaveDirection::Easterly, 4, 4, 4, 4, 5, 20, true, 4},
        {"a width of 0 is no water", WaveDirection::Easterly, 4, 4, 4, 6, 0, 20, true, 4},
        {"a sliver is water", WaveDirection::Easterly, 4, 4, 4, 6, 0.001f, 20, false, 4},
        {"distance 0: two cells", WaveDirection::Easterly, 4, 4, 4, 6, 5, 0, false, 2},
        {"distance 0: the third cell is too far", WaveDirection::Easterly, 4, 4, 4, 7, 5, 0, true, 2},
        {"steps beyond the edge are skipped", WaveDirection::Easterly, 4, 6, -1, -1, 0, 100, true, 2},
        {"at the edge nothing is read", WaveDirection::Southerly, 8, 4, -1, -1, 0, 100, true, 0},
        {"a huge distance stops at the edge", WaveDirection::Westerly, 2, 8, 2, 0, 5, 1e12, false, 8},
    };
    for (const NearCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSurroundings env;
        // Sizes the grid first, because it also clears what Put would have written.
        env.Grid(9, 9);
        env.scale = 10;
        // A row of -1 marks a case without estuarine water anywhere.
        if (c.ewRow >= 0) env.Put(c.ewRow, c.ewCol, ew, c.ewWidth);
        TSubSite sub;
        sub.Direction_OffShore = c.dir;
        TInundContext ctx;
        ctx.SubS = &sub;
        ctx.EWCat = ew;
        ctx.CellRow = c.row;
        ctx.CellCol = c.col;
        // In metres, and divided by the run scale before truncation. The case of 1e12 gives 1e11
        // cells, more than an int32_t can hold, and still has to end after the 8 cells up to the
        // edge.
        ctx.DistanceToOpenSaltWater = c.distance;
        EXPECT_EQ(OceanNearer(ctx, env), c.expected);
        // Has to come before the rule walks below, which search again and would raise the count.
        EXPECT_EQ(env.cellReads, c.expectedReads);

        // Rules 4 and 15 follow it when the cell is next to the ocean.
        ctx.AdjOcean = true;
        // The two rules ask the same question and differ in their target: 11 in the classic set,
        // 18 in the California set. When the search finds estuarine water, the default target
        // stays.
        TCategory classic, california;
        classic.InundateTo = 6;
        classic.InundRules = {4};
        california.InundateTo = 14;
        california.InundRules = {15};
        EXPECT_EQ(classic.InundCat(ctx, env), c.expected ? 11 : 6);
        EXPECT_EQ(california.InundCat(ctx, env), c.expected ? 18 : 14);
    }
}

// The cell at (1, 2) holds category 16, but with EWCat at -99 there is nothing to look for, so the
// ocean counts as nearer at once.
TEST(InundRules, OceanNearerWithoutAnEstuarineCategoryReadsNothing)
{
    FakeSurroundings env;
    env.Grid(3, 3);
    env.Put(1, 2, 16, 10);
    TSubSite sub;
    TInundContext ctx;
    ctx.SubS = &sub;
    ctx.EWCat = -99;
    ctx.CellRow = 1;
    ctx.CellCol = 1;
    EXPECT_TRUE(OceanNearer(ctx, env));
    EXPECT_EQ(env.cellReads, 0);
}

TEST(InundRules, AnElevationRuleWithoutASubsiteFails)
{
    FakeSurroundings env;
    // The bound for rule 11 is available, so the failure comes from the missing subsite and not
    // from the lookup in this map.
    env.bounds = {{19, 0}};
    TInundContext ctx;  // SubS not set
    TCategory cat;
    cat.InundateTo = 10;
    cat.InundRules = {11};
    EXPECT_THROW(cat.InundCat(ctx, env), QuelmError);
}

// ---------------------------------------------------------------------------
// One step along the offshore direction

TEST(InundRules, AdjCellStepsOneCellAndMovesEvenOutsideTheGrid)
{
    struct Case {
        WaveDirection dir;
        // Turns the step round, so that it goes landward: easterly adds one to the column, and
        // with lee set takes one off.
        bool lee;
        int32_t row, col;
        // The position after the step, which is moved even when it leaves the grid. Callers have
        // to look at the result before they use it as an index.
        int32_t toRow, toCol;
        // Tells whether the new position is in the grid; the starting one plays no part. From row
        // -1 a northerly step with lee set lands on row 0 and counts as inside. Rows run from 0 to
        // 4, so 5 is outside.
        bool inside;
    };
    // A grid of 5 rows and 7 columns.
    const Case cases[] = {
        {WaveDirection::Easterly, false, 2, 3, 2, 4, true},
        {WaveDirection::Easterly, true, 2, 3, 2, 2, true},
        {WaveDirection::Easterly, false, 2, 6, 2, 7, false},
        {WaveDirection::Easterly, true, 2, 0, 2, -1, false},
        {WaveDirection::Westerly, false, 2, 3, 2, 2, true},
        {WaveDirection::Westerly, false, 2, 0, 2, -1, false},
        {WaveDirection::Westerly, true, 2, 6, 2, 7, false},
        {WaveDirection::Southerly, false, 3, 3, 4, 3, true},
        {WaveDirection::Southerly, false, 4, 3, 5, 3, false},
        {WaveDirection::Southerly, true, 0, 3, -1, 3, false},
        {WaveDirection::Northerly, false, 1, 3, 0, 3, true},
        {WaveDirection::Northerly, false, 0, 3, -1, 3, false},
        {WaveDirection::Northerly, true, 3, 3, 4, 3, true},
        {WaveDirection::Northerly, true, -1, 3, 0, 3, true},  // back into the grid
    };
    for (const Case& c : cases) {
        // Copies, because AdjCell changes the row and column it is given and the cases are const.
        int32_t row = c.row, col = c.col;
        EXPECT_EQ(AdjCell(row, col, c.lee, c.dir, 5, 7), c.inside);
        EXPECT_EQ(row, c.toRow);
        EXPECT_EQ(col, c.toCol);
    }
}

// ---------------------------------------------------------------------------
// Rule texts

TEST(InundRules, RuleTextsByPositionInTheList)
{
    // Pairs of rule code and text. The last three codes have no rule and give an empty text, not
    // an error. The texts are compared to the character, with their trailing blanks.
    const std::vector<std::pair<int32_t, std::string>> texts = {
        {1, "Do not inundate if Protect All Dry Land is selected.  "},
        {2, "Do not inundate if Protect Developed Dry Land is selected.  "},
        {3, "If \"Use Flooded Developed\" is selected then inundate to flooded developed dry land.  "},
        {4, "If \"AdjOcean\" and ocean water is nearer than estuarine water then convert to ocean beach.  "},
        {5, "If \"AdjWater\" with a fetch > 20 km then inundate to estuarine beach.  "},
        {6, "If site is designated as tropical and cell is \"NearWater\" then inundate to mangrove.  "},
        {7, "If the cell is \"fresh water influenced\" then convert to tidal swamp.  "},
        {8, "If site is designated as tropical then inundate to mangrove.  "},
        {9, "If \"AdjOcean\" then inundate to open ocean.  "},
        {10, "If the cell is \"fresh water influenced\" then inundate to tidal fresh marsh.  "},
        {11, "If the cell elevation is above than the lower bound for irregularly-flooded marsh then convert to "
             "transitional marsh.  "},
        {12, "If the cell elevation is above than the lower bound for regularly-flooded marsh then convert to "
             "regularly-flooded.  "},
        {13, "If \"Use Flooded Forest\" is selected then inundate to \"flooded forest.\"  "},
        {14, "If \"Use Flooded Developed\" is selected then inundate to flooded developed dry land.  "},
        {15, "If \"AdjOcean\" and ocean water is nearer than estuarine water then convert to ocean beach.  "},
        {16, "If the cell is \"fresh water influenced\" then convert to tidal forested/shrub.  "},
        {17, "If the cell is \"fresh water influenced\" then inundate to tidal fresh marsh.  "},
        {18, "If the cell elevation is above than the lower bound for irregularly-flooded marsh then convert to "
             "irregularly-flooded marsh. "},
        {19, "If the cell elevation is above than the lower bound for regularly-flooded marsh then convert to "
             "regularly-flooded.  "},
        {20, "If \"AdjOcean\" then inundate to open ocean.  "},
        {21, "If the cell is \"Adjacent to Estuarine forested/shrub wetland,\" then convert to that category.  "},
        {0, ""},
        {22, ""},
        {-99, ""},
    };
    // The rules in reverse order, so that position and code differ.
    TCategory cat;
    // With the list in code order, a method that took the position for the code would pass
    // unnoticed.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) cat.InundRules.push_back(it->first);
    const int32_t n = static_cast<int32_t>(texts.size());
    for (int32_t pos = 1; pos <= n; ++pos) {
        // Positions count from 1 and the list is reversed, so position p is entry n - p. Of the 24
        // entries, position 1 is code -99 and position 24 is code 1.
        const auto& [code, text] = texts[static_cast<size_t>(n - pos)];
        EXPECT_EQ(cat.TextInundRule(pos), text) << "position " << pos << " code " << code;
    }
    // An unknown code gives an empty text, but a position outside 1 to n raises an error. An empty
    // rule list has no valid position at all.
    for (int32_t pos : {0, -1, n + 1}) EXPECT_THROW(cat.TextInundRule(pos), RangeError) << pos;
    EXPECT_THROW(TCategory().TextInundRule(1), RangeError);
}

// Category numbers have a meaning only within their own set. In the walks above, rule 11 and rule
// 19 both lead to 19, which is irregularly flooded marsh in the classic set and regularly flooded
// marsh in the California set. So codes 3 to 13 are looked up in the classic set and 14 to 21 in
// the California one.
TEST(InundRules, RuleTargetsOfTheBuiltInSets)
{
    // The targets name the categories the texts speak of, in their own set.
    TCategories classic, ca;
    classic.SetupQUELMDefault();
    ca.SetupCADefault();
    const std::vector<std::pair<int32_t, std::string>> classicTargets = {
        {3, "Flooded Developed Dry Land"}, {4, "Ocean Beach"},        {5, "Estuarine Beach"},
        {6, "Mangrove"},                   {7, "Tidal Swamp"},        {8, "Mangrove"},
        {9, "Open Ocean"},                 {10, "Tidal-Fresh Marsh"}, {11, "Irreg.-Flooded Marsh"},
        {12, "Regularly-Flooded Marsh"},   {13, "Flooded Forest"},
    };
    for (const auto& [code, name] : classicTargets)
        EXPECT_EQ(classic.GetCat(InundRuleTarget(code)).TextName, name) << code;
    const std::vector<std::pair<int32_t, std::string>> caTargets = {
        {14, "Flooded Developed"},       {15, "Ocean Beach"},
        {16, "Tidal Freshwater Forested/Shrub"}, {17, "Tidal Fresh Marsh"},
        {18, "Irreg.-Flooded Marsh"},    {19, "Regularly-flooded Marsh"},
        {20, "Open Ocean"},              {21, "Estuarine forested/shrub wetland"},
    };
    for (const auto& [code, name] : caTargets) EXPECT_EQ(ca.GetCat(InundRuleTarget(code)).TextName, name) << code;
    // The protection rules name no category to convert to, and they share the -99 with codes that
    // have no rule, such as 0 and 22.
    EXPECT_EQ(InundRuleTarget(1), -99);
    EXPECT_EQ(InundRuleTarget(2), -99);
    EXPECT_EQ(InundRuleTarget(0), -99);
    EXPECT_EQ(InundRuleTarget(22), -99);
}

}  // namespace
}  // namespace quelm
