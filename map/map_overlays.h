#pragma once
// The geometry of the edited items drawn straight onto the map picture, over
// the kept clean copy: subsite and flow outlines, output-site rectangles,
// channel arrows, the cells inside a flow's extent, the point layers' markers
// and the roads' inundation. Grid column X and row Y become picture pixels
// through the renderer's ZF (no margin, unlike the cells); pen widths and
// marker sizes are pixels and do not grow with the zoom.
#include <cstdint>
#include <memory>
#include <vector>

#include <QPainter>

#include "core/grid_point.h"
#include "map/map_renderer.h"

namespace quelm {

class TPolygon;
class TSite;
class TFWFlow;
class TPointInfrastructure;
class TQUELM_Simulation;

// Which road or point layer and item lies under a picture pixel.
struct InfLoc {
    uint8_t Ind = 0;    // layer index
    int32_t Loc = -1;   // item index within the layer, -1 none
};
using TLocs = std::vector<InfLoc>;

// The marker colour of a point's inundation code: 0 white, 1 to 30
// (213, 43, 0), 31 to 60 (255, 128, 64), 61 to 90 yellow, 91 and above green.
TColor PointInundColor(int32_t InundFreq);

// A closed outline with the painter's pen: nothing for fewer than two points.
void DrawBound(QPainter& Canvas, const MapRenderer& R, const TPolygon& Poly);
// Outlines 2 pixels wide: under ShowAll every item white and then the
// selected one yellow; otherwise the selected one alone, white. Null items
// and a selection outside the list draw nothing.
void DrawBoundaries(MapRenderer& R, const std::vector<const TPolygon*>& Items, int32_t Selected, bool ShowAll);
// The output sites alike: a polygon site by its polygon, any other by its
// rectangle, which is not drawn while a corner column is below -50.
void DrawOutputSites(MapRenderer& R, const TSite& Site, int32_t Selected, bool ShowAll);
// One channel segment from origin P1 to mouth P2 (grid cells), a black line 4
// pixels wide under a white one 2 wide, with a head 12 cells long and 24 wide
// at the mouth; a segment whose ends are one cell has no direction and no head.
void DrawArrow(QPainter& Canvas, const MapRenderer& R, TPoint P1, TPoint P2);
// The channel paths: under ShowAll every segment of every flow, then the
// selected flow's. False when the selected flow has no segment (or there is
// no such flow).
bool DrawVectors(MapRenderer& R, const std::vector<std::unique_ptr<TFWFlow>>& Flows, int32_t Selected,
                 bool ShowAll);
// One olive pixel for every cell of the map inside the polygon, thinned like
// the cells below full size (every 2nd, 4th or 8th row and column).
void HighlightCells(MapRenderer& R, const TPolygon* ScalePoly);
// The markers of the point layers shown (every layer under ShowAll, the
// selected one under ShowSelected), circles of radius 5: under ShowAll yellow for the selected
// layer and green for the others, otherwise by the point's inundation code at
// TStepIter (white without one). PointLocs gets one entry per picture pixel,
// the centre pixel of every marker recorded; markers outside the picture are
// skipped.
void DrawPointInf(MapRenderer& R, const std::vector<std::unique_ptr<TPointInfrastructure>>& Layers,
                  int32_t Selected, bool ShowAll, bool ShowSelected, int32_t TStepIter, TLocs& PointLocs);
// The road cells of layer RoadIndex (-1 every layer) painted in their
// inundation class of the current time step; RoadLocs, when given, gets one
// entry per picture pixel with every road cell recorded.
void DrawRoadInundation(MapRenderer& R, const TQUELM_Simulation& Sim, int32_t RoadIndex, TLocs* RoadLocs);

}  // namespace quelm
