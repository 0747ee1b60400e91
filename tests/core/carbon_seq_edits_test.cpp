// The carbon sequestration editor's table rules and its in-place restore.
#include "core/carbon_seq_edits.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/item_stream.h"

namespace quelm {
namespace {

// Every carbon value depends on the index: category 0 has mab 1, category 2 has mab 3 and "note
// 2". A write to the wrong row therefore shows when the lists are compared.
TCategories ThreeCategories()
{
    TCategories cats;
    cats.Cats.resize(3);
    for (int i = 0; i < 3; ++i) {
        TCategory& c = cats.Cats[static_cast<size_t>(i)];
        c.TextName = "Cat " + std::to_string(i);
        c.mab = 1 + i;
        c.Rsc = 0.1 * (i + 1);
        c.ECH4 = 0.01 * (i + 1);
        c.CSeqNotes = "note " + std::to_string(i);
    }
    return cats;
}

TEST(CarbonSeqEditsTest, CellsStoreTheirFieldOrNothing)
{
    // Row 0 of the table holds the titles and column 0 the names, so row 1 is category 0. The
    // number is empty when the text is not a number.
    struct Case {
        int32_t row, col;
        std::string text;
        std::optional<double> number;
        bool stored;
    } cases[] = {
        {1, 1, "5.5", 5.5, true},  {2, 2, "0.3", 0.3, true},  {3, 3, "-1", -1, true},
        {1, 4, " as typed ", std::nullopt, true},            // a note keeps its blanks
        {2, 4, "", std::nullopt, true},                       // an empty note clears it
        {1, 1, "abc", std::nullopt, false},                   // no number
        {1, 2, "inf", std::numeric_limits<double>::infinity(), false},
        {0, 1, "7", 7, false},  {1, 0, "Name", std::nullopt, false},   // titles and names
        {4, 1, "7", 7, false},  {1, 5, "7", 7, false},  {-1, 1, "7", 7, false},
        {1, 4, std::string(MaxBinaryStringLength + 1, 'x'), std::nullopt, false},
    };
    for (const Case& c : cases) {
        TCategories cats = ThreeCategories();
        const auto before = CarbonSeqValuesOf(cats);
        EXPECT_EQ(SetCarbonSeqCell(cats, c.row, c.col, c.text, c.number), c.stored) << c.row << "," << c.col;
        auto expected = before;
        // A refused cell leaves this copy as it was, so the comparison below also proves that
        // nothing changed. Each stored case for columns 1 to 3 has a number to dereference.
        if (c.stored) {
            CarbonSeqValues& v = expected[static_cast<size_t>(c.row - 1)];
            if (c.col == 1) v.mab = *c.number;
            if (c.col == 2) v.Rsc = *c.number;
            if (c.col == 3) v.ECH4 = *c.number;
            if (c.col == 4) v.CSeqNotes = c.text;
        }
        EXPECT_EQ(CarbonSeqValuesOf(cats), expected) << c.row << "," << c.col;
    }
}

TEST(CarbonSeqEditsTest, RestorePutsTheValuesBackIntoTheSameObjects)
{
    TCategories cats = ThreeCategories();
    const auto snapshot = CarbonSeqValuesOf(cats);
    // The address is kept to show that restoring writes into the objects already in the list, so
    // that pointers to them stay valid.
    const TCategory* first = &cats.Cats[0];
    cats.SetCSeqDefaults(false);
    SetCarbonSeqCell(cats, 3, 4, "changed", std::nullopt);
    ASSERT_NE(CarbonSeqValuesOf(cats), snapshot);

    RestoreCarbonSeqValues(cats, snapshot);
    EXPECT_EQ(CarbonSeqValuesOf(cats), snapshot);
    EXPECT_EQ(&cats.Cats[0], first);
    EXPECT_EQ(cats.Cats[2].TextName, "Cat 2");

    // A snapshot of another length restores what both have.
    RestoreCarbonSeqValues(cats, {{9, 9, 9, "nine"}});
    // The snapshot of one entry reaches category 0; category 1 keeps the 2 it got from the
    // fixture.
    EXPECT_EQ(cats.Cats[0].mab, 9);
    EXPECT_EQ(cats.Cats[1].mab, 2);
}

}  // namespace
}  // namespace quelm
