#pragma once
// TTimeSerSLR: a custom sea-level-rise scenario given as (year, rise in m)
// records counted from a base year.
#include <cstdint>
#include <string>

#include "core/stream.h"
#include "core/ts_record.h"

namespace quelm {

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
