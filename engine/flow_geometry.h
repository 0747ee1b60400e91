#pragma once
// The geometry of a fresh-water flow's river channel: the line arithmetic on
// cell points, the channel's derived lines, and the river kilometre of a cell
// along it. TQUELM_Simulation::CalculateFlowGeometry builds on these the
// per-segment volume tables, retention times, water levels and cross-section
// salinities that the salinity model reads (engine/flow_geometry.cpp).
//
// Points are run-grid cells, X the column and Y the row. Products of two cell
// coordinates are formed exactly, whatever the size of the grid.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/fw_flow.h"
#include "core/grid_point.h"

namespace quelm {

class TSubSite;

// River segments are this long, km: a cell at river km r lies in segment
// Trunc(r / RiverSegmentKM).
inline constexpr double RiverSegmentKM = 0.1;
// The per-segment tables keep this many segments beyond the channel's length
// (for the cells past the mouth) before they need to grow.
inline constexpr int32_t SpareRiverSegments = 50;

// Signed distance, in cells, from P to the infinite line through L.p1 and
// L.p2 (NaN when the two points coincide).
double Distance_Pt_2_Line(const TLine& L, const TPoint& P);
// |Distance_Pt_2_Line| in km for cells of Scale metres.
double Distance_Pt_2_LineKM(const TLine& L, const TPoint& P, double Scale);
// P1 and P2 lie on opposite sides of L, or one of them on it.
bool CrossLine(const TPoint& P1, const TPoint& P2, const TLine& L);
// Straight distance between two cells of Scale metres, km.
double Distance_2ptsKM(const TPoint& P1, const TPoint& P2, double Scale);

// The line through a segment's end point P perpendicular to the segment of
// direction (dX, dY); through P and P - (1, 0) when dX is 0.
TLine PerpendicularLine(const TPoint& P, int32_t dX, int32_t dY);

// Builds the flow's derived channel geometry for cells of Scale metres:
// Midpts, OriginLine, PlumeLine, D2Origin and EstuaryLength, and per-segment
// tables of Trunc(EstuaryLength / 0.1) + 50 zeroed entries (retention times
// included, RetentionInitialized false).
void BuildChannelGeometry(TFWFlow& F, double Scale);

// The river kilometre of cell P along the flow's channel (cells of Scale
// metres); D2C receives the cell's distance to the channel in metres and is
// left as it is when none was found. 0 for a flow without derived geometry.
// Segments of zero length take no part.
double RiverKM(const TFWFlow& F, const TPoint& P, double Scale, double& D2C);

// RiverKM for many cells of one flow: what the channel gives every cell (its
// lines' terms, the side of each line that its segment's midpoint lies on,
// the segments that take part) is worked out once, so that a cell costs only
// its own distances, the same doubles RiverKM forms. Holds no reference to
// the flow; valid while its channel geometry stays as it is.
class TRiverChannel {
public:
    TRiverChannel(const TFWFlow& F, double Scale);
    double RiverKM(const TPoint& P, double& D2C) const;

private:
    __extension__ typedef __int128 Wide;
    // The line through p1 and p2 as Distance_Pt_2_Line measures from it:
    // (A * Y + B * X + C) / Length.
    struct TLineTerms {
        int64_t A = 0, B = 0;
        Wide C = 0;
        double Length = 0;
    };
    struct TSegment {
        TLineTerms Origin, Plume, Channel;
        // Distance_Pt_2_Line of the segment's midpoint from its origin and
        // plume lines.
        double MidOrigin = 0, MidPlume = 0;
        TPoint OriginPt, MouthPt;
        float D2Origin = 0;
        int32_t Next = -1;  // the next segment that takes part, -1 for none
    };
    static TLineTerms Terms(const TLine& L);
    // Distance_Pt_2_Line(L, P).
    double Distance(const TLineTerms& L, const TPoint& P) const;
    double KM(double Cells) const { return std::fabs(Cells) * scale_ * 0.001; }

    std::vector<TSegment> segments_;  // those of non-zero length, in channel order
    double scale_ = 0;
    double estuaryLength_ = 0;
    // Every line's terms small enough that a cell's numerator, for a cell
    // within narrowCells_ of the origin, fits in 64 bits.
    bool narrow_ = false;
};

// Elevation of tide level 1..4 for the subsite (m relative to mean tide
// level): its MLLW, 0, its MHHW or its SaltElev. A RangeError otherwise.
double TideLevelElev(const TSubSite& SS, int32_t TideLevel);

}  // namespace quelm
