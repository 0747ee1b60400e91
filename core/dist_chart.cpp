/*
 * Turns one uncertain parameter into the figures and texts of its editor. DistChartSeries samples
 * the distribution into 101 points, and DistAreaSeries and DistPointMessage both work from that
 * result, so a clicked index refers to the same point in each. The message must be given the
 * Cumulative flag the chart was built with, because it decides the unit of Y. The remaining
 * functions format or parse single numbers in the user's locale and keep no state.
 */
#include "core/dist_chart.h"

#include <cmath>

#include "core/errors.h"
#include "core/shared_routines.h"
#include "core/uncert_setup_list.h"

namespace quelm {

int32_t DistParmsShown(TDistType t) { return t == TDistType::Triangular ? 3 : 2; }

DistChartData DistChartSeries(const TInputDist& D, bool Cumulative)
{
    DistChartData data;
    switch (D.DistType) {
        case TDistType::Triangular:
            data.XMin = D.Parm[2];
            data.XMax = D.Parm[3];
            break;
        case TDistType::Uniform:
            data.XMin = D.Parm[1];
            data.XMax = D.Parm[2];
            break;
        case TDistType::Normal:
        case TDistType::LogNormal:
            data.XMin = D.ICDF(0.01);
            data.XMax = D.ICDF(0.99);
            break;
        case TDistType::ElevMap: throw QuelmError("An elevation uncertainty map has no distribution chart.");
    }
    // Raising the lower end comes before the checks: a triangular range of -2 to -1 becomes 0 to
    // -1 and is refused for having no width.
    if (data.XMin < 0) data.XMin = 0;
    if (!std::isfinite(data.XMin) || !std::isfinite(data.XMax) || data.XMax > MaxDistChartX)
        throw QuelmError("The distribution reaches beyond 1E100: no chart can show it.");
    if (!(data.XMax > data.XMin)) throw QuelmError("The distribution has no range above zero to chart.");

    data.Interval = (data.XMax - data.XMin) / 100;
    const bool spread = D.DistType == TDistType::Normal || D.DistType == TDistType::LogNormal;
    double before = 0;
    if (!Cumulative && spread) {
        // Without this start value the first point would also count the draws below the 1 % value
        // and stand out as a false spike.
        const double start = data.XMin - data.Interval;
        before = D.TruncCDF(start < 0 ? 1e-10 : start);
    }
    for (int k = 0; k <= 100; ++k) {
        // Multiplying by k rather than adding Interval repeatedly keeps rounding errors from
        // building up towards XMax.
        const double x = data.XMin + k * data.Interval;
        const double c = D.TruncCDF(x);
        data.X.push_back(x);
        // Y is a fraction on the cumulative chart but already a percentage on the probability
        // chart.
        data.Y.push_back(Cumulative ? c : 100 * (c - before));
        before = c;
    }
    if (!Cumulative && D.DistType == TDistType::Uniform) data.Y[0] = data.Y[1];
    return data;
}

ChartSeries DistAreaSeries(const DistChartData& Data)
{
    ChartSeries s;
    s.Kind = SeriesKind::Area;
    s.Colour = 0x800000;
    for (size_t k = 0; k < Data.X.size(); ++k) s.Points.push_back({Data.X[k], Data.Y[k]});
    return s;
}

std::string DistPointMessage(const DistChartData& Data, bool Cumulative, size_t k, const NumberLocale& Locale)
{
    // An index past the last point throws std::out_of_range, not a QuelmError.
    const double x = Data.X.at(k), y = Data.Y.at(k);
    if (Cumulative) return LocaleGeneral(y * 100, 3, 1, Locale) + "% , " + LocaleGeneral(x, 4, 2, Locale);
    return "Probability a draw is within " + LocaleGeneral(Data.Interval / 2, 4, 2, Locale) + " of " +
           LocaleGeneral(x, 5, 2, Locale) + ": " + LocaleGeneral(y, 3, 1, Locale) + "%.";
}

std::string DistParmText(double v, const NumberLocale& Locale) { return " " + LocaleGeneral(v, 15, 4, Locale); }

std::string DistDescription(const TInputDist& D, const std::string& Name, const NumberLocale& Locale)
{
    if (D.DistType == TDistType::ElevMap) return Name;
    const std::optional<double> v = PointEstimateOf(D);
    return Name + ":  " + "Point Estimate =" + (v ? LocaleGeneral(*v, 15, 4, Locale) : std::string("n/a")) + ";";
}

std::string DistPointEstimateText(const TInputDist& D, const NumberLocale& Locale)
{
    const std::optional<double> v = PointEstimateOf(D);
    if (!v) return "n/a";
    std::string text = LocaleGeneral(*v, 15, 4, Locale);
    // The quantiles are multipliers, so they scale the estimate: 2 with quantiles 0.5 and 1.5
    // shows [1 .. 3].
    if (D.DistType != TDistType::ElevMap)
        text += "  [" + LocaleGeneral(*v * D.TruncICDF(0.025), 4, 2, Locale) + " .. " +
                LocaleGeneral(*v * D.TruncICDF(0.975), 4, 2, Locale) + "]";
    return text;
}

DistNumberEntry ReadDistNumber(const std::string& Text, const NumberLocale& Locale)
{
    DistNumberEntry entry;
    const std::string t = Trim(Text);
    if (LowerCase(t) == "auto") {
        entry.Ignored = true;
        return entry;
    }
    entry.Value = ParseLocaleNumber(t, Locale);
    return entry;
}

bool AxisIncrementUsable(double Increment, double Range)
{
    // Testing Increment first keeps zero out of the division. A range of 100 accepts 0.5 (200
    // ticks) and refuses 0.25 (400).
    return Increment > 0 && std::isfinite(Increment) && std::isfinite(Range) && Range / Increment <= MaxAxisTicks;
}

}  // namespace quelm
