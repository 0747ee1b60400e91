#pragma once
// One record of a yearly series: a year and its value. Shared by the
// sea-level-rise time series and the fresh-water flow series.
#include <cstdint>
#include <vector>

namespace quelm {

struct TSRecord {
    int32_t Year = 0;
    double Value = 0;
    friend bool operator==(const TSRecord&, const TSRecord&) = default;
};
using TSRArray = std::vector<TSRecord>;

// Bytes a record takes at least in the binary form (integer and double), for
// the count checks of a loader.
inline constexpr int64_t TSRecordBinaryBytes = 12;

}  // namespace quelm
