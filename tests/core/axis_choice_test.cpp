/*
 * Runs DecideAxis over a table of minimum and maximum choices and compares the outcome and both
 * optional ends with each row. A text counts only where its flag is true: "x" beside false is
 * ignored, while an empty text beside true is a bad number.
 */
#include "core/axis_choice.h"

#include <gtest/gtest.h>

namespace quelm {
namespace {

TEST(AxisChoice, TheBoxesOfFixedEndsSetTheAxis)
{
    // Equal ends (5 and 5) count as inverted, and a refused pair yields neither end, not even the
    // one that parsed.
    const struct {
        AxisEndChoice min, max;
        AxisOutcome outcome;
        std::optional<double> lo, hi;
    } cases[] = {
        {{false, "x"}, {false, "y"}, AxisOutcome::Fit, {}, {}},
        {{true, "2"}, {false, "y"}, AxisOutcome::Ends, 2.0, {}},
        {{false, "x"}, {true, " 30 "}, AxisOutcome::Ends, {}, 30.0},
        {{true, "-1.5"}, {true, "4"}, AxisOutcome::Ends, -1.5, 4.0},
        {{true, "10"}, {true, "5"}, AxisOutcome::Inverted, {}, {}},
        {{true, "5"}, {true, "5"}, AxisOutcome::Inverted, {}, {}},
        {{true, "ten"}, {true, "5"}, AxisOutcome::BadNumber, {}, {}},
        {{false, "ten"}, {true, ""}, AxisOutcome::BadNumber, {}, {}},
    };
    for (const auto& c : cases) {
        const AxisDecision d = DecideAxis(c.min, c.max, NumberLocale{});
        EXPECT_EQ(d.Outcome, c.outcome) << c.min.Text << " " << c.max.Text;
        EXPECT_EQ(d.Min, c.lo) << c.min.Text << " " << c.max.Text;
        EXPECT_EQ(d.Max, c.hi) << c.min.Text << " " << c.max.Text;
    }
}

}  // namespace
}  // namespace quelm
