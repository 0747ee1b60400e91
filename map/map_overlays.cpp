/*
 * Paints edit overlays on the renderer's picture, after the map itself has been drawn there. The
 * outline functions hand a per-item callback to one shared routine that settles pens and stacking
 * order, and channel paths are built from single arrows. Point markers go through a painter, while
 * highlighted cells are set pixel by pixel and road cells go back through the renderer's own cell
 * drawing. The point and road functions can also fill a table with one entry per pixel, indexed
 * width * y + x, so that a picture position leads back to a layer and item. Such a table fits the
 * picture only while its size stays the same.
 */
#include "map/map_overlays.h"

#include <cmath>

#include "core/compressed_cell.h"
#include "core/fw_flow.h"
#include "core/infrastructure.h"
#include "core/polygon.h"
#include "core/rounding.h"
#include "core/site.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

QColor Qc(TColor c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

const QColor White(255, 255, 255), Yellow(255, 255, 0), Black(0, 0, 0), Olive(128, 128, 0), Green(0, 128, 0);

// X is the column and Y the row, so callers that hold row and column pass the column first.
QPoint Pixel(const MapRenderer& R, int32_t X, int32_t Y) { return QPoint(R.ZF(X), R.ZF(Y)); }

QPen OutlinePen(const QColor& colour) { return QPen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin); }

// The closed path through the points, each through ZF.
void DrawClosed(QPainter& Canvas, const MapRenderer& R, const std::vector<TPoint>& points)
{
    if (points.size() < 2) return;
    QPolygon path;
    for (const TPoint& p : points) path << Pixel(R, p.X, p.Y);
    // drawPolyline does not join the last point to the first, so the first is repeated: three
    // corners give four vertices and three sides. The size test above also keeps front() off an
    // empty path.
    path << path.front();
    Canvas.drawPolyline(path);
}

// Every item under ShowAll in white, then the selected one: yellow over
// white under ShowAll, white alone otherwise.
template <typename DrawItem>
void Outlines(MapRenderer& R, int32_t count, int32_t Selected, bool ShowAll, const DrawItem& draw)
{
    // A painter cannot be opened on a null image, so this test has to come before its
    // construction.
    if (R.Picture().isNull()) return;
    QPainter canvas(&R.Picture());
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(OutlinePen(White));
    if (ShowAll) {
        for (int32_t i = 0; i < count; ++i) draw(canvas, i);
        // The pen turns yellow only under ShowAll; otherwise the white one set above serves the
        // selected item.
        canvas.setPen(OutlinePen(Yellow));
    }
    // Drawn last, so that a neighbour sharing an edge cannot cover the selection. An index such as
    // -1 means that nothing is selected.
    if (Selected >= 0 && Selected < count) draw(canvas, Selected);
}

}  // namespace

TColor PointInundColor(int32_t InundFreq)
{
    // The limits are tested in rising order, so each needs only its upper end: 45 fails the test
    // against 30, passes the one against 60 and gets (255, 128, 64). Negative codes come out white
    // like 0.
    if (InundFreq <= 0) return RGBColor(255, 255, 255);
    if (InundFreq <= 30) return RGBColor(213, 43, 0);
    if (InundFreq <= 60) return RGBColor(255, 128, 64);
    if (InundFreq <= 90) return RGBColor(255, 255, 0);
    return RGBColor(0, 128, 0);
}

void DrawBound(QPainter& Canvas, const MapRenderer& R, const TPolygon& Poly) { DrawClosed(Canvas, R, Poly.TPoints()); }

void DrawBoundaries(MapRenderer& R, const std::vector<const TPolygon*>& Items, int32_t Selected, bool ShowAll)
{
    Outlines(R, static_cast<int32_t>(Items.size()), Selected, ShowAll, [&](QPainter& canvas, int32_t i) {
        // A null item is skipped here and not removed from the list, so that Selected keeps
        // pointing at the same entry.
        if (const TPolygon* poly = Items[static_cast<size_t>(i)]) DrawBound(canvas, R, *poly);
    });
}

void DrawOutputSites(MapRenderer& R, const TSite& Site, int32_t Selected, bool ShowAll)
{
    Outlines(R, Site.NOutputSites(), Selected, ShowAll, [&](QPainter& canvas, int32_t i) {
        const TOutputSite2& os = Site.OutputSite(i);
        if (os.UsePolygon) {
            // A polygon site whose outline is missing draws nothing; it does not fall back to its
            // rectangle.
            if (os.SavePoly) DrawBound(canvas, R, *os.SavePoly);
            return;
        }
        const TRectangle& r = os.SaveRec;
        // Corners not given yet.
        if (r.X1 < -50 || r.X2 < -50) return;
        // The corners go round the rectangle in order, each sharing a column or a row with the
        // next; in another order the path would cross itself.
        DrawClosed(canvas, R, {{r.X1, r.Y1}, {r.X1, r.Y2}, {r.X2, r.Y2}, {r.X2, r.Y1}});
    });
}

void DrawArrow(QPainter& Canvas, const MapRenderer& R, TPoint P1, TPoint P2)
{
    // The head is worked out in grid cells and converted to pixels at the end, so it grows with
    // the zoom while the pen widths do not. From (0, 0) to (100, 0) the direction is (1, 0), the
    // base of the head (88, 0) and the normal (0, -1), which gives the triangle (100, 0), (88,
    // -12), (88, 12).
    const double dx = P2.X - P1.X, dy = P2.Y - P1.Y;
    const double L = std::sqrt(dx * dx + dy * dy);
    QPolygon head;
    if (L > 0) {
        const double ux = dx / L, uy = dy / L;
        constexpr double HeadLength = 12;
        const TPoint base{static_cast<int32_t>(P2.X - Round(HeadLength * ux)),
                          static_cast<int32_t>(P2.Y - Round(HeadLength * uy))};
        const double nx = dy / L, ny = -dx / L;
        const auto side = [&](int sign) {
            return Pixel(R, static_cast<int32_t>(base.X + sign * Round(HeadLength * nx)),
                         static_cast<int32_t>(base.Y + sign * Round(HeadLength * ny)));
        };
        head << Pixel(R, P2.X, P2.Y) << side(1) << side(-1);
    }
    Canvas.setBrush(White);
    // The order matters: the white pass, 2 pixels wide, covers the middle of the black one, 4
    // wide, and leaves a black rim of about a pixel on each side that keeps the arrow visible on
    // light ground.
    for (const auto& [colour, width] : {std::pair{Black, 4}, std::pair{White, 2}}) {
        Canvas.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        Canvas.drawLine(Pixel(R, P1.X, P1.Y), Pixel(R, P2.X, P2.Y));
        if (!head.isEmpty()) Canvas.drawPolygon(head);
    }
    // The painter belongs to the caller and is used for further segments, so the white fill is
    // taken off again; the pen stays white and 1 pixel wide.
    Canvas.setPen(QPen(White, 1));
    Canvas.setBrush(Qt::NoBrush);
}

bool DrawVectors(MapRenderer& R, const std::vector<std::unique_ptr<TFWFlow>>& Flows, int32_t Selected, bool ShowAll)
{
    if (R.Picture().isNull()) return false;
    QPainter canvas(&R.Picture());
    const auto segments = [&](const TFWFlow& flow) {
        for (int32_t j = 0; j < flow.NumSegments(); ++j)
            DrawArrow(canvas, R, flow.OriginArr()[static_cast<size_t>(j)], flow.MouthArr()[static_cast<size_t>(j)]);
    };
    if (ShowAll)
        for (const auto& flow : Flows) segments(*flow);
    // The result speaks of the selected flow alone: it is false without a selection even when
    // ShowAll has just drawn every flow. Under ShowAll the selected flow is drawn a second time in
    // the same colours, which brings it on top where paths cross.
    if (Selected < 0 || Selected >= static_cast<int32_t>(Flows.size())) return false;
    const TFWFlow& selected = *Flows[static_cast<size_t>(Selected)];
    if (selected.NumSegments() == 0) return false;
    segments(selected);
    return true;
}

void HighlightCells(MapRenderer& R, const TPolygon* ScalePoly)
{
    QImage& picture = R.Picture();
    if (!ScalePoly || ScalePoly->NumPts() == 0 || picture.isNull()) return;
    const double zoom = R.ZoomFactor;
    // Below full size only the cells that the drawing shows are marked.
    const int32_t step = zoom == 0.5 ? 2 : zoom == 0.25 ? 4 : zoom == 0.125 ? 8 : 1;
    const QRgb olive = Olive.rgb();
    for (int32_t row = 0; row < R.MapNR; ++row) {
        if (row % step != 0) continue;
        for (int32_t col = 0; col < R.MapNC; col += step) {
            if (!ScalePoly->InPoly(row, col)) continue;
            const int32_t x = R.ZF(col), y = R.ZF(row);
            // The loops follow the map's size and not the picture's, so a pixel is tested before
            // it is written.
            if (picture.valid(x, y)) picture.setPixel(x, y, olive);
        }
    }
}

void DrawPointInf(MapRenderer& R, const std::vector<std::unique_ptr<TPointInfrastructure>>& Layers,
                  int32_t Selected, bool ShowAll, bool ShowSelected, int32_t TStepIter, TLocs& PointLocs)
{
    QImage& picture = R.Picture();
    const int64_t width = picture.width(), height = picture.height();
    // Cleared before the null test, so that no entries of an earlier picture survive: a null
    // picture leaves an empty table.
    PointLocs.assign(static_cast<size_t>(width * height), InfLoc{});
    if (picture.isNull()) return;
    QPainter canvas(&picture);
    canvas.setPen(QPen(Black, 1));
    constexpr int Radius = 5;
    for (int32_t indx = 0; indx < static_cast<int32_t>(Layers.size()); ++indx) {
        if (!ShowAll && !(ShowSelected && indx == Selected)) continue;
        const TPointInfrastructure& layer = *Layers[static_cast<size_t>(indx)];
        for (int32_t k = 0; k < layer.NPoints(); ++k) {
            const PointRec& point = layer.InfPointData[static_cast<size_t>(k)];
            const int32_t x = R.ZF(point.Col), y = R.ZF(point.Row);
            // Only the centre is tested: a marker cut by the edge is still drawn in part, while a
            // centre outside would index beyond PointLocs. When two markers share a centre, the
            // later one is on top and also owns the entry.
            if (x < 0 || x >= width || y < 0 || y >= height) continue;
            TColor brush = RGBColor(255, 255, 255);
            if (ShowAll) {
                brush = indx == Selected ? RGBColor(255, 255, 0) : RGBColor(0, 128, 0);
            } else if (TStepIter >= 0 && static_cast<size_t>(TStepIter) < point.InundFreq.size()) {
                brush = PointInundColor(point.InundFreq[static_cast<size_t>(TStepIter)]);
            }
            canvas.setBrush(Qc(brush));
            // The extra 1 gives the circle a middle pixel: with x = 20 the box covers columns 15
            // to 25.
            canvas.drawEllipse(QRect(x - Radius, y - Radius, 2 * Radius + 1, 2 * Radius + 1));
            // The lookup keeps a byte of layer number: later layers are not recorded.
            if (indx <= 255) PointLocs[static_cast<size_t>(width * y + x)] = InfLoc{static_cast<uint8_t>(indx), k};
        }
    }
}

void DrawRoadInundation(MapRenderer& R, const TQUELM_Simulation& Sim, int32_t RoadIndex, TLocs* RoadLocs)
{
    const QImage& picture = R.Picture();
    const int64_t width = picture.width(), height = picture.height();
    if (RoadLocs) RoadLocs->assign(static_cast<size_t>(std::max<int64_t>(width * height, 0)), InfLoc{});
    const int32_t rows = Sim.Site.RunRows, cols = Sim.Site.RunCols;
    for (int32_t j = 0; j < Sim.NRoadInf(); ++j) {
        if (RoadIndex != -1 && RoadIndex != j) continue;
        const TRoadInfrastructure& layer = *Sim.RoadsInf[static_cast<size_t>(j)];
        for (int32_t i = 0; i < layer.NRoads(); ++i) {
            const LineRec& road = layer.RoadData[static_cast<size_t>(i)];
            // Pieces outside the grid, and steps with no code, are not shown.
            if (road.Row < 0 || road.Row >= rows || road.Col < 0 || road.Col >= cols) continue;
            const int32_t t = Sim.TStepIter;
            // The code travels inside the mode number: 45 becomes RoadClassBase + 45, from which
            // the renderer takes the base off again to pick (255, 128, 64). Without a code for the
            // step the class is 255, which shares the colour of 121 and above.
            const int roadClass = t >= 0 && static_cast<size_t>(t) < road.InundFreq.size()
                                      ? road.InundFreq[static_cast<size_t>(t)]
                                      : 255;
            const CompressedCell cell = Sim.RetA(road.Row, road.Col);
            R.DrawCell(cell, road.Row, road.Col, road.Row, road.Col, GetCellCat(cell), false, false, false,
                       MapMode::RoadClassBase + roadClass);
            // The index is stored in a byte, so roads of layers past 255 are painted but get no
            // entry.
            if (!RoadLocs || j > 255) continue;
            // One entry per road cell, at its scaled position without the one-pixel margin that
            // the painted cell has. Cells thinned out of the drawing are recorded too, and where
            // several fall on one pixel the last wins: at zoom 0.5 columns 4 and 5 both give 2.
            const int64_t px = static_cast<int64_t>(std::trunc(road.Col * R.ZoomFactor));
            const int64_t py = static_cast<int64_t>(std::trunc(road.Row * R.ZoomFactor));
            if (px < 0 || px >= width || py < 0 || py >= height) continue;
            (*RoadLocs)[static_cast<size_t>(width * py + px)] = InfLoc{static_cast<uint8_t>(j), i};
        }
    }
}

}  // namespace quelm
