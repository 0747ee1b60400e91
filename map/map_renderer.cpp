/*
 * Turns the cells of the simulation grid into pixels of an RGB image, in a colour scheme chosen by
 * a mode number. A whole drawing sizes and whitens the picture, settles the rectangle of cells to
 * read, then takes each visited cell through category, colour and pixel block; the erosion modes
 * may add a second pass for enlarged dots. Single cells can be repainted later through the same
 * path. Pixel writes go through a cached scan line, which has to be dropped whenever the image is
 * replaced or shared. Gradient schemes also record their range for the legend while colouring.
 */
#include "map/map_renderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/categories.h"
#include "core/compressed_cell.h"
#include "core/errors.h"
#include "core/shared_routines.h"
#include "engine/map_cell_tools.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

constexpr TColor White = RGBColor(255, 255, 255);

// The cell's entry in every per-cell array of the run grid, or -1 when the
// cell lies outside it.
int64_t RunCellIndex(const TQUELM_Simulation& SS, int32_t ER, int32_t EC)
{
    const TSite& site = SS.Site;
    if (ER < 0 || EC < 0 || ER >= site.RunRows || EC >= site.RunCols) return -1;
    // Widened before multiplying, since a grid of 50000 by 50000 cells has more than 32 bits can
    // count. Row 2, column 3 of a grid 10 columns wide is entry 23.
    return static_cast<int64_t>(ER) * site.RunCols + EC;
}

// Every n-th row and column is painted below 100 %: at 50 % every second, at
// 25 % every fourth, at 12.5 % every eighth.
int32_t ThinningStep(double ZoomFactor)
{
    // The three factors are exact in binary, so == is reliable; any other zoom, even one below 1,
    // paints every cell.
    if (ZoomFactor == 0.5) return 2;
    if (ZoomFactor == 0.25) return 4;
    if (ZoomFactor == 0.125) return 8;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Colour schemes

TColor ColorGradient(double Min, double Max, double Level)
{
    // An empty or reversed range and a NaN give black (0), which also keeps the division below
    // away from a zero width.
    if (std::isnan(Min) || std::isnan(Max) || std::isnan(Level) || !(Max > Min)) return 0;
    Level = std::clamp(Level, Min, Max);
    const double fraction = (Level - Min) / (Max - Min);
    if (!std::isfinite(fraction)) return 0;  // a range too wide for a double
    // The fraction becomes one of 1024 steps from blue through cyan, green and yellow to red.
    // Level 15 in 0 to 30 gives 0.5 * 1023 = 511 after truncation, hence (0, 255, 0); step 0 is
    // (0, 0, 255) and step 1023 is (255, 0, 0).
    const int b = std::clamp(static_cast<int>(std::trunc(fraction * 1023)), 0, 1023);
    const int red = b < 512 ? 0 : std::min(255, b - 511);
    const int green = b < 256 ? b : b <= 767 ? 255 : 1023 - b;
    const int blue = b < 512 ? std::min(255, 511 - b) : 0;
    return RGBColor(red, green, blue);
}

TColor ElevCol(double Height)
{
    // 999 is the elevation of an absent category; a NaN has no elevation either.
    if (Height == 999 || std::isnan(Height)) return White;
    if (Height < -2) return RGBColor(0, 0, 102);
    // Band k (1..19) starts at -2 + 0.5 (k - 1) m; every limit is exact in binary.
    int k = 1;
    while (k < 19 && Height >= -2 + 0.5 * k) ++k;
    // Green rises by 17 per band up to 255 at band 10, then red rises by 17. A height of 0.3
    // passes the limits -1.5, -1, -0.5 and 0, stops in band 5 and gets (0, 170, 102). Band 19 is
    // open at the top and takes everything from 7 m up.
    if (k <= 10) return RGBColor(0, 102 + 17 * (k - 1), 102);
    return RGBColor(17 * (k - 10), 255, 102);
}

TColor NeutralColors(const TCategories& Cats, int32_t Cat, TColor watercol)
{
    if (Cat < 0 || Cat >= Cats.NCats()) return White;
    const TCategory& c = Cats.GetCat(Cat);
    // Tested before open water, so a category flagged as both is painted as developed. The water
    // colour is left to the caller because the gradient schemes differ in it.
    if (c.IsDeveloped) return RGBColor(0, 66, 0);
    if (c.IsOpenWater) return watercol;
    return RGBColor(0, 100, 0);
}

TColor ConnectColor(int32_t Code)
{
    // CellCode answers -1 for a cell without an entry, which lands in the default and stays white,
    // like any code not listed.
    switch (Code) {
    case 2: return RGBColor(0, 62, 0);
    case 3: return RGBColor(168, 168, 255);
    case 4: return RGBColor(255, 128, 64);
    case 7: return RGBColor(255, 255, 0);
    case 8: return RGBColor(0, 0, 128);
    case 10: return RGBColor(255, 0, 0);
    case 30: return RGBColor(168, 168, 255);
    default: return White;
    }
}

TColor InundColor(int32_t Code)
{
    // These are exact codes and not upper limits: 45 is white here, whereas RoadInundFreqCol puts
    // it in the band 31 to 60.
    switch (Code) {
    case 2:
    case 4: return RGBColor(152, 3, 45);
    case 7: return RGBColor(255, 255, 0);
    case 8: return RGBColor(0, 0, 128);
    case 30: return RGBColor(0, 166, 166);
    case 60: return RGBColor(255, 128, 64);
    case 90: return RGBColor(168, 168, 255);
    case 120: return RGBColor(0, 62, 0);
    case 150: return RGBColor(0, 255, 0);
    default: return White;
    }
}

TColor AlternativeColors(AggCategories Agg)
{
    // Without a default label, a compiler can warn when a new enumerator is not handled; the blank
    // group leaves the switch for the white below.
    switch (Agg) {
    case AggCategories::NonTidal: return RGBColor(178, 178, 178);
    case AggCategories::FreshNonTidal: return RGBColor(210, 255, 190);
    case AggCategories::OpenWater: return RGBColor(0, 77, 167);
    case AggCategories::LowTidal: return RGBColor(255, 255, 0);
    case AggCategories::SaltMarsh: return RGBColor(168, 0, 0);
    case AggCategories::Transitional: return RGBColor(85, 255, 0);
    case AggCategories::FreshWaterTidal: return RGBColor(38, 115, 0);
    case AggCategories::AggBlank: break;
    }
    return White;
}

TColor RoadInundFreqCol(int32_t k)
{
    // The bands have no gaps from 1 to 255; 0, negative numbers and anything above 255 are white.
    if (k >= 1 && k <= 30) return RGBColor(0, 166, 166);
    if (k >= 31 && k <= 60) return RGBColor(255, 128, 64);
    if (k >= 61 && k <= 90) return RGBColor(168, 168, 255);
    if (k >= 91 && k <= 120) return RGBColor(164, 255, 164);
    if (k >= 121 && k <= 255) return RGBColor(152, 3, 45);
    return White;
}

GradientRange& LegendRange()
{
    // One range shared by the whole program and handed out by reference, so that the schemes can
    // write it while colouring cells. Schemes with fixed colours do not touch it, so it then still
    // holds the range of an earlier gradient map.
    static GradientRange range;
    return range;
}

std::string LegendTitle(int Mode)
{
    switch (Mode) {
    case MapMode::Categories: return "QUELM Categories";
    case MapMode::Elevations: return "Elevations, relative to MTL";
    case MapMode::SalinityMLLW:
    case MapMode::SalinityMTL:
    case MapMode::SalinityMHHW:
    case MapMode::Salinity30D: return "Salinity, ppt";
    case MapMode::Accretion: return "Accretion, mm/year";
    case MapMode::Subsidence: return "Subsidence, mm/year";
    case MapMode::MTLNAVD88: return "MTL Corr, m";
    case MapMode::WaveErosion: return "Wave Erosion Rate (m/y)";
    case MapMode::MarshErosion: return "Marsh/Swamp Erosion per cel, m";
    case MapMode::BeachErosion: return "Beach/T.Flat Erosion per cel, m";
    case MapMode::Connectivity: return "Connectivity";
    case MapMode::InundFreq: return "Inundation Frequency";
    case MapMode::ProbSAV: return "SAV probability";
    default: break;
    }
    // Other modes below RoadClassBase share the category title; the simplified scheme and the road
    // classes have none.
    if (Mode >= 0 && Mode < MapMode::RoadClassBase && Mode != MapMode::Simplified) return "QUELM Categories";
    return "";
}

// ---------------------------------------------------------------------------
// Cell values

double MapRenderer::GetMinElev(const CompressedCell& Cl, int32_t ER, int32_t EC) const
{
    return MapCellMinElev(SS, Cl, ER, EC);
}

int32_t MapRenderer::CellClass(int32_t CellX, int32_t CellY) const
{
    // The parameters come as column, row, while the grid functions take row, column, hence the
    // swap here and in the read below.
    if (!SS || RunCellIndex(*SS, CellY, CellX) < 0) return NoCategory;
    CompressedCell Cl;
    SS->RetA(CellY, CellX, Cl);
    return GetCellCat(Cl);
}

int32_t MapRenderer::CellCode(const std::vector<uint8_t>& Arr, int32_t ER, int32_t EC) const
{
    const int64_t i = RunCellIndex(*SS, ER, EC);
    // An array that was never filled is empty and ends here too. -1 cannot be mistaken for a
    // stored code, as those are bytes from 0 to 255.
    if (i < 0 || static_cast<uint64_t>(i) >= Arr.size()) return -1;
    return Arr[static_cast<size_t>(i)];
}

TColor MapRenderer::AccrColor(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t Cat) const
{
    // Set before the early returns, so the legend has its range even if every cell turns out
    // neutral.
    LegendRange() = {0, 10};
    const TCategories& cats = SS->Categories;
    if (Cat < 0 || Cat >= cats.NCats()) return NeutralColors(cats, Cat, RGBColor(0, 0, 128));
    CompressedCell cell = Cl;  // GetSubSite caches the subsite number in the record
    const TSubSite& sub = SS->Site.GetSubSite(EC, ER, cell);
    double accretion = 0;
    // The first four models are computed for this cell, told apart by the last argument 0 to 3;
    // the others are fixed rates read from the subsite.
    switch (cats.GetCat(Cat).AccrModel) {
    case AccrModels::RegFM: accretion = SS->DynamicAccretion(cell, Cat, sub, 0); break;
    case AccrModels::IrregFM: accretion = SS->DynamicAccretion(cell, Cat, sub, 1); break;
    case AccrModels::BeachTF: accretion = SS->DynamicAccretion(cell, Cat, sub, 2); break;
    case AccrModels::TidalFM: accretion = SS->DynamicAccretion(cell, Cat, sub, 3); break;
    case AccrModels::InlandM: accretion = sub.InlandFreshAccr; break;
    case AccrModels::Mangrove: accretion = sub.MangroveAccr; break;
    case AccrModels::TSwamp: accretion = sub.TSwampAccr; break;
    case AccrModels::Swamp: accretion = sub.SwampAccr; break;
    case AccrModels::AccrNone: accretion = 0; break;
    }
    // Exactly zero means no accretion to show and gets a neutral colour; a negative rate goes on
    // and is clamped to the blue end of the ramp.
    if (accretion == 0) return NeutralColors(cats, Cat, RGBColor(0, 0, 128));

    double TurbFactor = 1;
    if (accretion > 0) {
        int32_t n = 0;
        for (int32_t f = 0; f < SS->NumFwFlows(); ++f) {
            const TFWFlow& flow = *SS->FWFlows[static_cast<size_t>(f)];
            if (!flow.UseTurbidities || !SS->FWInfluenced(ER, EC, f)) continue;
            ++n;
            const double turbidity = flow.TurbidityByYear(SS->Year);
            // A running mean over the flows that use turbidities and reach this cell. Factors 2, 4
            // and 6 give 2, then (4 + 2 * 1) / 2 = 3, then (6 + 3 * 2) / 3 = 4. With no such flow
            // the factor stays 1.
            TurbFactor = n == 1 ? turbidity : (turbidity + TurbFactor * (n - 1)) / n;
        }
    }
    return ColorGradient(0, 10, accretion * TurbFactor);
}

TColor MapRenderer::SubsidenceColor(const CompressedCell& Cl, int32_t ER, int32_t EC) const
{
    LegendRange() = {-5, 15};
    double value = 0;
    // A named uplift file makes the cell's own value count; otherwise the subsite's historic trend
    // less the eustatic one is used. An uplift of 0.3 becomes -3, a tenth of the way from -5 to
    // 15, and is painted (0, 102, 255).
    if (!SS->UpliftFileN.empty()) {
        value = -10.0 * Cl.Uplift;  // cm/yr of uplift as mm/yr of subsidence
    } else {
        CompressedCell cell = Cl;
        const TSubSite& sub = SS->Site.GetSubSite(EC, ER, cell);
        value = sub.Historic_trend - sub.Historic_Eustatic_trend;
    }
    return ColorGradient(-5, 15, std::clamp(value, -5.0, 15.0));
}

TColor MapRenderer::ModeColour(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t Cat, int GBII,
                               bool& ColorNeutral)
{
    // ColorNeutral is written by the erosion schemes alone. The caller presets it to true, so no
    // other mode can ask for a dot.
    const TCategories& cats = SS->Categories;
    const auto salinity = [&](int tide) {
        LegendRange() = {0, 30};
        const double v = Cl.Sal[SalIndex(tide)];
        // A negative salinity is no value for the ramp, so the cell shows a neutral colour instead
        // of the blue of 0.
        return v < 0 ? NeutralColors(cats, Cat, RGBColor(0, 0, 255)) : ColorGradient(0, 30, v);
    };
    // The erosion schemes: a ramp colour for a positive value, else neutral.
    const auto erosion = [&](double v, double top) {
        LegendRange() = {0, top};
        // Written as a negation so that a NaN counts as neutral too.
        ColorNeutral = !(v > 0);
        return ColorNeutral ? NeutralColors(cats, Cat, RGBColor(0, 0, 128)) : ColorGradient(0, top, v);
    };
    switch (GBII) {
    case MapMode::Elevations: return ElevCol(GetMinElev(Cl, ER, EC));
    case MapMode::SalinityMLLW: return salinity(TideMLLW);
    case MapMode::SalinityMTL: return salinity(TideMTL);
    case MapMode::SalinityMHHW: return salinity(TideMHHW);
    case MapMode::Salinity30D: return salinity(TideSaltBoundary);
    case MapMode::Accretion: return AccrColor(Cl, ER, EC, Cat);
    case MapMode::Subsidence: return SubsidenceColor(Cl, ER, EC);
    case MapMode::MTLNAVD88:
        // The one gradient whose two ends both come from the simulation. If they are equal,
        // ColorGradient returns black for every cell.
        LegendRange() = {SS->MinMTL, SS->MaxMTL};
        return ColorGradient(SS->MinMTL, SS->MaxMTL, Cl.MTLminusNAVD);
    case MapMode::WaveErosion: return erosion(Cl.WPErosion, SS->Max_WErode);
    case MapMode::MarshErosion: return erosion(Cl.ErosionLoss, GridScale);
    case MapMode::BeachErosion: return erosion(Cl.BTFErosionLoss, GridScale);
    case MapMode::Simplified: return AlternativeColors(cats.GetCat(Cat < cats.NCats() ? Cat : NoCategory).AggCat);
    case MapMode::Connectivity: return ConnectColor(CellCode(SS->Connect_Arr, ER, EC));
    case MapMode::InundFreq: return InundColor(CellCode(SS->Inund_Arr, ER, EC));
    case MapMode::ProbSAV:
        LegendRange() = {0, 1};
        return Cl.ProbSAV < 1e-10 ? NeutralColors(cats, Cat, RGBColor(0, 0, 0)) : ColorGradient(0, 1, Cl.ProbSAV);
    default: break;
    }
    if (GBII >= MapMode::RoadClassBase) return RoadInundFreqCol(GBII - MapMode::RoadClassBase);
    // The category colour; a category the list does not hold is blank.
    return Cat >= 0 && Cat < cats.NCats() ? cats.GetCat(Cat).Color & 0xFFFFFFu : White;
}

// ---------------------------------------------------------------------------
// Pixels

void MapRenderer::CheckRowCache()
{
    // The window may paint on the picture, copy it or put another in its
    // place: a scan line fetched before is then not the picture's any more.
    if (LastRow != -9999 && picture_.isDetached() && picture_.constBits() == rowBits_) return;
    // No row has the number -9999, so the next DrawPixel has to fetch its line afresh.
    LastRow = -9999;
    Row = nullptr;
    // DrawPixel writes three bytes per pixel in the order red, green, blue; any other format put
    // in place of the picture has to be converted first.
    if (!picture_.isNull() && picture_.format() != QImage::Format_RGB888)
        picture_ = picture_.convertToFormat(QImage::Format_RGB888);
    // The bounds tests use these two copies, so they are renewed along with the cache.
    picWidth_ = picture_.width();
    picHeight_ = picture_.height();
}

inline void MapRenderer::DrawPixel(int32_t Xd, int32_t Yd, TColor TC)
{
    // Pixels outside are dropped silently, which lets the callers write blocks and dots across an
    // edge without tests of their own.
    if (Xd < 0 || Yd < 0 || Xd >= picWidth_ || Yd >= picHeight_) return;
    if (Xd > 32767) throw QuelmError("Draw Pixel Error.");
    if (Yd != LastRow) {
        // On an image that shares its data scanLine makes a private copy first, so writing never
        // alters the kept copy. The data address can change in that step, which is why rowBits_ is
        // read after it.
        Row = picture_.scanLine(Yd);
        if (!Row) Row = picture_.scanLine(Yd);  // once more before giving up
        if (!Row) {
            LastRow = -9999;
            throw QuelmError("Draw Pixel Error.");
        }
        LastRow = Yd;
        rowBits_ = picture_.constBits();
    }
    uchar* p = Row + 3 * static_cast<ptrdiff_t>(Xd);
    p[0] = static_cast<uchar>(RedOf(TC));
    p[1] = static_cast<uchar>(GreenOf(TC));
    p[2] = static_cast<uchar>(BlueOf(TC));
}

void MapRenderer::DrawBigDots(int32_t X, int32_t Y, TColor TC)
{
    DrawPixel(X, Y, TC);
    // Each dot size adds pixels to the one before: index 1 gives 2 x 2, 2 gives 3 x 3, 3 gives 4 x
    // 4 and anything higher 5 x 5. A stage that does not fit ends the dot, so dots near an edge
    // come out smaller. The tests for > 0 on the left and top also keep the dot off the margin
    // pixel 0.
    if (!(X + 1 < picWidth_ && Y + 1 < picHeight_)) return;
    for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}}) DrawPixel(X + dx, Y + dy, TC);
    if (DotSizeBoxIndex <= 1) return;
    if (!(X - 1 > 0 && Y - 1 > 0)) return;
    for (auto [dx, dy] : {std::pair{-1, 0}, {0, -1}, {-1, -1}, {-1, 1}, {1, -1}}) DrawPixel(X + dx, Y + dy, TC);
    if (DotSizeBoxIndex <= 2) return;
    if (!(X + 2 < picWidth_ && Y + 2 < picHeight_)) return;
    for (auto [dx, dy] : {std::pair{2, -1}, {2, 0}, {2, 1}, {2, 2}, {-1, 2}, {0, 2}, {1, 2}})
        DrawPixel(X + dx, Y + dy, TC);
    if (DotSizeBoxIndex <= 3) return;
    if (!(X - 2 > 0 && Y - 2 > 0)) return;
    for (auto [dx, dy] : {std::pair{-2, -2}, {-2, -1}, {-2, 0}, {-2, 1}, {-2, 2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}})
        DrawPixel(X + dx, Y + dy, TC);
}

void MapRenderer::DrawCell(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t DrawRow, int32_t DrawCol,
                           int32_t Cat, bool Diked, bool IsROS, bool Optim, int GBII)
{
    // Other code may have touched the picture since the last call, so every single cell checks the
    // cache; DrawMap calls PaintCell directly and does its own checks.
    CheckRowCache();
    PaintCell(Cl, ER, EC, DrawRow, DrawCol, Cat, Diked, IsROS, Optim, GBII);
}

void MapRenderer::DrawEditedCell(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t Cat, bool Diked)
{
    DrawCell(Cl, ER, EC, ER, EC, Cat, Diked, false, false, MapMode::Categories);
    // With a kept copy the edit is painted there as well, otherwise the next LoadBitstream would
    // bring back the old category.
    if (!bitstream_) return;
    // The copy takes the cell as the picture does; the scan-line cache notices
    // each swap, as it fetches its row from whichever image is the picture.
    std::swap(picture_, *bitstream_);
    DrawCell(Cl, ER, EC, ER, EC, Cat, Diked, false, false, MapMode::Categories);
    std::swap(picture_, *bitstream_);
}

inline void MapRenderer::PaintCell(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t DrawRow,
                                   int32_t DrawCol, int32_t Cat, bool Diked, bool IsROS, bool Optim, int GBII)
{
    // A cell without a category is blank: a blank cell (-99) and a cell with
    // no width in any slot (-1) alike cover no land and have no elevation,
    // so that the maps of every mode leave them white as the rasters write
    // them as no data.
    if (Optim && Cat < 0 && !IsROS) return;
    const int32_t step = ThinningStep(ZoomFactor);
    // The test uses the position in the drawing and not in the grid, which agrees with DrawMap
    // stepping from the first row and column of its area.
    if (step > 1 && (DrawRow % step != 0 || DrawCol % step != 0)) return;
    if (!SS) return;

    // A cell whose block and dot (2 pixels before the anchor to 3 after) lie
    // wholly outside the picture paints nothing.
    const int64_t X64 = static_cast<int64_t>(ZF(DrawCol)) + 1, Y64 = static_cast<int64_t>(ZF(DrawRow)) + 1;
    // A block at zoom 4 reaches 3 pixels right of its anchor, so X = -3 can still colour pixel 0
    // while X = -4 cannot. The 64-bit values are narrowed only after this test.
    if (X64 < -3 || Y64 < -3 || X64 > picWidth_ + 2 || Y64 > picHeight_ + 2) return;
    const auto X = static_cast<int32_t>(X64), Y = static_cast<int32_t>(Y64);
    TColor TC = White;
    bool ColorNeutral = true;
    if (IsROS) {
        TC = White;
    } else if (GBII == MapMode::Categories && !Diked) {
        // The usual map, kept out of the scheme dispatch.
        const std::vector<TCategory>& cats = SS->Categories.Cats;
        // The mask keeps the three colour bytes and drops whatever the stored value holds above
        // them.
        TC = Cat >= 0 && static_cast<size_t>(Cat) < cats.size() ? cats[static_cast<size_t>(Cat)].Color & 0xFFFFFFu
                                                                : White;
    } else if (Diked) {
        // A diked cell ignores the mode and is yellow, or red where its connectivity code is 10.
        TC = CellCode(SS->Connect_Arr, ER, EC) == 10 ? RGBColor(255, 0, 0) : RGBColor(255, 255, 0);
    } else {
        TC = ModeColour(Cl, ER, EC, Cat, GBII, ColorNeutral);
    }

    // The second pass leaves this pixel as the first one set it, so that a neutral cell does not
    // erase here the dot of a neighbour painted before it; diked cells are the exception.
    if (!DrawingTopLayer || Diked) DrawPixel(X, Y, TC);
    const bool dotted = GBII == MapMode::WaveErosion || GBII == MapMode::MarshErosion || GBII == MapMode::BeachErosion;
    if (dotted && !ColorNeutral && DrawingTopLayer && DotSizeBoxIndex > 0) DrawBigDots(X, Y, TC);

    // The block grows with the zoom: one pixel up to 1, then 2 x 2, 3 x 3 above 2 and 4 x 4 above
    // 3. Each stage adds just the missing right column and bottom row.
    if (ZoomFactor > 1) {
        DrawPixel(X + 1, Y, TC);
        DrawPixel(X, Y + 1, TC);
        DrawPixel(X + 1, Y + 1, TC);
    }
    if (ZoomFactor > 2) {
        for (auto [dx, dy] : {std::pair{2, 0}, {0, 2}, {2, 2}, {2, 1}, {1, 2}}) DrawPixel(X + dx, Y + dy, TC);
    }
    if (ZoomFactor > 3) {
        for (auto [dx, dy] : {std::pair{3, 0}, {0, 3}, {3, 3}, {3, 1}, {3, 2}, {1, 3}, {2, 3}})
            DrawPixel(X + dx, Y + dy, TC);
    }
}

// ---------------------------------------------------------------------------
// The whole map

bool MapRenderer::SetArea(int32_t OutSite, bool ROS)
{
    const TSite& site = SS->Site;
    // Site 0 is the whole map whatever ROS says. Sites count from 1, so site 1 is entry 0 of its
    // list, and a number outside the list makes the function return false and the picture stay
    // white.
    if (OutSite == 0) {
        SRow = 0;
        ERow = MapNR - 1;
        SCol = 0;
        ECol = MapNC - 1;
    } else if (ROS) {
        if (OutSite < 1 || OutSite > site.MaxROS || static_cast<size_t>(OutSite) > site.ROSBounds.size()) return false;
        const TRectangle& b = site.ROSBounds[static_cast<size_t>(OutSite - 1)];
        SRow = b.Y1;
        ERow = b.Y2;
        SCol = b.X1;
        ECol = b.X2;
    } else {
        if (OutSite < 1 || OutSite > site.NOutputSites()) return false;
        const TOutputSite2& os = site.OutputSite(OutSite - 1);
        if (os.UsePolygon) {
            if (!os.ScalePoly) return false;
            SRow = os.ScalePoly->MinRow();
            ERow = os.ScalePoly->MaxRow();
            SCol = os.ScalePoly->MinCol();
            ECol = os.ScalePoly->MaxCol();
        } else {
            // The two corners may be given in either order, so they are sorted before they serve
            // as loop limits.
            SRow = std::min(os.ScaleRec.Y1, os.ScaleRec.Y2);
            ERow = std::max(os.ScaleRec.Y1, os.ScaleRec.Y2);
            SCol = std::min(os.ScaleRec.X1, os.ScaleRec.X2);
            ECol = std::max(os.ScaleRec.X1, os.ScaleRec.X2);
        }
    }
    // Only cells of the run grid can be read, and the area fills at most the
    // map's MapNR x MapNC cells from its first cell (a map sized to an output
    // site draws that site whole).
    SRow = std::max(SRow, 0);
    SCol = std::max(SCol, 0);
    // The sum is taken in 64 bits so that it cannot overflow. With a first row of 40, MapNR 100
    // and 120 run rows the last row is at most min(139, 119) = 119.
    ERow = static_cast<int32_t>(std::min<int64_t>({ERow, int64_t{SRow} + MapNR - 1, site.RunRows - 1}));
    ECol = static_cast<int32_t>(std::min<int64_t>({ECol, int64_t{SCol} + MapNC - 1, site.RunCols - 1}));
    // False when nothing is left, for instance when the site lies wholly outside the run grid.
    return SRow <= ERow && SCol <= ECol;
}

MapRenderer::DrawResult MapRenderer::DrawMap(int32_t OutSite, bool ROS, int Mode, const RowDone& OnRow)
{
    LastRow = -9999;
    Row = nullptr;
    // Dropping the old copy first also ends its sharing with the picture, so the isDetached test
    // below can succeed and the memory be used again.
    bitstream_.reset();
    DrawingTopLayer = false;
    const bool wholeMap = OutSite == 0 && !ROS;

    if (!wholeMap && SS) {
        static constexpr double Resize[] = {0.25, 0.5, 1, 2, 3, 4};
        // Values 1 to 6 pick the zoom, 3 being full size; any other keeps the current one. The
        // factor is a member and stays changed after the drawing.
        if (SS->ROS_Resize >= 1 && SS->ROS_Resize <= 6) ZoomFactor = Resize[SS->ROS_Resize - 1];
    }

    // The picture: cells times the zoom, and the one-pixel margin on every side.
    const double rows = std::trunc(static_cast<double>(MapNR) * ZoomFactor);
    const double cols = std::trunc(static_cast<double>(MapNC) * ZoomFactor);
    const auto tooLarge = [this] {
        picture_ = QImage();
        Rows = Cols = 0;
        CheckRowCache();
        return DrawResult::TooLarge;
    };
    // Tested in doubles, before any conversion to int could overflow; the negated comparison also
    // turns away a NaN. A map of 1000 by 2000 cells at zoom 0.5 needs 502 x 1002 pixels, or
    // 1509012 bytes.
    if (!(rows >= 0 && cols >= 0) || cols + 2 > MaxPictureWidth || (rows + 2) * (cols + 2) * 3 > MaxPictureBytes)
        return tooLarge();
    Rows = static_cast<int32_t>(rows);
    Cols = static_cast<int32_t>(cols);
    // A picture of the same size that nobody shares is painted over anew.
    const QSize size(Cols + 2, Rows + 2);
    if (picture_.size() != size || picture_.format() != QImage::Format_RGB888 || !picture_.isDetached()) {
        try {
            // The old image is released before the new one is allocated, so that both need not fit
            // in memory together.
            picture_ = QImage();
            picture_ = QImage(size, QImage::Format_RGB888);
        } catch (const std::bad_alloc&) {
            return tooLarge();
        }
        if (picture_.isNull()) return tooLarge();
    }
    // White is the ground for the margin and for cells without a category, which PaintCell skips
    // during a whole drawing.
    picture_.fill(Qt::white);
    CheckRowCache();

    DrawResult result = DrawResult::Drawn;
    if (SS && SetArea(OutSite, ROS)) {
        const bool DoubleDraw =
            (Mode == MapMode::WaveErosion || Mode == MapMode::MarshErosion || Mode == MapMode::BeachErosion) &&
            DotSizeBoxIndex > 0;
        const TSite& site = SS->Site;
        const TOutputSite2* outputSite = !ROS && OutSite >= 1 ? &site.OutputSite(OutSite - 1) : nullptr;
        const TPolygon* poly = outputSite && outputSite->UsePolygon ? outputSite->ScalePoly.get() : nullptr;
        const int64_t runCells = static_cast<int64_t>(site.RunRows) * site.RunCols;
        // Without a raster of output sites no cell belongs to any.
        const bool rosKnown = !ROS || static_cast<int64_t>(SS->ROSArray.size()) >= runCells;
        const int32_t step = ThinningStep(ZoomFactor);
        CompressedCell Cl;

        // The dots need a pass of their own: drawn along with the cells, they would be painted
        // over by the neighbours to the right and below.
        for (int pass = 0; pass < (DoubleDraw ? 2 : 1) && rosKnown && result == DrawResult::Drawn; ++pass) {
            DrawingTopLayer = pass == 1;
            for (int32_t ER = SRow; ER <= ERow; ER += step) {
                const int64_t rowStart = static_cast<int64_t>(ER) * site.RunCols;
                for (int32_t EC = SCol; EC <= ECol; EC += step) {
                    SS->RetA(ER, EC, Cl);
                    int32_t Cat = GetCellCat(Cl);
                    if (ROS) {
                        // Cells of other sites inside the bounding rectangle lose their category
                        // and so stay white, as do those outside a polygon below.
                        if (SS->ROSArray[static_cast<size_t>(rowStart + EC)] != OutSite) Cat = NoCategory;
                    } else if (poly && !poly->InPoly(ER, EC)) {
                        Cat = NoCategory;
                    }
                    // The area's first cell goes to the picture's top left corner, while the
                    // values are still read at the true grid position.
                    PaintCell(Cl, ER, EC, ER - SRow, EC - SCol, Cat, false, false, true, Mode);
                }
                // Computed in 64 bits. With two passes the figure runs up twice, and with thinning
                // it may end short of 100: rows 0 to 99 in steps of 8 end at row 96, that is 97.
                const int percent = static_cast<int>(static_cast<int64_t>(ER - SRow + 1) * 100 / (ERow - SRow + 1));
                if (OnRow && !OnRow(percent)) {
                    // The break leaves the rows and the changed result ends the passes; what was
                    // painted so far stays in the picture.
                    result = DrawResult::Halted;
                    break;
                }
                // The callback lets the window run, which may touch the picture.
                if (OnRow) CheckRowCache();
            }
        }
        // Reset so that a later DrawCell paints its anchor pixel again.
        DrawingTopLayer = false;
    }

    LastRow = -9999;
    Row = nullptr;
    // A halted whole map is kept as well, so the copy may hold a partly painted picture; drawings
    // of a single site leave no copy.
    if (wholeMap) SaveBitstream();
    return result;
}

// ---------------------------------------------------------------------------
// The kept copy

void MapRenderer::SaveBitstream()
{
    if (!SaveBtStream) return;
    // Shared until the picture is next written, which then copies it.
    bitstream_ = picture_;
}

void MapRenderer::LoadBitstream()
{
    if (!SaveBtStream || !bitstream_) return;
    // The copy stays in place and can be loaded again, as the next write gives the picture its own
    // data. The cached row pointed into the replaced image and is dropped with it.
    picture_ = *bitstream_;
    LastRow = -9999;
    Row = nullptr;
}

}  // namespace quelm
