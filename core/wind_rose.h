#pragma once
// The site's wind climate: how often the wind blows from each of 16
// directions in each of 7 speed classes, the table of the wind rose editor
// that shows it with its totals, and the geometry of the drawn rose. No
// widgets: the editor shows what these compute.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quelm {

inline constexpr int32_t NumWindDirections = 16;
inline constexpr int32_t NumWindClasses = 7;

// Frequencies by direction (the order of WindDirections) and speed class:
// direction d, class s at [d-1][s-1].
using TWindRose = std::array<std::array<double, NumWindClasses>, NumWindDirections>;

// The speed classes, slowest first.
extern const std::array<std::string, NumWindClasses> WindClassNames;

// The editor's table: row 0 holds the titles, rows 1 to 16 the directions,
// row 17 the class totals; column 0 the labels, columns 1 to 7 the classes,
// column 8 the direction totals.
inline constexpr int32_t RoseGridRows = NumWindDirections + 2;
inline constexpr int32_t RoseGridCols = NumWindClasses + 2;
inline constexpr int32_t RoseTotalRow = RoseGridRows - 1;
inline constexpr int32_t RoseTotalCol = RoseGridCols - 1;

struct WindRoseTotals {
    std::array<double, NumWindDirections> Direction{};  // the sum of each direction's classes
    std::array<double, NumWindClasses> Class{};         // the sum of each class over the directions
    double Grand = 0;
    // The largest direction sum, at least -1: the sum that reaches the rose's rim.
    double RowMax = -1;
};
WindRoseTotals SumWindRose(const TWindRose& Rose);

// Stores Value in the table's cell (Row, Col). Only the 16 x 7 frequency
// cells hold values: a title, label or total cell, a cell outside the table or
// a value that is not finite stores nothing and gives false.
bool SetWindRoseCell(TWindRose& Rose, int32_t Row, int32_t Col, double Value);

// One arc of the drawn rose: a circle arc of Radius pixels around the
// picture's centre, running counter-clockwise from the compass bearing
// FromBearing to ToBearing (degrees clockwise from north), in the colour of
// speed class SpeedClass (1 to 7).
struct RoseArc {
    int32_t Radius = 0;
    double FromBearing = 0, ToBearing = 0;
    int32_t SpeedClass = 0;
    int32_t Direction = 0;  // 1 to 16
};

// The drawing of the rose on a picture of Width x Height pixels: the white
// circle of Radius around (XCenter, YCenter) and, when some direction has
// wind, for each direction the bands of its classes from the centre outward,
// each band a 20-degree wedge centred on the direction's bearing made of one
// arc per whole radius, its length in proportion to the class's frequency
// against the largest direction sum. Classes with no wind (or a negative
// frequency, which is kept but not drawn) leave no band. No arc lies beyond
// the circle: a direction whose negative frequencies make its other bands
// outreach the largest sum stops at the rim.
struct RoseGeometry {
    int32_t XCenter = 0, YCenter = 0, Radius = 0;
    std::vector<RoseArc> Arcs;
};
RoseGeometry RoseArcs(const TWindRose& Rose, int32_t Width, int32_t Height);

// The picture position of the point at compass bearing Bearing (degrees) and
// Radius from the centre: north up, east to the right.
struct RosePoint {
    double X = 0, Y = 0;
};
RosePoint RosePosition(const RoseGeometry& G, double Radius, double Bearing);

}  // namespace quelm
