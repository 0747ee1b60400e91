#pragma once
// A cell position on a grid: X is the column, Y the row (row 0 at the top),
// and a line through two such positions; and the same in fractional cells.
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

struct DPoint {
    double X = 0, Y = 0;
    friend bool operator==(const DPoint&, const DPoint&) = default;
};

struct DLine {
    DPoint p1, p2;
    friend bool operator==(const DLine&, const DLine&) = default;
};

}  // namespace quelm
