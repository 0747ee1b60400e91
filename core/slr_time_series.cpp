/*
 * Reads and writes one series as named items, whose order the loading constructor and Store must
 * keep identical.
 */
#include "core/slr_time_series.h"

#include "core/item_checks.h"
#include "core/item_stream.h"

namespace quelm {

// Sets aside capacity only; the series starts without records.
TTimeSerSLR::TTimeSerSLR() { SLRArr.reserve(5); }

TTimeSerSLR::TTimeSerSLR(double ReadVersionNum, TStream* TS)
{
    TSRead("Name", Name);
    TSRead("BaseYear", BaseYear);
    // RunNow comes between the count and the records.
    const int32_t n = ReadItemCount("NYears", TSRecordBinaryBytes, TSRecordTextBytes);
    TSRead("RunNow", RunNow);
    SLRArr.reserve(ReserveFor(n));
    for (int32_t i = 0; i < n; ++i) {
        TSRecord r;
        TSRead("SLRArr[i].Year", r.Year);
        TSRead("SLRArr[i].Value", r.Value);
        SLRArr.push_back(r);
    }
}

// The new series is read completely before the assignment, so a read that throws leaves this one
// unchanged.
void TTimeSerSLR::Load(double ReadVersionNum, TStream* TS) { *this = TTimeSerSLR(ReadVersionNum, TS); }

void TTimeSerSLR::Store(TStream* TS) const
{
    TSWrite("Name", Name);
    TSWrite("BaseYear", BaseYear);
    TSWrite("NYears", NYears());
    TSWrite("RunNow", RunNow);
    for (const TSRecord& r : SLRArr) {
        // The "[i]" is literal text, the same for every record.
        TSWrite("SLRArr[i].Year", r.Year);
        TSWrite("SLRArr[i].Value", r.Value);
    }
}

}  // namespace quelm
