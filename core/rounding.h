#pragma once
// Rounding as the model defines it: halves go to the even neighbour (2.5 -> 2,
// 3.5 -> 4). Every rounding of the project goes through Round so that results
// match to the last cell.
#include <cfenv>
#include <cmath>
#include <cstdint>

#include "core/errors.h"

namespace quelm {

// Rounds half to even. A value that no 64-bit integer holds (or NaN) raises a
// RangeError rather than wrapping.
inline int64_t Round(double value)
{
    // nearbyint rounds in the current mode, which the program never changes
    // from the default round-to-nearest-even.
    const double r = std::nearbyint(value);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw RangeError("Invalid floating point operation: cannot round " + std::to_string(value));
    return static_cast<int64_t>(r);
}

// Drops the fraction toward zero, with the same range check as Round.
inline int64_t Trunc(double value)
{
    const double t = std::trunc(value);
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        throw RangeError("Invalid floating point operation: cannot truncate " + std::to_string(value));
    return static_cast<int64_t>(t);
}

}  // namespace quelm
