#pragma once
// TFWFlow: one fresh-water inflow of the site. A polygon marks the extent of
// fresh-water influence; unless the flow only marks that extent, a channel of
// straight segments runs from the upstream origin to the mouth, with yearly
// series of mean flow and turbidity and a salt-wedge model.
//
// Stored fields are kept apart from the run-time fields that the flow
// geometry derives before the salinity model runs; loading always leaves the
// run-time fields empty so that they are rebuilt.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/grid_point.h"
#include "core/polygon.h"
#include "core/stream.h"
#include "core/ts_record.h"

namespace quelm {

class TSubSite;

// Volume of water (m3) a river segment holds with the water at TestMin +
// k * TestRange / 59, k = 0 to 59; volumes do not decrease with k.
inline constexpr int32_t FTableSize = 60;
using TFTable = std::array<double, FTableSize>;

class TFWFlow {
public:
    // Create: "New Flow", SWPPT 30, one turbidity record (2000, 0), no flow
    // records, an empty polygon, no channel.
    TFWFlow();
    TFWFlow(double ReadVersionNum, TStream* TS);
    virtual ~TFWFlow() = default;
    TFWFlow(const TFWFlow&) = delete;
    TFWFlow& operator=(const TFWFlow&) = delete;
    TFWFlow(TFWFlow&&) noexcept = default;
    TFWFlow& operator=(TFWFlow&&) noexcept = default;

    // Reads the file form into this flow (the editor's restore on cancel): the
    // run-time fields and ScalePoly are emptied. On failure it is unchanged.
    void Load(double ReadVersionNum, TStream* TS);
    void Store(TStream* TS) const;

    int32_t NTurbidities() const { return static_cast<int32_t>(Turbidities.size()); }
    int32_t NFlows() const { return static_cast<int32_t>(MeanFlow.size()); }

    // Channel segment j runs from OriginArr()[j] to MouthArr()[j], run-grid cells.
    int32_t NumSegments() const { return static_cast<int32_t>(OriginArr_.size()); }
    const std::vector<TPoint>& OriginArr() const { return OriginArr_; }
    const std::vector<TPoint>& MouthArr() const { return MouthArr_; }
    void ClearSegments();
    void AddSegment(const TPoint& Origin, const TPoint& Mouth);

    // Series values for a year: before the first record its value, between two
    // records the straight line, after the last its value. An empty series
    // fails with "Flow Time-Series Data Missing." / "Turbidity Time-Series
    // Data Missing."; with turbidities off TurbidityByYear is 1.
    double FlowByYear(int32_t Yr) const;
    double TurbidityByYear(int32_t Yr) const;
    // InitSaltWedgeSlope + (FlowByYear(Yr) - first record's flow) * 2.8e-7.
    double SaltWedgeSlopeByYear(int32_t Yr) const;
    // Elevation (m relative to MTL) of the salt wedge in river segment RSeg.
    double SaltHeight(double TideHeight, double SLR, int32_t RSeg, int32_t Yr) const;
    // Lookups in the volume table of river segment RSeg (a RangeError when the
    // flow geometry has no table for it).
    double VolumeByElev(double Elev, int32_t RSeg) const;
    double ElevByVolume(double VolWat, int32_t RSeg) const;

    // Stored fields.
    std::string Name = "New Flow";
    bool ExtentOnly = false;
    bool UseTurbidities = false;
    double SWPPT = 30;      // ppt
    double FWPPT = 0;       // ppt
    double Origin_km = 0;   // below 0.05: the end of the flow's reach
    TSRArray Turbidities;   // (year, factor), ascending years
    TSRArray MeanFlow;      // (year, m3/s), ascending years
    double ManningsN = 0;   // kept in files, not used in computations
    double FlWidth = 0;     // kept in files, not used in computations
    double InitSaltWedgeSlope = 0;  // m/m
    double TSElev = 0;      // m above MTL; kept, shown and edited only
    std::shared_ptr<TPolygon> SavePoly;   // never null
    std::shared_ptr<TPolygon> ScalePoly;  // run grid: a copy made by the grid scaling
    double SW_Z_Mouth = 0, SW_Z_Data = 0; // kept in files, not used in computations

    // Run-time fields of the flow geometry. The per-tide-level arrays are
    // indexed by SalIndex(tide level 1..4), then by river segment.
    std::array<std::vector<float>, 4> RetTime, WaterZ, XS_Salinity;
    std::vector<TSubSite*> SubsiteArr;   // not owned
    std::vector<TFTable> FTables;
    std::vector<float> D2Origin;
    std::vector<int32_t> NumCells;
    double EstuaryLength = 0;            // km
    std::vector<TLine> OriginLine, PlumeLine;
    std::vector<TPoint> Midpts;
    int32_t MaxRn = 0;
    double TestMin = 0, TestRange = 0;   // m
    TSubSite* OceanSubsite = nullptr;    // not owned
    bool RetentionInitialized = false;

private:
    std::vector<TPoint> OriginArr_, MouthArr_;
};

}  // namespace quelm
