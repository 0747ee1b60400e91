#include "core/axis_choice.h"

namespace quelm {

AxisDecision DecideAxis(const AxisEndChoice& Min, const AxisEndChoice& Max, const NumberLocale& Locale)
{
    AxisDecision d;
    if (!Min.Fixed && !Max.Fixed) return d;
    if (Min.Fixed && !(d.Min = ParseLocaleNumber(Min.Text, Locale))) return {AxisOutcome::BadNumber, {}, {}};
    if (Max.Fixed && !(d.Max = ParseLocaleNumber(Max.Text, Locale))) return {AxisOutcome::BadNumber, {}, {}};
    // An axis needs some length: equal ends are refused as inverted ones are.
    if (d.Min && d.Max && !(*d.Min < *d.Max)) return {AxisOutcome::Inverted, {}, {}};
    d.Outcome = AxisOutcome::Ends;
    return d;
}

}  // namespace quelm
