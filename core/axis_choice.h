#pragma once
// The axis options of the histogram windows: per axis end an "Auto"/"Fixed"
// choice with a box for the fixed value. This decides what the axis shows.
#include <optional>
#include <string>

#include "core/number_locale.h"

namespace quelm {

struct AxisEndChoice {
    bool Fixed = false;
    std::string Text;  // the box
};

enum class AxisOutcome {
    Fit,        // both ends automatic
    Ends,       // one or both ends fixed: Min and Max, nothing for an automatic end
    Inverted,   // both fixed, the minimum not below the maximum: the axis stays as it was
    BadNumber,  // a fixed end's box holds no number: the drawing stops there
};

struct AxisDecision {
    AxisOutcome Outcome = AxisOutcome::Fit;
    std::optional<double> Min, Max;
};

// Only the boxes of fixed ends are read.
AxisDecision DecideAxis(const AxisEndChoice& Min, const AxisEndChoice& Max, const NumberLocale& Locale);

}  // namespace quelm
