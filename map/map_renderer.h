#pragma once
// The painting of the cell map: one pixel block per run-grid cell, coloured
// by the display mode, into a 24-bit picture with a one-pixel margin left of
// and above the first cell. No widgets: the map window shows the picture,
// exports and tests use it directly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QImage>

namespace quelm {

class TQUELM_Simulation;
struct CompressedCell;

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
    // a blank cell) and display mode GBII.
    void DrawCell(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t DrawRow, int32_t DrawCol, int32_t Cat,
                  bool Diked, bool IsROS, bool Optim, int GBII);

    // Called after each drawn row with the percentage done; false ends the
    // drawing (a halt or the user's stop).
    using RowDone = std::function<bool(int Percent)>;
    enum class DrawResult { Drawn, Halted, TooLarge };
    // Makes a new white picture for the area and paints it in display mode
    // Mode: the whole map (OutSite 0, not ROS), output site OutSite (1-based)
    // or raster output site OutSite (ROS). TooLarge: the picture cannot be
    // made at that size, nothing is drawn. An output site or raster output
    // site that does not exist draws nothing. Keeps a copy of a whole-map
    // picture (SaveBitstream) when it ends.
    DrawResult DrawMap(int32_t OutSite, bool ROS, int Mode, const RowDone& OnRow = {});

    // The cell's lowest category elevation in m (9999999 when no slot has a width).
    double GetMinElev(const CompressedCell& Cl, int32_t ER, int32_t EC) const;
    // A grid coordinate as a picture coordinate.
    int32_t ZF(int32_t i) const;
    // The dominant category of the cell at row CellY, column CellX.
    int32_t CellClass(int32_t CellX, int32_t CellY) const;

    // The kept copy of the finished picture that overlays draw over.
    void SaveBitstream();
    void LoadBitstream();
    bool HasBitstream() const { return bitstream_.has_value(); }
    void ReleaseBitstream() { bitstream_.reset(); }

private:
    QImage picture_;
    std::optional<QImage> bitstream_;
};

}  // namespace quelm
