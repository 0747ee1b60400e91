/*
 * Edits the records of one series in place, addressed by table row: row n is SLRArr[n - 1].
 * Changing a year or inserting a record leaves the order alone until SortSeriesByYear is called.
 */
#include "core/slr_series_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelm {
namespace {

bool IsRecordRow(const TTimeSerSLR& S, int32_t Row) { return Row >= 1 && Row <= S.NYears(); }

}  // namespace

bool SetSeriesCell(TTimeSerSLR& S, int32_t Row, int32_t Col, double Value)
{
    if (!IsRecordRow(S, Row) || (Col != 0 && Col != 1) || !std::isfinite(Value)) return false;
    TSRecord& r = S.SLRArr[static_cast<size_t>(Row - 1)];
    if (Col == 1) {
        r.Value = Value;
        return true;
    }
    // A year of 2050.9 becomes 2050; the range test must precede the cast, which is undefined for
    // values that do not fit.
    const double year = std::trunc(Value);
    if (year < std::numeric_limits<int32_t>::min() || year > std::numeric_limits<int32_t>::max()) return false;
    r.Year = static_cast<int32_t>(year);
    return true;
}

bool DeleteSeriesRecord(TTimeSerSLR& S, int32_t Row)
{
    if (!IsRecordRow(S, Row)) return false;
    S.SLRArr.erase(S.SLRArr.begin() + (Row - 1));
    return true;
}

void InsertSeriesRecord(TTimeSerSLR& S, int32_t Row)
{
    // With three records, row 0 inserts at the front and row 9 appends.
    const int32_t at = std::clamp(Row, 1, S.NYears() + 1) - 1;
    S.SLRArr.insert(S.SLRArr.begin() + at, TSRecord{});
}

void SortSeriesByYear(TTimeSerSLR& S)
{
    // Records of the same year keep their relative order.
    std::stable_sort(S.SLRArr.begin(), S.SLRArr.end(),
                     [](const TSRecord& a, const TSRecord& b) { return a.Year < b.Year; });
}

}  // namespace quelm
