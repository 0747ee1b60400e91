/*
 * Edits a yearly series in place by table row, where row r is element r - 1 of the vector.
 */
#include "core/series_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelm {
namespace {

bool IsRecordRow(const TSRArray& S, int32_t Row) { return Row >= 1 && static_cast<size_t>(Row) <= S.size(); }

}  // namespace

bool SetSeriesCell(TSRArray& S, int32_t Row, int32_t Col, double Value)
{
    if (!IsRecordRow(S, Row) || (Col != 0 && Col != 1) || !std::isfinite(Value)) return false;
    TSRecord& r = S[static_cast<size_t>(Row - 1)];
    if (Col == 1) {
        r.Value = Value;
        return true;
    }
    const double year = std::trunc(Value);
    // Compared as doubles before the cast, which is undefined for a value out of range. A year of
    // 2025.9 is stored as 2025.
    if (year < std::numeric_limits<int32_t>::min() || year > std::numeric_limits<int32_t>::max()) return false;
    r.Year = static_cast<int32_t>(year);
    return true;
}

bool DeleteSeriesRecord(TSRArray& S, int32_t Row)
{
    if (!IsRecordRow(S, Row)) return false;
    S.erase(S.begin() + (Row - 1));
    return true;
}

void InsertSeriesRecord(TSRArray& S, int32_t Row)
{
    // With 3 records, row 9 is clamped to 4 and gives offset 3, the end; row 0 gives offset 0.
    const int32_t at = std::clamp(Row, 1, static_cast<int32_t>(S.size()) + 1) - 1;
    S.insert(S.begin() + at, TSRecord{});
}

void SortSeriesByYear(TSRArray& S)
{
    std::stable_sort(S.begin(), S.end(), [](const TSRecord& a, const TSRecord& b) { return a.Year < b.Year; });
}

}  // namespace quelm
