#pragma once
// The painting of the cell map: one pixel block per run-grid cell, coloured
// by the display mode, into a 24-bit picture with a one-pixel margin left of
// and above the first cell. No widgets: the map window shows the picture,
// exports and tests use it directly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

namespace quelm {

class TQUELM_Simulation;
class TCategories;
struct CompressedCell;
enum class AggCategories : int32_t;

// The platform colour value of a (red, green, blue) triple:
// red + 256 x green + 65536 x blue.
using TColor = uint32_t;
constexpr TColor RGBColor(int Red, int Green, int Blue)
{
    return static_cast<TColor>(Red) + 256u * static_cast<TColor>(Green) + 65536u * static_cast<TColor>(Blue);
}
constexpr int RedOf(TColor C) { return static_cast<int>(C & 0xFF); }
constexpr int GreenOf(TColor C) { return static_cast<int>((C >> 8) & 0xFF); }
constexpr int BlueOf(TColor C) { return static_cast<int>((C >> 16) & 0xFF); }

// Display modes: the item index of the map window's "Map Type" box.
namespace MapMode {
inline constexpr int Categories = 0, Elevations = 1, SalinityMLLW = 2, SalinityMTL = 3, SalinityMHHW = 4,
                     Salinity30D = 5, Accretion = 6, Subsidence = 7, MTLNAVD88 = 8, WaveErosion = 9,
                     MarshErosion = 10, BeachErosion = 11, Simplified = 12, Connectivity = 13, InundFreq = 14,
                     ProbSAV = 15, RoadClassBase = 100;
}

// The 1024-step ramp blue, cyan, green, yellow, red; black when Max is not
// above Min or a value is not a number.
TColor ColorGradient(double Min, double Max, double Level);
// The half-metre elevation bands (m above mean tide level); 999 is white.
TColor ElevCol(double Height);

// The colour of a cell without a value in a value mode: white for no category
// (any negative Cat), (0, 66, 0) developed, watercol open water, else (0, 100, 0).
TColor NeutralColors(const TCategories& Cats, int32_t Cat, TColor watercol);
// The code schemes: connectivity and inundation-frequency codes, the
// aggregate class of the simplified categories, road class k (0..255; white
// outside). An unknown code is white.
TColor ConnectColor(int32_t Code);
TColor InundColor(int32_t Code);
TColor AlternativeColors(AggCategories Agg);
TColor RoadInundFreqCol(int32_t k);

// The largest picture: every pixel column lies in 0..32767, and the pixels
// take at most 2 GiB. A larger map is refused (DrawResult::TooLarge).
inline constexpr int32_t MaxPictureWidth = 32768;
inline constexpr int64_t MaxPictureBytes = int64_t{1} << 31;

// The range of the last gradient cell painted, shared by every renderer:
// the legend's gradient shows it.
struct GradientRange {
    double GMin = 0, GMax = 0;
};
GradientRange& LegendRange();

// The legend title of a display mode; empty for the modes that leave the
// title as it was (12 and the road classes).
std::string LegendTitle(int Mode);

class MapRenderer {
public:
    // The simulation whose cells are painted; not owned.
    TQUELM_Simulation* SS = nullptr;
    int32_t MapNR = 0, MapNC = 0;
    // Pixels per cell edge: 0.125, 0.25, 0.5, 1, 2, 3 or 4.
    double ZoomFactor = 1;
    int32_t Rows = 0, Cols = 0;  // MapNR and MapNC times the zoom, set by DrawMap
    int32_t SRow = 0, ERow = 0, SCol = 0, ECol = 0;
    bool SaveBtStream = false;
    bool DrawingTopLayer = false;
    int DotSizeBoxIndex = 2;  // 0..4: dots of 1 to 5 pixels
    double GridScale = 30;    // run cell size in m; the top of the erosion ramps

    // The picture: (Cols + 2) x (Rows + 2) pixels, RGB888.
    const QImage& Picture() const { return picture_; }
    QImage& Picture() { return picture_; }

    // Paints the cell at run row ER, column EC into the picture at grid
    // position (DrawRow, DrawCol) of the drawn area, in category Cat (-99 for
    // a blank cell, -1 for one without width) and display mode GBII. Optim
    // skips cells without a category (Cat below 0). Pixels that fall outside the
    // picture are not written; a category the list does not hold paints as
    // blank, and a code array (Connect_Arr, Inund_Arr) without an entry for
    // the cell paints white.
    void DrawCell(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t DrawRow, int32_t DrawCol, int32_t Cat,
                  bool Diked, bool IsROS, bool Optim, int GBII);

    // An edited cell at run row ER, column EC in the category colours (display
    // mode 0, blank white) whatever the mode shown: painted into the picture
    // and, while a clean copy is kept, into the copy as well, so that the edit
    // survives the next restore and nothing drawn over the picture gets into
    // the copy.
    void DrawEditedCell(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t Cat, bool Diked);

    // Called after each drawn row with the percentage done; false ends the
    // drawing (a halt or the user's stop).
    using RowDone = std::function<bool(int Percent)>;
    enum class DrawResult { Drawn, Halted, TooLarge };
    // Makes a new white picture for the area and paints it in display mode
    // Mode: the whole map (OutSite 0, not ROS), output site OutSite (1-based)
    // or raster output site OutSite (ROS; with OutSite 0 the cells of no raster
    // output site). Output-site drawings first take the zoom from the
    // simulation's ROS_Resize.
    // - TooLarge: the picture cannot be made at that size (beyond
    //   MaxPictureWidth or MaxPictureBytes, a zoom that is not positive, or
    //   no memory); nothing is drawn, the picture is null and Rows, Cols 0.
    // - An output site or raster output site that does not exist, a polygon
    //   site without its run-grid polygon, or a raster-output-site drawing
    //   without a raster of output sites for every cell, draws nothing.
    // - The area is clipped to the run grid and to MapNR x MapNC cells from
    //   its first cell (the whole map, or a map sized to the site).
    // - OnRow is called after every row drawn; the renderer does not look at
    //   the simulation's UserStop itself, the callback decides. Halted ends
    //   both passes of a dotted drawing.
    // Keeps a copy of a whole-map picture (SaveBitstream) when it ends, also
    // after a halt.
    DrawResult DrawMap(int32_t OutSite, bool ROS, int Mode, const RowDone& OnRow = {});

    // The cell's lowest category elevation in m (9999999 when no slot has a
    // width). While a large raster is edited, and for the 8 m of the untracked
    // dry-land template (OptimizeLevel 2 or more), the simulation's DataElev
    // entry of the cell; the slots' own value when DataElev has no entry for it.
    double GetMinElev(const CompressedCell& Cl, int32_t ER, int32_t EC) const;
    // A grid coordinate as a picture coordinate.
    int32_t ZF(int32_t i) const;
    // The dominant category of the cell at row CellY, column CellX; -99 for a
    // cell outside the run grid.
    int32_t CellClass(int32_t CellX, int32_t CellY) const;

    // The kept copy of the finished picture that overlays draw over (only
    // while SaveBtStream is set). The copy shares the pixels until either is
    // written, so keeping and restoring cost no copy of their own.
    void SaveBitstream();
    void LoadBitstream();
    bool HasBitstream() const { return bitstream_.has_value(); }
    void ReleaseBitstream() { bitstream_.reset(); }

private:
    // DrawCell once the scan-line cache is known to be the picture's.
    void PaintCell(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t DrawRow, int32_t DrawCol, int32_t Cat,
                   bool Diked, bool IsROS, bool Optim, int GBII);
    TColor ModeColour(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t Cat, int GBII, bool& ColorNeutral);
    TColor AccrColor(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t Cat) const;
    TColor SubsidenceColor(const CompressedCell& Cl, int32_t ER, int32_t EC) const;
    // The entry of a per-cell code array for run cell (ER, EC); -1 when the
    // array is absent, too short or the cell lies outside the run grid.
    int32_t CellCode(const std::vector<uint8_t>& Arr, int32_t ER, int32_t EC) const;
    // Drops the cached scan line when the picture was replaced, shared or
    // resized since it was fetched.
    void CheckRowCache();
    void DrawPixel(int32_t Xd, int32_t Yd, TColor TC);
    void DrawBigDots(int32_t X, int32_t Y, TColor TC);
    // Sets SRow..ECol for the area; false when the area does not exist.
    bool SetArea(int32_t OutSite, bool ROS);

    QImage picture_;
    std::optional<QImage> bitstream_;
    // The scan-line cache: picture row LastRow starts at Row; -9999 none.
    int32_t LastRow = -9999;
    uchar* Row = nullptr;
    const uchar* rowBits_ = nullptr;  // the picture's pixels when Row was fetched
    int32_t picWidth_ = 0, picHeight_ = 0;
};

inline int32_t MapRenderer::ZF(int32_t i) const
{
    // The cast drops the fraction toward zero, as Trunc does.
    const double v = static_cast<double>(i) * ZoomFactor;
    if (v >= -2147483648.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    return v != v ? 0 : v < 0 ? INT32_MIN : INT32_MAX;  // NaN, or beyond the range
}

}  // namespace quelm
