// Roads cut at the cell edges and points placed on cells, from shapefiles to
// the layers and back to shapefiles that other readers check.
#include "engine/infrastructure_import.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/infrastructure.h"
#include "tests/support/map_cells.h"
#include "tests/support/python_check.h"
#include "tests/support/run_command.h"
#include "tests/support/shapefile_fixture.h"

namespace quelm {
namespace {

using test::MapCells;

std::vector<double> Xs(const std::vector<DPoint>& pts)
{
    std::vector<double> v;
    for (const DPoint& p : pts) v.push_back(p.X);
    return v;
}
std::vector<double> Ys(const std::vector<DPoint>& pts)
{
    std::vector<double> v;
    for (const DPoint& p : pts) v.push_back(p.Y);
    return v;
}

TEST(LineSegmentLengthPerCell, CrossingsOfTheCellLines)
{
    const struct {
        DPoint head, tail;
        std::vector<double> x, y;
    } cases[] = {
        // Along a row: pieces of 0.5, 1 and 0.5 cells.
        {{0.5, 0.5}, {2.5, 0.5}, {0.5, 1, 2, 2.5}, {0.5, 0.5, 0.5, 0.5}},
        // Drawn the other way: the same points, by X.
        {{2.5, 0.5}, {0.5, 0.5}, {0.5, 1, 2, 2.5}, {0.5, 0.5, 0.5, 0.5}},
        // Vertical: by Y.
        {{3.5, 4.2}, {3.5, 1.7}, {3.5, 3.5, 3.5, 3.5, 3.5}, {1.7, 2, 3, 4, 4.2}},
        // Ends on cell lines add no second point.
        {{1, 0.5}, {3, 0.5}, {1, 2, 3}, {0.5, 0.5, 0.5}},
        // Through a grid corner: a piece of length 0 there.
        {{0.5, 0.5}, {1.5, 1.5}, {0.5, 1, 1, 1.5}, {0.5, 1, 1, 1.5}},
        // Inside one cell.
        {{4.25, 7.5}, {4.75, 7.25}, {4.25, 4.75}, {7.5, 7.25}},
        // A point.
        {{2.5, 2.5}, {2.5, 2.5}, {2.5, 2.5}, {2.5, 2.5}},
    };
    for (const auto& c : cases) {
        const std::vector<DPoint> pts = LineSegmentLengthPerCell(c.head, c.tail);
        EXPECT_EQ(Xs(pts), c.x) << c.head.X << "," << c.head.Y << " -> " << c.tail.X << "," << c.tail.Y;
        EXPECT_EQ(Ys(pts), c.y) << c.head.X << "," << c.head.Y << " -> " << c.tail.X << "," << c.tail.Y;
    }
    EXPECT_EQ(GetBoundaryCoordinates({3.5, 4.2}, {1.2, 1.7}), (DBoundary{1, 5, 1, 4}));
}

TEST(LineSegmentLengthPerCell, PiecesSumToTheSegmentAndEachLiesInItsCell)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<double> coordinate(-3, 60);
    for (int n = 0; n < 2000; ++n) {
        DPoint head{coordinate(random), coordinate(random)}, tail{coordinate(random), coordinate(random)};
        // Some vertical, horizontal and axis-near segments among them.
        if (n % 7 == 0) tail.X = head.X;
        if (n % 11 == 0) tail.Y = head.Y;
        if (n % 13 == 0) tail.X = head.X + 1e-12;
        const std::vector<DPoint> pts = LineSegmentLengthPerCell(head, tail);
        double sum = 0;
        for (size_t m = 1; m < pts.size(); ++m) {
            const DPoint &a = pts[m - 1], &c = pts[m];
            sum += std::hypot(c.X - a.X, c.Y - a.Y);
            const double col = std::floor((a.X + c.X) / 2), row = std::floor((a.Y + c.Y) / 2);
            for (const DPoint& e : {a, c}) {
                EXPECT_GE(e.X, col - 1e-9);
                EXPECT_LE(e.X, col + 1 + 1e-9);
                EXPECT_GE(e.Y, row - 1e-9);
                EXPECT_LE(e.Y, row + 1 + 1e-9);
            }
            if (head.X != tail.X) EXPECT_LE(a.X, c.X);
            else EXPECT_LE(a.Y, c.Y);
        }
        const double length = std::hypot(tail.X - head.X, tail.Y - head.Y);
        EXPECT_NEAR(sum, length, 1e-12 * (1 + length)) << n;
    }
}

TEST(LineSegmentLengthPerCell, CoordinatesNoGridHoldsAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(LineSegmentLengthPerCell({nan, 0}, {1, 1}), RangeError);
    EXPECT_THROW(LineSegmentLengthPerCell({0, 0}, {1e300, 1}), RangeError);
    EXPECT_THROW(LineSegmentLengthPerCell({0, 0}, {2e8, 1}), RangeError);
}

TEST(ClipToGrid, SegmentsAreCutToTheMap)
{
    const struct {
        DPoint head, tail;
        bool inside;
        DPoint clippedHead, clippedTail;
    } cases[] = {
        {{1, 1}, {3, 2}, true, {1, 1}, {3, 2}},           // inside: unchanged
        {{-2, 1}, {12, 1}, true, {0, 1}, {10, 1}},        // both ends outside, crossing
        {{5, -5}, {5, 15}, true, {5, 0}, {5, 8}},         // vertical through
        {{-1, 4}, {3, 8}, true, {0, 5}, {3, 8}},          // one end outside
        {{-5, -5}, {-1, 20}, false, {}, {}},              // left of the map
        {{11, 9}, {20, 30}, false, {}, {}},               // beyond the corner
        {{-2, 10}, {2, 6}, true, {0, 8}, {2, 6}},         // across the bottom-left corner region
        // One end so far out that the map's extent rounds away in the ratios:
        // the other end, millions of rows beyond, is still brought onto it.
        {{9, -1e30}, {9, 97307882.8}, true, {9, 0}, {9, 8}},
    };
    for (const auto& c : cases) {
        DPoint h = c.head, t = c.tail;
        EXPECT_EQ(ClipToGrid(h, t, 10, 8), c.inside) << c.head.X << "," << c.head.Y;
        if (!c.inside) continue;
        EXPECT_NEAR(h.X, c.clippedHead.X, 1e-12);
        EXPECT_NEAR(h.Y, c.clippedHead.Y, 1e-12);
        EXPECT_NEAR(t.X, c.clippedTail.X, 1e-12);
        EXPECT_NEAR(t.Y, c.clippedTail.Y, 1e-12);
    }
}

// A map of 8 rows and 10 columns of 10 m with its lower-left corner at
// (1000, 2000): row 0 spans y 2070..2080.
struct RoadMap {
    MapCells cells{8, 10};
    RoadMap()
    {
        cells.sim.Site.LLXCorner = 1000;
        cells.sim.Site.LLYCorner = 2000;
    }
    TQUELM_Simulation& sim() { return cells.sim; }
    // Map units of cell coordinates (X, Y).
    test::XY At(double X, double Y) const { return {1000 + X * 10, 2000 + (8 - Y) * 10}; }
    ShapeList Lines(const std::vector<std::vector<test::XY>>& shapes) const
    {
        ShapeList list;
        list.Kind = ShapeKind::Line;
        for (size_t i = 0; i < shapes.size(); ++i) {
            ShapeRecord r;
            r.Index = static_cast<int32_t>(i);
            std::vector<ShapeVertex> part;
            for (const auto& [x, y] : shapes[i]) part.push_back({x, y});
            r.Parts.push_back(part);
            list.Shapes.push_back(r);
        }
        return list;
    }
};

TEST(CutRoads, PiecesOnNonBlankCellsWithTheirClassAndLength)
{
    RoadMap m;
    m.cells.Set(0, 4, m.cells.Cell(NoCategory));  // a blank cell on the first road
    TRoadInfrastructure layer(&m.sim());
    // Shape 0 along row 0 from X 2.5 to 6.5; shape 1 crosses the whole map
    // with both ends outside it; shape 2 lies outside.
    const ShapeList shapes = m.Lines({{m.At(2.5, 0.5), m.At(6.5, 0.5)},
                                      {m.At(-3, 4.5), m.At(13, 4.5)},
                                      {m.At(-5, -5), m.At(-1, -2)}});
    std::vector<int32_t> asked;
    std::vector<int> progress;
    CutRoads(
        layer, m.sim(), shapes,
        [&](int32_t shp) {
            asked.push_back(shp);
            return shp == 0 ? 7 : -999;
        },
        [&](int p) { progress.push_back(p); });
    // Row 0: cells 2 (half), 3, 5 and 6 (half); cell 4 is blank.
    // Row 4: all ten cells.
    ASSERT_EQ(layer.NRoads(), 4 + 10);
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1}));  // once per shape
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
    const LineRec& first = layer.RoadData[0];
    EXPECT_EQ(first.Row, 0);
    EXPECT_EQ(first.Col, 2);
    EXPECT_EQ(first.ShpIndex, 0);
    EXPECT_EQ(first.RoadClass, 7);
    EXPECT_DOUBLE_EQ(first.LineLength, 5);
    EXPECT_DOUBLE_EQ(first.X1, 2.5);
    EXPECT_DOUBLE_EQ(first.X2, 3);
    EXPECT_EQ(first.Elev, -999);
    EXPECT_EQ(first.InundFreq, std::vector<uint8_t>{0});
    EXPECT_EQ(layer.RoadData[2].Col, 5);
    double crossing = 0;
    for (int i = 4; i < 14; ++i) {
        EXPECT_EQ(layer.RoadData[static_cast<size_t>(i)].Col, i - 4);
        EXPECT_EQ(layer.RoadData[static_cast<size_t>(i)].RoadClass, -999);
        crossing += layer.RoadData[static_cast<size_t>(i)].LineLength;
    }
    EXPECT_NEAR(crossing, 100, 1e-9);  // the map's width, clipped from 160 m
}

TEST(CutRoads, NoPiecesWithoutLength)
{
    RoadMap m;
    TRoadInfrastructure layer(&m.sim());
    // Shape 0 has a repeated vertex; shape 1 runs from top right to bottom
    // left through the corner of cells (3, 3) and (2, 2), touching the
    // corners of (2, 3) and (3, 2) only; shape 2 touches the map's left edge
    // at one point.
    const ShapeList shapes = m.Lines({{m.At(1.5, 1.5), m.At(1.5, 1.5), m.At(1.5, 2.5)},
                                      {m.At(3.5, 2.5), m.At(2.5, 3.5)},
                                      {m.At(-1, 5), m.At(0, 6), m.At(-1, 7)}});
    CutRoads(layer, m.sim(), shapes, {});
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (const LineRec& r : layer.RoadData) {
        EXPECT_GT(r.LineLength, 0);
        cells.emplace_back(r.Row, r.Col);
    }
    EXPECT_EQ(cells, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}, {3, 2}, {2, 3}}));
}

TEST(PlacePoints, PointsOnNonBlankCellsFromTheFirstRowAndColumnOn)
{
    RoadMap m;
    m.cells.Set(3, 3, m.cells.Cell(NoCategory));
    ShapeList shapes;
    shapes.Kind = ShapeKind::Point;
    const std::vector<test::XY> at{m.At(0, 0),     m.At(0.5, 7.9), m.At(9.99, 3.2), m.At(10, 3),
                                   m.At(3.5, 3.5), m.At(-0.1, 2),  m.At(2, -0.5),   m.At(4.2, 8)};
    for (size_t i = 0; i < at.size(); ++i)
        shapes.Shapes.push_back({static_cast<int32_t>(i), {{{at[i].first, at[i].second}}}});
    TPointInfrastructure layer(&m.sim());
    PlacePoints(layer, m.sim(), shapes);
    // The corner, the first column and the last column are on the map; the
    // right and bottom edges, the blank cell and points outside are not.
    ASSERT_EQ(layer.NPoints(), 3);
    EXPECT_EQ((std::pair{layer.InfPointData[0].Row, layer.InfPointData[0].Col}), (std::pair{0, 0}));
    EXPECT_EQ((std::pair{layer.InfPointData[1].Row, layer.InfPointData[1].Col}), (std::pair{7, 0}));
    EXPECT_EQ((std::pair{layer.InfPointData[2].Row, layer.InfPointData[2].Col}), (std::pair{3, 9}));
    EXPECT_EQ(layer.InfPointData[2].ShpIndex, 2);
    EXPECT_NEAR(layer.InfPointData[2].X, 9.99, 1e-9);
    EXPECT_EQ(layer.InfPointData[2].InfPointClass, -999);
    EXPECT_EQ(layer.InfPointData[2].Elev, -999);
}

TEST(RoadShapefiles, ARoundTripThatOgrAndPyshpRead)
{
    RoadMap m;
    test::WriteFixtureShapefile(m.cells.dir.File("roads"), SHPT_ARC,
                                {{{m.At(0.5, 0.5), m.At(2.5, 0.5)}}, {{m.At(5.5, 1.5), m.At(5.5, 3.5)}}},
                                {{"CLASS", 'N', {"2", "3"}}});
    test::WriteFileBytes(m.cells.dir.File("roads.prj"), "PROJCS[\"test\"]");
    const ShapeList shapes = ReadShapefile(m.cells.dir.File("roads.shp"));
    const DbfTable table = DbfTable::Open(m.cells.dir.File("roads.dbf"));
    TRoadInfrastructure layer(&m.sim());
    CutRoads(layer, m.sim(), shapes, [&](int32_t s) { return table.WholeNumber(s, 0).value_or(-999); });
    ASSERT_EQ(layer.NRoads(), 3 + 3);
    EXPECT_EQ(layer.RoadData[5].RoadClass, 3);

    const std::string out = m.cells.dir.File("pieces.shp");
    WriteRoadPieces(layer, RunGridOf(m.sim().Site), out, m.cells.dir.File("roads.shp"));
    EXPECT_EQ(test::ReadFileBytes(m.cells.dir.File("pieces.prj")), "PROJCS[\"test\"]");
    const ShapeList back = ReadShapefile(out);
    ASSERT_EQ(back.Shapes.size(), 6u);
    const DbfTable written = DbfTable::Open(m.cells.dir.File("pieces.dbf"));
    EXPECT_EQ(written.FieldNames(), (std::vector<std::string>{"SHPINDEX", "ROADCLASS", "LENGTH_M", "ROW", "COL"}));
    EXPECT_EQ(written.WholeNumber(5, 1), 3);
    EXPECT_EQ(written.WholeNumber(5, 3), 3);  // row
    EXPECT_EQ(written.WholeNumber(5, 4), 5);  // column

    if (std::system("ogrinfo --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo is not installed";
    const std::string info = test::RunCommand("ogrinfo -ro -al -so " + test::ShellQuoted(out));
    EXPECT_NE(info.find("Geometry: Line String"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 6"), std::string::npos) << info;
    EXPECT_NE(info.find("Extent: (1005.000000, 2045.000000) - (1055.000000, 2075.000000)"), std::string::npos)
        << info;
    const std::string py = test::RunPython(
        "-c \"import shapefile,sys; r=shapefile.Reader(sys.argv[1]); "
        "print(len(r), round(sum(x[2] for x in r.records()), 6), [list(map(list, s.points)) for s in r.shapes()][0])\" " +
        test::ShellQuoted(out));
    if (py.empty()) GTEST_SKIP() << "python3-pyshp is not installed";
    EXPECT_EQ(py, "6 40.0 [[1005.0, 2075.0], [1010.0, 2075.0]]\n");

    // Points alike.
    ShapeList points;
    points.Kind = ShapeKind::Point;
    points.Shapes.push_back({4, {{{1025, 2045}}}});
    TPointInfrastructure pl(&m.sim());
    PlacePoints(pl, m.sim(), points);
    WriteInfrastructurePoints(pl, RunGridOf(m.sim().Site), m.cells.dir.File("sites.shp"), m.cells.dir.File("none.shp"));
    const std::string pinfo = test::RunCommand("ogrinfo -ro -al -so " + test::ShellQuoted(m.cells.dir.File("sites.shp")));
    EXPECT_NE(pinfo.find("Geometry: Point"), std::string::npos) << pinfo;
    EXPECT_NE(pinfo.find("Feature Count: 1"), std::string::npos) << pinfo;
    EXPECT_NE(pinfo.find("Extent: (1025.000000, 2045.000000) - (1025.000000, 2045.000000)"), std::string::npos)
        << pinfo;
}

}  // namespace
}  // namespace quelm
