#pragma once
// What the map window's elevation profile and 3D view show, without windows:
// the cells along the profile with their elevations and colours; the terrain
// of a rectangle of cells with the tide levels of its centre's subsite; the
// quads of the terrain and the water plane; the camera's moves. The windows
// (map/profile_form.h, map/plexa3d_form.h) draw these.
//
// Rectangles come as the map window hands them over, two corners in cells
// (X column, Y row) in either order, and are clipped to the run grid: a band
// dragged beyond the picture reads no cell outside the store. A cell without
// an elevation (999, or 9999999 for a cell without any category width) is no
// elevation at all: 0 on the profile, a hole in the terrain.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/grid_point.h"
#include "core/site.h"

namespace quelm {

class TQUELM_Simulation;

// Category colours as the platform gives them: red + 256 green + 65536 blue.
using ViewColor = uint32_t;

// ---------------------------------------------------------------------------
// The profile

// The cells of a profile dragged from corner (X1, Y1) to (X2, Y2): along the
// row of the press when the drag is wider than high, else (ties included)
// along its column; left to right, or top to bottom, whatever the direction
// of the drag; clipped to a grid of Rows x Cols. Empty for an empty grid.
std::vector<TPoint> ProfileCells(const TRectangle& Corners, int32_t Rows, int32_t Cols);

struct ProfileData {
    std::vector<double> MinProfile;      // m above MTL; 0 where a cell has no elevation
    std::vector<ViewColor> ColorProfile;  // the colour of each cell's dominant category
};
// The lowest category elevation and the category colour of each cell.
ProfileData ReadProfile(const TQUELM_Simulation& SS, const std::vector<TPoint>& Cells);

// ---------------------------------------------------------------------------
// The 3D view

// A terrain of NX x NY samples, index x * NY + y (x the column offset, y the
// row offset, both of samples): heights in sample widths, so that the surface
// keeps the map's proportions, and NoHeight where a cell has no elevation.
inline constexpr double NoHeight = 999;
struct TerrainGrid {
    int32_t NX = 0, NY = 0;
    int32_t Step = 1;  // cells per sample along each side
    std::vector<double> MapZs;
    std::vector<ViewColor> MapColors;
    // The centre's subsite: salt boundary, MHHW and MLLW, in sample widths.
    double MHWSz = 0, MHHWz = 0, MLLWz = 0;

    double Height(int32_t x, int32_t y) const { return MapZs[static_cast<size_t>(x) * NY + y]; }
};

// The samples of the rectangle: every cell, or every Step-th cell along each
// side where a side holds more than MaxSamples cells. NX or NY of 1 for a
// rectangle one cell wide or high (nothing to draw). Reads the tide levels of
// the subsite at the centre cell after computing them (InitElevVars).
TerrainGrid BuildTerrain(TQUELM_Simulation& SS, const TRectangle& Corners, int32_t MaxSamples = 1000);

struct Vertex3D {
    float X = 0, Y = 0, Z = 0;  // X the column offset, Y up, Z the row offset (south)
    ViewColor Color = 0;
};
using Quad3D = std::array<Vertex3D, 4>;

// The terrain's quads: for every sample (x, y) below the last column and row,
// the corners (x, y), (x, y + 1), (x + 1, y + 1), (x + 1, y) at Magnify times
// their heights, each in its own colour; none where a corner has no height.
std::vector<Quad3D> TerrainQuads(const TerrainGrid& T, int32_t Magnify);
// The water plane at Tide (sample widths): a blue quad over every sample
// whose first corner lies below it.
std::vector<Quad3D> WaterQuads(const TerrainGrid& T, double Tide, int32_t Magnify);
// The water level of the track bar's position: 1 the salt boundary, 2 MHHW,
// 3 mean tide level (0), 4 MLLW; 5 (and any other) no water.
std::optional<double> TrackBarTide(const TerrainGrid& T, int Position);

struct Camera3D {
    float X = 0, Y = 0, Z = 0;
    float Pitch = 0, Yaw = 0;  // degrees
};
// Above and behind the terrain's south edge, looking down at it.
Camera3D StartCamera(int32_t NX, int32_t NY);
// A drag of the pointer by (dx, dy) pixels: pitch and yaw turn by a fifth of
// a degree a pixel, pitch held within -90 .. 90, yaw kept within 0 .. 360.
void TurnCamera(Camera3D& C, int dx, int dy);
// Moves the camera by (dx, dy, dz) in its own axes (x right, y up, z back):
// the vector turned by the pitch about X, then by the yaw about Y.
void MoveCamera(Camera3D& C, double dx, double dy, double dz);

// The exaggerations a change from From to To passes through: one step at a
// time when the drawing is quick and the change at most MaxAnimatedSteps,
// else straight to To. Empty when From is To.
inline constexpr int32_t MaxAnimatedSteps = 20;
std::vector<int32_t> ExaggerationSteps(int32_t From, int32_t To, bool Quick);

}  // namespace quelm
