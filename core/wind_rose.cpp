/*
 * Adds up a table of wind frequencies, stores edited cells in it and turns it into the arcs of a
 * drawn rose. RoseArcs takes its scale from the largest direction sum of SumWindRose, and
 * RosePosition turns a radius and a bearing into picture coordinates around the centre that
 * RoseArcs set.
 */
#include "core/wind_rose.h"

#include <algorithm>
#include <cmath>

#include "core/rounding.h"
#include "core/shared_routines.h"

namespace quelm {

const std::array<std::string, NumWindClasses> WindClassNames = {"< 0.5 m/s", "0.5-2 m/s", "2-4 m/s", "4-6 m/s",
                                                                "6-8 m/s",   "8-10 m/s",  "> 10 m/s"};

WindRoseTotals SumWindRose(const TWindRose& Rose)
{
    WindRoseTotals t;
    for (size_t d = 0; d < Rose.size(); ++d) {
        double sum = 0;
        for (size_t s = 0; s < Rose[d].size(); ++s) {
            sum += Rose[d][s];
            t.Class[s] += Rose[d][s];
            t.Grand += Rose[d][s];
        }
        t.Direction[d] = sum;
        if (sum > t.RowMax) t.RowMax = sum;
    }
    return t;
}

bool SetWindRoseCell(TWindRose& Rose, int32_t Row, int32_t Col, double Value)
{
    if (Row < 1 || Row > NumWindDirections || Col < 1 || Col > NumWindClasses || !std::isfinite(Value)) return false;
    Rose[static_cast<size_t>(Row - 1)][static_cast<size_t>(Col - 1)] = Value;
    return true;
}

RoseGeometry RoseArcs(const TWindRose& Rose, int32_t Width, int32_t Height)
{
    RoseGeometry g;
    g.XCenter = static_cast<int32_t>(Round(Width * 0.5));
    g.YCenter = static_cast<int32_t>(Round(Height * 0.5));
    g.Radius = std::min(g.XCenter, g.YCenter);
    const double rowMax = SumWindRose(Rose).RowMax;
    // Without a positive sum there is nothing to scale by, so only the circle is returned.
    if (!(rowMax > 0) || g.Radius <= 0) return g;

    for (int32_t d = 1; d <= NumWindDirections; ++d) {
        const double bearing = WindDegrees[static_cast<size_t>(d - 1)];
        double f0 = 0;
        for (int32_t s = 1; s <= NumWindClasses; ++s) {
            const double v = Rose[static_cast<size_t>(d - 1)][static_cast<size_t>(s - 1)];
            if (!(v > 0)) continue;
            const double f1 = f0 + v / rowMax;
            // An infinite frequency leaves no length to share out.
            if (!std::isfinite(f1)) break;
            // Held to the rim before rounding: bands beyond it draw nothing.
            const double rim = g.Radius;
            // With radius 100 and a largest sum of 20, classes of 5 and 10 reach f1 = 0.25 and
            // 0.75: arcs 0 to 25, then 25 to 75. A band that starts well beyond the rim gets first
            // = 101 and last = 100, so the loop adds nothing.
            const auto first = static_cast<int32_t>(Round(std::min(rim * f0, rim + 1)));
            const auto last = static_cast<int32_t>(Round(std::min(rim * f1, rim)));
            for (int32_t r = first; r <= last; ++r)
                g.Arcs.push_back({r, bearing + 10, bearing - 10, s, d});
            f0 = f1;
        }
    }
    return g;
}

RosePoint RosePosition(const RoseGeometry& G, double Radius, double Bearing)
{
    // Degrees to radians. Picture rows count downward, so the cosine is subtracted: bearing 90
    // lies Radius to the right of the centre.
    const double t = Bearing * 0.017453292519943295;
    return {G.XCenter + Radius * std::sin(t), G.YCenter - Radius * std::cos(t)};
}

}  // namespace quelm
