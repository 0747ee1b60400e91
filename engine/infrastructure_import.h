#pragma once
// Road and point layers from shapefiles, without windows: roads are cut at
// every cell edge of the run grid into pieces that each lie in one cell, with
// their lengths; points go to the cell that holds them; only pieces and
// points on non-blank cells of the map are kept. The kept pieces (two-vertex
// lines) or points are written back as a shapefile that becomes the layer's
// file, whose table the runs copy and add their columns to.
//
// Cell coordinates are fractional columns X (0 at the left edge of column 0)
// and rows Y (0 at the top edge of row 0) of the run grid:
// X = (x - LLXCorner) / RunScale, Y = RunRows - (y - LLYCorner) / RunScale.
// The cell of a point is column floor(X), row floor(Y).
//
// Reads the cell store through RetA (main thread only); the layers are the
// caller's to swap into the simulation.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/grid_point.h"
#include "platform/dbase/shape_file.h"

namespace quelm {

class TSite;
class TQUELM_Simulation;
class TRoadInfrastructure;
class TPointInfrastructure;

// The cells a segment spans: RowMin = floor(min Y), RowMax = ceil(max Y),
// ColMin = floor(min X), ColMax = ceil(max X). A RangeError for a coordinate
// that is not a number or beyond 32-bit cells.
struct DBoundary {
    int32_t RowMin = 0, RowMax = 0, ColMin = 0, ColMax = 0;
    friend bool operator==(const DBoundary&, const DBoundary&) = default;
};
DBoundary GetBoundaryCoordinates(DPoint HeadPoint, DPoint TailPoint);

// The run grid's geometry: rows, columns, the lower-left corner and the cell
// size in map units.
struct RunGrid {
    int32_t Rows = 0, Cols = 0;
    double LLX = 0, LLY = 0, Scale = 1;
};
RunGrid RunGridOf(const TSite& Site);

// A map-unit position in cell coordinates of the run grid, and back.
DPoint MapToCell(const RunGrid& Grid, double x, double y);
DPoint MapToCell(const TSite& Site, double x, double y);
ShapeVertex CellToMap(const RunGrid& Grid, DPoint P);

// The points where the segment from HeadPoint to TailPoint crosses the grid's
// column and row lines, both end points included: consecutive points are the
// pieces, each within one cell. Sorted by X ascending, or by Y ascending for
// a vertical segment, whatever the segment's direction. A crossing lies
// exactly on its line; an end on a line adds no second point; a pass through
// a grid corner gives a piece of length 0. A RangeError as GetBoundaryCoordinates.
std::vector<DPoint> LineSegmentLengthPerCell(DPoint HeadPoint, DPoint TailPoint);

// Cuts the segment down to the part inside 0 <= X <= Cols, 0 <= Y <= Rows
// (Liang-Barsky); false when no part lies inside. Ends inside stay as they are.
bool ClipToGrid(DPoint& HeadPoint, DPoint& TailPoint, double Cols, double Rows);

// The road import's pieces: every segment of every part of every line shape,
// clipped to the map, cut, and each piece of some length on a non-blank run
// cell kept with its cell, source shape, ends, length in map units and the
// class ClassOf gives for its shape (asked once per shape, at its first piece
// on the map; -999 without one). The layer's pieces are replaced. Progress
// hears the share of shapes done.
void CutRoads(TRoadInfrastructure& Layer, const TQUELM_Simulation& SS, const ShapeList& Shapes,
              const std::function<int32_t(int32_t ShpIndex)>& ClassOf,
              const std::function<void(int Percent)>& Progress = {});
// The point import: every point on a non-blank run cell, with its cell and
// position. The layer's points are replaced.
void PlacePoints(TPointInfrastructure& Layer, const TQUELM_Simulation& SS, const ShapeList& Shapes,
                 const std::function<void(int Percent)>& Progress = {});

// The same over a grid whose non-blank cells OnMap tells, for a site that
// is not loaded (the example's generator imports its roads so).
using CellOnMap = std::function<bool(int32_t Row, int32_t Col)>;
void CutRoads(TRoadInfrastructure& Layer, const RunGrid& Grid, const CellOnMap& OnMap, const ShapeList& Shapes,
              const std::function<int32_t(int32_t ShpIndex)>& ClassOf,
              const std::function<void(int Percent)>& Progress = {});
void PlacePoints(TPointInfrastructure& Layer, const RunGrid& Grid, const CellOnMap& OnMap, const ShapeList& Shapes,
                 const std::function<void(int Percent)>& Progress = {});

// The shapefile of a layer's pieces or points, one record per item in the
// layer's order, in map units: pieces as two-vertex lines with the fields
// SHPINDEX (source shape), ROADCLASS, LENGTH_M, ROW and COL; points with
// SHPINDEX, ROW and COL. Written as WriteShapefile writes, with the source's
// ".prj" and ".qpj" copied along when it has them. Return the .shp written.
std::string WriteRoadPieces(const TRoadInfrastructure& Layer, const RunGrid& Grid, const std::string& FileN,
                            const std::string& SourceFileN, const std::function<void(int Percent)>& Progress = {});
std::string WriteInfrastructurePoints(const TPointInfrastructure& Layer, const RunGrid& Grid,
                                      const std::string& FileN, const std::string& SourceFileN,
                                      const std::function<void(int Percent)>& Progress = {});

// What the import says about the records a shapefile held that were left
// out: empty when none; else how many, and the first few reasons.
std::string SkippedRecordsText(const std::string& FileN, const ShapeList& Shapes);

}  // namespace quelm
