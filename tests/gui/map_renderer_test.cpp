/*
 * Checks how the map renderer turns a simulation grid into a picture, first through its colour
 * functions alone, then through whole maps from DrawMap and single cells from DrawCell. A test
 * fills a MapCells grid, binds a MapRenderer to it with RendererOf, draws, and reads pixels back,
 * allowing for the one-pixel white frame around the cells. The renderer points at the simulation,
 * so cells or settings can change between two drawings by the same renderer. LegendRange() and
 * Large_Raster_Edit live outside the renderer, so tests that depend on them set them first or put
 * them back.
 */
#include "map/map_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/shared_routines.h"
#include "engine/simulation.h"
#include "fake_messages.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;

// White is the frame and background of a picture and also the colour of cells with nothing to
// show, so a white pixel alone does not tell which of the two it is.
constexpr TColor White = RGBColor(255, 255, 255);
constexpr TColor Yellow = RGBColor(255, 255, 0);
constexpr TColor Red = RGBColor(255, 0, 0);
constexpr TColor Green = RGBColor(0, 255, 0);
constexpr TColor Blue = RGBColor(0, 0, 255);
// Land cells without a value in the drawn mode get a dark green instead of a ramp colour: this
// one, or the darker one below for developed dry land.
constexpr TColor NeutralOther = RGBColor(0, 100, 0);
constexpr TColor NeutralDeveloped = RGBColor(0, 66, 0);
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// QImage::pixel converts from the image's own format, so this reads RGB888 pictures and the RGB32
// one a later test puts in alike. The alpha byte is dropped, which lets the result compare equal
// to a plain RGBColor value.
TColor PixelAt(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return RGBColor(qRed(p), qGreen(p), qBlue(p));
}

// Every category of the list in a colour of its own (more than the classic set
// holds, so that a map can tell 30 categories apart).
TColor CatColour(int k) { return RGBColor(8 * k + 1, 250 - 8 * k, (40 * k) % 250); }
// Changes the category list of the simulation itself, so a renderer bound to it picks the colours
// up at its next drawing.
void DistinctColours(TQUELM_Simulation& sim)
{
    while (sim.Categories.NCats() < 30) sim.Categories.Cats.emplace_back();
    // For k from 0 to 29 red runs 1, 9, ... 233 and green 250 down to 18, so each part fits a
    // byte. Red alone tells the categories apart, and as it is neither 0 nor 255, no category can
    // be mistaken for black or White.
    for (int k = 0; k < sim.Categories.NCats(); ++k) sim.Categories.Cats[static_cast<size_t>(k)].Color = CatColour(k);
}

// Every cell of its own category, so of its own colour (30 categories, then
// the colours repeat).
int OwnCategory(const MapCells& m, int row, int col) { return (row * m.cols + col) % 30; }
// Gives neighbouring cells different colours, so a picture shifted by a row or column shows up.
// Two cells share a colour when their running numbers differ by 30: in a 6 x 6 grid cell (5, 0) is
// number 30 and repeats the colour of (0, 0).
void OwnColours(MapCells& m)
{
    // The list is widened before the cells are set, so that each category number up to 29 has an
    // entry when a cell takes it.
    DistinctColours(m.sim);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) m.Set(r, c, m.Cell(OwnCategory(m, r, c)));
}
TColor OwnColour(const MapCells& m, int row, int col) { return CatColour(OwnCategory(m, row, col)); }

// A renderer over the whole map of the fixture.
MapRenderer RendererOf(MapCells& m, double zoom = 1)
{
    // The renderer keeps the address of m.sim and owns nothing of the fixture, so the MapCells
    // must outlive it.
    MapRenderer r;
    r.SS = &m.sim;
    // The map size is held apart from the simulation's grid. Some tests raise it afterwards to
    // draw a map larger than the cells that exist.
    r.MapNR = m.rows;
    r.MapNC = m.cols;
    r.ZoomFactor = zoom;
    r.GridScale = m.sim.Site.RunScale;
    return r;
}

// The colour of cell (row, col) in a picture drawn at 100 %.
TColor CellPixel(const MapRenderer& r, int row, int col) { return PixelAt(r.Picture(), col + 1, row + 1); }

// ---------------------------------------------------------------------------
// Colour ramps and bands

TEST(ColorGradient, RampsFromBlueThroughGreenToRed)
{
    // The 1023 steps fall into four stretches: green rises under full blue, blue falls, red rises
    // under full green, green falls. For -5..15 and level 2, b = 7 / 20 x 1023 = 358, in the
    // second stretch, so blue is 511 - 358 = 153. A range that is empty, reversed, infinite or not
    // a number gives black instead of a division that has no meaning.
    struct Case {
        double min, max, level;
        TColor expected;
    };
    // b = Trunc((level - min) / (max - min) x 1023).
    for (const Case c : {
             Case{5, 5, 3, 0},                              // no range: black
             Case{5, 5, 5, 0},
             Case{10, 0, 5, 0},                             // max below min: black
             Case{0, 30, 15, RGBColor(0, 255, 0)},          // b = 511
             Case{0, 30, 40, RGBColor(255, 0, 0)},          // clamped to 30, b = 1023
             Case{0, 30, 0, RGBColor(0, 0, 255)},           // b = 0
             Case{0, 30, -3, RGBColor(0, 0, 255)},          // clamped to 0
             Case{0, 1, 0.125, RGBColor(0, 127, 255)},      // b = 127
             Case{0, 1, 0.25, RGBColor(0, 255, 255)},       // b = 255
             Case{0, 1, 0.75, RGBColor(255, 255, 0)},       // b = 767: red min(255, 256)
             Case{0, 1, 0.875, RGBColor(255, 128, 0)},      // b = 895
             Case{-5, 15, 2, RGBColor(0, 255, 153)},        // b = 358
             Case{NaN, 30, 15, 0}, Case{0, NaN, 15, 0}, Case{0, 30, NaN, 0},
             Case{-std::numeric_limits<double>::infinity(), 0, -1, 0},
         }) {
        SCOPED_TRACE(testing::Message() << c.min << " " << c.max << " " << c.level);
        EXPECT_EQ(ColorGradient(c.min, c.max, c.level), c.expected);
    }
}

TEST(ElevCol, HalfMetreBandsAndWhiteForNoElevation)
{
    // A band includes its lower edge, so -2.0 starts a new one and -2.01 falls below it. From -2 m
    // green starts at 102 and gains 17 per half metre: 1 m is six bands up, 102 + 6 x 17 = 204.
    // From 3 m red climbs in the same steps until 7 m, above which the colour stays. The exception
    // is exactly 999, which stands for no elevation and is white, while 998 and 9999999 are not.
    struct Case {
        double h;
        TColor expected;
    };
    for (const Case c : {
             Case{-2.01, RGBColor(0, 0, 102)}, Case{-2.0, RGBColor(0, 102, 102)},
             Case{-1.5, RGBColor(0, 119, 102)}, Case{-1.01, RGBColor(0, 119, 102)},
             Case{-0.25, RGBColor(0, 153, 102)}, Case{0, RGBColor(0, 170, 102)},
             Case{2.99, RGBColor(0, 255, 102)}, Case{3.0, RGBColor(17, 255, 102)},
             Case{6.99, RGBColor(136, 255, 102)}, Case{7.0, RGBColor(153, 255, 102)},
             Case{998, RGBColor(153, 255, 102)}, Case{999, White}, Case{9999999, RGBColor(153, 255, 102)},
             Case{NaN, White},
         }) {
        SCOPED_TRACE(c.h);
        EXPECT_EQ(ElevCol(c.h), c.expected);
    }
}

TEST(CodeSchemes, ConnectivityInundationSimplifiedAndRoadColours)
{
    // Codes outside the scheme, negative ones included, come out white, so a cell with an
    // unexpected code looks like an empty one.
    const std::vector<std::pair<int, TColor>> connect = {
        {2, RGBColor(0, 62, 0)},    {3, RGBColor(168, 168, 255)}, {4, RGBColor(255, 128, 64)},
        {7, Yellow},                {8, RGBColor(0, 0, 128)},     {10, Red},
        {30, RGBColor(168, 168, 255)}, {0, White}, {5, White}, {-1, White}, {255, White}};
    for (auto [code, colour] : connect) EXPECT_EQ(ConnectColor(code), colour) << code;

    // Compare the road table below: 255 is white here but belongs to the top class there.
    const std::vector<std::pair<int, TColor>> inund = {
        {2, RGBColor(152, 3, 45)},   {4, RGBColor(152, 3, 45)},    {7, Yellow},
        {8, RGBColor(0, 0, 128)},    {30, RGBColor(0, 166, 166)},  {60, RGBColor(255, 128, 64)},
        {90, RGBColor(168, 168, 255)}, {120, RGBColor(0, 62, 0)}, {150, Green}, {3, White}, {255, White}};
    for (auto [code, colour] : inund) EXPECT_EQ(InundColor(code), colour) << code;

    // AggBlank is listed too, so that a category without a simplified class is white and not left
    // with some other colour.
    const std::vector<std::pair<AggCategories, TColor>> agg = {
        {AggCategories::NonTidal, RGBColor(178, 178, 178)},     {AggCategories::FreshNonTidal, RGBColor(210, 255, 190)},
        {AggCategories::OpenWater, RGBColor(0, 77, 167)},       {AggCategories::LowTidal, RGBColor(255, 255, 0)},
        {AggCategories::SaltMarsh, RGBColor(168, 0, 0)},        {AggCategories::Transitional, RGBColor(85, 255, 0)},
        {AggCategories::FreshWaterTidal, RGBColor(38, 115, 0)}, {AggCategories::AggBlank, White}};
    for (auto [a, colour] : agg) EXPECT_EQ(AlternativeColors(a), colour) << static_cast<int>(a);

    // Road classes are ranges with inclusive upper ends, so the table lists both ends of each: 30
    // still has the first colour and 31 the second. The last range runs from 121 to 255, and 256
    // and -1 lie outside and are white.
    const std::vector<std::pair<int, TColor>> road = {
        {0, White},
        {1, RGBColor(0, 166, 166)},   {30, RGBColor(0, 166, 166)},   {31, RGBColor(255, 128, 64)},
        {60, RGBColor(255, 128, 64)}, {61, RGBColor(168, 168, 255)}, {90, RGBColor(168, 168, 255)},
        {91, RGBColor(164, 255, 164)}, {120, RGBColor(164, 255, 164)}, {121, RGBColor(152, 3, 45)},
        {150, RGBColor(152, 3, 45)},  {252, RGBColor(152, 3, 45)},   {253, RGBColor(152, 3, 45)},
        {255, RGBColor(152, 3, 45)},  {256, White},                  {-1, White}};
    for (auto [k, colour] : road) EXPECT_EQ(RoadInundFreqCol(k), colour) << k;
}

TEST(LegendTitle, OneTitlePerModeAndNoneForSimplifiedAndRoads)
{
    // The four salinity modes, 2 to 5, share one title. Modes 100 and 355 are the ends of the road
    // modes, classes 0 and 255, and have an empty title like mode 12.
    const std::vector<std::pair<int, std::string>> titles = {
        {0, "QUELM Categories"},           {1, "Elevations, relative to MTL"}, {2, "Salinity, ppt"},
        {3, "Salinity, ppt"},              {4, "Salinity, ppt"},               {5, "Salinity, ppt"},
        {6, "Accretion, mm/year"},         {7, "Subsidence, mm/year"},         {8, "MTL Corr, m"},
        {9, "Wave Erosion Rate (m/y)"},    {10, "Marsh/Swamp Erosion per cel, m"},
        {11, "Beach/T.Flat Erosion per cel, m"}, {12, ""}, {13, "Connectivity"}, {14, "Inundation Frequency"},
        {15, "SAV probability"},           {100, ""},                          {355, ""}};
    for (const auto& [mode, title] : titles) EXPECT_EQ(LegendTitle(mode), title) << mode;
}

// ---------------------------------------------------------------------------
// Picture size, zoom thinning and blocks

TEST(MapRenderer, HalfZoomDrawsTheCellsOfEvenRowsAndColumnsIntoASevenPixelPicture)
{
    // Cells that must be thinned out get category 25. The 25 drawn cells use 0 to 24, so a cell
    // picked from an odd row or column shows a colour that is expected nowhere.
    MapCells m(10, 10);
    DistinctColours(m.sim);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            m.Set(r, c, m.Cell(r % 2 == 0 && c % 2 == 0 ? (r / 2) * 5 + c / 2 : 25));
    MapRenderer rd = RendererOf(m, 0.5);
    ASSERT_EQ(rd.DrawMap(0, false, MapMode::Categories), MapRenderer::DrawResult::Drawn);
    // 10 cells x 0.5 = 5 pixels, plus one white pixel on each side. The sizes are asserted,
    // because the loop below reads pixels up to 6.
    ASSERT_EQ(rd.Picture().width(), 7);
    ASSERT_EQ(rd.Picture().height(), 7);
    EXPECT_EQ(rd.Rows, 5);
    EXPECT_EQ(rd.Cols, 5);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // Pixel (4, 3) should show (3 - 1) x 5 + (4 - 1) = 13, which is the category given to
            // cell (4, 6): 2 x 5 + 3.
            const bool cell = x >= 1 && x <= 5 && y >= 1 && y <= 5;
            EXPECT_EQ(PixelAt(rd.Picture(), x, y), cell ? CatColour((y - 1) * 5 + (x - 1)) : White) << x << "," << y;
        }
}

TEST(MapRenderer, QuarterZoomDrawsEveryFourthCell)
{
    // 8 x 0.25 leaves two cells each way, rows and columns 0 and 4, with categories 0 to 3. Cell
    // (4, 4) has 1 x 2 + 1 = 3 and lands on pixel (2, 2).
    MapCells m(8, 8);
    DistinctColours(m.sim);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) m.Set(r, c, m.Cell(r % 4 == 0 && c % 4 == 0 ? (r / 4) * 2 + c / 4 : 25));
    MapRenderer rd = RendererOf(m, 0.25);
    rd.DrawMap(0, false, MapMode::Categories);
    ASSERT_EQ(rd.Picture().size(), QSize(4, 4));
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x) EXPECT_EQ(PixelAt(rd.Picture(), x, y), CatColour((y - 1) * 2 + (x - 1)));
}

TEST(MapRenderer, ZoomAboveOneDrawsEveryCellAsASquareBlock)
{
    // The 12 cells stay below the 30 colours, so no two are alike and a block of the wrong cell
    // cannot pass.
    MapCells m(3, 4);
    OwnColours(m);
    for (int z : {1, 2, 3, 4}) {
        SCOPED_TRACE(z);
        MapRenderer rd = RendererOf(m, z);
        rd.DrawMap(0, false, MapMode::Categories);
        ASSERT_EQ(rd.Picture().size(), QSize(4 * z + 2, 3 * z + 2));
        // Three bytes per pixel: the size limit in a later test counts on this.
        ASSERT_EQ(rd.Picture().format(), QImage::Format_RGB888);
        for (int y = 0; y < 3 * z + 2; ++y)
            for (int x = 0; x < 4 * z + 2; ++x) {
                const bool cell = x >= 1 && x <= 4 * z && y >= 1 && y <= 3 * z;
                // At zoom 3 cell (row, col) is the block from (3 col + 1, 3 row + 1).
                const TColor expected = cell ? OwnColour(m, (y - 1) / z, (x - 1) / z) : White;
                // Integer division maps a block of pixels to its cell: at zoom 3 pixel (5, 4)
                // gives row (4 - 1) / 3 = 1 and column (5 - 1) / 3 = 1. The assertion ends the
                // test at the first wrong pixel, so one shifted block does not report hundreds.
                ASSERT_EQ(PixelAt(rd.Picture(), x, y), expected) << x << "," << y;
            }
    }
}

TEST(MapRenderer, BlankCellsAndCellsWithoutWidthStayWhiteInEveryMode)
{
    // A cell with no width in any slot (category -1) covers no land, as a
    // blank cell (-99) does: every mode leaves both white, also those that
    // paint any other cell (subsidence, datum correction).
    MapCells m(1, 3);
    // Gives the datum mode a real range with 0.5 inside it. With equal ends its ramp would be
    // black for any value, and the mode would test little.
    m.sim.MinMTL = -1;
    m.sim.MaxMTL = 1;
    m.Set(0, 0, m.Cell(NoCategory));
    // The cell carries a value for many of the modes, elevation, salinity, erosion and datum
    // correction among them, so its white must come from the category and not from missing data.
    CompressedCell noWidth;  // no slot has a width: category -1
    noWidth.MinElevs[0] = 1;
    noWidth.Sal = {5, 5, 5, 5};
    noWidth.WPErosion = 1;
    noWidth.ErosionLoss = 1;
    noWidth.BTFErosionLoss = 1;
    noWidth.MTLminusNAVD = 0.5f;
    // The rest rests on this cell counting as category -1, so the test stops here if it does not.
    ASSERT_EQ(GetCellCat(noWidth), -1);
    m.Set(0, 1, noWidth);
    m.Set(0, 2, m.Cell(0));
    // The upper end is included: ProbSAV itself is drawn as the last mode. A new renderer each
    // time keeps a pixel of the previous mode from passing.
    for (int mode = 0; mode < MapMode::ProbSAV + 1; ++mode) {
        SCOPED_TRACE(mode);
        MapRenderer rd = RendererOf(m);
        rd.DrawMap(0, false, mode);
        EXPECT_EQ(CellPixel(rd, 0, 0), White);
        EXPECT_EQ(CellPixel(rd, 0, 1), White);
    }
    MapRenderer rd = RendererOf(m);
    rd.DrawMap(0, false, MapMode::Elevations);
    // Cell (0, 2) is a control: an ordinary cell beside the two white ones is still painted.
    EXPECT_EQ(CellPixel(rd, 0, 2), RGBColor(0, 204, 102));  // 1 m
    // The elevation colour of no slot's elevation stays the light green of 7 m and above.
    EXPECT_EQ(ElevCol(rd.GetMinElev(noWidth, 0, 1)), RGBColor(153, 255, 102));
}

// ---------------------------------------------------------------------------
// Value modes

TEST(MapRenderer, ElevationModeUsesTheLowestSlotWithAWidth)
{
    // Heights sit on the edges of the bands: -2 m and 7 m open theirs, -3 m lies below the lowest
    // one, and 999 is the mark for no elevation.
    MapCells m(1, 5);
    m.Set(0, 0, m.Cell(1, -2.0f));
    m.Set(0, 1, m.Cell(1, 999));
    m.Set(0, 2, m.Cell(1, 7.0f));
    // Three slots at 4, -1.2 and -5 m. Slot 2 is the lowest but has no width, so -1.2 m of slot 1
    // counts and falls in the band from -1.5 to -1 m, (0, 119, 102).
    CompressedCell two = m.Cell(1, 4.0f);
    two.Cats[1] = 5;
    two.Widths[1] = 1;
    two.MinElevs[1] = -1.2f;  // lower, with a width
    two.Cats[2] = 6;
    two.MinElevs[2] = -5;     // lower still, but no width
    m.Set(0, 3, two);
    m.Set(0, 4, m.Cell(1, -3.0f));
    MapRenderer rd = RendererOf(m);
    rd.DrawMap(0, false, MapMode::Elevations);
    EXPECT_EQ(CellPixel(rd, 0, 0), RGBColor(0, 102, 102));
    EXPECT_EQ(CellPixel(rd, 0, 1), White);
    EXPECT_EQ(CellPixel(rd, 0, 2), RGBColor(153, 255, 102));
    EXPECT_EQ(CellPixel(rd, 0, 3), RGBColor(0, 119, 102));
    EXPECT_EQ(CellPixel(rd, 0, 4), RGBColor(0, 0, 102));
}

TEST(MapRenderer, GetMinElevReadsTheElevationArrayOfUntrackedAndLargeRasterCells)
{
    MapCells m(2, 2);
    MapRenderer rd = RendererOf(m);
    const CompressedCell eight = m.Cell(1, 8.0f);
    // 3.5 m at cell (1, 0): 13500 mm above -10 m.
    m.sim.DataElev.assign(4, 0);
    // 13500 / 1000 - 10 = 3.5 m. The other entries stay 0, which would read as -10 m, so a wrong
    // index is noticed.
    m.sim.DataElev[m.Index(1, 0)] = 13500;

    // At level 1 the cell's own 8 m stand even though the array has an entry. At level 2 the same
    // 8 m mark a cell whose height has to be looked up in the array, and cells of another height
    // keep their own.
    m.sim.OptimizeLevel = 1;
    EXPECT_EQ(rd.GetMinElev(eight, 1, 0), 8.0);
    m.sim.OptimizeLevel = 2;
    EXPECT_DOUBLE_EQ(rd.GetMinElev(eight, 1, 0), 3.5);
    EXPECT_DOUBLE_EQ(rd.GetMinElev(m.Cell(1, 2.0f), 1, 0), 2.0);  // not the template's 8 m

    // This flag is global and makes the array win for any cell that has an entry. It has to be
    // cleared again below, or later tests would read elevations from the array too. The checks in
    // between are EXPECTs, which let the test run on, so the reset is reached even when one fails.
    Large_Raster_Edit = true;
    EXPECT_DOUBLE_EQ(rd.GetMinElev(m.Cell(1, 2.0f), 1, 0), 3.5);
    // Without an entry for the cell the slots' elevations stand.
    m.sim.DataElev.resize(2);
    // Two entries are left, 0 and 1, and cell (1, 0) is entry 2, just past the end. Position (7,
    // 7) is outside the grid altogether and falls back in the same way.
    EXPECT_DOUBLE_EQ(rd.GetMinElev(m.Cell(1, 2.0f), 1, 0), 2.0);
    EXPECT_DOUBLE_EQ(rd.GetMinElev(m.Cell(1, 2.0f), 7, 7), 2.0);
    Large_Raster_Edit = false;
    // With no slot that has a width, the search for a minimum ends on its huge starting value.
    // Callers have to look at the category to know that there is no elevation.
    EXPECT_EQ(rd.GetMinElev(CompressedCell{}, 0, 0), 9999999.0);
}

TEST(MapRenderer, SalinityModesRampTheirTideLevelAndPaintCellsWithoutValueNeutral)
{
    MapCells m(1, 6);
    const TCategories& cats = m.sim.Categories;
    CompressedCell c = m.Cell(cats.UndDryLand);
    // One value per tide level, in the order MLLW, MTL, MHHW and 30-day. On the ramp of 0 to 30
    // ppt they hit the middle (15, green), the clamped top (40, red), the bottom (0, blue) and a
    // quarter (7.5).
    c.Sal = {15, 40, 0, 7.5f};
    m.Set(0, 0, c);
    CompressedCell none = m.Cell(cats.UndDryLand);  // salinity -999: not computed
    m.Set(0, 1, none);
    m.Set(0, 2, m.Cell(cats.DevDryLand));
    // Water without a salinity is not neutral as land is: both water cells take blue, the bottom
    // of the ramp.
    m.Set(0, 3, m.Cell(cats.EstuarineWater));
    m.Set(0, 4, m.Cell(cats.OpenOcean));
    m.Set(0, 5, m.Cell(NoCategory));
    struct Case {
        int mode;
        TColor first;
    };
    // b of 7.5 ppt: 0.25 x 1023 = 255.75, so 255.
    for (const Case k : {Case{MapMode::SalinityMLLW, Green}, Case{MapMode::SalinityMTL, Red},
                         Case{MapMode::SalinityMHHW, Blue}, Case{MapMode::Salinity30D, RGBColor(0, 255, 255)}}) {
        SCOPED_TRACE(k.mode);
        // The legend range is shared by all renderers, so it is spoiled first. Otherwise 0 and 30
        // left by the previous mode would satisfy the checks below.
        LegendRange() = {-1, -1};
        MapRenderer rd = RendererOf(m);
        rd.DrawMap(0, false, k.mode);
        EXPECT_EQ(CellPixel(rd, 0, 0), k.first);
        EXPECT_EQ(CellPixel(rd, 0, 1), NeutralOther);
        EXPECT_EQ(CellPixel(rd, 0, 2), NeutralDeveloped);
        EXPECT_EQ(CellPixel(rd, 0, 3), Blue);
        EXPECT_EQ(CellPixel(rd, 0, 4), Blue);
        EXPECT_EQ(CellPixel(rd, 0, 5), White);
        EXPECT_EQ(LegendRange().GMin, 0);
        EXPECT_EQ(LegendRange().GMax, 30);
    }
}

TEST(MapRenderer, AccretionModeTakesTheCategorysModelAndTheMeanTurbidityOfTheFlows)
{
    MapCells m(1, 3);
    TCategories& cats = m.sim.Categories;
    // Two categories of fixed rates, and one without accretion.
    cats.Cats[5].AccrModel = AccrModels::InlandM;
    cats.Cats[6].AccrModel = AccrModels::Swamp;
    cats.Cats[1].AccrModel = AccrModels::AccrNone;
    // The ramp runs from 0 to 10 mm/yr, so 5 lies in the middle and 20 is clamped to the top.
    m.sim.Site.GlobalSite.InlandFreshAccr = 5;
    m.sim.Site.GlobalSite.SwampAccr = 20;
    m.Set(0, 0, m.Cell(5));
    m.Set(0, 1, m.Cell(6));
    m.Set(0, 2, m.Cell(1));

    MapRenderer rd = RendererOf(m);
    rd.DrawMap(0, false, MapMode::Accretion);
    EXPECT_EQ(CellPixel(rd, 0, 0), Green);  // 5 of 10 mm/yr: b = 511
    EXPECT_EQ(CellPixel(rd, 0, 1), Red);    // above the top
    EXPECT_EQ(CellPixel(rd, 0, 2), NeutralOther);
    EXPECT_EQ(LegendRange().GMax, 10);

    // Flows over the first two cells with turbidities 0.5 and 1.5 in 2000,
    // and one over every cell that does not use its turbidity.
    const auto flow = [&](double turbidity, bool use, int lastCol) {
        // Builds a flow whose polygon covers row 0 from column 0 to lastCol. The corners lie one
        // cell outside, at -1 and lastCol + 1, so that the wanted cells are inside and not on an
        // edge.
        auto f = std::make_unique<TFWFlow>();
        f->UseTurbidities = use;
        f->Turbidities = {TSRecord{2000, turbidity}};
        f->ScalePoly = std::make_shared<TPolygon>();
        f->ScalePoly->SetPoints({{-1, -1}, {lastCol + 1, -1}, {lastCol + 1, 1}, {-1, 1}});
        m.sim.FWFlows.push_back(std::move(f));
    };
    // The turbidity records are dated 2000, so the simulation has to stand in that year for their
    // values to apply.
    m.sim.Year = 2000;
    flow(0.5, true, 0);
    rd.DrawMap(0, false, MapMode::Accretion);
    // The turbidity multiplies the rate: 5 x 0.5 = 2.5, a quarter of the ramp.
    EXPECT_EQ(CellPixel(rd, 0, 0), RGBColor(0, 255, 255));  // 2.5 mm/yr: b = 255
    flow(1.5, true, 1);
    flow(9.0, false, 2);
    rd.DrawMap(0, false, MapMode::Accretion);
    // The flow of 9.0 also covers this cell but does not use its turbidities. If it counted, the
    // mean would be 11 / 3 and the rate above 18 mm/yr, red instead of green.
    EXPECT_EQ(CellPixel(rd, 0, 0), Green);  // (1.5 + 0.5) / 2
    EXPECT_EQ(CellPixel(rd, 0, 1), Red);    // 20 x 1.5
}

TEST(MapRenderer, SubsidenceModeTakesTheUpliftRasterOrTheSubsitesTrends)
{
    MapCells m(1, 3);
    // Without an uplift raster the rate is the historic trend less the eustatic one, 3 - 1 = 2
    // mm/yr. On the ramp of -5 to 15 that is 7 / 20, b = 358, hence (0, 255, 153).
    m.sim.Site.GlobalSite.Historic_trend = 3;
    m.sim.Site.GlobalSite.Historic_Eustatic_trend = 1;
    CompressedCell up = m.Cell(1), down = m.Cell(1), mid = m.Cell(1);
    // Uplift has the opposite sign and a tenth of the size of the subsidence drawn: 2 becomes -20
    // mm/yr.
    up.Uplift = 2;       // -20 mm/yr, clamped to -5
    down.Uplift = -1.5;  // 15 mm/yr
    mid.Uplift = -0.2f;  // 2 mm/yr
    m.Set(0, 0, up);
    m.Set(0, 1, down);
    m.Set(0, 2, mid);

    MapRenderer rd = RendererOf(m);
    rd.DrawMap(0, false, MapMode::Subsidence);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(CellPixel(rd, 0, c), RGBColor(0, 255, 153)) << c;  // 3 - 1 mm/yr
    EXPECT_EQ(LegendRange().GMin, -5);
    EXPECT_EQ(LegendRange().GMax, 15);

    // Naming a raster is what switches the source. The cells held their Uplift values during the
    // first drawing too, where all three showed the same trend colour.
    m.sim.UpliftFileN = "uplift.asc";
    rd.DrawMap(0, false, MapMode::Subsidence);
    EXPECT_EQ(CellPixel(rd, 0, 0), Blue);
    EXPECT_EQ(CellPixel(rd, 0, 1), Red);
    // -0.2 gives 2 mm/yr, the same rate as the trends, so the colour matches the first drawing.
    EXPECT_EQ(CellPixel(rd, 0, 2), RGBColor(0, 255, 153));
}

TEST(MapRenderer, DatumSAVAndSimplifiedModes)
{
    MapCells m(1, 3);
    const TCategories& cats = m.sim.Categories;
    CompressedCell a = m.Cell(cats.DevDryLand), b = m.Cell(cats.EstuarineWater), c = m.Cell(cats.UndDryLand);
    // Half, top and bottom of the range 0 to 1 set below: green, red and blue.
    a.MTLminusNAVD = 0.5f;
    b.MTLminusNAVD = 1.0f;
    c.MTLminusNAVD = 0.0f;
    a.ProbSAV = 0.5f;
    b.ProbSAV = 0;  // below 1e-10: neutral, water black
    c.ProbSAV = 1;
    m.Set(0, 0, a);
    m.Set(0, 1, b);
    m.Set(0, 2, c);
    m.sim.MinMTL = 0;
    m.sim.MaxMTL = 1;

    MapRenderer rd = RendererOf(m);
    rd.DrawMap(0, false, MapMode::MTLNAVD88);
    EXPECT_EQ(CellPixel(rd, 0, 0), Green);
    EXPECT_EQ(CellPixel(rd, 0, 1), Red);
    EXPECT_EQ(CellPixel(rd, 0, 2), Blue);
    // Equal ends leave the ramp without a range, so cells come out black and not blue or red.
    m.sim.MaxMTL = 0;  // one correction everywhere: no range
    rd.DrawMap(0, false, MapMode::MTLNAVD88);
    EXPECT_EQ(CellPixel(rd, 0, 0), 0u);

    // The ramp covers probabilities from 0 to 1, so 0.5 is green and 1 is red.
    rd.DrawMap(0, false, MapMode::ProbSAV);
    EXPECT_EQ(CellPixel(rd, 0, 0), Green);
    EXPECT_EQ(CellPixel(rd, 0, 1), 0u);
    EXPECT_EQ(CellPixel(rd, 0, 2), Red);

    rd.DrawMap(0, false, MapMode::Simplified);
    // The first two checks tie the picture to the category list, the next two to fixed colours.
    // Together they also catch a change of the list's simplified classes.
    EXPECT_EQ(CellPixel(rd, 0, 0), AlternativeColors(cats.GetCat(cats.DevDryLand).AggCat));
    EXPECT_EQ(CellPixel(rd, 0, 1), AlternativeColors(cats.GetCat(cats.EstuarineWater).AggCat));
    EXPECT_EQ(CellPixel(rd, 0, 0), RGBColor(178, 178, 178));  // dry land is upland
    EXPECT_EQ(CellPixel(rd, 0, 1), RGBColor(0, 77, 167));

    // Any other mode below 100 paints the category colours.
    rd.DrawMap(0, false, 42);
    EXPECT_EQ(CellPixel(rd, 0, 0), cats.GetCat(cats.DevDryLand).Color);
}

TEST(MapRenderer, CodeModesReadTheirArraysAndPaintWhiteWithoutThem)
{
    MapCells m(1, 4);
    MapRenderer rd = RendererOf(m);
    for (int mode : {MapMode::Connectivity, MapMode::InundFreq}) {
        SCOPED_TRACE(mode);
        // Both arrays are still empty at this point. Drawing must not index into them, and cells
        // without an entry show as white.
        rd.DrawMap(0, false, mode);  // not computed yet
        for (int c = 0; c < 4; ++c) EXPECT_EQ(CellPixel(rd, 0, c), White);
    }
    // One code per cell in row order. Each scheme translates its own array: code 4 is orange as
    // connectivity, and 8 is the same dark blue in both.
    m.sim.Connect_Arr = {2, 10, 4, 8};
    m.sim.Inund_Arr = {30, 150, 8, 0};
    rd.DrawMap(0, false, MapMode::Connectivity);
    EXPECT_EQ(CellPixel(rd, 0, 0), RGBColor(0, 62, 0));
    EXPECT_EQ(CellPixel(rd, 0, 1), Red);
    EXPECT_EQ(CellPixel(rd, 0, 2), RGBColor(255, 128, 64));
    EXPECT_EQ(CellPixel(rd, 0, 3), RGBColor(0, 0, 128));
    rd.DrawMap(0, false, MapMode::InundFreq);
    EXPECT_EQ(CellPixel(rd, 0, 0), RGBColor(0, 166, 166));
    EXPECT_EQ(CellPixel(rd, 0, 1), Green);
    EXPECT_EQ(CellPixel(rd, 0, 2), RGBColor(0, 0, 128));
    EXPECT_EQ(CellPixel(rd, 0, 3), White);

    // An array shorter than the grid: the cells beyond it are white.
    m.sim.Connect_Arr = {2, 2};
    rd.DrawMap(0, false, MapMode::Connectivity);
    EXPECT_EQ(CellPixel(rd, 0, 1), RGBColor(0, 62, 0));
    EXPECT_EQ(CellPixel(rd, 0, 2), White);
    EXPECT_EQ(CellPixel(rd, 0, 3), White);
}

TEST(MapRenderer, RoadClassModesPaintTheRoadColours)
{
    // The road class travels in the mode number, as the base plus the class, so no array has to be
    // filled.
    MapCells m(1, 1);
    MapRenderer rd = RendererOf(m);
    for (auto [k, colour] : std::vector<std::pair<int, TColor>>{{0, White},
                                                                 {30, RGBColor(0, 166, 166)},
                                                                 {150, RGBColor(152, 3, 45)},
                                                                 {252, RGBColor(152, 3, 45)},
                                                                 {253, RGBColor(152, 3, 45)},
                                                                 {255, RGBColor(152, 3, 45)}}) {
        // Repaints the cell in its category colour before each class. Four classes in a row share
        // a colour, and without this a DrawCell that wrote nothing would go unnoticed.
        rd.DrawMap(0, false, MapMode::Categories);
        // After the cell come its row and column in the run grid, its row and column in the
        // picture, its category, and three flags: diked, marked as raster output site, and skip
        // blank cells.
        rd.DrawCell(m.sim.RetA(0, 0), 0, 0, 0, 0, 1, false, false, false, MapMode::RoadClassBase + k);
        EXPECT_EQ(CellPixel(rd, 0, 0), colour) << k;
    }
}

// ---------------------------------------------------------------------------
// Dikes and single cells

TEST(MapRenderer, DikedCellsAreYellowAndRedWhereConnectivityMarksTen)
{
    MapCells m(1, 3);
    MapRenderer rd = RendererOf(m);
    // DrawCell paints into an existing picture, so a whole map has to be drawn before single
    // cells.
    rd.DrawMap(0, false, MapMode::Elevations);
    for (int c = 0; c < 3; ++c)
        rd.DrawCell(m.sim.RetA(0, c), 0, c, 0, c, 1, true, false, true, MapMode::Elevations);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(CellPixel(rd, 0, c), Yellow) << "no connectivity computed";
    // Code 3 is a known connectivity code but not 10, so the middle cell keeps the yellow of a
    // dike.
    m.sim.Connect_Arr = {10, 3, 10};
    for (int c = 0; c < 3; ++c)
        rd.DrawCell(m.sim.RetA(0, c), 0, c, 0, c, 1, true, false, true, MapMode::Elevations);
    EXPECT_EQ(CellPixel(rd, 0, 0), Red);
    EXPECT_EQ(CellPixel(rd, 0, 1), Yellow);
    EXPECT_EQ(CellPixel(rd, 0, 2), Red);
    // A cell marked as a raster output site is white, also when diked.
    rd.DrawCell(m.sim.RetA(0, 0), 0, 0, 0, 0, 1, true, true, true, MapMode::Elevations);
    // The same cell was red just above, so the output site mark wins over both the dike and its
    // connectivity.
    EXPECT_EQ(CellPixel(rd, 0, 0), White);
}

TEST(MapRenderer, DrawCellSkipsBlankCellsUnderOptimisationAndThinsBelowFullSize)
{
    MapCells m(4, 4);
    DistinctColours(m.sim);
    MapRenderer rd = RendererOf(m, 0.5);
    rd.DrawMap(0, false, MapMode::Categories);
    // A deep copy: plain assignment would share the pixels, and this must stay a picture from
    // before the two calls.
    const QImage before = rd.Picture().copy();
    rd.DrawCell(m.Cell(NoCategory), 0, 0, 0, 0, NoCategory, false, false, true, MapMode::Categories);
    rd.DrawCell(m.Cell(3), 1, 2, 1, 2, 3, false, false, false, MapMode::Categories);  // odd row: thinned out
    EXPECT_EQ(rd.Picture(), before);
    rd.DrawCell(m.Cell(3), 2, 2, 2, 2, 3, false, false, false, MapMode::Categories);
    // Row and column 2 at zoom 0.5 land on 2 x 0.5 + 1 = 2.
    EXPECT_EQ(PixelAt(rd.Picture(), 2, 2), CatColour(3));
    rd.DrawCell(m.Cell(NoCategory), 0, 0, 0, 0, NoCategory, false, false, false, MapMode::Categories);
    // The same blank cell as in the first call, now without the skip flag, is painted white. That
    // shows the flag, and not the category, kept the pixel before.
    EXPECT_EQ(PixelAt(rd.Picture(), 1, 1), White);
    // Cells beyond the picture are not written.
    rd.DrawCell(m.Cell(3), 3, 3, 40, 40, 3, false, false, false, MapMode::Categories);
    rd.DrawCell(m.Cell(3), 3, 3, -40, -40, 3, false, false, false, MapMode::Categories);
    // The picture keeps its old size while the zoom grows. 2147483640 x 4 no longer fits in 32
    // bits, so the bounds have to hold before such a position is used as an index. These calls
    // have no checks of their own, as all they must do is return without writing.
    rd.ZoomFactor = 4;
    rd.DrawCell(m.Cell(3), 3, 3, 2147483640, 2147483640, 3, false, false, false, MapMode::Categories);
    rd.DrawCell(m.Cell(3), 3, 3, -2147483647, 0, 3, false, false, false, MapMode::Categories);
}

// ---------------------------------------------------------------------------
// Erosion dots and halting

struct DotMap {
    // Holds the grid for the erosion tests, so it has to live as long as a renderer made from it.
    MapCells m{7, 7};
    DotMap()
    {
        // The ramp ends at this maximum, so an erosion of 1 is red. The cell in the middle has
        // room for a whole dot, while the one in row 0 has its dot cut off by the edge of the map.
        m.sim.Max_WErode = 1;
        CompressedCell eroding = m.Cell(m.sim.Categories.UndDryLand);
        eroding.WPErosion = 1;
        m.Set(3, 3, eroding);
        m.Set(0, 3, eroding);
    }
};

TEST(MapRenderer, WaveErosionDotsGrowWithTheDotSizeOnErodingCellsOnly)
{
    DotMap d;
    struct Case {
        int index;
        int passes;
        int lo, hi;  // dot around pixel (4, 4) spans lo..hi in x and y
    };
    // The index is one less than the dot's width. An even width has no middle and reaches one
    // pixel further right and down: index 3 spans 3 to 6. At index 0 the cell itself is the dot,
    // so a second pass is not needed.
    for (const Case c : {Case{0, 1, 4, 4}, Case{1, 2, 4, 5}, Case{2, 2, 3, 5}, Case{3, 2, 3, 6}, Case{4, 2, 2, 6}}) {
        SCOPED_TRACE(c.index);
        MapRenderer rd = RendererOf(d.m);
        rd.DotSizeBoxIndex = c.index;
        int rows = 0;
        // The callback runs once per row in each pass, and returning true lets the drawing go on.
        // With dots that makes 2 x 7 = 14 calls.
        ASSERT_EQ(rd.DrawMap(0, false, MapMode::WaveErosion, [&](int) { return ++rows, true; }),
                  MapRenderer::DrawResult::Drawn);
        EXPECT_EQ(rows, 7 * c.passes);
        // Set while dots are drawn. It has to be off at the end, or single cells painted later
        // would be treated as part of the dot pass.
        EXPECT_FALSE(rd.DrawingTopLayer);
        for (int y = 1; y <= 7; ++y)
            for (int x = 1; x <= 7; ++x) {
                if (y <= 3) continue;  // the dot of the cell in row 0 reaches row 3 at most
                const bool dot = x >= c.lo && x <= c.hi && y >= c.lo && y <= c.hi;
                EXPECT_EQ(PixelAt(rd.Picture(), x, y), dot ? Red : NeutralOther) << x << "," << y;
            }
    }
}

TEST(MapRenderer, MarshAndBeachErosionRampUpToTheCellSize)
{
    MapCells m(1, 2);
    CompressedCell c = m.Cell(1);
    // The ramp goes up to 10, so 5 is the middle (green) and the beach loss of 10 the top (red).
    // Different values in the two fields show that each mode reads its own.
    c.ErosionLoss = 5;
    c.BTFErosionLoss = 10;
    m.Set(0, 0, c);
    MapRenderer rd = RendererOf(m);
    // Keeps the mark to one pixel. A larger dot would spill onto the neighbour that has to stay
    // neutral.
    rd.DotSizeBoxIndex = 0;
    rd.DrawMap(0, false, MapMode::MarshErosion);
    EXPECT_EQ(CellPixel(rd, 0, 0), Green);
    EXPECT_EQ(CellPixel(rd, 0, 1), NeutralOther);
    EXPECT_EQ(LegendRange().GMax, 10);
    rd.DrawMap(0, false, MapMode::BeachErosion);
    EXPECT_EQ(CellPixel(rd, 0, 0), Red);
}

TEST(MapRenderer, AHaltInTheFirstPassEndsTheDrawingWithoutDots)
{
    DotMap d;
    MapRenderer rd = RendererOf(d.m);
    rd.DotSizeBoxIndex = 2;
    std::vector<int> percents;
    // The comma expression stores the percentage and then returns false, which halts the drawing
    // after its first row.
    EXPECT_EQ(rd.DrawMap(0, false, MapMode::WaveErosion, [&](int p) { return percents.push_back(p), false; }),
              MapRenderer::DrawResult::Halted);
    EXPECT_EQ(percents, std::vector<int>{14});  // 1 of 7 rows
    // A halt has to leave this flag off as well, since the same renderer is used again right
    // below.
    EXPECT_FALSE(rd.DrawingTopLayer);
    EXPECT_EQ(PixelAt(rd.Picture(), 4, 1), Red);
    EXPECT_EQ(PixelAt(rd.Picture(), 3, 1), NeutralOther);  // no dot around it
    EXPECT_EQ(PixelAt(rd.Picture(), 5, 1), NeutralOther);
    EXPECT_EQ(PixelAt(rd.Picture(), 4, 2), White);         // the next row was never drawn

    // A halt in the dot pass keeps the first pass whole.
    int calls = 0;
    // Calls 1 to 7 are the rows of the first pass. The eighth comes after row 0 of the dot pass
    // and returns false, so row 0 has its dot and the rows below have none.
    EXPECT_EQ(rd.DrawMap(0, false, MapMode::WaveErosion, [&](int) { return ++calls < 8; }),
              MapRenderer::DrawResult::Halted);
    EXPECT_EQ(PixelAt(rd.Picture(), 4, 4), Red);
    EXPECT_EQ(PixelAt(rd.Picture(), 5, 1), Red);  // the first row's dot, 2 x 2 at the top edge
    // In the middle of the map a dot of this size covers both neighbours; at the top edge the left
    // one stays as it was.
    EXPECT_EQ(PixelAt(rd.Picture(), 3, 1), NeutralOther);
    EXPECT_EQ(PixelAt(rd.Picture(), 3, 4), NeutralOther);  // row 3 got no dot
}

// ---------------------------------------------------------------------------
// Output sites and raster output sites

TEST(MapRenderer, AnOutputSiteByPolygonLeavesTheCellsOutsideWhite)
{
    MapCells m(6, 6);
    OwnColours(m);
    // The first output site has number 1 in DrawMap; 0 asks for the whole map.
    TOutputSite2& os = m.sim.Site.AddOutputSite();
    os.UsePolygon = true;
    os.ScalePoly = std::make_shared<TPolygon>();
    os.ScalePoly->SetPoints({{1, 1}, {5, 1}, {1, 5}});  // a triangle, X = column
    m.sim.ROS_Resize = 3;

    // Starts at zoom 2 on purpose, so that the zoom taken from ROS_Resize is seen to replace it.
    MapRenderer rd = RendererOf(m, 2);
    ASSERT_EQ(rd.DrawMap(1, false, MapMode::Categories), MapRenderer::DrawResult::Drawn);
    EXPECT_EQ(rd.ZoomFactor, 1);  // from ROS_Resize
    EXPECT_EQ(rd.SRow, 1);
    EXPECT_EQ(rd.ERow, 5);
    // The area is the box around the polygon with both ends included, so rows and columns 1 to 5
    // make five cells each way.
    EXPECT_EQ(rd.SCol, 1);
    EXPECT_EQ(rd.ECol, 5);
    // The picture keeps the size of the whole map, 6 + 2, although the area is smaller.
    ASSERT_EQ(rd.Picture().size(), QSize(8, 8));
    int inside = 0, outside = 0;
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 5; ++c) {
            // InPoly takes the row first, while the points above are given as column and row.
            const bool in = os.ScalePoly->InPoly(r, c);
            (in ? inside : outside) += 1;
            // The area is drawn from the picture's first cell.
            EXPECT_EQ(CellPixel(rd, r - 1, c - 1), in ? OwnColour(m, r, c) : White) << r << c;
        }
    // Guards the loop above: if the polygon held no cell or every cell, the comparison would have
    // shown one case only.
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
    // The area fills pixels 1 to 5, so the sixth map column of the picture stays empty.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(PixelAt(rd.Picture(), 6, k), White);
    EXPECT_FALSE(rd.HasBitstream());
}

TEST(MapRenderer, AnOutputSiteByRectangleTakesItsCornersInEitherOrder)
{
    MapCells m(5, 6);
    OwnColours(m);
    TOutputSite2& os = m.sim.Site.AddOutputSite();
    // The first corner is the lower right one. In order, the area is columns 1 to 4 and rows 1 to
    // 3.
    os.ScaleRec = {4, 3, 1, 1};  // X1, Y1, X2, Y2
    m.sim.ROS_Resize = 4;        // 200 %
    MapRenderer rd = RendererOf(m);
    rd.DrawMap(1, false, MapMode::Categories);
    ASSERT_EQ(rd.ZoomFactor, 2);
    // 6 x 2 + 2 by 5 x 2 + 2: again the size of the whole map, at the zoom of the site.
    ASSERT_EQ(rd.Picture().size(), QSize(14, 12));
    for (int y = 1; y <= 10; ++y)
        for (int x = 1; x <= 12; ++x) {
            // Pixel (3, 5) belongs to block row 2, column 1, and shows run cell (3, 2), because
            // the area starts at (1, 1).
            const int row = (y - 1) / 2, col = (x - 1) / 2;
            const bool drawn = row <= 2 && col <= 3;
            EXPECT_EQ(PixelAt(rd.Picture(), x, y), drawn ? OwnColour(m, row + 1, col + 1) : White) << x << "," << y;
        }
}

TEST(MapRenderer, RasterOutputSitesDrawTheirOwnCells)
{
    MapCells m(3, 4);
    OwnColours(m);
    // Site 2 holds (1, 1), (1, 3) and (2, 2); site 1 the cell (0, 0).
    m.sim.ROSArray = {1, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 0};
    m.sim.Site.MaxROS = 2;
    // One box per site with site n at index n - 1, each as first column, first row, last column,
    // last row. The box of site 2 also holds cells of no site, such as (1, 2), which must stay
    // white.
    m.sim.Site.ROSBounds = {{0, 0, 0, 0}, {1, 1, 3, 2}};
    m.sim.ROS_Resize = 3;

    MapRenderer rd = RendererOf(m);
    // The second argument makes 2 the number of a raster output site and not of an output site.
    rd.DrawMap(2, true, MapMode::Categories);
    EXPECT_EQ(rd.SRow, 1);
    EXPECT_EQ(rd.SCol, 1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            // Picture cell (r, c) shows run cell (r + 1, c + 1) when it is of site 2.
            const int er = r + 1, ec = c + 1;
            // The box is tested before the array is read, because er and ec run one past the grid
            // in the last row and column.
            const bool drawn = er <= 2 && ec <= 3 && m.sim.ROSArray[m.Index(er, ec)] == 2;
            EXPECT_EQ(CellPixel(rd, r, c), drawn ? OwnColour(m, er, ec) : White) << r << c;
        }

    // Site 0 with ROS: the cells of no raster output site.
    rd.DrawMap(0, true, MapMode::Categories);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(CellPixel(rd, r, c), m.sim.ROSArray[m.Index(r, c)] == 0 ? OwnColour(m, r, c) : White);
}

TEST(MapRenderer, ASiteThatDoesNotExistDrawsAWhitePicture)
{
    MapCells m(3, 3);
    m.SetAll(m.Cell(0));
    m.sim.Site.AddOutputSite();  // a rectangle never drawn: corners -99
    TOutputSite2& poly = m.sim.Site.AddOutputSite();
    poly.UsePolygon = true;      // without a run-grid polygon
    m.sim.Site.MaxROS = 1;
    m.sim.Site.ROSBounds = {{0, 0, 2, 2}};
    MapRenderer rd = RendererOf(m);
    // Looks at the picture as it is when called, and also requires 3 + 2 pixels each way, so a
    // null or shrunken picture does not pass as white.
    const auto allWhite = [&] {
        for (int y = 0; y < rd.Picture().height(); ++y)
            for (int x = 0; x < rd.Picture().width(); ++x)
                if (PixelAt(rd.Picture(), x, y) != White) return false;
        return rd.Picture().size() == QSize(5, 5);
    };
    struct Case {
        int site;
        bool ros;
        const char* what;
    };
    for (const Case c : {Case{1, false, "undrawn rectangle"}, Case{2, false, "polygon without points"},
                         Case{3, false, "no output site 3"}, Case{-1, false, "negative"},
                         Case{2, true, "no raster output site 2"}, Case{1, true, "no raster of output sites"}}) {
        SCOPED_TRACE(c.what);
        // A site that cannot be found is not an error for the caller: the result is still Drawn.
        EXPECT_EQ(rd.DrawMap(c.site, c.ros, MapMode::Categories), MapRenderer::DrawResult::Drawn);
        EXPECT_TRUE(allWhite());
    }
    // A raster of output sites shorter than the grid draws nothing either.
    m.sim.ROSArray = {1, 1, 1};
    // Three entries for nine cells. Not even the first row, which has entries with the right
    // number, is painted.
    EXPECT_EQ(rd.DrawMap(1, true, MapMode::Categories), MapRenderer::DrawResult::Drawn);
    EXPECT_TRUE(allWhite());
    // The control: with a full array the same site is painted, so the white pictures before came
    // from the short or empty raster and not from its box.
    m.sim.ROSArray.assign(9, 1);
    rd.DrawMap(1, true, MapMode::Categories);
    EXPECT_FALSE(allWhite());
}

TEST(MapRenderer, TheDrawnAreaStaysInsideTheMapAndTheRunGrid)
{
    MapCells m(3, 3);
    m.SetAll(m.Cell(0));
    TOutputSite2& os = m.sim.Site.AddOutputSite();
    // The corners lie outside the grid on all sides and are cut back to rows and columns 0 to 2.
    os.ScaleRec = {-4, -2, 10, 12};
    MapRenderer rd = RendererOf(m);
    rd.MapNR = 5;  // a window bound to a larger grid than the run grid
    rd.MapNC = 6;
    m.sim.ROS_Resize = 3;
    EXPECT_EQ(rd.DrawMap(1, false, MapMode::Categories), MapRenderer::DrawResult::Drawn);
    EXPECT_EQ(rd.SRow, 0);
    EXPECT_EQ(rd.ERow, 2);
    EXPECT_EQ(rd.SCol, 0);
    EXPECT_EQ(rd.ECol, 2);
    EXPECT_EQ(rd.DrawMap(0, false, MapMode::Categories), MapRenderer::DrawResult::Drawn);
    // The picture follows the map size, 6 + 2 by 5 + 2, while the cells drawn stop at the run
    // grid. Cell (3, 3) is in the map but has no data, so it is white.
    EXPECT_EQ(rd.Picture().size(), QSize(8, 7));
    EXPECT_EQ(CellPixel(rd, 2, 2), m.sim.Categories.GetCat(0).Color);
    EXPECT_EQ(CellPixel(rd, 3, 3), White);
}

// ---------------------------------------------------------------------------
// Too large pictures

TEST(MapRenderer, APictureTooLargeIsRefusedBeforeDrawing)
{
    MapCells m(2, 2);
    m.SetAll(m.Cell(0));
    struct Case {
        int32_t rows, cols;
        double zoom;
        bool fits;
    };
    // A side may have 32768 pixels, frame included: 16383 x 2 + 2 just fits and 16384 x 2 + 2 does
    // not. The map of 30000 x 30000 passes that limit on each side and is refused for its total
    // size. A negative or undefined zoom and a negative row count are refused as well.
    for (const Case c : {Case{1, 32766, 1, true},        // 32768 pixels wide: columns 0..32767
                         Case{1, 32767, 1, false}, Case{1, 16383, 2, true}, Case{1, 16384, 2, false},
                         Case{30000, 30000, 1, false},  // 2.7 GB of pixels
                         Case{2, 2, -1, false}, Case{2, 2, NaN, false}, Case{-5, 2, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << " at " << c.zoom);
        MapRenderer rd = RendererOf(m, c.zoom);
        // Asks for a kept copy, so that a refused drawing is seen to leave none even then.
        rd.SaveBtStream = true;
        rd.MapNR = c.rows;
        rd.MapNC = c.cols;
        const auto result = rd.DrawMap(0, false, MapMode::Categories);
        if (c.fits) {
            EXPECT_EQ(result, MapRenderer::DrawResult::Drawn);
            EXPECT_EQ(rd.Picture().width(), static_cast<int>(c.cols * c.zoom) + 2);
            // The simulation has just 2 x 2 cells, however large the map, so cell (0, 1) is looked
            // at because it exists.
            EXPECT_EQ(CellPixel(rd, 0, 1), m.sim.Categories.GetCat(0).Color);
        } else {
            EXPECT_EQ(result, MapRenderer::DrawResult::TooLarge);
            EXPECT_TRUE(rd.Picture().isNull());
            // Cleared counts go with the null picture, so nothing is left that describes a picture
            // which was not made.
            EXPECT_EQ(rd.Rows, 0);
            EXPECT_EQ(rd.Cols, 0);
            EXPECT_FALSE(rd.HasBitstream());
            // Painting single cells afterwards writes nothing.
            rd.DrawCell(m.Cell(0), 0, 0, 0, 0, 0, false, false, false, MapMode::Categories);
        }
    }
}

// ---------------------------------------------------------------------------
// The kept copy and the scan-line cache

TEST(MapRenderer, TheKeptCopyHoldsTheLastWholeMapAndRestoresIt)
{
    MapCells m(2, 2);
    DistinctColours(m.sim);
    m.SetAll(m.Cell(4));
    MapRenderer rd = RendererOf(m);
    rd.DrawMap(0, false, MapMode::Categories);
    EXPECT_FALSE(rd.HasBitstream()) << "kept only when asked";

    rd.SaveBtStream = true;
    rd.DrawMap(0, false, MapMode::Categories);
    ASSERT_TRUE(rd.HasBitstream());
    const QImage clean = rd.Picture().copy();
    // Stands for an overlay painted over the finished map: it changes the picture and leaves the
    // kept copy alone.
    rd.DrawCell(m.Cell(7), 0, 0, 0, 0, 7, false, false, false, MapMode::Categories);
    EXPECT_EQ(CellPixel(rd, 0, 0), CatColour(7));
    rd.LoadBitstream();
    EXPECT_EQ(rd.Picture(), clean) << "the overlay did not reach the kept copy";
    // Painting again after a restore checks that the picture does not share its pixels with the
    // kept copy. If it did, the second restore would bring this overlay back.
    rd.DrawCell(m.Cell(7), 0, 1, 0, 1, 7, false, false, false, MapMode::Categories);
    EXPECT_EQ(CellPixel(rd, 0, 1), CatColour(7));
    rd.LoadBitstream();
    EXPECT_EQ(rd.Picture(), clean);

    rd.SaveBtStream = false;
    rd.DrawCell(m.Cell(7), 1, 1, 1, 1, 7, false, false, false, MapMode::Categories);
    // The copy still exists, but with SaveBtStream off it is not used, so the overlay stays.
    rd.LoadBitstream();  // does nothing
    EXPECT_EQ(CellPixel(rd, 1, 1), CatColour(7));
    rd.SaveBtStream = true;
    // The reverse case: restoring is wanted, but the copy is gone, and the picture must be left as
    // it is.
    rd.ReleaseBitstream();
    rd.LoadBitstream();
    EXPECT_EQ(CellPixel(rd, 1, 1), CatColour(7));
}

TEST(MapRenderer, APictureCopiedOrReplacedByTheWindowIsNeverWrittenThroughAnOldScanLine)
{
    MapCells m(2, 2);
    DistinctColours(m.sim);
    m.SetAll(m.Cell(4));
    MapRenderer rd = RendererOf(m);
    rd.DrawMap(0, false, MapMode::Categories);
    // Paints in row 0 first, so that the renderer has worked on that scan line before the picture
    // is shared.
    rd.DrawCell(m.Cell(5), 0, 0, 0, 0, 5, false, false, false, MapMode::Categories);
    // QImage copies share pixels until one of them is written through Qt. A pointer to the line
    // from before this copy would bypass that and change the shown picture too, so the renderer
    // has to fetch the line again.
    const QImage shown = rd.Picture();  // shares the pixels
    rd.DrawCell(m.Cell(6), 0, 1, 0, 1, 6, false, false, false, MapMode::Categories);
    // Pixel (2, 1) is cell (0, 1): the shared copy keeps the old colour, and the renderer's own
    // picture has the new one.
    EXPECT_EQ(PixelAt(shown, 2, 1), CatColour(4));
    EXPECT_EQ(CellPixel(rd, 0, 1), CatColour(6));

    // A new drawing of the same size leaves a picture the window keeps alone.
    const QImage kept = rd.Picture().copy();
    m.SetAll(m.Cell(9));
    rd.DrawMap(0, false, MapMode::Categories);
    EXPECT_EQ(shown.copy(), shown);
    EXPECT_EQ(PixelAt(shown, 2, 1), CatColour(4));
    EXPECT_EQ(CellPixel(rd, 0, 1), CatColour(9));
    // Shares the pixels once more, this time right after a whole drawing and with no single cell
    // painted in between.
    const QImage shownAgain = rd.Picture();
    m.SetAll(m.Cell(10));
    rd.DrawMap(0, false, MapMode::Categories);
    EXPECT_EQ(PixelAt(shownAgain, 1, 1), CatColour(9));
    EXPECT_EQ(CellPixel(rd, 0, 0), CatColour(10));
    EXPECT_NE(kept, rd.Picture());

    // Picture() gives write access, so the whole image can be replaced. This one has the old size
    // but four bytes per pixel, so neither the old line address nor the old pixel layout applies
    // any more.
    rd.Picture() = QImage(4, 4, QImage::Format_RGB32);
    rd.Picture().fill(Qt::black);
    rd.DrawCell(m.Cell(6), 0, 1, 0, 1, 6, false, false, false, MapMode::Categories);
    EXPECT_EQ(CellPixel(rd, 0, 1), CatColour(6));
    // The black fill around the painted cell shows that the write stayed within its own pixel.
    EXPECT_EQ(CellPixel(rd, 0, 0), 0u);
}

TEST(MapRenderer, ZFAndCellClass)
{
    MapCells m(2, 3);
    m.Set(1, 2, m.Cell(7));
    MapRenderer rd = RendererOf(m, 0.25);
    // 7 x 0.25 = 1.75 is cut to 1, not rounded to 2.
    EXPECT_EQ(rd.ZF(7), 1);
    rd.ZoomFactor = 3;
    EXPECT_EQ(rd.ZF(7), 21);
    // CellClass takes the column first: (2, 1) is the cell set above as row 1, column 2.
    EXPECT_EQ(rd.CellClass(2, 1), 7);
    // A cell the test did not set has category 1 from the fixture.
    EXPECT_EQ(rd.CellClass(0, 0), 1);
    EXPECT_EQ(rd.CellClass(3, 1), NoCategory);  // outside the grid
    EXPECT_EQ(rd.CellClass(-1, 0), NoCategory);
}

}  // namespace
}  // namespace quelm
