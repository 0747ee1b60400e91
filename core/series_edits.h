#pragma once
// The table rules of the editors' yearly series (the custom sea-level series,
// the fresh-water flows' mean flows and turbidities). Rows are numbered as the
// table shows them: row 0 is the header, row 1 the first record. Column 0 is
// the year, column 1 the value. Every rule stays within the series it is
// given: a row that is not one of its records changes nothing.
#include <cstdint>

#include "core/ts_record.h"

namespace quelm {

// Stores Value into the record at Row: column 0 the year (Value truncated
// toward zero), column 1 the value. False, and nothing stored, when Row is not
// one of the records, Col not one of the two columns, Value not finite or the
// year beyond a 32-bit integer.
bool SetSeriesCell(TSRArray& S, int32_t Row, int32_t Col, double Value);

// Removes the record at Row, moving the later ones up; false when Row is not
// one of the records.
bool DeleteSeriesRecord(TSRArray& S, int32_t Row);

// Puts the record year 0, value 0 at Row (at row 1 when Row is 0 or less, after
// the last record when Row lies beyond it), moving the records from Row on down.
void InsertSeriesRecord(TSRArray& S, int32_t Row);

// The records in ascending years (records of equal years keep their order).
void SortSeriesByYear(TSRArray& S);

}  // namespace quelm
