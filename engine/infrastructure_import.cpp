/*
 * Turns map-unit shapes into records tied to single cells of the run grid, and writes those
 * records back as shapefiles. A road segment is converted to cell coordinates, clipped to the map,
 * cut at the cell lines, and each resulting piece is assigned to a cell by its midpoint; a point
 * needs only the conversion and the cell test. The overloads that take a simulation just supply
 * the site's geometry and a test on its cell store to the overloads that take a RunGrid. The
 * writers undo the conversion, so they need the same RunGrid the layer was made with.
 */
#include "engine/infrastructure_import.h"

#include <algorithm>
#include <cmath>

#include "core/categories.h"
#include "core/compressed_cell.h"
#include "core/errors.h"
#include "core/infrastructure.h"
#include "core/site.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

// More crossing points than this in one segment cannot come from a map: the
// import clips every segment to the map first.
constexpr int64_t MaxSegmentPoints = 100'000'000;
// Pieces shorter than this (in cells) are rounding at a cell corner.
constexpr double NoLength = 1e-9;

// The range test is written as a negation so that a NaN, for which both comparisons are false,
// throws too. It must precede the cast, since converting an out-of-range double to int32_t is
// undefined.
int32_t CellIndex(double v, const char* what)
{
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        throw RangeError(std::string("A road segment's ") + what + " lies outside any grid");
    return static_cast<int32_t>(v);
}

// The upper bounds are exclusive: a piece running along the right edge of the map has its midpoint
// at X = Cols, and is refused here.
bool InGrid(const RunGrid& Grid, int32_t Row, int32_t Col)
{
    return Row >= 0 && Col >= 0 && Row < Grid.Rows && Col < Grid.Cols;
}

// A cell of the grid (InGrid) that holds a category.
bool OnMap(const TQUELM_Simulation& SS, int32_t Row, int32_t Col)
{
    // Fetches the cell without a bounds check of its own, so callers test InGrid first.
    return GetCellCat(SS.RetA(Row, Col)) != NoCategory;
}

int Percent(size_t done, size_t total)
{
    // Multiplies as double so that the product cannot overflow, then truncates: 2 of 3 gives 66.
    return total == 0 ? 100 : static_cast<int>(static_cast<double>(done) * 100 / static_cast<double>(total));
}

}  // namespace

// The maxima are exclusive ends. From (0.5, 2.2) to (3.5, 2.8) the columns are 0 to 4 and the rows
// 2 to 3, so the column lines strictly inside are 1, 2 and 3 and there is no row line.
DBoundary GetBoundaryCoordinates(DPoint HeadPoint, DPoint TailPoint)
{
    DBoundary b;
    b.RowMin = CellIndex(std::floor(std::min(HeadPoint.Y, TailPoint.Y)), "row");
    b.RowMax = CellIndex(std::ceil(std::max(HeadPoint.Y, TailPoint.Y)), "row");
    b.ColMin = CellIndex(std::floor(std::min(HeadPoint.X, TailPoint.X)), "column");
    b.ColMax = CellIndex(std::ceil(std::max(HeadPoint.X, TailPoint.X)), "column");
    return b;
}

RunGrid RunGridOf(const TSite& Site)
{
    // Copies the run fields as they are now. ScaleCalcs sets them, so a RunGrid taken before a
    // change of RescaleMap no longer fits the site.
    return {Site.RunRows, Site.RunCols, Site.LLXCorner, Site.LLYCorner, Site.RunScale};
}

DPoint MapToCell(const RunGrid& Grid, double x, double y)
{
    // Map y grows upward and rows grow downward, hence the subtraction from Rows. With 100 rows of
    // size 10 and LLY 0, y = 995 becomes 100 - 99.5 = 0.5, in row 0.
    return {(x - Grid.LLX) / Grid.Scale, Grid.Rows - (y - Grid.LLY) / Grid.Scale};
}

DPoint MapToCell(const TSite& Site, double x, double y) { return MapToCell(RunGridOf(Site), x, y); }

ShapeVertex CellToMap(const RunGrid& Grid, DPoint P)
{
    return {Grid.LLX + P.X * Grid.Scale, Grid.LLY + (Grid.Rows - P.Y) * Grid.Scale};
}

std::vector<DPoint> LineSegmentLengthPerCell(DPoint HeadPoint, DPoint TailPoint)
{
    const DBoundary b = GetBoundaryCoordinates(HeadPoint, TailPoint);
    // A segment lying exactly on a line has equal minimum and maximum, which would count as -1
    // without the clamp. The subtraction is done in 64 bits because the bounds may span the whole
    // int32_t range.
    const int64_t columnLines = std::max<int64_t>(int64_t{b.ColMax} - b.ColMin - 1, 0);
    const int64_t rowLines = std::max<int64_t>(int64_t{b.RowMax} - b.RowMin - 1, 0);
    // Checked before the reserve, so a huge span throws instead of asking for the memory.
    if (columnLines + rowLines + 2 > MaxSegmentPoints)
        throw RangeError("A road segment crosses more than " + std::to_string(MaxSegmentPoints) + " cells");

    // Each crossing with its share t of the way from head to tail; a crossing
    // is put exactly on its line, so each piece lies within its cell.
    struct Crossing {
        double t;
        DPoint p;
    };
    std::vector<Crossing> points;
    points.reserve(static_cast<size_t>(columnLines + rowLines + 2));
    points.push_back({0, HeadPoint});
    points.push_back({1, TailPoint});
    const double dx = TailPoint.X - HeadPoint.X, dy = TailPoint.Y - HeadPoint.Y;
    // A vertical segment has no column line strictly inside its span and a
    // horizontal one no row line, so neither divides by zero.
    for (int64_t i = int64_t{b.ColMin} + 1; i < b.ColMax; ++i) {
        const double t = (static_cast<double>(i) - HeadPoint.X) / dx;
        points.push_back({t, {static_cast<double>(i), HeadPoint.Y + t * dy}});
    }
    for (int64_t i = int64_t{b.RowMin} + 1; i < b.RowMax; ++i) {
        const double t = (static_cast<double>(i) - HeadPoint.Y) / dy;
        points.push_back({t, {HeadPoint.X + t * dx, static_cast<double>(i)}});
    }
    // Ordering by t also works for a vertical segment, whose X does not vary. At a grid corner the
    // column and row crossings share one t, and the two equal points make a piece of no length.
    std::stable_sort(points.begin(), points.end(), [](const Crossing& a, const Crossing& c) { return a.t < c.t; });
    std::vector<DPoint> sorted;
    sorted.reserve(points.size());
    for (const Crossing& c : points) sorted.push_back(c.p);
    // Along X, or along Y for a vertical segment, as the pieces are stored.
    if (dx < 0 || (dx == 0 && dy < 0)) std::reverse(sorted.begin(), sorted.end());
    return sorted;
}

// Each map edge limits the share t of the segment by t * p <= q, in the order left, right, top,
// bottom. With Cols = 2, from (-1, 2) to (3, 2), the left edge gives t0 = 0.25 and the right edge
// t1 = 0.75, so the ends become (0, 2) and (2, 2).
bool ClipToGrid(DPoint& HeadPoint, DPoint& TailPoint, double Cols, double Rows)
{
    const double dx = TailPoint.X - HeadPoint.X, dy = TailPoint.Y - HeadPoint.Y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {HeadPoint.X, Cols - HeadPoint.X, HeadPoint.Y, Rows - HeadPoint.Y};
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 4; ++k) {
        // A head that is not finite makes q not finite, and the segment is dropped.
        if (!std::isfinite(q[k])) return false;
        // The segment runs parallel to this edge: it is either wholly beyond it or not limited by
        // it, and dividing by p would be meaningless.
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        const double r = q[k] / p[k];
        // A negative p means the segment enters across this edge, which can only raise t0; a
        // positive one means it leaves, which can only lower t1.
        if (p[k] < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
    }
    if (!(t0 <= t1)) return false;
    const DPoint head = HeadPoint;
    // Rounding in t can put a computed end slightly past the edge; the clamp brings it back so
    // that no line outside the map is counted.
    const auto on = [&](DPoint p) { return DPoint{std::clamp(p.X, 0.0, Cols), std::clamp(p.Y, 0.0, Rows)}; };
    const auto at = [&](double t) { return on({head.X + t * dx, head.Y + t * dy}); };
    // An end the ratios leave in place still lies a rounding beyond the map
    // when the other end lies far out (1e30 m off, the map's height lost in
    // the ratio), and a segment from it would cross millions of cells.
    TailPoint = t1 < 1 ? at(t1) : on(TailPoint);
    HeadPoint = t0 > 0 ? at(t0) : on(HeadPoint);
    return true;
}

void CutRoads(TRoadInfrastructure& Layer, const TQUELM_Simulation& SS, const ShapeList& Shapes,
              const std::function<int32_t(int32_t)>& ClassOf, const std::function<void(int)>& Progress)
{
    CutRoads(Layer, RunGridOf(SS.Site), [&](int32_t Row, int32_t Col) { return OnMap(SS, Row, Col); }, Shapes,
             ClassOf, Progress);
}

// OnMap here is the parameter, which hides the helper of the same name above. The old pieces are
// cleared first, so an exception midway leaves the layer with only the pieces made so far.
void CutRoads(TRoadInfrastructure& Layer, const RunGrid& Grid, const CellOnMap& OnMap, const ShapeList& Shapes,
              const std::function<int32_t(int32_t)>& ClassOf, const std::function<void(int)>& Progress)
{
    Layer.RoadData.clear();
    for (size_t s = 0; s < Shapes.Shapes.size(); ++s) {
        const ShapeRecord& shape = Shapes.Shapes[s];
        bool classRead = false;
        int32_t roadClass = -999;
        // Parts are cut separately, with no segment joining one to the next. A part of fewer than
        // two vertices yields nothing.
        for (const std::vector<ShapeVertex>& part : shape.Parts)
            for (size_t k = 0; k + 1 < part.size(); ++k) {
                DPoint head = MapToCell(Grid, part[k].X, part[k].Y);
                DPoint tail = MapToCell(Grid, part[k + 1].X, part[k + 1].Y);
                // A segment that crosses the map with both ends outside it
                // still has pieces on it.
                if (!ClipToGrid(head, tail, Grid.Cols, Grid.Rows)) continue;
                const std::vector<DPoint> points = LineSegmentLengthPerCell(head, tail);
                for (size_t m = 1; m < points.size(); ++m) {
                    const DPoint& a = points[m - 1];
                    const DPoint& c = points[m];
                    // A piece of no length (a repeated vertex, a pass through
                    // a cell corner, a segment that touches the map's edge)
                    // would put the road in a cell it does not cross.
                    const double cells = std::hypot(c.X - a.X, c.Y - a.Y);
                    if (cells < NoLength) continue;
                    // The ends of a piece usually lie on lines shared by two cells, so the
                    // midpoint decides. The piece from (1, 0.75) to (1.5, 1) has its midpoint at
                    // (1.25, 0.875), in column 1, row 0, whereas the floor of its second end would
                    // give row 1.
                    const int32_t col = static_cast<int32_t>(std::floor((a.X + c.X) / 2));
                    const int32_t row = static_cast<int32_t>(std::floor((a.Y + c.Y) / 2));
                    if (!InGrid(Grid, row, col) || !OnMap(row, col)) continue;
                    // The class is kept for the shape's later segments and parts. ClassOf is
                    // tested before the call because calling an empty std::function throws.
                    if (!classRead) {
                        roadClass = ClassOf ? ClassOf(shape.Index) : -999;
                        classRead = true;
                    }
                    LineRec piece;
                    piece.Row = row;
                    piece.Col = col;
                    piece.ShpIndex = shape.Index;
                    piece.RoadClass = roadClass;
                    // The ends stay in cell coordinates, in the sorted order of the points rather
                    // than the direction of the source line. Only LineLength is in map units: 0.5
                    // cells at a scale of 10 is stored as 5.
                    piece.X1 = a.X;
                    piece.Y1 = a.Y;
                    piece.X2 = c.X;
                    piece.Y2 = c.Y;
                    piece.LineLength = cells * Grid.Scale;
                    piece.Elev = -999;
                    piece.InundFreq = {0};
                    Layer.RoadData.push_back(std::move(piece));
                }
            }
        if (Progress) Progress(Percent(s + 1, Shapes.Shapes.size()));
    }
}

void PlacePoints(TPointInfrastructure& Layer, const TQUELM_Simulation& SS, const ShapeList& Shapes,
                 const std::function<void(int)>& Progress)
{
    PlacePoints(Layer, RunGridOf(SS.Site), [&](int32_t Row, int32_t Col) { return OnMap(SS, Row, Col); }, Shapes,
                Progress);
}

// Uses only the first vertex of a shape's first part. A shape without vertices adds no point but
// still counts toward the progress.
void PlacePoints(TPointInfrastructure& Layer, const RunGrid& Grid, const CellOnMap& OnMap, const ShapeList& Shapes,
                 const std::function<void(int)>& Progress)
{
    Layer.InfPointData.clear();
    for (size_t s = 0; s < Shapes.Shapes.size(); ++s) {
        const ShapeRecord& shape = Shapes.Shapes[s];
        if (!shape.Parts.empty() && !shape.Parts[0].empty()) {
            const DPoint p = MapToCell(Grid, shape.Parts[0][0].X, shape.Parts[0][0].Y);
            // Rows and columns from 0: a point in the first row or column of
            // the map is on it like any other.
            if (p.X >= 0 && p.Y >= 0 && p.X < Grid.Cols && p.Y < Grid.Rows) {
                // The test above was made on doubles and fails for NaN, so these casts stay in
                // range. A point exactly on the right or bottom edge has already been refused by
                // it.
                const auto col = static_cast<int32_t>(std::floor(p.X));
                const auto row = static_cast<int32_t>(std::floor(p.Y));
                if (InGrid(Grid, row, col) && OnMap(row, col)) {
                    PointRec point;
                    point.Row = row;
                    point.Col = col;
                    point.ShpIndex = shape.Index;
                    point.X = p.X;
                    point.Y = p.Y;
                    point.Elev = -999;
                    point.InfPointClass = -999;
                    point.InundFreq = {0};
                    Layer.InfPointData.push_back(std::move(point));
                }
            }
        }
        if (Progress) Progress(Percent(s + 1, Shapes.Shapes.size()));
    }
}

std::string WriteRoadPieces(const TRoadInfrastructure& Layer, const RunGrid& Grid, const std::string& FileN,
                            const std::string& SourceFileN, const std::function<void(int)>& Progress)
{
    // The values given for each piece below follow the order of these fields, so a field added
    // here needs its value at the same place there.
    const std::vector<DbfField> fields{{"SHPINDEX", 'N', 10, 0},
                                       {"ROADCLASS", 'N', 10, 0},
                                       {"LENGTH_M", 'N', 18, 3},
                                       {"ROW", 'N', 10, 0},
                                       {"COL", 'N', 10, 0}};
    std::vector<ShapeToWrite> shapes;
    shapes.reserve(Layer.RoadData.size());
    for (const LineRec& r : Layer.RoadData)
        shapes.push_back({{{CellToMap(Grid, {r.X1, r.Y1}), CellToMap(Grid, {r.X2, r.Y2})}},
                          {static_cast<double>(r.ShpIndex), static_cast<double>(r.RoadClass), r.LineLength,
                           static_cast<double>(r.Row), static_cast<double>(r.Col)}});
    return WriteShapefile(FileN, ShapeKind::Line, fields, shapes,
                   {ShapefileCompanion(SourceFileN, ".prj"), ShapefileCompanion(SourceFileN, ".qpj")}, Progress);
}

std::string WriteInfrastructurePoints(const TPointInfrastructure& Layer, const RunGrid& Grid,
                                      const std::string& FileN, const std::string& SourceFileN,
                                      const std::function<void(int)>& Progress)
{
    // No class column is written: PlacePoints leaves InfPointClass at -999 for its points.
    const std::vector<DbfField> fields{{"SHPINDEX", 'N', 10, 0}, {"ROW", 'N', 10, 0}, {"COL", 'N', 10, 0}};
    std::vector<ShapeToWrite> shapes;
    shapes.reserve(Layer.InfPointData.size());
    // Writes the point's own position converted back to map units, not the centre of its cell.
    for (const PointRec& p : Layer.InfPointData)
        shapes.push_back({{{CellToMap(Grid, {p.X, p.Y})}},
                          {static_cast<double>(p.ShpIndex), static_cast<double>(p.Row), static_cast<double>(p.Col)}});
    return WriteShapefile(FileN, ShapeKind::Point, fields, shapes,
                   {ShapefileCompanion(SourceFileN, ".prj"), ShapefileCompanion(SourceFileN, ".qpj")}, Progress);
}

// Lists at most five reasons. With seven skipped records the text opens with "7 records of", gives
// the first five reasons on lines of their own and ends with "...".
std::string SkippedRecordsText(const std::string& FileN, const ShapeList& Shapes)
{
    if (Shapes.Skipped.empty()) return {};
    const size_t n = Shapes.Skipped.size();
    std::string text = std::to_string(n) + (n == 1 ? " record" : " records") + " of " + FileN +
                       (n == 1 ? " could not be read and was" : " could not be read and were") + " left out:";
    for (size_t i = 0; i < std::min<size_t>(n, 5); ++i) text += "\n" + Shapes.Skipped[i];
    if (n > 5) text += "\n...";
    return text;
}

}  // namespace quelm
