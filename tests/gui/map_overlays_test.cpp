// The overlays of the edited items, pixel by pixel on small pictures.
#include "map/map_overlays.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/fw_flow.h"
#include "core/infrastructure.h"
#include "core/polygon.h"
#include "core/site.h"

namespace quelm {
namespace {

constexpr QRgb Black = 0xFF000000, White = 0xFFFFFFFF, Yellow = 0xFFFFFF00, Olive = 0xFF808000,
               Green = 0xFF008000;

// A renderer holding a black picture of Width x Height pixels, for a map of
// Rows x Cols cells at the zoom.
MapRenderer BlackPicture(int Width, int Height, double Zoom = 1, int Rows = 0, int Cols = 0)
{
    MapRenderer r;
    r.ZoomFactor = Zoom;
    r.MapNR = Rows;
    r.MapNC = Cols;
    r.Picture() = QImage(Width, Height, QImage::Format_RGB888);
    r.Picture().fill(Qt::black);
    return r;
}

QRgb At(const MapRenderer& r, int x, int y) { return r.Picture().pixel(x, y) | 0xFF000000; }

int CountOf(const MapRenderer& r, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < r.Picture().height(); ++y)
        for (int x = 0; x < r.Picture().width(); ++x) n += At(r, x, y) == colour;
    return n;
}

TPolygon Square(int x0, int y0, int side)
{
    TPolygon p;
    p.SetPoints({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}});
    return p;
}

// The colour of an outline along its top edge: the pen of 2 pixels covers
// the row of the edge or the one above it.
QRgb TopEdge(const MapRenderer& r, int x, int y)
{
    return At(r, x, y) != Black ? At(r, x, y) : At(r, x, y - 1);
}

TEST(MapOverlays, UnderShowAllTheSelectedOutlineIsYellowAndTheOthersWhite)
{
    const TPolygon a = Square(2, 2, 8), b = Square(14, 2, 8), c = Square(26, 2, 8);
    const std::vector<const TPolygon*> items{&a, &b, &c};
    MapRenderer r = BlackPicture(40, 20);
    DrawBoundaries(r, items, 1, true);
    EXPECT_EQ(TopEdge(r, 6, 2), White);
    EXPECT_EQ(TopEdge(r, 18, 2), Yellow);
    EXPECT_EQ(TopEdge(r, 30, 2), White);
    EXPECT_EQ(At(r, 6, 6), Black);  // outlines only

    // "Show Selected": the selected item alone, white.
    MapRenderer s = BlackPicture(40, 20);
    DrawBoundaries(s, items, 2, false);
    EXPECT_EQ(TopEdge(s, 6, 2), Black);
    EXPECT_EQ(TopEdge(s, 18, 2), Black);
    EXPECT_EQ(TopEdge(s, 30, 2), White);
}

TEST(MapOverlays, OutlinesFollowTheZoomAndPolygonsOfFewPointsShowNothing)
{
    const TPolygon square = Square(2, 2, 8);
    MapRenderer r = BlackPicture(40, 40, 2);
    DrawBoundaries(r, {&square}, 0, false);
    EXPECT_EQ(TopEdge(r, 12, 4), White);  // (2, 2) at 200 %
    EXPECT_EQ(TopEdge(r, 12, 2), Black);

    TPolygon one, none;
    one.SetPoints({{5, 5}});
    MapRenderer p = BlackPicture(20, 20);
    DrawBoundaries(p, {&one, &none, nullptr}, 0, true);
    EXPECT_EQ(CountOf(p, Black), 400);
}

TEST(MapOverlays, OutputSitesByRectangleOrPolygon)
{
    TSite site;
    TOutputSite2& undrawn = site.AddOutputSite();  // corners of -99
    undrawn.Description = "undrawn";
    TOutputSite2& poly = site.AddOutputSite();
    poly.UsePolygon = true;
    poly.SavePoly = std::make_shared<TPolygon>(Square(20, 4, 6));
    TOutputSite2& rect = site.AddOutputSite();
    rect.SaveRec = {10, 12, 2, 4};  // corners in either order

    MapRenderer r = BlackPicture(40, 20);
    DrawOutputSites(r, site, 0, false);
    EXPECT_EQ(CountOf(r, Black), 800);

    DrawOutputSites(r, site, 2, true);
    EXPECT_EQ(TopEdge(r, 23, 4), White);  // the polygon of site 2
    EXPECT_EQ(TopEdge(r, 6, 4), Yellow);  // the selected rectangle of site 3
    EXPECT_EQ(At(r, 2, 8) == Yellow || At(r, 1, 8) == Yellow || At(r, 3, 8) == Yellow, true);
}

TEST(MapOverlays, ChannelArrowsHaveTheirHeadsAtTheMouths)
{
    std::vector<std::unique_ptr<TFWFlow>> flows;
    flows.push_back(std::make_unique<TFWFlow>());
    TFWFlow& flow = *flows.back();
    // Three segments west to east, each 25 cells long, 30 rows apart.
    for (const int y : {15, 45, 75}) flow.AddSegment({5, y}, {30, y});
    MapRenderer r = BlackPicture(40, 90);
    EXPECT_TRUE(DrawVectors(r, flows, 0, false));
    for (const int y : {15, 45, 75}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(At(r, 10, y), White);       // the white line over the black
        EXPECT_EQ(At(r, 24, y + 4), White);   // inside the head's triangle
        EXPECT_EQ(At(r, 10, y + 6), Black);   // beside the shaft
        EXPECT_EQ(At(r, 34, y), Black);       // beyond the mouth
    }

    // A segment whose ends are one cell: no direction, no head, no failure.
    QPainter canvas(&r.Picture());
    DrawArrow(canvas, r, {20, 5}, {20, 5});
    canvas.end();

    // No segment: the path is missing.
    flows.push_back(std::make_unique<TFWFlow>());
    EXPECT_FALSE(DrawVectors(r, flows, 1, true));
    EXPECT_FALSE(DrawVectors(r, flows, 5, true));
}

TEST(MapOverlays, FlowCellsAtAQuarterZoomMarkEveryFourthCellWithOnePixel)
{
    MapRenderer r = BlackPicture(6, 6, 0.25, 16, 16);
    TPolygon all;
    all.SetPoints({{-1, -1}, {17, -1}, {17, 17}, {-1, 17}});
    HighlightCells(r, &all);
    EXPECT_EQ(CountOf(r, Olive), 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(r, x, y), Olive) << x << "," << y;
    TPolygon empty;
    MapRenderer e = BlackPicture(6, 6, 0.25, 16, 16);
    HighlightCells(e, &empty);
    HighlightCells(e, nullptr);
    EXPECT_EQ(CountOf(e, Olive), 0);
}

TEST(MapOverlays, PointMarkersByInundationCodeAndTheirLookup)
{
    std::vector<std::unique_ptr<TPointInfrastructure>> layers;
    for (int l = 0; l < 2; ++l) layers.push_back(std::make_unique<TPointInfrastructure>(nullptr));
    const auto point = [](int row, int col, std::vector<uint8_t> codes) {
        PointRec p;
        p.Row = row;
        p.Col = col;
        p.InundFreq = std::move(codes);
        return p;
    };
    // Codes of time steps 0 and 1 (the fourth point has none for step 1); the
    // last two points lie outside the picture.
    layers[0]->InfPointData = {point(10, 10, {0, 45}), point(10, 30, {0, 120}), point(30, 10, {0, 0}),
                               point(30, 30, {7}), point(10, 90, {0, 5}), point(-3, 5, {0, 5})};
    layers[1]->InfPointData = {point(30, 50, {0, 45})};

    MapRenderer r = BlackPicture(60, 40);
    TLocs locs;
    DrawPointInf(r, layers, 0, false, true, 1, locs);
    EXPECT_EQ(At(r, 10, 10), qRgb(255, 128, 64));
    EXPECT_EQ(At(r, 30, 10), Green);
    EXPECT_EQ(At(r, 10, 30), White);
    EXPECT_EQ(At(r, 30, 30), White);
    EXPECT_EQ(At(r, 13, 10), qRgb(255, 128, 64));  // a circle of radius 5
    EXPECT_EQ(At(r, 17, 10), Black);
    EXPECT_EQ(At(r, 50, 30), Black);  // the other layer is not shown
    ASSERT_EQ(locs.size(), 60u * 40u);
    EXPECT_EQ(locs[10 + 10 * 60].Loc, 0);
    EXPECT_EQ(locs[30 + 10 * 60].Loc, 1);
    EXPECT_EQ(locs[11 + 10 * 60].Loc, -1);  // only the centre pixel
    int recorded = 0;
    for (const InfLoc& l : locs) recorded += l.Loc >= 0;
    EXPECT_EQ(recorded, 4);  // the points outside the picture are skipped

    // "Show All": the selected layer yellow, the others green.
    MapRenderer all = BlackPicture(60, 40);
    DrawPointInf(all, layers, 1, true, false, 1, locs);
    EXPECT_EQ(At(all, 10, 10), Green);
    EXPECT_EQ(At(all, 50, 30), Yellow);
    EXPECT_EQ(locs[50 + 30 * 60].Ind, 1);
}

TEST(MapOverlays, TheMarkerColoursOfTheCodes)
{
    struct Case {
        int code;
        QRgb colour;
    };
    for (const Case c : {Case{0, White}, Case{1, qRgb(213, 43, 0)}, Case{30, qRgb(213, 43, 0)},
                         Case{31, qRgb(255, 128, 64)}, Case{45, qRgb(255, 128, 64)}, Case{60, qRgb(255, 128, 64)},
                         Case{61, Yellow}, Case{90, Yellow}, Case{91, Green}, Case{120, Green}, Case{255, Green}}) {
        const TColor t = PointInundColor(c.code);
        EXPECT_EQ(qRgb(RedOf(t), GreenOf(t), BlueOf(t)), c.colour) << c.code;
    }
}

}  // namespace
}  // namespace quelm
