#pragma once
// A cell position on a grid: X is the column, Y the row (row 0 at the top),
// and a line through two such positions.
#include <cstdint>

namespace quelm {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TLine {
    TPoint p1;
    TPoint p2;
    friend bool operator==(const TLine&, const TLine&) = default;
};

}  // namespace quelm
