/*
 * Pins down the behaviour of a cell that holds up to three categories, each with a minimum
 * elevation and a width in the same slot of three parallel arrays. A slot counts as occupied only
 * through its width, and the lookups, the minimum elevation and the SETCELLWIDTH merging rule all
 * build on that. The table-driven tests give each case a name or value that is printed on failure.
 * The last two tests cover the separate conversion between metres and 16-bit elevation codes,
 * including its limits and rounding.
 */
#include "core/compressed_cell.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "core/errors.h"

namespace quelm {
namespace {

static_assert(std::is_trivially_copyable_v<CompressedCell>, "cells are copied as plain bytes");
static_assert(std::is_standard_layout_v<CompressedCell>);

// Sets only the three slot arrays; the other fields keep their default values. Slot k of each
// array describes the same category.
CompressedCell MakeCell(std::array<int32_t, 3> cats, std::array<float, 3> elevs, std::array<float, 3> widths)
{
    CompressedCell c;
    c.Cats = cats;
    c.MinElevs = elevs;
    c.Widths = widths;
    return c;
}

TEST(CompressedCell, DefaultIsTheEmptyCell)
{
    const CompressedCell c;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c.Cats[k], -99);
        EXPECT_EQ(c.MinElevs[k], 999.0f);
        EXPECT_EQ(c.Widths[k], 0.0f);
    }
    EXPECT_EQ(c.TanSlope, 0.0f);
    EXPECT_FALSE(c.ProtDikes);
    EXPECT_FALSE(c.ElevDikes);
    EXPECT_EQ(c.MaxFetch, -1.0f);
    for (float s : c.Sal) EXPECT_EQ(s, -999.0f);
    EXPECT_EQ(c.SalHeightMLLW, -99.0f);
    EXPECT_EQ(c.Uplift, 0.0f);
    EXPECT_EQ(c.ErosionLoss, 0.0f);
    EXPECT_EQ(c.BTFErosionLoss, 0.0f);
    EXPECT_EQ(c.MTLminusNAVD, -9999.0f);
    EXPECT_EQ(c.D2MLLW, -9999.0f);
    EXPECT_EQ(c.D2MHHW, -9999.0f);
    EXPECT_EQ(c.ProbSAV, -9999.0f);
    EXPECT_EQ(c.D2Mouth, -9999.0f);
    EXPECT_EQ(c.PROT_Num, 0);
    EXPECT_EQ(c.SubsiteIndex, -9999);
    EXPECT_EQ(c.Pw, -9999.0f);
    EXPECT_EQ(c.WPErosion, 0.0f);
    // The answer is -1 and not the stored -99, because with all widths at zero no slot is
    // considered.
    EXPECT_EQ(GetCellCat(c), -1);
    EXPECT_EQ(GetMinElev(c), 999.0);
}

// The four level constants map to indexes 0 to 3 of Sal. The values 0 and 5 are outside the
// accepted levels and must throw instead of indexing past the array.
TEST(CompressedCell, TideLevelsIndexSal)
{
    EXPECT_EQ(SalIndex(TideMLLW), 0u);
    EXPECT_EQ(SalIndex(TideMTL), 1u);
    EXPECT_EQ(SalIndex(TideMHHW), 2u);
    EXPECT_EQ(SalIndex(TideSaltBoundary), 3u);
    EXPECT_THROW(SalIndex(0), RangeError);
    EXPECT_THROW(SalIndex(5), RangeError);
}

// The widest slot wins, a tie goes to the lower slot, and a width must be above zero to count.
// Widths {5, 10, 10} therefore give slot 2, category 5, while {-1, -2, 0} gives -1.
TEST(GetCellCat, Cases)
{
    struct Case {
        const char* name;
        std::array<float, 3> widths;
        int expected;
    };
    // Categories 4, 5, 6 in slots 1, 2, 3.
    const Case cases[] = {
        {"no widths", {0, 0, 0}, -1},
        {"first of two equal widest", {10, 10, 5}, 4},
        {"second of two equal widest", {5, 10, 10}, 5},
        {"widest last", {1, 2, 3}, 6},
        {"only the third slot", {0, 0, 3}, 6},
        {"negative widths count as none", {-1, -2, 0}, -1},
        {"tiny width", {0, 1e-6f, 0}, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCellCat(MakeCell({4, 5, 6}, {1, 2, 3}, c.widths)), c.expected) << c.name;

    // A blank cell holds category -99 over its whole width.
    EXPECT_EQ(GetCellCat(MakeCell({-99, -99, -99}, {999, 999, 999}, {30, 0, 0})), -99);
}

TEST(CellAccessors, WidthAndElevationOfACategory)
{
    CompressedCell c = MakeCell({4, 5, -99}, {0.5f, -0.25f, 999}, {20, 10, 0});
    EXPECT_EQ(CellWidth(c, 4), 20.0f);
    EXPECT_EQ(CellWidth(c, 5), 10.0f);
    // A category the cell does not hold reads as width 0 and elevation 999, without an error.
    EXPECT_EQ(CellWidth(c, 7), 0.0f);
    EXPECT_EQ(CatElev(c, 5), -0.25f);
    EXPECT_EQ(CatElev(c, 7), 999.0f);

    SETCatElev(c, 5, 1.75f);
    EXPECT_EQ(c.MinElevs, (std::array<float, 3>{0.5f, 1.75f, 999}));

    // Setting the elevation of a category that is not held must not add it; the copy lets all
    // three arrays be compared afterwards.
    const CompressedCell before = c;
    SETCatElev(c, 7, 3.0f);
    EXPECT_EQ(c.Cats, before.Cats);
    EXPECT_EQ(c.MinElevs, before.MinElevs);
    EXPECT_EQ(c.Widths, before.Widths);
}

TEST(CellAccessors, FirstSlotWinsForARepeatedCategory)
{
    // Never made by the accessors, but the rule is that the lowest slot answers.
    CompressedCell c = MakeCell({4, 4, 6}, {1, 2, 3}, {5, 6, 7});
    EXPECT_EQ(CellWidth(c, 4), 5.0f);
    EXPECT_EQ(CatElev(c, 4), 1.0f);
    // Writes follow the same lowest-slot rule as reads, so the second slot with category 4 keeps
    // elevation 2 and width 6.
    SETCatElev(c, 4, 9);
    SETCELLWIDTH(c, 4, 8);
    EXPECT_EQ(c.MinElevs, (std::array<float, 3>{9, 2, 3}));
    EXPECT_EQ(c.Widths, (std::array<float, 3>{8, 6, 7}));
}

// Slots without width are skipped and 999 acts as a ceiling. With elevations {1.5, -0.5, 0.25} and
// widths {1, 0, 1} the result is 0.25, and elevations all above 999 still give 999.
TEST(GetMinElev, Cases)
{
    struct Case {
        const char* name;
        std::array<float, 3> elevs;
        std::array<float, 3> widths;
        double expected;
    };
    const Case cases[] = {
        {"no widths", {1, 2, 3}, {0, 0, 0}, 999},
        {"lowest of three", {1.5f, -0.5f, 0.25f}, {1, 1, 1}, -0.5},
        {"lowest slot has no width", {1.5f, -0.5f, 0.25f}, {1, 0, 1}, 0.25},
        {"all above 999", {1000, 2000, 3000}, {1, 1, 1}, 999},
        {"single slot", {999, 999, 2.5f}, {0, 0, 30}, 2.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetMinElev(MakeCell({1, 2, 3}, c.elevs, c.widths)), c.expected) << c.name;
}

// A held category just has its width replaced. A new one takes the first slot of zero width, with
// its elevation reset to 999. If no slot is free, it meets the first narrowest slot: a wider
// newcomer takes that slot over, otherwise the holder stays, and either way the two widths are
// added.
TEST(SETCELLWIDTH, Cases)
{
    struct Case {
        const char* name;
        std::array<int32_t, 3> cats;
        std::array<float, 3> elevs;
        std::array<float, 3> widths;
        int32_t cat;
        float setVal;
        std::array<int32_t, 3> wantCats;
        std::array<float, 3> wantElevs;
        std::array<float, 3> wantWidths;
    };
    // With widths {20, 5, 5}, a newcomer of 6 takes slot 2 with 5 + 6 = 11 and elevation 999,
    // while one of 4 leaves category 2 there with 5 + 4 = 9. A tie at 5 also favours the holder.
    // Setting a held category to 0 keeps its category and elevation in the slot.
    const Case cases[] = {
        {"new category takes the empty slot", {1, 2, -99}, {0.5f, 0.6f, 999}, {20, 10, 0}, 7, 4,
         {1, 2, 7}, {0.5f, 0.6f, 999}, {20, 10, 4}},
        {"wider newcomer absorbs the first narrowest", {1, 2, 3}, {0.5f, 0.6f, 0.7f}, {20, 5, 5}, 7, 6,
         {1, 7, 3}, {0.5f, 999, 0.7f}, {20, 11, 5}},
        {"narrower newcomer joins the narrowest", {1, 2, 3}, {0.5f, 0.6f, 0.7f}, {20, 5, 5}, 7, 4,
         {1, 2, 3}, {0.5f, 0.6f, 0.7f}, {20, 9, 5}},
        {"equally wide newcomer joins the narrowest", {1, 2, 3}, {0.5f, 0.6f, 0.7f}, {20, 5, 5}, 7, 5,
         {1, 2, 3}, {0.5f, 0.6f, 0.7f}, {20, 10, 5}},
        {"held category in slot 3 set to 0", {1, 2, 3}, {0.5f, 0.6f, 0.7f}, {20, 5, 5}, 3, 0,
         {1, 2, 3}, {0.5f, 0.6f, 0.7f}, {20, 5, 0}},
        {"held category in slot 2 changes width only", {1, 2, 3}, {0.5f, 0.6f, 0.7f}, {20, 5, 5}, 2, 12.5f,
         {1, 2, 3}, {0.5f, 0.6f, 0.7f}, {20, 12.5f, 5}},
        {"empty cell gets the category in slot 1", {-99, -99, -99}, {999, 999, 999}, {0, 0, 0}, 5, 100,
         {5, -99, -99}, {999, 999, 999}, {100, 0, 0}},
        {"zero width into an empty cell changes nothing", {-99, -99, -99}, {999, 999, 999}, {0, 0, 0}, 5, 0,
         {-99, -99, -99}, {999, 999, 999}, {0, 0, 0}},
        {"emptied slot 1 is reused before slot 3", {1, 2, -99}, {0.5f, 0.6f, 999}, {0, 10, 0}, 8, 3,
         {8, 2, -99}, {999, 0.6f, 999}, {3, 10, 0}},
        {"cells wider than 99999 m still find the narrowest", {1, 2, 3}, {0, 0, 0}, {150000, 120000, 130000}, 7,
         200000, {1, 7, 3}, {0, 999, 0}, {150000, 320000, 130000}},
    };
    for (const Case& c : cases) {
        CompressedCell cell = MakeCell(c.cats, c.elevs, c.widths);
        // A value other than the default shows that changing a width leaves a field outside the
        // slot arrays alone.
        cell.Uplift = 1.25f;
        SETCELLWIDTH(cell, c.cat, c.setVal);
        EXPECT_EQ(cell.Cats, c.wantCats) << c.name;
        EXPECT_EQ(cell.MinElevs, c.wantElevs) << c.name;
        EXPECT_EQ(cell.Widths, c.wantWidths) << c.name;
        EXPECT_EQ(cell.Uplift, 1.25f) << c.name;
    }
}

TEST(SETCELLWIDTH, NaNWidthsFail)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so no slot qualifies as empty or narrowest and the search
    // has to end in an error, with the categories unchanged.
    CompressedCell cell = MakeCell({1, 2, 3}, {0, 0, 0}, {nan, nan, nan});
    try {
        SETCELLWIDTH(cell, 7, 4);
        FAIL() << "no error";
    } catch (const QuelmError& e) {
        EXPECT_EQ(std::string(e.what()), "Algorithm Error, SETCELLWIDTH, min width not found");
    }
    EXPECT_EQ(cell.Cats, (std::array<int32_t, 3>{1, 2, 3}));

    // One NaN slot among numbers is passed over: the narrowest number is found.
    CompressedCell mixed = MakeCell({1, 2, 3}, {0, 0, 0}, {nan, 6, 2});
    // The narrowest number is 2 in slot 3; the newcomer of width 1 is not wider, so category 3
    // stays and its width becomes 2 + 1 = 3.
    SETCELLWIDTH(mixed, 7, 1);
    EXPECT_EQ(mixed.Cats, (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(mixed.Widths[2], 3.0f);
}

// The code is (metres + 10) * 1000, held within 0 to 65500, so heights below -10 m or above 55.5 m
// take the nearest limit. Halves go to the even code: -9.9375 gives 62.5 and becomes 62, while
// -9.8125 gives 187.5 and becomes 188.
TEST(ElevationCode, FloatToWord)
{
    struct Case {
        double metres;
        int expected;
    };
    const Case cases[] = {
        {-10.5, 0},       {-10, 0},        {-10.0000001, 0}, {55.5, 65500},  {60, 65500},
        {55.5000001, 65500}, {0, 10000},   {1, 11000},       {-9.999, 1},    {-1, 9000},
        // Exact halves in binary: (m + 10) * 1000 ends in .5 and goes to the even code.
        {-9.9375, 62},    {-9.8125, 188},  {0.0625, 10062},  {0.1875, 10188}, {45.5625, 55562},
        {-9.9990004, 1},  {-9.9994, 1},    {-9.9996, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToWord(c.metres), c.expected) << c.metres;

    // NaN has no nearest limit, so it is refused instead of being given a code.
    EXPECT_THROW(FloatToWord(std::numeric_limits<double>::quiet_NaN()), RangeError);
}

TEST(ElevationCode, WordToFloatAndRoundTrip)
{
    struct Case {
        int code;
        double metres;
    };
    // Decoding is code / 1000 - 10 and has no cap: 65535 gives 55.535, although FloatToWord never
    // produces a code above 65500.
    const Case cases[] = {{10000, 0}, {65500, 55.5}, {0, -10}, {1, -9.999}, {65535, 55.535}, {12345, 2.345}};
    for (const Case& c : cases) EXPECT_NEAR(WordToFloat(static_cast<uint16_t>(c.code)), c.metres, 1e-12) << c.code;
    // These two heights must come out exactly, not just within the tolerance used above.
    EXPECT_EQ(WordToFloat(10000), 0.0);
    EXPECT_EQ(WordToFloat(65500), 55.5);

    // Stops at 65500 because higher codes decode to heights above 55.5 m, which FloatToWord would
    // turn back into 65500. ASSERT ends the test at the first mismatch instead of reporting
    // thousands.
    for (int w = 0; w <= 65500; ++w)
        ASSERT_EQ(FloatToWord(WordToFloat(static_cast<uint16_t>(w))), w) << w;
}

}  // namespace
}  // namespace quelm
