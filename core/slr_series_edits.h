#pragma once
// The table rules of the sea-level series editor, on one series: the rules of
// every yearly series (core/series_edits.h) on its records. Column 0 is the
// year, column 1 the rise in m.
#include <cstdint>

#include "core/series_edits.h"
#include "core/slr_time_series.h"

namespace quelm {

inline bool SetSeriesCell(TTimeSerSLR& S, int32_t Row, int32_t Col, double Value)
{
    return SetSeriesCell(S.SLRArr, Row, Col, Value);
}
inline bool DeleteSeriesRecord(TTimeSerSLR& S, int32_t Row) { return DeleteSeriesRecord(S.SLRArr, Row); }
inline void InsertSeriesRecord(TTimeSerSLR& S, int32_t Row) { InsertSeriesRecord(S.SLRArr, Row); }
inline void SortSeriesByYear(TTimeSerSLR& S) { SortSeriesByYear(S.SLRArr); }

}  // namespace quelm
