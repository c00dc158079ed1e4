/*
 * Checks the easing curves in two ways. The first test walks one shared table of named curves and
 * compares both ends of each with the start value and the start plus the change, with separate
 * figures for the exponential ones. The second test compares chosen points inside the curves with
 * worked values, which catches a curve that has the right ends but the wrong shape.
 */
#include "app/kit/uikit/cells/EasingEquation.h"

#include <functional>

#include <gtest/gtest.h>

namespace orv {
namespace {

using EasingCurve = std::function<float(float, float, float, float)>;

// The name appears in failure messages, and the first test also uses it to pick out the
// exponential curves.
struct NamedCurve {
    const char* name;
    EasingCurve curve;
};

// The table is built on the first call and shared afterwards. A new curve is checked at its ends
// only once it is listed here, and an exponential one also needs its own branch in the test,
// chosen by name.
const std::vector<NamedCurve>& everyEasingCurve() {
    static const std::vector<NamedCurve> curves = {
        {"linear", EasingEquation::linearForValue},
        {"easeInQuad", EasingEquation::easeInQuadForValue},
        {"easeOutQuad", EasingEquation::easeOutQuadForValue},
        {"easeInOutQuad", EasingEquation::easeInOutQuadForValue},
        {"easeInCubic", EasingEquation::easeInCubicForValue},
        {"easeOutCubic", EasingEquation::easeOutCubicForValue},
        {"easeInOutCubic", EasingEquation::easeInOutCubicForValue},
        {"easeInQuart", EasingEquation::easeInQuartForValue},
        {"easeOutQuart", EasingEquation::easeOutQuartForValue},
        {"easeInOutQuart", EasingEquation::easeInOutQuartForValue},
        {"easeInQuint", EasingEquation::easeInQuintForValue},
        {"easeOutQuint", EasingEquation::easeOutQuintForValue},
        {"easeInOutQuint", EasingEquation::easeInOutQuintForValue},
        {"easeInSine", EasingEquation::easeInSineForValue},
        {"easeOutSine", EasingEquation::easeOutSineForValue},
        {"easeInOutSine", EasingEquation::easeInOutSineForValue},
        {"easeInExpo", EasingEquation::easeInExpoForValue},
        {"easeOutExpo", EasingEquation::easeOutExpoForValue},
        {"easeInOutExpo", EasingEquation::easeInOutExpoForValue},
        {"easeInCirc", EasingEquation::easeInCircForValue},
        {"easeOutCirc", EasingEquation::easeOutCircForValue},
        {"easeInOutCirc", EasingEquation::easeInOutCircForValue},
    };
    return curves;
}

// Every curve starts at b and ends at b + c, except the exponential ones,
// which have no special cases at their ends.
TEST(EasingEquation, EveryCurveRunsFromStartToStartPlusChange) {
    // A start other than 0 shows that b is added, and a duration other than 1 shows that t is
    // divided by d.
    const float b = 10;
    const float c = 40;
    const float d = 2;
    for (const auto& named : everyEasingCurve()) {
        SCOPED_TRACE(named.name);
        // Made a std::string so that == compares the text; on two const char pointers it would
        // compare addresses.
        std::string name = named.name;
        float start = named.curve(0, b, c, d);
        float end = named.curve(d, b, c, d);
        if (name == "easeInExpo") {
            // 2 to the power -10 is 1/1024, so the start is 10 + 40 / 1024 = 10.0390625.
            EXPECT_FLOAT_EQ(start, b + c / 1024);
            EXPECT_FLOAT_EQ(end, b + c);
        } else if (name == "easeOutExpo") {
            EXPECT_FLOAT_EQ(start, b);
            // The same 1/1024 is missing at the other end: 50 - 0.0390625 = 49.9609375.
            EXPECT_FLOAT_EQ(end, b + c - c / 1024);
        } else if (name == "easeInOutExpo") {
            // Each half covers only c / 2, so the gap is half as large, 40 / 2048 = 0.01953125,
            // and it shows at both ends.
            EXPECT_FLOAT_EQ(start, b + c / 2048);
            EXPECT_FLOAT_EQ(end, b + c - c / 2048);
        } else {
            // A tolerance is needed because pi is rounded to single precision, so the sine curves
            // may miss their ends by a tiny amount.
            EXPECT_NEAR(start, b, 1e-4);
            EXPECT_NEAR(end, b + c, 1e-4);
        }
    }
}

// With a start of 0, a change of 100 and a duration of 1, t is the share of time passed and the
// expected value is the percentage of the movement done. For the in-out quint curve at 0.75, v is
// 1.5 and becomes -0.5; its fifth power is -0.03125, and 50 × (2 - 0.03125) gives 98.4375. In-out
// curves are tested on both sides of the middle where their two halves use different formulas.
TEST(EasingEquation, MidpointsAndShapes) {
    struct Case {
        const char* name;
        EasingCurve curve;
        // The time to evaluate at, between 0 and 1 here, as the duration is 1.
        float t;
        float expected;
    };
    // b = 0, c = 100, d = 1.
    const std::vector<Case> cases = {
        {"linear quarter", EasingEquation::linearForValue, 0.25f, 25},
        {"in-out quad half", EasingEquation::easeInOutQuadForValue, 0.5f, 50},
        {"in-out quad quarter", EasingEquation::easeInOutQuadForValue, 0.25f, 12.5f},
        {"in-out quad three quarters", EasingEquation::easeInOutQuadForValue, 0.75f, 87.5f},
        {"in quad half", EasingEquation::easeInQuadForValue, 0.5f, 25},
        {"out quad half", EasingEquation::easeOutQuadForValue, 0.5f, 75},
        {"in cubic half", EasingEquation::easeInCubicForValue, 0.5f, 12.5f},
        {"out cubic half", EasingEquation::easeOutCubicForValue, 0.5f, 87.5f},
        {"in-out cubic quarter", EasingEquation::easeInOutCubicForValue, 0.25f, 6.25f},
        {"in quart half", EasingEquation::easeInQuartForValue, 0.5f, 6.25f},
        {"out quart half", EasingEquation::easeOutQuartForValue, 0.5f, 93.75f},
        {"in-out quart three quarters", EasingEquation::easeInOutQuartForValue, 0.75f, 96.875f},
        {"in quint half", EasingEquation::easeInQuintForValue, 0.5f, 3.125f},
        {"in-out quint three quarters", EasingEquation::easeInOutQuintForValue, 0.75f, 98.4375f},
        {"in sine half", EasingEquation::easeInSineForValue, 0.5f, 29.289322f},
        {"out sine half", EasingEquation::easeOutSineForValue, 0.5f, 70.710678f},
        {"in-out sine half", EasingEquation::easeInOutSineForValue, 0.5f, 50},
        {"in expo half", EasingEquation::easeInExpoForValue, 0.5f, 3.125f},
        {"in-out expo half", EasingEquation::easeInOutExpoForValue, 0.5f, 50},
        {"in circ half", EasingEquation::easeInCircForValue, 0.5f, 13.397460f},
        {"out circ half", EasingEquation::easeOutCircForValue, 0.5f, 86.602540f},
        {"in-out circ quarter", EasingEquation::easeInOutCircForValue, 0.25f, 6.698730f},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the checks share one line of code.
        SCOPED_TRACE(c.name);
        // Here c is a table row, not the change. The tolerance of 0.001 allows for
        // single-precision rounding on values up to 100.
        EXPECT_NEAR(c.curve(c.t, 0, 100, 1), c.expected, 1e-3);
    }
}

}  // namespace
}  // namespace orv
