/*
 * Stores one fresh-water inflow and answers the salinity model's questions about it: flow,
 * turbidity, wedge height, and volume against elevation. The reading constructor and Store are
 * mirror images, field by field in the same order, so a change to one needs the same change in the
 * other. Yearly values come from one shared interpolation. SaltHeight and the volume lookups also
 * rely on run-time fields that loading leaves at their defaults, so the flow geometry has to fill
 * those first.
 */
#include "core/fw_flow.h"

#include "core/errors.h"
#include "core/item_checks.h"
#include "core/item_stream.h"
#include "core/shared_routines.h"

namespace quelm {

namespace {

// The straight-line series lookup shared by flows and turbidities.
double SeriesByYear(const TSRArray& series, int32_t Yr, const char* missingMessage)
{
    if (series.empty()) throw QuelmError(missingMessage);
    // A single record holds for all years, and years before the first record take its value. The
    // loop below can therefore look back to k - 1.
    if (series.size() == 1 || Yr < series.front().Year) return series.front().Value;
    for (size_t k = 0; k < series.size(); ++k) {
        // With records (2000, 10) and (2010, 20), 2010 gives 20 here and 2004 gives 14 by
        // interpolation. The search stops at the first later record, so the years must ascend.
        if (series[k].Year == Yr) return series[k].Value;
        // k > 0 here: the first record is not later than Yr.
        if (series[k].Year > Yr)
            return LinearInterpolate(series[k - 1].Value, series[k].Value, series[k - 1].Year, series[k].Year, Yr,
                                     false);
    }
    return series.back().Value;
}

TSRArray ReadSeries(const std::string& countName, const std::string& yearName, const std::string& valueName)
{
    const int32_t n = ReadItemCount(countName, TSRecordBinaryBytes);
    TSRArray series;
    series.reserve(ReserveFor(n));
    for (int32_t i = 0; i < n; ++i) {
        TSRecord r;
        TSRead(yearName, r.Year);
        TSRead(valueName, r.Value);
        series.push_back(r);
    }
    return series;
}

void WriteSeries(const TSRArray& series, const std::string& countName, const std::string& yearName,
                 const std::string& valueName)
{
    TSWrite(countName, static_cast<int32_t>(series.size()));
    for (const TSRecord& r : series) {
        TSWrite(yearName, r.Year);
        TSWrite(valueName, r.Value);
    }
}

}  // namespace

// The zero turbidity record means that switching turbidities on yields 0 instead of the
// missing-data error. Flow has no such default, so FlowByYear fails until a record is added.
TFWFlow::TFWFlow() : Turbidities{{2000, 0}}, SavePoly(std::make_shared<TPolygon>()) {}

TFWFlow::TFWFlow(double ReadVersionNum, TStream* TS)
{
    TSRead("Name", Name);
    TSRead("UseTurbidities", UseTurbidities);
    TSRead("SWPPT", SWPPT);
    TSRead("FWPPT", FWPPT);
    TSRead("Origin_KM", Origin_km);
    Turbidities = ReadSeries("NTurbidities", "Turbidities[i].Year", "Turbidities[i].Value");
    MeanFlow = ReadSeries("NFlows", "MeanFlow[i].Year", "MeanFlow[i].Value");
    TSRead("ManningsN", ManningsN);
    TSRead("FlWidth", FlWidth);
    TSRead("SaltWedgeSlope", InitSaltWedgeSlope);
    TSRead("ExtentOnly", ExtentOnly);
    TSRead("TSElev", TSElev);
    SavePoly = std::make_shared<TPolygon>(ReadVersionNum, TS);
    const int32_t n = ReadItemCount("NumSegments", 16);
    OriginArr_.reserve(ReserveFor(n));
    MouthArr_.reserve(ReserveFor(n));
    for (int32_t i = 0; i < n; ++i) {
        TPoint o, m;
        TSRead("OriginArr[i-1].x", o.X);
        TSRead("OriginArr[i-1].y", o.Y);
        TSRead("MouthArr[i-1].x", m.X);
        TSRead("MouthArr[i-1].y", m.Y);
        AddSegment(o, m);
    }
    TSRead("SW_Z_Data", SW_Z_Data);
    TSRead("SW_Z_Mouth", SW_Z_Mouth);
}

// The temporary is read completely before the assignment, so an exception leaves this flow
// untouched. Its run-time fields hold their defaults and replace the old ones, and references into
// the old arrays become invalid.
void TFWFlow::Load(double ReadVersionNum, TStream* TS) { *this = TFWFlow(ReadVersionNum, TS); }

void TFWFlow::Store(TStream* TS) const
{
    TSWrite("Name", Name);
    TSWrite("UseTurbidities", UseTurbidities);
    TSWrite("SWPPT", SWPPT);
    TSWrite("FWPPT", FWPPT);
    TSWrite("Origin_KM", Origin_km);
    WriteSeries(Turbidities, "NTurbidities", "Turbidities[i].Year", "Turbidities[i].Value");
    WriteSeries(MeanFlow, "NFlows", "MeanFlow[i].Year", "MeanFlow[i].Value");
    TSWrite("ManningsN", ManningsN);
    TSWrite("FlWidth", FlWidth);
    TSWrite("SaltWedgeSlope", InitSaltWedgeSlope);
    TSWrite("ExtentOnly", ExtentOnly);
    TSWrite("TSElev", TSElev);
    // The reader expects a polygon at this place, so an empty one is written for a null pointer,
    // such as a moved-from flow has. Leaving it out would shift the fields that follow.
    if (SavePoly)
        SavePoly->Store(TS);
    else
        TPolygon().Store(TS);
    TSWrite("NumSegments", NumSegments());
    for (size_t j = 0; j < OriginArr_.size(); ++j) {
        TSWrite("OriginArr[i-1].x", OriginArr_[j].X);
        TSWrite("OriginArr[i-1].y", OriginArr_[j].Y);
        TSWrite("MouthArr[i-1].x", MouthArr_[j].X);
        TSWrite("MouthArr[i-1].y", MouthArr_[j].Y);
    }
    TSWrite("SW_Z_Data", SW_Z_Data);
    TSWrite("SW_Z_Mouth", SW_Z_Mouth);
}

void TFWFlow::ClearSegments()
{
    // Both arrays change together here and in AddSegment, because NumSegments counts origins only
    // and Store uses the same index for mouths.
    OriginArr_.clear();
    MouthArr_.clear();
}

void TFWFlow::AddSegment(const TPoint& Origin, const TPoint& Mouth)
{
    OriginArr_.push_back(Origin);
    MouthArr_.push_back(Mouth);
}

double TFWFlow::FlowByYear(int32_t Yr) const { return SeriesByYear(MeanFlow, Yr, "Flow Time-Series Data Missing."); }

double TFWFlow::TurbidityByYear(int32_t Yr) const
{
    // Tested first, so an empty series does no harm while turbidities are off.
    if (!UseTurbidities) return 1;
    return SeriesByYear(Turbidities, Yr, "Turbidity Time-Series Data Missing.");
}

double TFWFlow::SaltWedgeSlopeByYear(int32_t Yr) const
{
    // Year 0 precedes every record: the first record's flow.
    return InitSaltWedgeSlope + (FlowByYear(Yr) - FlowByYear(0)) * 2.8e-7;
}

double TFWFlow::SaltHeight(double TideHeight, double SLR, int32_t RSeg, int32_t Yr) const
{
    // Below 0.05 km the reach length stands in, at 0.1 km per segment: MaxRn 200 gives 20 km. With
    // origin 20, tide height 1, no SLR and slope 0.001, Toe is 151.8, so segment 150 gets 1 - 1.8
    // * 100 * 0.001 = 0.82 m.
    double Origin = Origin_km;
    if (Origin < 0.05) Origin = MaxRn * 0.1;
    // The toe of the wedge moves 4.82 km downstream per metre of water level.
    const double Toe = (Origin - (TideHeight + SLR) * 4.82) / 0.1;
    // It rises towards the mouth by the slope over the 100 m of each segment.
    return TideHeight - (Toe - RSeg) * 100 * SaltWedgeSlopeByYear(Yr);
}

namespace {

const TFTable& TableOf(const std::vector<TFTable>& tables, int32_t RSeg)
{
    // Before the geometry has built its tables, the list is empty and each segment number is
    // refused.
    if (RSeg < 0 || static_cast<size_t>(RSeg) >= tables.size())
        throw RangeError("River segment " + std::to_string(RSeg) + " has no volume table (0.." +
                         std::to_string(static_cast<int64_t>(tables.size()) - 1) + ")");
    return tables[static_cast<size_t>(RSeg)];
}

}  // namespace

double TFWFlow::VolumeByElev(double Elev, int32_t RSeg) const
{
    const TFTable& T = TableOf(FTables, RSeg);
    // Table entries are evenly spaced in elevation: TestMin -2 and TestRange 5.9 give steps of
    // 0.1, so -1.95 lies halfway between T[0] and T[1].
    auto E = [this](int32_t k) { return TestMin + k * TestRange / (FTableSize - 1); };
    if (Elev < TestMin) return T[0];
    if (Elev > TestMin + TestRange) return T[FTableSize - 1];
    for (int32_t k = 1; k < FTableSize; ++k)
        if (Elev < E(k)) return LinearInterpolate(T[k - 1], T[k], E(k - 1), E(k), Elev, false);
    // Reached when Elev equals the top of the range, as the comparison in the loop is strict.
    return T[FTableSize - 1];
}

double TFWFlow::ElevByVolume(double VolWat, int32_t RSeg) const
{
    const TFTable& T = TableOf(FTables, RSeg);
    auto E = [this](int32_t k) { return TestMin + k * TestRange / (FTableSize - 1); };
    if (VolWat < T[0]) return TestMin;
    if (VolWat > T[FTableSize - 1]) return TestMin + TestRange;
    // Volumes may repeat, and the strict comparison passes over equal entries, so the two
    // interpolated volumes differ and no division by zero arises. For volumes 0, 0, 10 a volume of
    // 0 gives E(1), the upper end of the flat stretch.
    for (int32_t k = 1; k < FTableSize; ++k)
        if (VolWat < T[k]) return LinearInterpolate(E(k - 1), E(k), T[k - 1], T[k], VolWat, false);
    return TestMin + TestRange;
}

}  // namespace quelm
