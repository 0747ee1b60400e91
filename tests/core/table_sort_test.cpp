/*
 * Sorts small tables of text cells by one column and checks the resulting row order. A callback
 * says whether a column holds text or numbers, and a NumberLocale says how number texts are read.
 * Column pulls out the names after a sort, so an expected order can be given as a plain list.
 */
#include "core/table_sort.h"

#include <gtest/gtest.h>

namespace quelm {
namespace {

// Column 0 text, column 1 numbers.
bool FirstIsText(size_t Col) { return Col == 0; }

std::vector<std::string> Column(const TableRows& Rows, size_t Col)
{
    std::vector<std::string> out;
    for (const auto& r : Rows) out.push_back(r[Col]);
    return out;
}

TEST(TableSort, TextIgnoresCaseAndNumbersCompareAsNumbers)
{
    // Compared as text, 10 and 100 would come before 9, so the numeric cases fail if the column
    // kind is ignored.
    const TableRows rows = {{"marsh", "10"}, {"Beach", "9"}, {"ocean", "-2.5"}, {"Dune", "100"}};
    const struct {
        size_t col;
        bool up;
        std::vector<std::string> names;
    } cases[] = {
        {0, true, {"Beach", "Dune", "marsh", "ocean"}},
        {0, false, {"ocean", "marsh", "Dune", "Beach"}},
        {1, true, {"ocean", "Beach", "marsh", "Dune"}},
        {1, false, {"Dune", "marsh", "Beach", "ocean"}},
    };
    for (const auto& c : cases) {
        TableRows t = rows;
        const auto order = SortTableRows(t, c.col, c.up, FirstIsText, NumberLocale{});
        // The returned order holds, for each new position, the row's index in the unsorted table.
        EXPECT_EQ(Column(t, 0), c.names) << c.col << c.up;
        // The order tells where each row came from.
        for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i], rows[order[i]]);
    }
}

TEST(TableSort, RowsWithoutAValueKeepTheirPlaces)
{
    // Rows c and b have blank cells and hold positions 0 and 2, while the 3 and the 1 change
    // places between positions 1 and 3.
    TableRows t = {{"c", ""}, {"a", "3"}, {"b", " "}, {"d", "1"}, {"e", "x"}};
    SortTableRows(t, 1, true, FirstIsText, NumberLocale{});
    EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"c", "d", "b", "a", "e"}));
    // A table without values in the column is left as it is.
    TableRows empty = {{"b", ""}, {"a", ""}};
    SortTableRows(empty, 1, true, FirstIsText, NumberLocale{});
    EXPECT_EQ(Column(empty, 0), (std::vector<std::string>{"b", "a"}));
}

TEST(TableSort, NumbersAreReadInTheUsersLocale)
{
    NumberLocale comma;
    comma.DecimalPoint = ",";
    comma.Parse = [](const std::string& t) -> std::optional<double> {
        std::string s = t;
        for (char& ch : s)
            if (ch == ',') ch = '.';
        return std::stod(s);
    };
    // Read with a decimal comma these are 1.5, 1.25 and 10, so b comes before a.
    TableRows t = {{"a", "1,5"}, {"b", "1,25"}, {"c", "10"}};
    SortTableRows(t, 1, true, FirstIsText, comma);
    EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"b", "a", "c"}));
}

}  // namespace
}  // namespace quelm
