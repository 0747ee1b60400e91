/*
 * Checks TPolygon's in-or-out answers, segment geometry, bounds, copies and stored forms. Each row
 * of the InPoly tables names a shape; the parameterised test builds it through Shape and
 * MakePolygon and asks about a single cell. The later tests call the geometry functions directly,
 * edit, copy and share polygons, and pass them through binary and text streams. Points are written
 * X first, so column then row, while InPoly takes the row first; new rows must keep the two orders
 * apart. The last test compares both forms of InPoly on random polygons.
 */
#include "core/polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/item_stream.h"
#include "support/record_streams.h"

namespace quelm {
namespace {

using test::TempDir;

// Takes the points by value, so the shared vectors returned by Shape are copied and stay
// unchanged, while a braced list is moved along. SetPoints also brings the bounds up to date, so
// the result can be queried at once.
TPolygon MakePolygon(std::vector<TPoint> points)
{
    TPolygon p;
    p.SetPoints(std::move(points));
    return p;
}

// ---------------------------------------------------------------------------
// The point-in-polygon test: cells on the boundary are inside or outside as the
// crossing rules make them (collinear points count as the same side).

struct InPolyCase {
    const char* shape;
    int32_t row;
    int32_t col;
    bool inside;
};

// GoogleTest finds this operator through the namespace of InPolyCase and uses it to print a
// failing row, for example "square row 5 col 0 outside". Moved to another namespace, it would no
// longer be found that way.
std::ostream& operator<<(std::ostream& os, const InPolyCase& c)
{
    return os << c.shape << " row " << c.row << " col " << c.col << (c.inside ? " inside" : " outside");
}

// The vectors are function statics: built on the first call and alive until the program ends, so
// the returned reference may be held without a copy.
const std::vector<TPoint>& Shape(const std::string& name)
{
    static const std::vector<TPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    static const std::vector<TPoint> triangle{{0, 0}, {10, 0}, {0, 10}};
    // The square moved to the far right of the 32-bit range: the ray to 50
    // columns beyond the polygon passes 2147483647.
    static const std::vector<TPoint> farSquare{
        {2147483637, 0}, {2147483647, 0}, {2147483647, 10}, {2147483637, 10}};
    // A square spanning the whole 32-bit range: its orientation products need
    // more than 64 bits.
    static const std::vector<TPoint> hugeSquare{
        {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    static const std::vector<TPoint> single{{4, 4}};
    static const std::vector<TPoint> none{};
    if (name == "square") return square;
    if (name == "triangle") return triangle;
    if (name == "far square") return farSquare;
    if (name == "huge square") return hugeSquare;
    if (name == "single point") return single;
    // Serves the "no points" rows, but also any name not listed above. A new row must therefore
    // spell its shape exactly, or it will test the empty polygon.
    return none;
}

class InPolyTable : public ::testing::TestWithParam<InPolyCase> {};

// Runs once for each row of the four instantiations below. The polygon is const, so the query has
// to work without changing it.
TEST_P(InPolyTable, CellIsInsideOrOutside)
{
    const InPolyCase& c = GetParam();
    const TPolygon poly = MakePolygon(Shape(c.shape));
    EXPECT_EQ(poly.InPoly(c.row, c.col), c.inside);
}

// A function rather than a plain list because nine of its rows come from a loop. Together the rows
// fix which edges belong to the square: row 0 counts and row 10 does not, while columns 0 and 10
// are both outside.
std::vector<InPolyCase> SquareCases()
{
    std::vector<InPolyCase> cases{
        {"square", 5, 5, true},   {"square", 3, 3, true},
        // the vertical edges and the far horizontal edge
        {"square", 5, 0, false},  {"square", 5, 10, false}, {"square", 10, 5, false},
        // the corners
        {"square", 0, 0, false},  {"square", 0, 10, false}, {"square", 10, 0, false}, {"square", 10, 10, false},
        // outside the bounding box
        {"square", 11, 5, false}, {"square", 5, 11, false}, {"square", -1, 5, false}, {"square", 5, -1, false},
    };
    // the near horizontal edge from (0,0) to (10,0), corners excluded
    for (int32_t col = 1; col <= 9; ++col) cases.push_back({"square", 0, col, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Square, InPolyTable, ::testing::ValuesIn(SquareCases()));

// The slanted edge holds the points whose row and column add up to 10. Cell (4,4) adds up to 8 and
// is inside, (5,5) lies on the edge and counts as outside, and (6,6) adds up to 12. The other two
// edges behave as in the square: the one along row 0 is inside, the one along column 0 is not.
INSTANTIATE_TEST_SUITE_P(Triangle, InPolyTable,
                         ::testing::Values(InPolyCase{"triangle", 2, 2, true}, InPolyCase{"triangle", 4, 4, true},
                                           InPolyCase{"triangle", 5, 5, false},  // on the slanted edge
                                           InPolyCase{"triangle", 6, 6, false},
                                           InPolyCase{"triangle", 0, 5, true},
                                           InPolyCase{"triangle", 5, 0, false}));

// A single point does not contain even its own cell. An empty polygon has its minimum bounds at
// INT32_MAX and its maximum bounds at INT32_MIN, so the cells at those extremes are asked about
// too, where a comparison with only one of the bounds would let them through.
INSTANTIATE_TEST_SUITE_P(
    Degenerate, InPolyTable,
    ::testing::Values(InPolyCase{"single point", 4, 4, false}, InPolyCase{"single point", 4, 5, false},
                      InPolyCase{"no points", 0, 0, false}, InPolyCase{"no points", INT32_MIN, INT32_MIN, false},
                      InPolyCase{"no points", INT32_MAX, INT32_MAX, false}));

// The far square repeats answers of the small one after a shift of 2147483637 columns: column
// 2147483642 is column 5 and 2147483640 is column 3. The results must match those of the small
// square, which shows that no sum or product has wrapped.
INSTANTIATE_TEST_SUITE_P(
    LargeCoordinates, InPolyTable,
    ::testing::Values(InPolyCase{"far square", 5, 2147483642, true}, InPolyCase{"far square", 0, 2147483640, true},
                      InPolyCase{"far square", 5, 2147483647, false}, InPolyCase{"far square", 5, 2147483637, false},
                      InPolyCase{"huge square", 0, 0, true}, InPolyCase{"huge square", -2000000000, 2000000000, true},
                      InPolyCase{"huge square", INT32_MIN, 0, true},   // the near horizontal edge
                      InPolyCase{"huge square", 0, INT32_MAX, false},  // a vertical edge
                      InPolyCase{"huge square", INT32_MAX, 0, false}));

// ---------------------------------------------------------------------------

TEST(Polygon, OrientationAndCrossingOfSegments)
{
    struct CCWCase {
        TPoint p0, p1, p2;
        int32_t expected;
    };
    // The sign comes from the cross product of p1 - p0 and p2 - p0. For the first row that is 1*1
    // - 0*0 = 1, so the answer is 1; swapping the last two points turns it round. A product of
    // zero gives -1, never 0, so callers have just two sides to tell apart.
    const CCWCase ccw[] = {
        {{0, 0}, {1, 0}, {0, 1}, 1},
        {{0, 0}, {0, 1}, {1, 0}, -1},
        {{0, 0}, {1, 1}, {2, 2}, -1},  // collinear
        {{3, 3}, {3, 3}, {3, 3}, -1},  // coincident
        // (2^32 - 1)^2 overflows a signed 64-bit product
        {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, 1},
        {{INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, -1},
    };
    for (const auto& c : ccw) EXPECT_EQ(CCW(c.p0, c.p1, c.p2), c.expected);

    struct CrossCase {
        TPoint p1, p2, p3, p4;
        bool expected;
    };
    // In the T row, (5,0) lies on the first segment's line and gets -1 from CCW, while (5,5) gets
    // 1. The ends are therefore on different sides and the segments cross. In the row below it
    // both ends get 1, so they do not.
    const CrossCase cross[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},  // an X
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false},   // parallel
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, true},     // a T: one end on the first segment
        {{0, 0}, {10, 0}, {5, 1}, {5, 5}, false},    // above it
        {{0, 0}, {4, 0}, {6, -5}, {6, 5}, false},    // beyond its end
    };
    for (const auto& c : cross) EXPECT_EQ(Intersect(c.p1, c.p2, c.p3, c.p4), c.expected);
}

TEST(Polygon, BoundsFollowEveryChangeOfThePoints)
{
    TPolygon p;
    // With no points the bounds are inverted, each minimum above its maximum. No cell can lie
    // between them, and the first point added replaces all four.
    EXPECT_EQ(p.MinRow(), INT32_MAX);
    EXPECT_EQ(p.MinCol(), INT32_MAX);
    EXPECT_EQ(p.MaxRow(), INT32_MIN);
    EXPECT_EQ(p.MaxCol(), INT32_MIN);

    // X is the column and Y the row, so the rows here are 7, 9 and 1, and the columns 3, -2 and 5.
    p.SetPoints({{3, 7}, {-2, 9}, {5, 1}});
    EXPECT_EQ(p.MinRow(), 1);
    EXPECT_EQ(p.MaxRow(), 9);
    EXPECT_EQ(p.MinCol(), -2);
    EXPECT_EQ(p.MaxCol(), 5);

    p.AddPoint({20, 0});
    EXPECT_EQ(p.MinRow(), 0);
    EXPECT_EQ(p.MaxCol(), 20);

    // Moving a point can shrink the bounds, which widening alone cannot do. The points left are
    // (3,7), (0,4), (5,1) and (20,0), hence a smallest column of 0 and a largest row of 7.
    p.SetPoint(1, {0, 4});  // the only point at column -2 and row 9 moves
    EXPECT_EQ(p.MinCol(), 0);
    EXPECT_EQ(p.MaxRow(), 7);

    // The callback changes the vector in place, without going through SetPoint. The bounds must
    // still be right once EditPoints returns: column 20 is cut to 10, and so is MaxCol.
    p.EditPoints([](std::vector<TPoint>& pts) {
        for (auto& pt : pts) pt.X = std::min(pt.X, 10);
    });
    EXPECT_EQ(p.MaxCol(), 10);
    EXPECT_EQ(p.NumPts(), 4);

    // Four points have the indexes 0 to 3, so 4 is the first beyond the end and -1 the first
    // before the start.
    EXPECT_THROW(p.SetPoint(4, {0, 0}), RangeError);
    EXPECT_THROW(p.Point(-1), RangeError);

    // "Define Boundary" empties the polygon and appends the clicked points.
    p.Clear();
    EXPECT_EQ(p.MaxRow(), INT32_MIN);
    EXPECT_FALSE(p.InPoly(5, 5));
    for (const TPoint& pt : Shape("square")) p.AddPoint(pt);
    EXPECT_TRUE(p.InPoly(5, 5));
    EXPECT_FALSE(p.InPoly(11, 5));
}

TEST(Polygon, CopyIsSeparate)
{
    TPolygon a = MakePolygon(Shape("square"));
    TPolygon b = a.CopyPolygon();
    // Moving a corner of the original would also lower its MinRow to -5. The copy must keep both
    // its points and its bounds.
    a.SetPoint(0, {-5, -5});
    EXPECT_EQ(b.Point(0), (TPoint{0, 0}));
    EXPECT_EQ(b.MinRow(), 0);
    EXPECT_TRUE(b.InPoly(5, 5));
}

// InPoly on a shared const polygon must not write to shared state, such as a cached edge or bound.
// Four threads ask about the same 42 by 47 cells, and each must get the answers a single thread
// got beforehand. The point (12,12) dents the outline, so some rows cross more than two edges.
TEST(Polygon, ManyThreadsTestOnePolygon)
{
    const TPolygon poly = MakePolygon({{0, 0}, {40, 3}, {25, 30}, {12, 12}, {2, 35}});
    std::vector<char> expected;
    for (int32_t r = -2; r < 40; ++r)
        for (int32_t c = -2; c < 45; ++c) expected.push_back(poly.InPoly(r, c));
    // Sized before the threads start, so no element moves while a thread holds a reference to it.
    // Each thread appends to its own vector and needs no lock.
    std::vector<std::vector<char>> got(4);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&poly, &g] {
            for (int32_t r = -2; r < 40; ++r)
                for (int32_t c = -2; c < 45; ++c) g.push_back(poly.InPoly(r, c));
        });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, expected);
}

// ---------------------------------------------------------------------------
// File form

std::vector<uint8_t> Int32Bytes(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out;
    for (int32_t v : values) {
        const auto u = static_cast<uint32_t>(v);
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
    }
    return out;
}

TEST(PolygonFile, BinaryFormIsTheCountAndThePoints)
{
    const TPolygon p = MakePolygon({{1, 2}, {-3, 400}});
    const auto bytes = test::StoreBinary([&](TStream* ts) { p.Store(ts); });
    // Five values of four bytes each: the count, then X and Y of each point in order. The bounds
    // are not stored.
    EXPECT_EQ(bytes, Int32Bytes({2, 1, 2, -3, 400}));

    TPolygon q;
    EXPECT_EQ(test::LoadBinary(bytes, [&](TStream* ts) { q.Load(VersionNum, ts); }), 0);
    EXPECT_EQ(q, p);
    // The bounds are not in the bytes, so Load has to work them out from the points it read.
    EXPECT_EQ(q.MaxRow(), 400);
    EXPECT_EQ(test::StoreBinary([&](TStream* ts) { q.Store(ts); }), bytes);
}

TEST(PolygonFile, TextFormNamesEveryPointWithTheSamePlaceholder)
{
    TempDir dir;
    const TPolygon p = MakePolygon({{1, 2}, {-3, 400}});
    const std::string text = test::StoreText(dir, [&](TStream* ts) { p.Store(ts); });
    // The name is the literal text "TPoints[i-1]" for each point, with no number put in. Only the
    // order of the lines tells the points apart, so that order has to be kept.
    EXPECT_EQ(text,
              "Poly.NumPts:2\r\n"
              "TPoints[i-1].x:1\r\nTPoints[i-1].y:2\r\n"
              "TPoints[i-1].x:-3\r\nTPoints[i-1].y:400\r\n");
    TPolygon q;
    EXPECT_TRUE(test::LoadText(dir, text, [&](TStream* ts) { q.Load(VersionNum, ts); }));
    EXPECT_EQ(q, p);

    const TPolygon empty;
    EXPECT_EQ(test::StoreText(dir, [&](TStream* ts) { empty.Store(ts); }), "Poly.NumPts:0\r\n");
}

TEST(PolygonFile, CorruptCountsFailWithoutAllocatingAndLeaveThePolygon)
{
    TempDir dir;
    const TPolygon before = MakePolygon(Shape("triangle"));

    struct BinaryCase {
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Each point takes eight bytes. In the last row a count of 2 needs 16 bytes but only 12
    // follow, so the count itself is refused, before the first point is read.
    const BinaryCase binary[] = {
        {Int32Bytes({INT32_MAX, 1, 2}),
         "Error reading \"Poly.NumPts\": the count 2147483647 is more than the file holds, Input File Corrupted"},
        {Int32Bytes({-1}), "Error reading \"Poly.NumPts\": the count -1 is negative, Input File Corrupted"},
        {Int32Bytes({2, 1, 2, 3}), "Error reading \"Poly.NumPts\": the count 2 is more than the file holds, Input File Corrupted"},
    };
    for (const auto& c : binary) {
        // Starts from a polygon that already has points, so a Load that clears or partly fills it
        // before failing is noticed.
        TPolygon p = before;
        try {
            test::LoadBinary(c.bytes, [&](TStream* ts) { p.Load(VersionNum, ts); });
            ADD_FAILURE() << "loaded";
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(p, before);
        EXPECT_EQ(p.MaxRow(), 10);
    }

    struct TextCase {
        const char* text;
        const char* message;
    };
    // A null message means that only the field name is checked. In the second row the first point
    // can be read and the error comes from the missing x of the next one.
    const TextCase text[] = {
        {"Poly.NumPts:-5\r\n", "Error reading \"Poly.NumPts\": the count -5 is negative, Line 1"},
        // The text form cannot know what follows; the points run out.
        {"Poly.NumPts:2147483647\r\nTPoints[i-1].x:1\r\nTPoints[i-1].y:2\r\n", nullptr},
    };
    for (const auto& c : text) {
        TPolygon p = before;
        try {
            test::LoadText(dir, c.text, [&](TStream* ts) { p.Load(VersionNum, ts); });
            ADD_FAILURE() << "loaded";
        } catch (const QuelmError& e) {
            if (c.message) EXPECT_STREQ(e.what(), c.message);
            else EXPECT_NE(std::strstr(e.what(), "TPoints[i-1].x"), nullptr) << e.what();
        }
        EXPECT_EQ(p, before);
    }
}

// The row's edges answer as the whole polygon does, on random polygons with
// points on the rows tested, edges along them, repeated points, a single
// point and coordinates at the ends of the 32-bit range.
TEST(PolygonRowEdges, TheRowsEdgesGiveWhatEveryEdgeGives)
{
    // A fixed seed repeats the same polygons on each run with a given standard library. The values
    // are drawn inside braces, which C++ evaluates from left to right, so X is always drawn before
    // Y.
    std::mt19937 rng(27);
    int64_t inside = 0, cells = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Every fourth trial uses a grid of only 0 to 6, where points often share rows and columns
        // and the edge rules are tested harder.
        const int32_t spread = trial % 4 == 0 ? 6 : 40;
        std::uniform_int_distribution<int32_t> coord(0, spread);
        std::vector<TPoint> points;
        const int32_t n = std::uniform_int_distribution<int32_t>(1, 12)(rng);
        for (int32_t k = 0; k < n; ++k) {
            if (k > 0 && rng() % 5 == 0) points.push_back(points.back());  // the same point again
            else if (k > 0 && rng() % 5 == 0) points.push_back({coord(rng), points.back().Y});  // along a row
            else points.push_back({coord(rng), coord(rng)});
        }
        // Eight of the 400 trials (7, 57, up to 357) use this triangle, which touches the largest
        // column and the smallest row.
        if (trial % 50 == 7) points = {{INT_MAX - 3, INT_MIN + 2}, {INT_MAX, INT_MIN}, {INT_MAX - 1, INT_MIN + 5}};
        TPolygon poly;
        poly.SetPoints(points);
        std::vector<TPolygon::TEdge> edges;
        const int32_t r0 = trial % 50 == 7 ? INT_MIN : -2, c0 = trial % 50 == 7 ? INT_MAX - 6 : -2;
        for (int32_t r = r0; r <= r0 + spread + 4; ++r) {
            // The list belongs to one row, so it is filled again before the columns of each row
            // are tested. The vector is reused without being cleared here.
            poly.RowEdges(r, edges);
            // Worked out in 64 bits because INT_MAX - 6 + 44 does not fit in 32. The loop counter
            // is 64 bits wide as well: a 32-bit one could not step past INT_MAX to end the loop.
            const int64_t c1 = std::min<int64_t>(int64_t{c0} + spread + 4, INT_MAX);
            for (int64_t cc = c0; cc <= c1; ++cc) {
                const auto c = static_cast<int32_t>(cc);
                const bool in = poly.InPoly(r, c);
                ASSERT_EQ(poly.InPoly(r, c, edges), in) << "trial " << trial << ", row " << r << ", column " << c;
                inside += in;
                ++cells;
            }
        }
    }
    // Guards against an empty success: if nearly all the cells were outside, agreement would prove
    // little. More than one cell in twenty must be inside.
    EXPECT_GT(inside, cells / 20);
}

}  // namespace
}  // namespace quelm
