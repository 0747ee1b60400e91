#pragma once
// What the distribution editor shows of one uncertain parameter, apart from
// its widgets: the labels of its parameters, the 101 points of its
// probability or cumulative chart, the point estimate with its 2.5 % and
// 97.5 % values, the description lines, the message of a clicked chart point,
// and the reading of the numbers typed into its edits.
//
// Every text is in the user's locale (NumberLocale). Functions that cannot
// give their result for the distribution as it stands (invalid parameters,
// an elevation map where a multiplier is needed, a chart range that is not a
// finite number) raise a QuelmError; the editor then shows its error panel.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/chart_series.h"
#include "core/number_locale.h"
#include "core/uncert_defn.h"

namespace quelm {

// The parameter edits the editor shows (labelled by DistParmLabels): 1 and
// 2, and 3 for a triangular distribution.
int32_t DistParmsShown(TDistType t);

// The chart of a multiplier: 101 points x_k = XMin + k x Interval from XMin
// to XMax, where the range is [minimum, maximum] of a triangular or uniform
// distribution and the 1 % to 99 % values of a normal or lognormal one, its
// lower end raised to 0. Cumulative: y = TruncCDF(x_k). Probability: the
// percentage of draws in the interval ending at x_k; the first point of a
// triangular distribution counts from 0, that of a normal or lognormal one
// from x_0 - Interval (from 1e-10 when that is negative), and a uniform
// distribution is 1 at every point, its first included (the first interval
// of its range stands for its density there).
//
// Refused: an elevation map, a range whose upper end is not finite or above
// 1e100 (a lognormal of a large deviation), a range with no width.
struct DistChartData {
    std::vector<double> X, Y;
    double XMin = 0, XMax = 0, Interval = 0;
};
inline constexpr double MaxDistChartX = 1e100;
DistChartData DistChartSeries(const TInputDist& D, bool Cumulative);

// The chart's one series: the points as a navy area ($800000) down to the
// x axis.
ChartSeries DistAreaSeries(const DistChartData& Data);

// The message of clicked point k: "50% , 1" on the cumulative chart;
// "Probability a draw is within 0.005 of 1: 1%." on the probability chart.
std::string DistPointMessage(const DistChartData& Data, bool Cumulative, size_t k, const NumberLocale& Locale);

// A parameter as its edit shows it: a blank and the general format with 15
// significant digits.
std::string DistParmText(double v, const NumberLocale& Locale);
// The first description line: for a map the name; otherwise the name, ":  ",
// "Point Estimate =", the point estimate and ";" ("n/a" for a parameter with
// no model value).
std::string DistDescription(const TInputDist& D, const std::string& Name, const NumberLocale& Locale);
// The point estimate, for a multiplier followed by "  [2.5% value .. 97.5%
// value]"; "n/a" when the parameter has no model value.
std::string DistPointEstimateText(const TInputDist& D, const NumberLocale& Locale);

// A number typed into a parameter or axis edit: Ignored for "auto" in any
// case (the axis edits' text for an automatic axis), else the number, or
// neither when the text is no number.
struct DistNumberEntry {
    bool Ignored = false;
    std::optional<double> Value;
};
DistNumberEntry ReadDistNumber(const std::string& Text, const NumberLocale& Locale);

// Whether an axis of Range can take ticks every Increment: a positive
// increment that gives at most MaxAxisTicks ticks (the chart would otherwise
// try to draw millions). Otherwise the axis places its ticks itself.
inline constexpr int32_t MaxAxisTicks = 200;
bool AxisIncrementUsable(double Increment, double Range);

}  // namespace quelm
