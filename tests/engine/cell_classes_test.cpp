// The cell class predicates over every category of both built-in sets, and
// over cells that mix slots. The class letters below are kept by hand from
// the category tables (O open water, T tidal, D dry land, W wave erosion).
#include "engine/cell_classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

// Checks the cell predicates against class letters kept by hand. One test puts a single category
// in a cell, in slot 1, 2 or 3 in turn, and asks a simulation's own predicates; another gives the
// free functions a category list and hand-built cells in which slots combine, cancel or do not
// count. The last one shows when a category number outside the list raises an error.
const std::vector<std::string> kClassic = {
    "D",  "D",  "",   "",   "",   "TW", "TW", "TW", "T",  "T",  "T",  "T",  // 0-11
    "T",  "T",  "O",  "OT", "OT", "OT", "OT", "TW", "T",  "T",  "T",  "T",  // 12-23
};
// The position in the table is the category number and an empty string means none of the four
// classes. Letters combine: "OT" is expected to be open water and saline, "O" open water only.
const std::vector<std::string> kCalifornia = {
    "D",  "D",  "D",  "",   "",   "",   "",   "",   "",   "",   "",   "",   "T",  "TW",  // 0-13
    "TW", "T",  "T",  "T",  "T",  "TW", "T",  "OT", "O",  "OT", "OT", "OT", "OT", "",    // 14-27
};

bool Has(const std::string& classes, char c) { return classes.find(c) != std::string::npos; }

// Cats and widths must have the same length, at most the cell's three slots, since both are read
// with one index. Slots not given keep the defaults of CompressedCell. Without elevs, slot 1 lies
// at 0.1, slot 2 at 0.2 and so on, which is where an expected 0.2f comes from in the cases below.
CompressedCell Cell(std::vector<int32_t> cats, std::vector<float> widths, std::vector<float> elevs = {})
{
    CompressedCell c;
    for (size_t s = 0; s < cats.size(); ++s) {
        c.Cats[s] = cats[s];
        c.Widths[s] = widths[s];
        c.MinElevs[s] = s < elevs.size() ? elevs[s] : 0.1f * static_cast<float>(s + 1);
    }
    return c;
}

TEST(CellClassesTest, EveryCategoryOfBothSetsAloneInACell)
{
    for (bool california : {false, true}) {
        TQUELM_Simulation sim(california);
        const std::vector<std::string>& table = california ? kCalifornia : kClassic;
        // Stops the test on a different count, because the loop uses the category number as an
        // index into the hand-kept table.
        ASSERT_EQ(sim.Categories.NCats(), static_cast<int32_t>(table.size()));
        for (int32_t i = 0; i < sim.Categories.NCats(); ++i) {
            const std::string& k = table[static_cast<size_t>(i)];
            SCOPED_TRACE((california ? "California " : "classic ") + std::to_string(i) + " " +
                         sim.Categories.GetCat(i).TextName);
            // The category in slot 2 or 3, behind empty slots, counts the same.
            for (int32_t slot = 0; slot < 3; ++slot) {
                CompressedCell cell;
                cell.Cats[slot] = i;
                cell.Widths[slot] = 30;
                cell.MinElevs[slot] = 0.25f;
                EXPECT_EQ(sim.ISOpenWater(cell), Has(k, 'O'));
                EXPECT_EQ(sim.ISDryLand(cell), Has(k, 'D'));
                EXPECT_EQ(sim.IsSalineWater(cell), Has(k, 'O') && Has(k, 'T'));
                // Starting from -1 shows that both outputs are written even when the answer is
                // false: they then become 999 and 0.
                double minElev = -1, width = -1;
                EXPECT_EQ(sim.WaveErosionCat(cell, minElev, width), Has(k, 'W'));
                EXPECT_EQ(minElev, Has(k, 'W') ? 0.25 : 999);
                EXPECT_EQ(width, Has(k, 'W') ? 30 : 0);
            }
        }
    }
}

TEST(CellClassesTest, MixedCells)
{
    TCategories cats;
    cats.SetupQUELMDefault();  // 1 dry land, 7 and 19 wave-erodible tidal marsh, 14 inland water, 16 estuarine water
    struct Case {
        const char* what;
        CompressedCell cell;
        bool water, dry, saline, wave;
        double minElev, width;
    };
    // A cell is saline when it holds open water and a tidal category, even in different slots, as
    // 14 with 7. The wave results are the lowest elevation and the summed width of the
    // wave-erodible slots: 7 and 19 with widths 20 and 10 at 0.4 and 0.2 give 0.2 and 30. A width
    // of 1e-10f does not count, 2e-10f does.
    const Case cases[] = {
        {"three empty slots", CompressedCell{}, false, false, false, false, 999, 0},
        {"inland water and tidal marsh", Cell({14, 7}, {20, 10}, {-1, 0.3f}), true, false, true, true, 0.3f, 10},
        {"inland water and dry land", Cell({14, 1}, {20, 10}), true, true, false, false, 999, 0},
        {"estuarine water alone", Cell({16}, {30}), true, false, true, false, 999, 0},
        {"two wave-erodible marshes", Cell({7, 19, 1}, {20, 10, 5}, {0.4f, 0.2f, 2}), false, true, false, true, 0.2f,
         30},
        {"lowest wave-erodible slot last", Cell({19, 1, 7}, {10, 5, 20}, {0.4f, 2, 0.1f}), false, true, false, true,
         0.1f, 30},
        {"water slot of width 1e-10", Cell({16, 7}, {1e-10f, 30}), false, false, false, true, 0.2f, 30},
        {"marsh slot of width 1e-10", Cell({14, 7}, {30, 1e-10f}, {-1, -5}), true, false, false, false, 999, 0},
        {"a slot just above 1e-10", Cell({16}, {2e-10f}), true, false, true, false, 999, 0},
        {"an empty slot keeps its category out", Cell({16, 1}, {0, 30}), false, true, false, false, 999, 0},
        {"a zero-width marsh lowest of all", Cell({7, 19}, {0, 10}, {-3, 0.6f}), false, false, false, true, 0.6f, 10},
        {"the blank category", Cell({-99, -1}, {10, 10}), false, false, false, false, 999, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ISOpenWater(cats, c.cell), c.water);
        EXPECT_EQ(ISDryLand(cats, c.cell), c.dry);
        EXPECT_EQ(IsSalineWater(cats, c.cell), c.saline);
        double minElev = 0, width = 0;
        EXPECT_EQ(WaveErosionCat(cats, c.cell, minElev, width), c.wave);
        EXPECT_EQ(minElev, c.minElev);
        EXPECT_EQ(width, c.width);
    }
}

TEST(CellClassesTest, SlotCategoryOutsideTheListIsARangeError)
{
    TCategories cats;
    cats.SetupQUELMDefault();
    // The classic list ends at 23, so 24 is the first number outside. Category 7 before it is
    // neither water nor dry land, so the first slot cannot settle those answers and the second is
    // reached.
    const CompressedCell counted = Cell({7, 24}, {20, 10});
    double e = 0, w = 0;
    EXPECT_THROW(ISOpenWater(cats, counted), RangeError);
    EXPECT_THROW(ISDryLand(cats, counted), RangeError);
    EXPECT_THROW(WaveErosionCat(cats, counted, e, w), RangeError);
    // A slot that does not count is not looked up.
    const CompressedCell empty = Cell({7, 24}, {30, 0});
    EXPECT_FALSE(ISOpenWater(cats, empty));
}

}  // namespace
}  // namespace quelm
