#pragma once
// The texts of the map window's hover: the four labels above the map (column,
// row, lowest elevation and dominant category of the cell under the pointer)
// and the lines of the floating information box, which describes the cell,
// its subsite, its fresh-water flows, or the road piece or infrastructure
// point under the pointer. They only read the model.
//
// Numbers have 4 significant digits unless a line says otherwise, with the
// decimal separator given (the user's); integers are written plainly.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quelm {

class TQUELM_Simulation;
class TPointInfrastructure;
class TRoadInfrastructure;
struct PointRec;
struct LineRec;

struct PointerLabels {
    std::string X, Y, Elev, Category;  // "X 3", "Y 7", "Elev: 1.25", the category's name
};
// The labels of run cell (Row, Col); the elevation has 8 significant digits.
PointerLabels CellPointerLabels(const TQUELM_Simulation& SS, int32_t Row, int32_t Col,
                                const std::string& DecimalPoint = ".");

// "Cell Attributes": the category slots' widths and minimum elevations, wave
// power and erosion, storm surges, salinities (with flows), the dike crest,
// fetch, accretion by each slot's model, uplift, erosion losses, the datum
// correction, the distances to the tide lines and the SAV probability, each
// line only where the cell has that value.
std::vector<std::string> CellAttributeLines(const TQUELM_Simulation& SS, int32_t Row, int32_t Col,
                                            const std::string& DecimalPoint = ".");
// "SubSite Attributes": the parameters of the subsite that holds the cell
// (6 significant digits, 8 where noted).
std::vector<std::string> SubSiteAttributeLines(const TQUELM_Simulation& SS, int32_t Row, int32_t Col,
                                               const std::string& DecimalPoint = ".");

// The river kilometre of run cell (Row, Col) along the channel of flow FWNum.
using RiverKmFn = std::function<double(int32_t Row, int32_t Col, int32_t FWNum)>;
// The river segment (0.1 km long) of a river kilometre.
int32_t RiverSegment(double RKM);
// "Salinity Info": for every flow whose extent holds the cell, its river
// kilometre, segment and the segment's retention, water level, salt wedge,
// volume and salinity at MLLW; "No Freshwater Influence" without one. A
// segment beyond the flow's tables is named and not read.
std::vector<std::string> SalinityInfoLines(const TQUELM_Simulation& SS, int32_t Row, int32_t Col,
                                           const RiverKmFn& RiverKM, const std::string& DecimalPoint = ".");
inline constexpr const char* SegmentBeyondTables = "  Segment beyond the flow's tables";

// The box over an infrastructure point and over a road piece (at map column
// MapX, row MapY).
std::vector<std::string> PointInfoLines(const TPointInfrastructure& Layer, const PointRec& Point,
                                        const std::string& DecimalPoint = ".");
std::vector<std::string> RoadInfoLines(const TRoadInfrastructure& Layer, const LineRec& Road, int32_t MapX,
                                       int32_t MapY, const std::string& DecimalPoint = ".");

}  // namespace quelm
