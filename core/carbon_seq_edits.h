#pragma once
// The table rules of the carbon sequestration editor, on the land categories.
// Rows are numbered as the table shows them: row 0 is the title row, row r
// category r - 1. Column 0 is the name, 1 to 3 the coefficients "m ab",
// "R sc" and "E CH4", 4 the reference note.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/categories.h"

namespace quelm {

inline constexpr int32_t CarbonSeqCols = 5;

// The carbon fields of one category, as the editor changes them.
struct CarbonSeqValues {
    double mab = 0, Rsc = 0, ECH4 = 0;
    std::string CSeqNotes;
    friend bool operator==(const CarbonSeqValues&, const CarbonSeqValues&) = default;
};

// The carbon fields of every category, in list order.
std::vector<CarbonSeqValues> CarbonSeqValuesOf(const TCategories& Cats);
// Puts the fields back into the categories themselves: the list and every
// category object stay where they are, so whatever refers to them still
// does. Categories beyond the shorter of the two are left alone.
void RestoreCarbonSeqValues(TCategories& Cats, const std::vector<CarbonSeqValues>& Values);

// Stores a committed cell: columns 1 to 3 take Number (the cell's text read
// as a number, none when it is not one), column 4 takes Text as the note.
// False, and nothing stored, for the title row or the name column, a cell
// outside the table, a missing or infinite number, or a note longer than a
// simulation file can hold.
bool SetCarbonSeqCell(TCategories& Cats, int32_t Row, int32_t Col, const std::string& Text,
                      std::optional<double> Number);

}  // namespace quelm
