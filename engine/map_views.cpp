/*
 * Turns two dragged corners and the simulation's cells into plain data to draw, and does the
 * camera arithmetic. For the profile, the cells ProfileCells lists go to ReadProfile; for the 3D
 * view, BuildTerrain samples a grid that TerrainQuads, WaterQuads and TrackBarTide then read. Both
 * paths take heights and colours through the same two helpers. Terrain heights and tide levels
 * share one unit, the sample width, so a tide passed to WaterQuads must be in it too.
 */
#include "engine/map_views.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/categories.h"
#include "core/compressed_cell.h"
#include "engine/map_cell_tools.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

constexpr double Pi = 3.14159265358979323846;

// A corner clipped to the grid.
int32_t Within(int32_t v, int32_t n) { return std::clamp(v, 0, std::max(n - 1, 0)); }

// The elevation of a cell, or none: the store marks a missing category
// elevation with 999 and a cell without any category width with 9999999.
std::optional<double> Elevation(const TQUELM_Simulation& SS, const CompressedCell& Cl, int32_t Row, int32_t Col)
{
    const double e = MapCellMinElev(&SS, Cl, Row, Col);
    // A NaN would pass the comparison, hence the finite test first; >= catches both marks, 999 and
    // 9999999.
    if (!std::isfinite(e) || e >= NoHeight) return std::nullopt;
    return e;
}

ViewColor CategoryColor(const TQUELM_Simulation& SS, const CompressedCell& Cl)
{
    const int32_t cat = GetCellCat(Cl);
    // A category the list does not hold shows as blank.
    if (cat >= SS.Categories.NCats()) return SS.Categories.GetCat(NoCategory).Color & 0xFFFFFFu;
    return SS.Categories.GetCat(cat).Color & 0xFFFFFFu;
}

}  // namespace

std::vector<TPoint> ProfileCells(const TRectangle& Corners, int32_t Rows, int32_t Cols)
{
    if (Rows <= 0 || Cols <= 0) return {};
    int32_t aX = Corners.X1, aY = Corners.Y1, zX = Corners.X2, zY = Corners.Y2;
    // The drag is flattened before clipping, so its own shape picks the axis: (2, 5) to (9, 7) is
    // 7 wide and 2 high and becomes row 5, columns 2 to 9. The 64-bit differences cannot overflow.
    if (std::abs(int64_t{zX} - aX) > std::abs(int64_t{zY} - aY)) zY = aY;
    else zX = aX;
    aX = Within(aX, Cols);
    zX = Within(zX, Cols);
    aY = Within(aY, Rows);
    zY = Within(zY, Rows);
    std::vector<TPoint> cells;
    // One of the two ranges holds a single value, so the nested loops trace a line.
    for (int32_t c = std::min(aX, zX); c <= std::max(aX, zX); ++c)
        for (int32_t r = std::min(aY, zY); r <= std::max(aY, zY); ++r) cells.push_back({c, r});
    return cells;
}

ProfileData ReadProfile(const TQUELM_Simulation& SS, const std::vector<TPoint>& Cells)
{
    ProfileData p;
    p.MinProfile.reserve(Cells.size());
    p.ColorProfile.reserve(Cells.size());
    for (const TPoint& cell : Cells) {
        // RetA takes the row first, while GetSubSite in BuildTerrain takes the column first.
        const CompressedCell cl = SS.RetA(cell.Y, cell.X);
        p.MinProfile.push_back(Elevation(SS, cl, cell.Y, cell.X).value_or(0));
        p.ColorProfile.push_back(CategoryColor(SS, cl));
    }
    return p;
}

TerrainGrid BuildTerrain(TQUELM_Simulation& SS, const TRectangle& Corners, int32_t MaxSamples)
{
    TerrainGrid t;
    const int32_t rows = SS.Site.RunRows, cols = SS.Site.RunCols;
    if (rows <= 0 || cols <= 0) return t;
    const int32_t c0 = Within(std::min(Corners.X1, Corners.X2), cols), c1 = Within(std::max(Corners.X1, Corners.X2), cols);
    const int32_t r0 = Within(std::min(Corners.Y1, Corners.Y2), rows), r1 = Within(std::max(Corners.Y1, Corners.Y2), rows);
    const int64_t side = std::max(int64_t{c1} - c0 + 1, int64_t{r1} - r0 + 1);
    // At least 2, which also keeps the division below from a zero or negative divisor.
    const int64_t most = std::max(MaxSamples, 2);
    // Rounded up, and one step for both sides: 2500 cells with 1000 samples give (2500 + 999) /
    // 1000 = 3, so NX is 2499 / 3 + 1 = 834. Cells past the last whole step are not sampled.
    t.Step = static_cast<int32_t>(side <= most ? 1 : (side + most - 1) / most);
    t.NX = (c1 - c0) / t.Step + 1;
    t.NY = (r1 - r0) / t.Step + 1;
    const double unit = SS.Site.RunScale * t.Step;

    SS.Site.InitElevVars();
    const TSubSite& centre = SS.Site.GetSubSite((c0 + c1) / 2, (r0 + r1) / 2);
    t.MHWSz = centre.SaltElev / unit;
    t.MHHWz = centre.MHHW / unit;
    t.MLLWz = centre.MLLW / unit;

    const size_t n = static_cast<size_t>(t.NX) * static_cast<size_t>(t.NY);
    t.MapZs.reserve(n);
    t.MapColors.reserve(n);
    // Columns outside, rows inside: this order makes the index x * NY + y that Height uses.
    for (int32_t x = 0; x < t.NX; ++x)
        for (int32_t y = 0; y < t.NY; ++y) {
            const int32_t col = c0 + x * t.Step, row = r0 + y * t.Step;
            const CompressedCell cl = SS.RetA(row, col);
            const std::optional<double> e = Elevation(SS, cl, row, col);
            // NoHeight goes in undivided, because TerrainQuads finds holes by exact equality.
            t.MapZs.push_back(e ? *e / unit : NoHeight);
            t.MapColors.push_back(CategoryColor(SS, cl));
        }
    return t;
}

std::vector<Quad3D> TerrainQuads(const TerrainGrid& T, int32_t Magnify)
{
    std::vector<Quad3D> quads;
    for (int32_t x = 0; x + 1 < T.NX; ++x)
        for (int32_t y = 0; y + 1 < T.NY; ++y) {
            const std::array<std::pair<int32_t, int32_t>, 4> corners{{{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}}};
            Quad3D q;
            bool hole = false;
            for (size_t k = 0; k < 4; ++k) {
                const auto [cx, cy] = corners[k];
                const double h = T.Height(cx, cy);
                if (h == NoHeight) hole = true;
                q[k] = {static_cast<float>(cx), static_cast<float>(Magnify * h), static_cast<float>(cy),
                        T.MapColors[static_cast<size_t>(cx) * T.NY + cy]};
            }
            if (!hole) quads.push_back(q);
        }
    return quads;
}

std::vector<Quad3D> WaterQuads(const TerrainGrid& T, double Tide, int32_t Magnify)
{
    std::vector<Quad3D> quads;
    // Magnified like the terrain, so that the shoreline stays put when the exaggeration changes.
    const auto y = static_cast<float>(Magnify * Tide);
    // Blue is the high byte of a ViewColor.
    constexpr ViewColor blue = 0xFF0000u;
    for (int32_t x = 0; x + 1 < T.NX; ++x)
        for (int32_t z = 0; z + 1 < T.NY; ++z) {
            // A hole's 999 keeps it dry for any tide up to that value.
            if (!(Tide > T.Height(x, z))) continue;
            const auto fx = static_cast<float>(x), fz = static_cast<float>(z);
            quads.push_back({{{fx, y, fz, blue}, {fx, y, fz + 1, blue}, {fx + 1, y, fz + 1, blue}, {fx + 1, y, fz, blue}}});
        }
    return quads;
}

std::optional<double> TrackBarTide(const TerrainGrid& T, int Position)
{
    // Position 3 returns a real level of 0, distinct from no value, which means no water.
    switch (Position) {
    case 1: return T.MHWSz;
    case 2: return T.MHHWz;
    case 3: return 0.0;
    case 4: return T.MLLWz;
    default: return std::nullopt;
    }
}

Camera3D StartCamera(int32_t NX, int32_t NY)
{
    return {static_cast<float>(NX / 2 + 1), 66, static_cast<float>(NY + 40), -34, 0};
}

void TurnCamera(Camera3D& C, int dx, int dy)
{
    C.Pitch = std::clamp(C.Pitch - static_cast<float>(dy) / 5, -90.0f, 90.0f);
    C.Yaw -= static_cast<float>(dx) / 5;
    // One correction is enough for a yaw in range and a drag of up to 1800 pixels: yaw 10 with dx
    // 100 gives -10, then 350.
    if (C.Yaw > 360) C.Yaw -= 360;
    if (C.Yaw < 0) C.Yaw += 360;
}

void MoveCamera(Camera3D& C, double dx, double dy, double dz)
{
    // The yaw needs the z1 the pitch leaves, so the order matters. At pitch -34 and yaw 0, dz = -1
    // gives y1 of about -0.56 and z2 of about -0.83: forward also descends.
    const double p = C.Pitch * Pi / 180, w = C.Yaw * Pi / 180;
    // About X by the pitch ...
    const double y1 = dy * std::cos(p) - dz * std::sin(p);
    const double z1 = dy * std::sin(p) + dz * std::cos(p);
    // ... then about Y by the yaw.
    const double x2 = dx * std::cos(w) + z1 * std::sin(w);
    const double z2 = -dx * std::sin(w) + z1 * std::cos(w);
    C.X += static_cast<float>(x2);
    C.Y += static_cast<float>(y1);
    C.Z += static_cast<float>(z2);
}

std::vector<int32_t> ExaggerationSteps(int32_t From, int32_t To, bool Quick)
{
    if (From == To) return {};
    if (!Quick || std::abs(int64_t{To} - From) > MaxAnimatedSteps) return {To};
    std::vector<int32_t> steps;
    // From is left out and To ends the list: 3 to 6 gives 4, 5, 6.
    for (int32_t m = From; m != To;) {
        m += To > From ? 1 : -1;
        steps.push_back(m);
    }
    return steps;
}

}  // namespace quelm
