#pragma once
// A chart's data as the model's windows compute it, apart from any widget:
// curves, point sets and filled areas with their titles, colours and line
// styles. The chart layer of the program (platform/qt/chart_view.h) draws them.
#include <cstdint>
#include <string>
#include <vector>

namespace quelm {

struct ChartPoint {
    double X = 0, Y = 0;
    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

enum class SeriesKind : uint8_t {
    Line,    // points joined in their order
    Points,  // a marker at each point
    Area,    // filled between Points and Lower (the x axis when Lower is empty)
};

struct ChartSeries {
    std::string Title;
    SeriesKind Kind = SeriesKind::Line;
    uint32_t Colour = 0;  // 0x00BBGGRR: red in the low byte
    int32_t Width = 1;    // line width, or marker size of a point set, in pixels
    bool Dashed = false;
    int32_t MarkerSize = 0;  // a line's dot at each point, in pixels; 0 for none
    std::vector<ChartPoint> Points;
    std::vector<ChartPoint> Lower;
    // A point set whose points differ in colour: one colour per point (the
    // points beyond it take Colour).
    std::vector<uint32_t> PointColours;
};

}  // namespace quelm
