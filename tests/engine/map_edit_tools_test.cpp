// The map window's editing logic without a window: the pen, the fills and
// the polygon fill over a small cell store, the item lists with their
// boundaries and channel paths, and the dike and category tools.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/uncert_defn.h"
#include "engine/map_category_tools.h"
#include "engine/map_cell_tools.h"
#include "engine/map_items.h"
#include "engine/simulation.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;

// Keeps the order and any repeats of the points, so comparing the result with an expected list
// also checks the order in which the cells are drawn.
std::vector<std::pair<int, int>> Cells(const std::vector<TPoint>& pts)
{
    std::vector<std::pair<int, int>> out;
    for (const TPoint& p : pts) out.emplace_back(p.X, p.Y);
    return out;
}

// The painted cells, in the order painted: (column, row, category, diked).
struct Painted {
    // The column comes before the row, as in the arguments of DrawPen and Fill; RetA and Set on
    // the map take the row first.
    int col, row, cat;
    bool diked;
    friend bool operator==(const Painted&, const Painted&) = default;
};

// A map of one background category with an editor bound to its simulation. The editor's callback
// captures this, so an Editing must stay where it was built: a copy or a moved object would still
// report into the old one. The map is declared before the editor because the editor is built from
// map.sim.
struct Editing {
    MapCells map;
    std::vector<Painted> painted;
    MapCellEditor editor;

    Editing(int rows, int cols, int32_t background)
        : map(rows, cols),
          editor(map.sim, [this](const CompressedCell&, int32_t r, int32_t c, int32_t cat, bool d) {
              // The editor reports the row before the column; the two are swapped here to fit
              // Painted.
              painted.push_back({c, r, cat, d});
          })
    {
        map.SetAll(map.Cell(background));
        // Raised last, after the map is filled, so that a test starts with valid statistics and
        // can tell from the flag whether an edit made them stale.
        map.sim.Init_ElevStats = true;
    }
    // The category as GetCellCat gives it, read from the store and not from what was painted, so
    // the tests check both sides separately.
    int32_t Cat(int row, int col) const { return GetCellCat(map.sim.RetA(row, col)); }
    // The categories of the map, row by row.
    std::vector<int32_t> Categories() const
    {
        // Cell (r, c) lands at index r * cols + c, the layout in which the expected vectors are
        // written.
        std::vector<int32_t> out;
        for (int r = 0; r < map.rows; ++r)
            for (int c = 0; c < map.cols; ++c) out.push_back(Cat(r, c));
        return out;
    }
};

// ---------------------------------------------------------------------------
// The pen

TEST(MapCellTools, PenSquaresAtTheEdges)
{
    struct Case {
        const char* what;
        // The pen value is the width less one: 0 draws a single cell and 4 a square of 5 by 5.
        int col, row, pen, cols, rows;
        std::vector<std::pair<int, int>> cells;  // (column, row) in the order drawn
    };
    // An odd width is centred, so pen 2 at column 3 covers columns 2 to 4; width 2 grows right and
    // down from the cell. At the left and top edges the square moves inwards: pen 4 at column 1,
    // row 0 would cover columns -1 to 3 and rows -2 to 2, and becomes 0 to 4 in both. At the right
    // edge drawing ends altogether: pen 2 at column 7 of 8 draws (6, 1) and (7, 1), meets column
    // 8, and rows 2 and 3 are not drawn at all.
    const std::vector<Case> cases{
        {"width 1", 3, 2, 0, 8, 6, {{3, 2}}},
        {"width 2 starts at the cell", 3, 2, 1, 8, 6, {{3, 2}, {4, 2}, {3, 3}, {4, 3}}},
        {"width 3 centred", 3, 2, 2, 8, 6, {{2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}}},
        {"width 5 at column 1, row 0 shifts, not shrinks",
         1,
         0,
         4,
         8,
         6,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {0, 2}, {1, 2}, {2, 2},
          {3, 2}, {4, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}},
        {"the first cell beyond the right edge ends the square", 7, 2, 2, 8, 6, {{6, 1}, {7, 1}}},
        {"the first row beyond the bottom edge ends it", 3, 5, 2, 8, 6, {{2, 4}, {3, 4}, {4, 4}, {2, 5}, {3, 5}, {4, 5}}},
        {"a cell outside the grid draws nothing", 8, 2, 2, 8, 6, {}},
        {"nor one above it", 3, -1, 0, 8, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Cells(MapCellEditor::PenSquare(c.col, c.row, c.pen, c.cols, c.rows)), c.cells);
    }
}

TEST(MapCellTools, ThePenRelabelsTheDominantSlotAndKeepsTheElevationOnThePress)
{
    Editing e(3, 3, 1);
    // Category 7 (0.5 m, 10 m wide) in the first slot, category 2 (2 m, 20 m
    // wide) dominant in the second.
    CompressedCell mixed;
    // The widths are 3 m and 7 m of a 10 m cell, so the second slot, category 2, dominates.
    // Category 7 is present already, which lets the test see what happens when the pen's category
    // ends up in two slots.
    mixed.Cats = {7, 2, NoCategory};
    mixed.Widths = {3, 7, 0};
    mixed.MinElevs = {0.5f, 2.0f, 999};
    e.map.Set(1, 1, mixed);
    e.map.Set(1, 2, mixed);
    e.editor.Cat = 7;
    // The arguments are column, row, pen and whether this is the press. Column 1 of row 1 is
    // pressed and column 2 of the same row is reached by a move, so two equal cells show the
    // difference between the two.
    ASSERT_EQ(e.editor.DrawPen(1, 1, 0, true).Changed, 1);
    ASSERT_EQ(e.editor.DrawPen(2, 1, 0, false).Changed, 1);
    const CompressedCell pressed = e.map.sim.RetA(1, 1), moved = e.map.sim.RetA(1, 2);
    // Both slots now hold 7; the press gave the first the elevation 2 had.
    EXPECT_EQ(pressed.Cats, (std::array<int32_t, 3>{7, 7, NoCategory}));
    // Only the label of the dominant slot changes: the widths stay 3 and 7 and are not merged,
    // although both slots now hold category 7.
    EXPECT_EQ(pressed.Widths, mixed.Widths);
    EXPECT_EQ(pressed.MinElevs[0], 2.0f);
    EXPECT_EQ(moved.MinElevs[0], 0.5f);
    // A category edit marks the NWI raster as changed, leaves the dike raster unmarked and makes
    // the elevation statistics stale.
    EXPECT_TRUE(e.editor.NWIChanged);
    EXPECT_FALSE(e.editor.DikesChanged);
    EXPECT_FALSE(e.map.sim.Init_ElevStats);
    EXPECT_EQ(e.painted, (std::vector<Painted>{{1, 1, 7, false}, {2, 1, 7, false}}));
}

TEST(MapCellTools, ThePenDikesAndUndikes)
{
    Editing e(3, 3, 1);
    e.editor.Mode = CellEditMode::Dikes;
    // Pen 1 at the corner cell covers columns 0 and 1 of rows 0 and 1, hence four changed cells.
    EXPECT_EQ(e.editor.DrawPen(0, 0, 1, true).Changed, 4);
    EXPECT_TRUE(e.map.sim.RetA(1, 1).ProtDikes);
    EXPECT_TRUE(e.editor.DikesChanged);
    EXPECT_FALSE(e.editor.NWIChanged);
    EXPECT_TRUE(e.map.sim.Init_ElevStats);  // dikes leave the elevation statistics alone
    e.editor.Mode = CellEditMode::NoDikes;
    // One cell out of the four diked ones is cleared, so the check on (0, 0) below shows that the
    // others keep their dikes.
    EXPECT_EQ(e.editor.DrawPen(1, 1, 0, false).Changed, 1);
    EXPECT_FALSE(e.map.sim.RetA(1, 1).ProtDikes);
    EXPECT_TRUE(e.map.sim.RetA(0, 0).ProtDikes);
    // The callback gets the state after the edit: the first entry comes from the diking stroke and
    // the last from the clearing one, both with the unchanged category 1.
    EXPECT_EQ(e.painted.front(), (Painted{0, 0, 1, true}));
    EXPECT_EQ(e.painted.back(), (Painted{1, 1, 1, false}));
    // The categories stay.
    EXPECT_EQ(e.Categories(), std::vector<int32_t>(9, 1));
}

TEST(MapCellTools, ABlankCellStopsThePenUnderMemoryOptimisation)
{
    Editing e(1, 5, 1);
    // The blank lies in the middle of the single row, so cells on both sides of it show where the
    // stroke ended.
    e.map.Set(0, 2, e.map.Cell(NoCategory));
    e.map.sim.OptimizeLevel = 1;
    e.editor.Cat = 4;
    // A pen of width 5 at column 2 covers columns 0..4: it stops at the blank.
    const CellEditResult r = e.editor.DrawPen(2, 0, 4, true);
    // The stroke is not rolled back: columns 0 and 1 keep the new category and count as changed,
    // while columns 3 and 4 beyond the blank are not reached. A caller has to handle a refusal and
    // a positive count together.
    EXPECT_EQ(r.Refusal, EditBlankRefused);
    EXPECT_EQ(r.Changed, 2);
    EXPECT_EQ(e.Categories(), (std::vector<int32_t>{4, 4, NoCategory, 1, 1}));

    // Without optimisation the blank is drawn over.
    e.map.sim.OptimizeLevel = 0;
    // The same stroke at level 0 gives no refusal and labels all five cells, the blank one
    // included.
    EXPECT_EQ(e.editor.DrawPen(2, 0, 4, true).Refusal, "");
    EXPECT_EQ(e.Categories(), std::vector<int32_t>(5, 4));
}

TEST(MapCellTools, NoCategoryChosenIsRefusedAndNothingIsWritten)
{
    Editing e(3, 3, 1);
    // A value of -1 stands for no choice. The three tools test it before they touch a cell, so the
    // map, the painted list and the change flag all stay as they were.
    e.editor.Cat = -1;
    EXPECT_EQ(e.editor.DrawPen(1, 1, 2, true).Refusal, NoCategoryChosen);
    EXPECT_EQ(e.editor.Fill(1, 1).Refusal, NoCategoryChosen);
    EXPECT_EQ(e.editor.FillPolygon({{0, 0}, {2, 0}, {2, 2}}).Refusal, NoCategoryChosen);
    EXPECT_EQ(e.Categories(), std::vector<int32_t>(9, 1));
    EXPECT_TRUE(e.painted.empty());
    EXPECT_FALSE(e.editor.NWIChanged);
}

TEST(MapCellTools, CellToolsAreRefusedUnderMaximumOptimisation)
{
    // Only OptimizeLevel is set here; the refusal depends on the level and on a global switch, not
    // on the map's cells.
    TQUELM_Simulation sim(false);
    for (auto [level, refused] : {std::pair{0, false}, {1, false}, {2, true}, {3, true}}) {
        sim.OptimizeLevel = static_cast<uint16_t>(level);
        EXPECT_EQ(CellToolRefusal(sim), refused ? EditMapsRefused : "") << level;
    }
    // The global switch lifts the refusal even at level 3, which the simulation still has from the
    // last turn of the loop. It has to be put back, or later tests in the same process would run
    // with it on.
    Large_Raster_Edit = true;
    EXPECT_EQ(CellToolRefusal(sim), "");
    Large_Raster_Edit = false;
}

// ---------------------------------------------------------------------------
// The flood fill

TEST(MapCellTools, FourSidedFillsTheClickedCellOfADiagonalChainAndEightSidedTheChain)
{
    for (const bool eight : {false, true}) {
        SCOPED_TRACE(eight ? "8-sided" : "4-sided");
        Editing e(5, 5, 1);
        // The chain runs from (0, 0) to (3, 3), and its cells touch one another at corners only. A
        // 4-sided fill from (1, 1) therefore finds no neighbour to go on to.
        for (int i = 0; i < 4; ++i) e.map.Set(i, i, e.map.Cell(7));
        e.editor.Cat = 4;
        e.editor.EightSided = eight;
        const CellEditResult r = e.editor.Fill(1, 1);
        // The fill remembers the category it found in the clicked cell, and that is the one it
        // looks for in the neighbours.
        EXPECT_EQ(e.editor.FILLCAT, 7);
        EXPECT_EQ(r.Changed, eight ? 4 : 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e.Cat(i, i), (eight || i == 1) ? 4 : 7) << i;
        // A background cell beside the chain keeps category 1, so the 8-sided fill steps across
        // corners without taking in the cells between them.
        EXPECT_EQ(e.Cat(0, 1), 1);
        EXPECT_TRUE(e.editor.NWIChanged);
        EXPECT_FALSE(e.map.sim.Init_ElevStats);
    }
}

TEST(MapCellTools, AFillThatWouldChangeNothingEnds)
{
    struct Case {
        const char* what;
        CompressedCell clicked;
        int32_t cat;
    };
    // With 0.2 m of category 4, the cell is above the 0.1 m limit and counts as holding the
    // category already, although 7 dominates with 9.8 m.
    CompressedCell thin;  // 7 dominant, with 0.2 m of 4 already
    thin.Cats = {7, 4, NoCategory};
    thin.Widths = {9.8f, 0.2f, 0};
    thin.MinElevs = {1, 1, 999};
    // At 0.05 m category 7 is below the limit, so the width test alone would let the fill start.
    // It still has to end, because it would replace 7 by 7.
    CompressedCell tiny;  // 7 dominant at only 0.05 m: the fill with 7 itself
    tiny.Cats = {7, NoCategory, NoCategory};
    tiny.Widths = {0.05f, 0, 0};
    tiny.MinElevs = {1, 999, 999};
    const std::vector<Case> cases{{"the category of the clicked cell", MapCells(1, 1).Cell(7), 7},
                                  {"more than 0.1 m of the category already", thin, 4},
                                  {"the clicked category at 0.1 m or less", tiny, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cells around the clicked one are category 7 as well. A fill that got past its first
        // check would spread to them, which the zero count and the empty painted list would
        // reveal.
        Editing e(3, 3, 7);
        e.map.Set(1, 1, c.clicked);
        e.editor.Cat = c.cat;
        e.editor.EightSided = true;
        EXPECT_EQ(e.editor.Fill(1, 1).Changed, 0);
        EXPECT_TRUE(e.painted.empty());
        EXPECT_FALSE(e.editor.NWIChanged);
    }
}

TEST(MapCellTools, ADikeFillReachesOnlyConnectedUndikedCellsOfTheCategory)
{
    // 7 7 7 D 7      D: diked 7
    // 7 1 7 D 7      1: another category
    // 7 7 7 D 7
    Editing e(3, 5, 7);
    // Category 1 in the middle is a hole the dike fill has to go round; the diked column below is
    // a wall it must not cross.
    e.map.Set(1, 1, e.map.Cell(1));
    for (int r = 0; r < 3; ++r) {
        CompressedCell d = e.map.Cell(7);
        d.ProtDikes = true;
        e.map.Set(r, 3, d);
    }
    e.editor.Mode = CellEditMode::Dikes;
    // Columns 0 to 2 hold nine cells, less the one of category 1: eight. Column 4 has the right
    // category and no dike, but is cut off by the diked column.
    EXPECT_EQ(e.editor.Fill(0, 0).Changed, 8);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) {
            const bool diked = e.map.sim.RetA(r, c).ProtDikes;
            // Column 3 was diked from the start, and the left block without its middle cell is
            // newly diked; column 4 and the middle cell stay undiked.
            EXPECT_EQ(diked, c == 3 || (c < 3 && !(r == 1 && c == 1))) << r << "," << c;
        }
    EXPECT_EQ(e.Cat(1, 1), 1);
    EXPECT_TRUE(e.editor.DikesChanged);

    // "No Dikes" clears the connected diked cells of any category.
    e.editor.Mode = CellEditMode::NoDikes;
    // Emptied so that the front entry checked below comes from the second fill.
    e.painted.clear();
    // The click is on column 3, row 0. The three dikes of that column now join the eight made by
    // the first fill, so eleven are cleared.
    EXPECT_EQ(e.editor.Fill(3, 0).Changed, 11);
    EXPECT_FALSE(e.map.sim.RetA(2, 3).ProtDikes);
    EXPECT_FALSE(e.map.sim.RetA(0, 0).ProtDikes);
    EXPECT_FALSE(e.painted.front().diked);
}

TEST(MapCellTools, AFillOnABlankIsRefusedUnderMemoryOptimisation)
{
    Editing e(2, 2, NoCategory);
    e.map.sim.OptimizeLevel = 1;
    e.editor.Cat = 4;
    // With the store optimised, a click on a blank is refused before anything is written.
    EXPECT_EQ(e.editor.Fill(0, 0).Refusal, FillBlankRefused);
    EXPECT_EQ(e.Categories(), std::vector<int32_t>(4, NoCategory));
    // A click outside the grid is not an error: it returns without a refusal message, even at a
    // level where blanks are refused.
    EXPECT_EQ(e.editor.Fill(5, 5).Refusal, "");  // outside the grid: nothing
}

// The fill compared with a plain breadth-first walk over the cells of the
// clicked category, on random maps of three categories.
TEST(MapCellTools, TheFillReachesExactlyTheConnectedCellsOfTheCategory)
{
    // A fixed seed, so that a failing round can be run again with the same library.
    std::mt19937 random(20240611);
    for (int round = 0; round < 40; ++round) {
        const bool eight = round % 2 == 1;
        // Rows run from 9 to 13 and columns from 11 to 17. The two cycles differ in length, so the
        // shape of the map varies from round to round, and a mix-up of rows and columns shows.
        const int rows = 9 + round % 5, cols = 11 + round % 7;
        Editing e(rows, cols, 1);
        std::vector<int32_t> cats(static_cast<size_t>(rows * cols));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // Category 2 comes up one time in three and 7 otherwise, which gives large ragged
                // regions. The fill category 4 is not among them, so a filled cell cannot be
                // mistaken for an untouched one.
                const int32_t cat = std::uniform_int_distribution<int>(0, 2)(random) == 0 ? 2 : 7;
                cats[static_cast<size_t>(r * cols + c)] = cat;
                e.map.Set(r, c, e.map.Cell(cat));
            }
        const int r0 = std::uniform_int_distribution<int>(0, rows - 1)(random);
        const int c0 = std::uniform_int_distribution<int>(0, cols - 1)(random);
        const int32_t from = cats[static_cast<size_t>(r0 * cols + c0)];
        // The set serves as the list of visited cells too, so the start goes in before the walk
        // begins.
        std::set<std::pair<int, int>> expected{{r0, c0}};
        std::vector<std::pair<int, int>> queue{{r0, c0}};
        while (!queue.empty()) {
            // Cells are taken from the back. The order of the walk has no effect on the result,
            // since only the set of cells reached is compared.
            const auto [r, c] = queue.back();
            queue.pop_back();
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    // Skips the cell itself and, in 4-sided mode, the four diagonal neighbours,
                    // where both offsets are nonzero.
                    if ((dr == 0 && dc == 0) || (!eight && dr != 0 && dc != 0)) continue;
                    const int nr = r + dr, nc = c + dc;
                    // The bounds must be tested before the index is formed: column -1 of row 1
                    // would otherwise read the last cell of row 0.
                    if (nr < 0 || nc < 0 || nr >= rows || nc >= cols) continue;
                    if (cats[static_cast<size_t>(nr * cols + nc)] != from) continue;
                    // Only a cell that is new to the set is queued, so no cell is walked twice and
                    // the loop ends.
                    if (expected.insert({nr, nc}).second) queue.push_back({nr, nc});
                }
        }
        e.editor.Cat = 4;
        e.editor.EightSided = eight;
        // The fill takes the column first, whereas r0 and c0 follow the row-first order of the
        // map.
        EXPECT_EQ(e.editor.Fill(c0, r0).Changed, static_cast<int64_t>(expected.size())) << round;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(e.Cat(r, c), expected.count({r, c}) ? 4 : cats[static_cast<size_t>(r * cols + c)])
                    << "round " << round << " cell " << r << "," << c;
        // Every cell is painted once.
        EXPECT_EQ(e.painted.size(), expected.size());
    }
}

// A fill over a whole map keeps a few row spans waiting, not a point for
// every neighbour of every cell it changed.
TEST(MapCellTools, AFillOverAWholeMapHoldsFewPointsWaiting)
{
    for (const bool eight : {false, true}) {
        Editing e(300, 300, 7);
        e.editor.Cat = 4;
        e.editor.EightSided = eight;
        const CellEditResult r = e.editor.Fill(150, 150);
        EXPECT_EQ(r.Changed, 300 * 300);
        // The map has 90,000 cells, all of one category. The peak stays at four or less in both
        // modes because whole spans of a row are handled at once; a stack of single neighbours
        // would grow with the filled area.
        EXPECT_LE(r.StackPeak, 4u) << eight;
    }
}

// ---------------------------------------------------------------------------
// The polygon fill

TEST(MapCellTools, ThePolygonFillChangesTheCellsInsideOnly)
{
    Editing e(6, 6, 1);
    e.editor.Cat = 4;
    // Two points enclose no area: the call changes nothing and the map stays as it was.
    EXPECT_EQ(e.editor.FillPolygon({{1, 1}, {4, 1}}).Changed, 0);  // two points fill nothing
    EXPECT_EQ(e.Categories(), std::vector<int32_t>(36, 1));

    const CellEditResult r = e.editor.FillPolygon({{1, 1}, {4, 1}, {4, 4}, {1, 4}});
    EXPECT_GT(r.Changed, 0);
    // The four cells well inside the square and the four corners of the map are checked. Cells on
    // the polygon's outline are not, so the test does not fix which side they fall on.
    for (auto [row, col] : {std::pair{2, 2}, {2, 3}, {3, 2}, {3, 3}}) EXPECT_EQ(e.Cat(row, col), 4);
    for (auto [row, col] : {std::pair{0, 0}, {5, 5}, {0, 5}, {5, 0}}) EXPECT_EQ(e.Cat(row, col), 1);
    EXPECT_FALSE(e.map.sim.Init_ElevStats);
    EXPECT_TRUE(e.editor.NWIChanged);

    // Points outside the grid: only the grid's cells are filled.
    Editing big(4, 4, 1);
    big.editor.Mode = CellEditMode::Dikes;
    big.map.sim.Init_ElevStats = true;
    // The polygon reaches far beyond the map on all sides, and the count is exactly the 4 by 4
    // cells of the grid.
    EXPECT_EQ(big.editor.FillPolygon({{-50, -50}, {90, -50}, {90, 90}, {-50, 90}}).Changed, 16);
    EXPECT_TRUE(big.map.sim.RetA(3, 3).ProtDikes);
    EXPECT_FALSE(big.map.sim.Init_ElevStats);  // every polygon fill makes the statistics stale
}

TEST(MapCellTools, ThePolygonFillLeavesBlankCellsTheStoreDoesNotKeep)
{
    Editing e(4, 4, 1);
    e.map.Set(1, 1, e.map.Cell(NoCategory));
    e.map.sim.OptimizeLevel = 1;
    e.editor.Cat = 4;
    const CellEditResult r = e.editor.FillPolygon({{-1, -1}, {5, -1}, {5, 5}, {-1, 5}});
    // Unlike the pen, which stops at a blank, the polygon fill passes over it and goes on: 15 of
    // 16 cells change, and the refusal is reported as well.
    EXPECT_EQ(r.Refusal, EditBlankRefused);
    EXPECT_EQ(r.Changed, 15);
    EXPECT_EQ(e.Cat(1, 1), NoCategory);
    // The skipped cell must not be painted either, or the window would show a category that the
    // store does not hold.
    for (const Painted& p : e.painted) EXPECT_FALSE(p.col == 1 && p.row == 1);
}

// ---------------------------------------------------------------------------
// Items

TEST(MapItems, AddRenameAndDeleteEachKind)
{
    struct Case {
        int kind;
        const char* newName;
        const char* question;
    };
    const std::vector<Case> cases{
        {EditKind::SubSites, "SubSite 1", "Delete Subsite \"Marsh\" ?"},
        {EditKind::OutputSites, "OutputSite 1", "Delete Output site \"Marsh\" ?"},
        {EditKind::FWFlows, "New Flow", "Delete Estuary \"Marsh\" ?"},
        {EditKind::Roads, "New Roads Layer", "Delete Roads Layer \"Marsh\" ?"},
        {EditKind::PointLayers, "New Infr. Layer", "Delete Infrastructure Layer \"Marsh\" ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TQUELM_Simulation sim(false);
        sim.Init_ElevStats = true;
        EXPECT_EQ(AddItem(sim, c.kind), 0);
        // Adding a subsite or an output site makes the statistics stale; adding one of the other
        // kinds does not. The comparison relies on the numeric order of the kinds, so renumbering
        // them would break it.
        EXPECT_EQ(sim.Init_ElevStats, c.kind > EditKind::OutputSites);
        EXPECT_EQ(ItemNames(sim, c.kind), std::vector<std::string>{c.newName});
        EXPECT_EQ(AddItem(sim, c.kind), 1);
        // Three items give the middle one a neighbour on either side, so deleting it shows that
        // the rest keep their order.
        EXPECT_EQ(AddItem(sim, c.kind), 2);
        RenameItem(sim, c.kind, 1, "Marsh");
        // An index beyond the list is ignored.
        RenameItem(sim, c.kind, 7, "nothing");  // no such item
        EXPECT_EQ(ItemNames(sim, c.kind)[1], "Marsh");
        EXPECT_EQ(DeleteItemQuestion(c.kind, ItemNames(sim, c.kind)[1]), c.question);

        // Raised again, since adding may have cleared it. Index 3 is one past the last item: that
        // deletion returns false and must leave the flag up, while the real one below clears it.
        sim.Init_ElevStats = true;
        EXPECT_FALSE(DeleteItem(sim, c.kind, 3));
        EXPECT_TRUE(sim.Init_ElevStats);
        const std::vector<std::string> before = ItemNames(sim, c.kind);
        EXPECT_TRUE(DeleteItem(sim, c.kind, 1));
        EXPECT_FALSE(sim.Init_ElevStats);
        EXPECT_EQ(ItemNames(sim, c.kind), (std::vector<std::string>{before[0], before[2]}));
        for (const std::string& n : ItemNames(sim, c.kind)) EXPECT_NE(n, "Marsh");
    }
}

TEST(MapItems, DeletingASubsiteIsCaughtByTheUncertaintyCheck)
{
    TQUELM_Simulation sim(false);
    sim.Site.AddSubSite();
    sim.Site.AddSubSite();
    // The last argument is the subsite number, counted from 1, whereas DeleteItem counts from 0.
    // Deleting index 0 leaves one subsite and does not renumber the distribution, which still
    // refers to subsite 2.
    sim.UncertSetup->DistArray.push_back(std::make_unique<TInputDist>(7, &sim.UncertModel, false, 2));
    EXPECT_EQ(sim.UncertSetup->UncertScalingProblem(), "");
    ASSERT_TRUE(DeleteItem(sim, EditKind::SubSites, 0));
    EXPECT_EQ(sim.UncertSetup->UncertScalingProblem(),
              "Distribution Salt Elev. (mult.) (Subsite 2) refers to subsite 2, but the simulation has 1 subsites.");
}

TEST(MapItems, PolygonsRectanglesAndTheirRedefinition)
{
    TQUELM_Simulation sim(false);
    for (int kind : {EditKind::SubSites, EditKind::OutputSites, EditKind::FWFlows}) AddItem(sim, kind);

    // A subsite polygon: every click a vertex.
    EXPECT_FALSE(HasBoundary(sim, EditKind::SubSites, 0));
    EXPECT_EQ(AddBoundaryPoint(sim, EditKind::SubSites, 0, {3, 4}), BoundaryStep::PolygonPoint);
    EXPECT_EQ(AddBoundaryPoint(sim, EditKind::SubSites, 0, {8, 4}), BoundaryStep::PolygonPoint);
    EXPECT_EQ(BoundaryPoints(sim, EditKind::SubSites, 0), 2);
    // Two vertices already count as a boundary here, although a polygon fill needs more than two
    // points to change a cell.
    EXPECT_TRUE(HasBoundary(sim, EditKind::SubSites, 0));
    ClearBoundary(sim, EditKind::SubSites, 0);
    EXPECT_EQ(BoundaryPoints(sim, EditKind::SubSites, 0), 0);

    // A flow's polygon alike.
    EXPECT_EQ(AddBoundaryPoint(sim, EditKind::FWFlows, 0, {1, 1}), BoundaryStep::PolygonPoint);
    EXPECT_EQ(sim.FWFlows[0]->SavePoly->Point(0), (TPoint{1, 1}));

    // An output site: two corners.
    TOutputSite2& os = sim.Site.OutputSite(0);
    // Set beforehand so that the test can see ClearBoundary reset it. The flag alone does not make
    // a boundary, as the next check shows.
    os.UsePolygon = true;
    EXPECT_FALSE(HasBoundary(sim, EditKind::OutputSites, 0));
    EXPECT_EQ(AddBoundaryPoint(sim, EditKind::OutputSites, 0, {9, 2}), BoundaryStep::FirstCorner);
    EXPECT_TRUE(HasFirstCorner(sim, 0));
    EXPECT_EQ(AddBoundaryPoint(sim, EditKind::OutputSites, 0, {1, 7}), BoundaryStep::RectangleDone);
    // The corners are stored in the order clicked, not sorted: X1 is 9 and X2 is 1. Code that
    // reads the rectangle has to allow for reversed corners.
    EXPECT_EQ(os.SaveRec, (TRectangle{9, 2, 1, 7}));
    EXPECT_TRUE(HasBoundary(sim, EditKind::OutputSites, 0));
    ClearBoundary(sim, EditKind::OutputSites, 0);
    // A corner that is not set is marked by -99, because 0 is a valid coordinate.
    EXPECT_EQ(os.SaveRec.X1, -99);
    EXPECT_EQ(os.SaveRec.Y1, -99);
    EXPECT_FALSE(os.UsePolygon);
    // A corner at (0, 0) is a corner.
    AddBoundaryPoint(sim, EditKind::OutputSites, 0, {0, 0});
    // One corner is enough for HasBoundary to answer yes, even though the rectangle is not
    // complete.
    EXPECT_TRUE(HasBoundary(sim, EditKind::OutputSites, 0));

    // Kinds without a boundary, and items that do not exist, take nothing.
    EXPECT_EQ(AddBoundaryPoint(sim, EditKind::Roads, 0, {1, 1}), BoundaryStep::None);
    EXPECT_EQ(AddBoundaryPoint(sim, EditKind::SubSites, 5, {1, 1}), BoundaryStep::None);
    EXPECT_EQ(RedefineQuestion(EditKind::SubSites), "Redefine Sub-site?");
    EXPECT_EQ(RedefineQuestion(EditKind::OutputSites), "Redefine Output-site?");
    EXPECT_EQ(RedefineQuestion(EditKind::FWFlows), "Redefine Boundary?");
}

TEST(MapItems, AChannelPathIsAChainOfSegments)
{
    TFWFlow flow;
    // The start value -99 means that there is no earlier click. AddChannelPoint updates this point
    // itself, so the caller must pass the same variable for the whole path.
    TPoint next{-99, -99};
    AddChannelPoint(flow, next, {2, 3});
    EXPECT_EQ(flow.NumSegments(), 0);  // one click: no segment
    AddChannelPoint(flow, next, {5, 3});
    AddChannelPoint(flow, next, {5, 9});
    // Three clicks give two segments. The mouth of the first, (5, 3), is the origin of the second,
    // so the path has no gaps.
    ASSERT_EQ(flow.NumSegments(), 2);
    EXPECT_EQ(flow.OriginArr(), (std::vector<TPoint>{{2, 3}, {5, 3}}));
    EXPECT_EQ(flow.MouthArr(), (std::vector<TPoint>{{5, 3}, {5, 9}}));
    // The last click is kept as the start of the segment that a further click would add.
    EXPECT_EQ(next, (TPoint{5, 9}));
}

// ---------------------------------------------------------------------------
// Dike and category tools

TEST(MapCategoryTools, DikeStatistics)
{
    MapCells map(3, 4);  // cells of 10 m
    // The dike height counted is the elevation plus 0.1 times half of 10 m: an elevation of 1
    // gives 1.5. A cell enters the statistics only with both flags set.
    const auto dike = [&](float elev, bool elevDike, bool prot) {
        CompressedCell c = map.Cell(1, elev);
        c.TanSlope = 0.1f;  // half the cell's rise: 0.5 m
        c.ElevDikes = elevDike;
        c.ProtDikes = prot;
        return c;
    };
    map.Set(0, 0, dike(1.0f, true, true));   // 1.5
    map.Set(2, 3, dike(2.0f, true, true));   // 2.5
    map.Set(1, 1, dike(0.0f, false, true));  // protected, no elevation dike
    map.Set(1, 2, dike(0.0f, true, false));  // an elevation that protects nothing
    struct Case {
        const char* what;
        TRectangle corners;
        const char* text;
    };
    // Corners are column, row, column, row, so the dike set at row 2, column 3 is reached by the
    // corner (3, 2). The average is (1.5 + 2.5) / 2 = 2, and with two dikes the second lowest is
    // also the highest. The box {0, 0, 1, 1} holds one full dike and one without an elevation, and
    // {1, 1, 2, 1} holds only the two incomplete ones.
    const std::vector<Case> cases{
        {"whole map", {0, 0, 3, 2}, "2 Dikes; Average Elev 2; Min Elev 1.5; 2nd Lowest Elev 2.5; Max Elev 2.5"},
        {"corners reversed", {3, 2, 0, 0}, "2 Dikes; Average Elev 2; Min Elev 1.5; 2nd Lowest Elev 2.5; Max Elev 2.5"},
        {"lower left to upper right", {0, 2, 3, 0},
         "2 Dikes; Average Elev 2; Min Elev 1.5; 2nd Lowest Elev 2.5; Max Elev 2.5"},
        {"one dike", {0, 0, 1, 1}, "One Elevation Dike Found with Elev 1.5"},
        {"none", {1, 1, 2, 1}, "No Elevation Dikes Found"},
        {"beyond the grid", {-5, -5, 40, 40},
         "2 Dikes; Average Elev 2; Min Elev 1.5; 2nd Lowest Elev 2.5; Max Elev 2.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(DikeStatsText(map.sim, c.corners), c.text) << c.what;
    // The lower of two goes first whatever the order met; the user's separator.
    map.Set(2, 3, dike(0.25f, true, true));  // 0.75
    // The scan meets 1.5 first and 0.75 later, so the earlier minimum has to move down to second
    // lowest. The average is (1.5 + 0.75) / 2 = 1.125, written with the comma passed in.
    EXPECT_EQ(DikeStatsText(map.sim, {0, 0, 3, 2}, ","),
              "2 Dikes; Average Elev 1,125; Min Elev 0,75; 2nd Lowest Elev 1,5; Max Elev 1,5");
}

TEST(MapCategoryTools, CombineDikesProtectsTheUpliftedCells)
{
    MapCells map(2, 2);
    CompressedCell up = map.Cell(1);
    up.Uplift = 0.3f;
    up.ElevDikes = true;
    map.Set(0, 1, up);
    // The uplifted cell is the one counted: its elevation dike flag turns into the plain
    // protection flag, and the cell at (0, 0) is not protected.
    EXPECT_EQ(CombineDikes(map.sim), 1);
    EXPECT_TRUE(map.sim.RetA(0, 1).ProtDikes);
    EXPECT_FALSE(map.sim.RetA(0, 1).ElevDikes);
    EXPECT_FALSE(map.sim.RetA(0, 0).ProtDikes);
}

TEST(MapCategoryTools, TheBufferSiteLeavesOutAStrip)
{
    struct Case {
        const char* file;
        const char* desc;
        int cols;
        MsgKind kind;
        const char* text;
        // First column, first row, last column, last row, all inclusive. It is compared only when
        // a site is added.
        TRectangle rec;  // of the site added
    };
    // "Left" drops the last 200 columns: 0 to 799 of 1000. "Right" drops the first 201 and starts
    // at 201. With both words, both strips go. The words are found in the file name or the
    // description, in upper or lower case. At 201 columns the left variant still keeps column 0,
    // while the right one would start beyond the last column, 200, and is refused.
    const std::vector<Case> cases{
        {"/maps/BayLeft.QUELM6", "", 1000, MsgKind::Information, "Added Subsite Left No Buffer", {0, 0, 799, 49}},
        {"/maps/bay.QUELM6", "the RIGHT half", 1000, MsgKind::Information, "Added Subsite Right No Buffer",
         {201, 0, 999, 49}},
        {"/maps/left-right.QUELM6", "", 1000, MsgKind::Information, "Added Subsite Left No Buffer", {201, 0, 799, 49}},
        {"/maps/bay.QUELM6", "", 1000, MsgKind::Information,
         "You must first specify \"left\" or \"right\" in filename or description", {}},
        {"/maps/BayLeft.QUELM6", "", 150, MsgKind::Error,
         "The map is 150 columns wide: too narrow to leave out a buffer strip of 200 columns.", {}},
        {"/maps/BayRight.QUELM6", "", 201, MsgKind::Error,
         "The map is 201 columns wide: too narrow to leave out a buffer strip of 201 columns.", {}},
        {"/maps/BayLeft.QUELM6", "", 201, MsgKind::Information, "Added Subsite Left No Buffer", {0, 0, 0, 49}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TQUELM_Simulation sim(false);
        sim.FileN = c.file;
        sim.Descrip = c.desc;
        sim.Site.RunCols = c.cols;
        sim.Site.RunRows = 50;
        const ToolMessage m = AddBufferSite(sim);
        EXPECT_EQ(m.Kind, c.kind);
        EXPECT_EQ(m.Text, c.text);
        const bool added = std::string(c.text).starts_with("Added");
        // Stops the test on a wrong count, so that site 0 is read only when it exists.
        ASSERT_EQ(sim.Site.NOutputSites(), added ? 1 : 0);
        if (added) {
            EXPECT_EQ(sim.Site.OutputSite(0).SaveRec, c.rec);
        }
    }
}

TEST(MapCategoryTools, BlankCellsWithAnElevationBecomeDryLand)
{
    MapCells map(1, 4);
    TCategories& cats = map.sim.Categories;
    const int32_t fill = DryLandFillCategory(cats);
    // A negative result means that no category fits; stopping here keeps it from being used as an
    // index in the next check.
    ASSERT_GE(fill, 0);
    EXPECT_EQ(cats.GetCat(fill).TextName, "Undeveloped Dry Land");
    map.Set(0, 0, map.Cell(NoCategory, 0.75f));
    // Both 999 and -9999 count as no elevation, so of the three blanks only the first, at 0.75 m,
    // is filled.
    map.Set(0, 1, map.Cell(NoCategory, 999));
    map.Set(0, 2, map.Cell(NoCategory, -9999));
    map.Set(0, 3, map.Cell(4, 0.5f));
    map.sim.Init_ElevStats = true;
    EXPECT_EQ(FillBlanksAsDryLand(map.sim, fill, 10), 1);
    const CompressedCell c = map.sim.RetA(0, 0);
    EXPECT_EQ(GetCellCat(c), fill);
    // The category takes the full 10 m passed to the call and keeps the blank's elevation, and no
    // width is left under NoCategory.
    EXPECT_EQ(CellWidth(c, fill), 10.0f);
    EXPECT_EQ(CatElev(c, fill), 0.75f);
    EXPECT_EQ(CellWidth(c, NoCategory), 0.0f);
    for (int col : {1, 2}) EXPECT_EQ(GetCellCat(map.sim.RetA(0, col)), NoCategory) << col;
    // A cell that already has a category is left alone, even though it has an elevation.
    EXPECT_EQ(GetCellCat(map.sim.RetA(0, 3)), 4);
    EXPECT_FALSE(map.sim.Init_ElevStats);

    // Developed dry land alone gives no category to fill with.
    for (TCategory& cat : cats.Cats)
        if (cat.IsDryland && !cat.IsDeveloped) cat.IsDryland = false;
    // With no undeveloped dry land left, the function returns -1 and does not fall back on the
    // developed kind.
    EXPECT_EQ(DryLandFillCategory(cats), -1);
}

TEST(MapCategoryTools, MangroveToTransitionalMarsh)
{
    MapCells map(1, 3);
    map.Set(0, 0, map.Cell(MangroveCat, 0.4f));
    // An empty text means that the conversion may go ahead; the caller asks before it converts.
    EXPECT_EQ(MangroveRefusal(map.sim).Text, "");
    map.sim.Init_ElevStats = true;
    EXPECT_EQ(MangroveToTransitional(map.sim), 1);
    const CompressedCell c = map.sim.RetA(0, 0);
    EXPECT_EQ(GetCellCat(c), TransSaltMarshCat);
    EXPECT_EQ(map.sim.Categories.GetCat(TransSaltMarshCat).TextName, "Trans. Salt Marsh");
    // Only the category changes: the elevation of 0.4 m moves over with it.
    EXPECT_EQ(CatElev(c, TransSaltMarshCat), 0.4f);
    EXPECT_FALSE(map.sim.Init_ElevStats);
    // A second run finds nothing to convert and returns 0, so repeating it does no harm.
    EXPECT_EQ(MangroveToTransitional(map.sim), 0);  // none left

    TQUELM_Simulation california(true);
    EXPECT_EQ(MangroveRefusal(california).Kind, MsgKind::Confirmation);
    EXPECT_EQ(MangroveRefusal(california).Text, "Not relevant to California categories");
    TQUELM_Simulation few(false);
    // Cut to eight entries, the list ends before category 9, and the check reports an error. The
    // California case above is a different kind of message, a confirmation.
    few.Categories.Cats.resize(8);
    EXPECT_EQ(MangroveRefusal(few).Kind, MsgKind::Error);
    EXPECT_EQ(MangroveRefusal(few).Text,
              "The category list has 8 categories: it has no Mangrove (category 9) to convert.");
}

}  // namespace
}  // namespace quelm
