// The series tables of the editors as a model: the records a key command or a
// commit changes, the edit position that belongs to one table, and pasted
// cells laid onto a table without growing it.
#include <limits>

#include <gtest/gtest.h>

#include "core/grid_edit_state.h"
#include "core/grid_paste.h"
#include "core/series_edits.h"

namespace quelm {
namespace {

TEST(SeriesEdits, InsertAndDeleteStayWithinTheSeries)
{
    const TSRArray three = {{2000, 1}, {2010, 2}, {2020, 3}};
    const struct {
        const char* what;
        TSRArray before;
        bool insert;
        int32_t row;
        TSRArray after;
        bool changed;
    } cases[] = {
        {"insert into an empty series", {}, true, 1, {{0, 0}}, true},
        {"insert with no row chosen", {}, true, -1, {{0, 0}}, true},
        {"insert pushes the chosen row down", three, true, 2, {{2000, 1}, {0, 0}, {2010, 2}, {2020, 3}}, true},
        {"insert below the last record appends", three, true, 4, {{2000, 1}, {2010, 2}, {2020, 3}, {0, 0}}, true},
        {"insert far below appends", three, true, 40, {{2000, 1}, {2010, 2}, {2020, 3}, {0, 0}}, true},
        {"delete the last row", three, false, 3, {{2000, 1}, {2010, 2}}, true},
        {"delete the first row", three, false, 1, {{2010, 2}, {2020, 3}}, true},
        {"delete in an empty series", {}, false, 1, {}, false},
        {"delete the header", three, false, 0, three, false},
        {"delete a row the series does not have", three, false, 4, three, false},
    };
    for (const auto& c : cases) {
        TSRArray s = c.before;
        if (c.insert) {
            InsertSeriesRecord(s, c.row);
        } else {
            EXPECT_EQ(DeleteSeriesRecord(s, c.row), c.changed) << c.what;
        }
        EXPECT_EQ(s, c.after) << c.what;
    }
}

TEST(SeriesEdits, AYearIsTruncatedTowardZero)
{
    const struct {
        double typed;
        bool stored;
        int32_t year;
    } cases[] = {
        {2075.9, true, 2075},
        {-3.7, true, -3},
        {-0.5, true, 0},
        {2147483647.9, true, 2147483647},
        {2147483648.0, false, 2000},
        {-2147483649.0, false, 2000},
        {std::numeric_limits<double>::quiet_NaN(), false, 2000},
    };
    for (const auto& c : cases) {
        TSRArray s = {{2000, 5}};
        EXPECT_EQ(SetSeriesCell(s, 1, 0, c.typed), c.stored) << c.typed;
        EXPECT_EQ(s[0].Year, c.year) << c.typed;
        EXPECT_EQ(s[0].Value, 5) << c.typed;
    }
}

TEST(SeriesEdits, SortingByYearKeepsRecordsOfOneYearInOrder)
{
    TSRArray s = {{2050, 1}, {2000, 2}, {2050, 3}, {1990, 4}};
    SortSeriesByYear(s);
    EXPECT_EQ(s, (TSRArray{{1990, 4}, {2000, 2}, {2050, 1}, {2050, 3}}));
}

TEST(GridEditState, TypedTextWaitsForItsCellAndIsTakenOnce)
{
    GridEditState e;
    EXPECT_FALSE(e.Take());
    // Typing before any cell was entered makes the typed cell the entered one.
    e.Typed(1, 2, 1, "12.5");
    ASSERT_TRUE(e.Pending());
    auto taken = e.Take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Grid, 1);
    EXPECT_EQ(taken->Row, 2);
    EXPECT_EQ(taken->Col, 1);
    EXPECT_EQ(taken->Text, "12.5");
    EXPECT_FALSE(e.Take());
    EXPECT_EQ(e.EditRow, -1);

    // Text of another cell than the entered one is not kept.
    e.Enter(0, 1, 0);
    e.Typed(0, 2, 0, "1999");
    EXPECT_FALSE(e.Pending());
    e.Typed(0, 1, 0, "  1999 ");
    EXPECT_EQ(e.Take()->Text, "1999");

    // A cleared cell is taken as empty text; the header and label columns are not taken.
    e.Enter(0, 3, 1);
    e.Typed(0, 3, 1, "");
    taken = e.Take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Text, "");
    e.Enter(0, 0, 1);
    e.Typed(0, 0, 1, "5");
    EXPECT_FALSE(e.Take());
    e.Enter(0, 2, 0);
    e.Typed(0, 2, 0, "5");
    EXPECT_FALSE(e.Take(1, 1));
    EXPECT_TRUE(e.Take(1, 0));

    // Escape takes the text back; the cell stays entered.
    e.Enter(0, 2, 1);
    e.Typed(0, 2, 1, "7");
    e.Revert();
    EXPECT_FALSE(e.Take());
    EXPECT_TRUE(e.IsEntered(0, 2, 1));
}

TEST(GridEditState, AKeyCommandActsOnlyOnTheTableThatChoseTheRow)
{
    GridEditState e;
    EXPECT_EQ(e.KeyRow(0), 0);
    e.Enter(0, 3, 1);
    e.Typed(0, 3, 1, "4");
    EXPECT_EQ(e.KeyRow(0), 3);
    // The other table's row is no row of this one.
    EXPECT_EQ(e.KeyRow(1), 0);
    // Text still pending goes into its record first; the row stays chosen.
    const auto taken = e.TakeKeepingCell();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Grid, 0);
    EXPECT_EQ(e.KeyRow(0), 3);
    EXPECT_FALSE(e.Pending());
    e.Enter(1, 0, 0);  // the header of the other table
    EXPECT_EQ(e.KeyRow(1), 0);
}

TEST(GridPaste, PastedCellsLandInsideTheTableOnly)
{
    // A table of a header and two records, two columns; the paste starts at
    // record 2's year.
    const auto cells = PastedCells("2050\t1.5\textra\r\n2060\t2.5\r\n2070\t3.5\r\n", 2, 0, 3, 2);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].Row, 2);
    EXPECT_EQ(cells[0].Col, 0);
    EXPECT_EQ(cells[0].Text, "2050");
    EXPECT_EQ(cells[1].Row, 2);
    EXPECT_EQ(cells[1].Col, 1);
    EXPECT_EQ(cells[1].Text, "1.5");
    // From the second column: the first cell of each row goes there, the rest is dropped.
    const auto right = PastedCells("a\tb\r\nc\td\r\n", 1, 1, 3, 2);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(right[0].Text, "a");
    EXPECT_EQ(right[1].Row, 2);
    EXPECT_EQ(right[1].Text, "c");
    EXPECT_TRUE(PastedCells("x\r\n", 5, 0, 3, 2).empty());
    EXPECT_TRUE(PastedCells("x\r\n", -1, 0, 3, 2).empty());
}

}  // namespace
}  // namespace quelm
