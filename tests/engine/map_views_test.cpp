// What the profile and the 3D view show, as data: the profile's cells and
// values, the terrain with its holes, the quads of the surface and the water,
// the camera's turns and moves, the exaggeration's steps.
#include "engine/map_views.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/categories.h"
#include "tests/support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;

std::vector<std::pair<int, int>> ColRows(const std::vector<TPoint>& cells)
{
    std::vector<std::pair<int, int>> v;
    for (const TPoint& p : cells) v.emplace_back(p.X, p.Y);
    return v;
}

TEST(MapViews, TheProfilesCells)
{
    using V = std::vector<std::pair<int, int>>;
    const struct {
        TRectangle drag;  // press (X1, Y1), release (X2, Y2)
        V cells;
    } cases[] = {
        {{1, 2, 4, 3}, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},  // wider: along the press's row
        {{4, 3, 1, 2}, {{1, 3}, {2, 3}, {3, 3}, {4, 3}}},  // right to left: still left to right
        {{2, 1, 3, 2}, {{2, 1}, {2, 2}}},                  // as wide as high: the column
        {{5, 4, 4, 0}, {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}}},  // upwards: top to bottom
        {{3, 3, 3, 3}, {{3, 3}}},                                  // one cell
        {{-2, 1, 12, 0}, V{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},  // clipped
        {{1, 9, 1, -3}, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColRows(ProfileCells(c.drag, 5, 8)), c.cells) << c.drag.X1 << "," << c.drag.Y1 << " -> "
                                                                 << c.drag.X2 << "," << c.drag.Y2;
    EXPECT_TRUE(ProfileCells({0, 0, 1, 1}, 0, 0).empty());
}

TEST(MapViews, TheProfilesElevationsAndColours)
{
    MapCells m(3, 4);
    m.Set(1, 0, m.Cell(8, -0.25f));
    m.Set(1, 1, m.Cell(17, 999));  // no elevation of its category
    CompressedCell none = m.Cell(8, 0.5f);
    none.Widths[0] = 0;  // no width at all
    m.Set(1, 2, none);
    const ProfileData p = ReadProfile(m.sim, ProfileCells({0, 1, 3, 1}, 3, 4));
    EXPECT_EQ(p.MinProfile, (std::vector<double>{-0.25, 0, 0, 1}));
    const auto colour = [&](int32_t cat) { return m.sim.Categories.GetCat(cat).Color & 0xFFFFFFu; };
    const int32_t asRead = GetCellCat(m.sim.RetA(1, 3));  // the raster's undeveloped dry land
    EXPECT_EQ(p.ColorProfile, (std::vector<ViewColor>{colour(8), colour(17), colour(NoCategory), colour(asRead)}));
}

TEST(MapViews, TheTerrainWithItsHolesAndTideLevels)
{
    MapCells m(4, 5, 2);  // cells of 2 m
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) m.Set(r, c, m.Cell(8, static_cast<float>(r * 0.5 - c * 0.25)));
    m.Set(2, 2, m.Cell(NoCategory, 999));
    m.sim.Site.GlobalSite.GTideRange = 1.2;
    const TerrainGrid t = BuildTerrain(m.sim, {3, 1, 1, 3});
    ASSERT_EQ(t.NX, 3);
    ASSERT_EQ(t.NY, 3);
    EXPECT_EQ(t.Step, 1);
    EXPECT_DOUBLE_EQ(t.Height(0, 0), (0.5 - 0.25) / 2);  // cell (row 1, column 1), in cell widths
    EXPECT_DOUBLE_EQ(t.Height(2, 2), (1.5 - 0.75) / 2);
    EXPECT_EQ(t.Height(1, 1), NoHeight);
    EXPECT_DOUBLE_EQ(t.MHHWz, m.sim.Site.GlobalSite.MHHW / 2);
    EXPECT_GT(t.MHHWz, 0);
    EXPECT_DOUBLE_EQ(t.MLLWz, m.sim.Site.GlobalSite.MLLW / 2);
    EXPECT_EQ(TrackBarTide(t, 2), t.MHHWz);
    EXPECT_EQ(TrackBarTide(t, 3), 0.0);
    EXPECT_EQ(TrackBarTide(t, 5), std::nullopt);

    // Every quad touching the hole is left out: 4 quads, all of them here.
    EXPECT_TRUE(TerrainQuads(t, 1).empty());
    const TerrainGrid corner = BuildTerrain(m.sim, {0, 0, 4, 1});
    ASSERT_EQ(corner.NX, 5);
    ASSERT_EQ(corner.NY, 2);
    const std::vector<Quad3D> quads = TerrainQuads(corner, 3);
    ASSERT_EQ(quads.size(), 4u);  // (NX - 1) x (NY - 1)
    EXPECT_FLOAT_EQ(quads[1].at(0).X, 1);
    EXPECT_FLOAT_EQ(quads[1].at(1).Z, 1);
    EXPECT_FLOAT_EQ(quads[1].at(2).Y, static_cast<float>(3 * (0.5 - 0.5) / 2));
    EXPECT_FLOAT_EQ(quads[1].at(0).Y, static_cast<float>(3 * (0 - 0.25) / 2));
    // Water at mean tide level over every quad whose first corner is below 0:
    // columns 1 .. 3 of row 0.
    const std::vector<Quad3D> water = WaterQuads(corner, 0, 3);
    ASSERT_EQ(water.size(), 3u);
    EXPECT_FLOAT_EQ(water[0][0].X, 1);
    for (const Quad3D& q : water)
        for (const Vertex3D& v : q) {
            EXPECT_EQ(v.Y, 0);
            EXPECT_EQ(v.Color, 0xFF0000u);  // blue
        }
    EXPECT_TRUE(WaterQuads(corner, -100, 1).empty());
}

TEST(MapViews, ALargeRectangleIsSampled)
{
    MapCells m(30, 25);
    const TerrainGrid t = BuildTerrain(m.sim, {0, 0, 24, 29}, 10);
    EXPECT_EQ(t.Step, 3);
    EXPECT_EQ(t.NX, 9);   // columns 0, 3, ..., 24
    EXPECT_EQ(t.NY, 10);  // rows 0, 3, ..., 27
    EXPECT_DOUBLE_EQ(t.Height(0, 0), 1.0 / 30);  // 1 m in samples of 30 m
    // A band beyond the grid reads only cells within it.
    const TerrainGrid clipped = BuildTerrain(m.sim, {-5, 28, 40, 90});
    EXPECT_EQ(clipped.NX, 25);
    EXPECT_EQ(clipped.NY, 2);
}

TEST(MapViews, TheCamera)
{
    const Camera3D start = StartCamera(9, 10);
    EXPECT_EQ(start.X, 5);
    EXPECT_EQ(start.Y, 66);
    EXPECT_EQ(start.Z, 50);
    EXPECT_EQ(start.Pitch, -34);
    EXPECT_EQ(start.Yaw, 0);

    const struct {
        float pitch, yaw;
        int dx, dy;
        float wantPitch, wantYaw;
    } turns[] = {
        {0, 10, 0, 100, -20, 10},    // pointer down: pitch down
        {-80, 10, 0, 100, -90, 10},  // held at -90
        {85, 10, 0, -100, 90, 10},   // and at 90
        {0, 10, 100, 0, 0, 350},     // yaw below 0 wraps
        {0, 355, -50, 0, 0, 5},      // above 360 too
    };
    for (const auto& t : turns) {
        Camera3D c{0, 0, 0, t.pitch, t.yaw};
        TurnCamera(c, t.dx, t.dy);
        EXPECT_FLOAT_EQ(c.Pitch, t.wantPitch);
        EXPECT_FLOAT_EQ(c.Yaw, t.wantYaw);
    }

    const struct {
        float pitch, yaw;
        double dx, dy, dz;
        float x, y, z;
    } moves[] = {
        {0, 0, 0, 0, -3, 0, 0, -3},    // forward
        {0, 90, 0, 0, -3, -3, 0, 0},   // turned left: forward is west
        {0, 0, 3, 0, 0, 3, 0, 0},      // right
        {-90, 0, 0, 0, -3, 0, -3, 0},  // looking straight down: forward is down
        {0, 180, 0, 3, 0, 0, 3, 0},    // up stays up
    };
    for (const auto& mv : moves) {
        Camera3D c{0, 0, 0, mv.pitch, mv.yaw};
        MoveCamera(c, mv.dx, mv.dy, mv.dz);
        EXPECT_NEAR(c.X, mv.x, 1e-5);
        EXPECT_NEAR(c.Y, mv.y, 1e-5);
        EXPECT_NEAR(c.Z, mv.z, 1e-5);
    }
}

TEST(MapViews, TheExaggerationsSteps)
{
    EXPECT_EQ(ExaggerationSteps(1, 4, true), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(ExaggerationSteps(4, 1, true), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(ExaggerationSteps(1, 4, false), std::vector<int32_t>{4});
    EXPECT_EQ(ExaggerationSteps(1, 1000, true), std::vector<int32_t>{1000});  // no half-hour animation
    EXPECT_EQ(ExaggerationSteps(1, 21, true).size(), 20u);
    EXPECT_TRUE(ExaggerationSteps(7, 7, true).empty());
}

}  // namespace
}  // namespace quelm
