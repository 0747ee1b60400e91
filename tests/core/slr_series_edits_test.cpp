/*
 * Exercises the edits that act on an SLR series by grid row, and the splitting of pasted text into
 * rows and cells. Row 0 is the header and row n stands for `SLRArr[n - 1]`, with the year in
 * column 0 and the rise in column 1. The series tests compare the whole record array after an
 * edit, so a change that leaks into a neighbouring record fails as well. The paste test needs no
 * series.
 */
#include "core/slr_series_edits.h"

#include <limits>

#include <gtest/gtest.h>

#include "core/grid_paste.h"

namespace quelm {
namespace {

TTimeSerSLR WithRecords(TSRArray records)
{
    TTimeSerSLR s;
    s.SLRArr = std::move(records);
    return s;
}

TEST(SLRSeriesEdits, ACellTakesTheTruncatedYearOrTheRiseOfItsRecordOnly)
{
    // Years are cut toward zero: 2075.9 becomes 2075 and -12.7 becomes -12, where rounding down
    // would give -13. 3e9 is refused because int32_t ends at 2147483647, and a rise must be
    // finite.
    const TSRArray two = {{2050, 0.5}, {2100, 1.0}};
    const struct {
        int32_t row, col;
        double value;
        bool stored;
        TSRArray after;
    } cases[] = {
        {1, 0, 2075.9, true, {{2075, 0.5}, {2100, 1.0}}},
        {2, 0, -12.7, true, {{2050, 0.5}, {-12, 1.0}}},
        {2, 1, 0.125, true, {{2050, 0.5}, {2100, 0.125}}},
        {0, 0, 2000, false, two},   // the header
        {3, 1, 2.0, false, two},    // below the last record
        {1, 2, 2.0, false, two},    // beyond the two columns
        {1, -1, 2.0, false, two},
        {1, 0, 3e9, false, two},    // no 32-bit year
        {1, 1, std::numeric_limits<double>::infinity(), false, two},
        {1, 1, std::numeric_limits<double>::quiet_NaN(), false, two},
    };
    for (const auto& c : cases) {
        // Each case starts from its own copy, so a stored value cannot carry over into the next
        // case.
        TTimeSerSLR s = WithRecords(two);
        EXPECT_EQ(SetSeriesCell(s, c.row, c.col, c.value), c.stored) << c.row << "," << c.col << " " << c.value;
        EXPECT_EQ(s.SLRArr, c.after) << c.row << "," << c.col << " " << c.value;
    }
}

TEST(SLRSeriesEdits, DeletingAndInsertingMoveTheLaterRecords)
{
    const TSRArray three = {{2025, 0.1}, {2050, 0.4}, {2100, 1.0}};
    TTimeSerSLR s = WithRecords(three);
    EXPECT_TRUE(DeleteSeriesRecord(s, 2));
    EXPECT_EQ(s.SLRArr, (TSRArray{{2025, 0.1}, {2100, 1.0}}));
    // Row 3 named a record until the deletion above; with two left it is past the end and must
    // change nothing.
    for (int32_t row : {0, 3, -1}) {
        EXPECT_FALSE(DeleteSeriesRecord(s, row)) << row;
        EXPECT_EQ(s.NYears(), 2);
    }

    // A blank {0, 0} record goes in before the given row. Rows below 1 act as row 1, and rows past
    // the last record append, so 4 and 9 give the same result.
    const struct {
        int32_t row;
        TSRArray after;
    } inserts[] = {
        {1, {{0, 0}, {2025, 0.1}, {2050, 0.4}, {2100, 1.0}}},
        {0, {{0, 0}, {2025, 0.1}, {2050, 0.4}, {2100, 1.0}}},
        {-1, {{0, 0}, {2025, 0.1}, {2050, 0.4}, {2100, 1.0}}},
        {3, {{2025, 0.1}, {2050, 0.4}, {0, 0}, {2100, 1.0}}},
        {4, {{2025, 0.1}, {2050, 0.4}, {2100, 1.0}, {0, 0}}},
        {9, {{2025, 0.1}, {2050, 0.4}, {2100, 1.0}, {0, 0}}},
    };
    for (const auto& c : inserts) {
        TTimeSerSLR t = WithRecords(three);
        InsertSeriesRecord(t, c.row);
        EXPECT_EQ(t.SLRArr, c.after) << c.row;
    }
    TTimeSerSLR empty;
    InsertSeriesRecord(empty, 1);
    EXPECT_EQ(empty.SLRArr, (TSRArray{{0, 0}}));
}

TEST(SLRSeriesEdits, SortingPutsTheYearsInAscendingOrder)
{
    // Both 2050 records survive, 0.4 still ahead of 0.5 as in the input, and the blank year 0
    // moves to the front.
    TTimeSerSLR s = WithRecords({{2100, 1.0}, {2050, 0.4}, {0, 0}, {2050, 0.5}, {2025, 0.1}});
    SortSeriesByYear(s);
    EXPECT_EQ(s.SLRArr, (TSRArray{{0, 0}, {2025, 0.1}, {2050, 0.4}, {2050, 0.5}, {2100, 1.0}}));
    TTimeSerSLR none;
    SortSeriesByYear(none);
    EXPECT_EQ(none.NYears(), 0);
}

TEST(GridPaste, LinesEndAtACarriageReturnOrALineFeedAndCellsAtTabs)
{
    using Rows = std::vector<std::vector<std::string>>;
    // "\r\n" counts as one line end but "\n\r" as two, so "b\n\r" gives {"b"} and then a row with
    // one empty cell.
    const struct {
        const char* text;
        Rows rows;
    } cases[] = {
        {"2050\t0.4\r\n2100\t1.0\r\n", {{"2050", "0.4"}, {"2100", "1.0"}}},
        {"2050\t0.4\r2100\t1.0\r", {{"2050", "0.4"}, {"2100", "1.0"}}},
        {"2050\t0.4\n2100\t1.0\n", {{"2050", "0.4"}, {"2100", "1.0"}}},
        {"2050\t0.4\r\n2100\t1.0", {{"2050", "0.4"}}},  // the unended last line is no row
        {"0.4", {}},
        {"", {}},
        {"\r\n", {{""}}},
        {"a\t\tc\r\n", {{"a", "", "c"}}},
        {"a\r\r\nb\n\r", {{"a"}, {""}, {"b"}, {""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(PastedRows(c.text), c.rows) << c.text;
}

}  // namespace
}  // namespace quelm
