#pragma once
// TTimeSerSLR: a custom sea-level-rise scenario given as (year, rise in m)
// records counted from a base year.
#include <cstdint>
#include <string>

#include "core/stream.h"
#include "core/ts_record.h"

namespace quelm {

// The fewest bytes a series (without its records) and one of its records take,
// in the binary form and in the text form (each line its name, a colon, the
// shortest value and a one-byte line end), for the count checks of a loader.
inline constexpr int64_t TimeSerSLRBinaryBytes = 4 + 4 + 4 + 1;
inline constexpr int64_t TimeSerSLRTextBytes = 6 + 11 + 9 + 8;  // "Name:", "BaseYear:0", "NYears:0", "RunNow:"
inline constexpr int64_t TSRecordTextBytes = 17 + 18;           // "SLRArr[i].Year:0", "SLRArr[i].Value:0"

class TTimeSerSLR {
public:
    // Create: "New SLR Scenario", base year 1990, no records (room for 5), run.
    TTimeSerSLR();
    TTimeSerSLR(double ReadVersionNum, TStream* TS);
    virtual ~TTimeSerSLR() = default;
    TTimeSerSLR(const TTimeSerSLR&) = default;
    TTimeSerSLR& operator=(const TTimeSerSLR&) = default;
    TTimeSerSLR(TTimeSerSLR&&) noexcept = default;
    TTimeSerSLR& operator=(TTimeSerSLR&&) noexcept = default;

    // Replaces the series with the one read; on failure it is unchanged.
    void Load(double ReadVersionNum, TStream* TS);
    void Store(TStream* TS) const;

    int32_t NYears() const { return static_cast<int32_t>(SLRArr.size()); }

    std::string Name = "New SLR Scenario";
    int32_t BaseYear = 1990;   // the rise is 0 in this year
    bool RunNow = true;
    // Year and the rise since BaseYear in m, ascending years without repeats.
    TSRArray SLRArr;

    friend bool operator==(const TTimeSerSLR& a, const TTimeSerSLR& b)
    {
        return a.Name == b.Name && a.BaseYear == b.BaseYear && a.RunNow == b.RunNow && a.SLRArr == b.SLRArr;
    }
};

}  // namespace quelm
