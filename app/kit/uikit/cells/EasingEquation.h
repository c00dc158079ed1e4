/*
 * Computes easing curves as pure functions with no shared state. The curves first turn t into a
 * share of the duration, shape that share, then scale it by c and shift it by b. The "out" forms
 * mirror the "in" forms, and the "in-out" forms run an "in" half and an "out" half that meet at b
 * + c / 2. The duration d must not be 0, since each curve divides by it, and t is not clamped to
 * the range 0 to d.
 */
#pragma once

#include <cmath>

namespace orv {

// Easing curves: each maps a value t between 0 and the duration d onto a
// movement from the start value b by the change c, in single precision.
// The exponential curves have no special cases at their ends (easeInExpo at
// t = 0 gives b + c / 1024).
class EasingEquation {
public:
    static constexpr float kPi = 3.14159265358979323846f;
    static constexpr float kHalfPi = kPi / 2;

    static float linearForValue(float t, float b, float c, float d) { return c * t / d + b; }
    static float easeInQuadForValue(float t, float b, float c, float d) {
        float u = t / d;
        return c * u * u + b;
    }
    // Halfway, u = 0.5 gives -0.5 × (0.5 - 2) = 0.75 of the change.
    static float easeOutQuadForValue(float t, float b, float c, float d) {
        float u = t / d;
        return -c * u * (u - 2) + b;
    }
    static float easeInOutQuadForValue(float t, float b, float c, float d) {
        // v runs from 0 to 2, so v below 1 is the first half of the movement; the other in-out
        // power curves split the same way.
        float v = 2 * t / d;
        if (v < 1) {
            return c / 2 * v * v + b;
        }
        return -c / 2 * ((v - 1) * (v - 3) - 1) + b;
    }
    static float easeInCubicForValue(float t, float b, float c, float d) {
        float u = t / d;
        return c * u * u * u + b;
    }
    static float easeOutCubicForValue(float t, float b, float c, float d) {
        // u runs from -1 to 0, so its cube plus 1 runs from 0 to 1. Halfway, -0.125 + 1 gives
        // 0.875.
        float u = t / d - 1;
        return c * (u * u * u + 1) + b;
    }
    static float easeInOutCubicForValue(float t, float b, float c, float d) {
        float v = 2 * t / d;
        if (v < 1) {
            return c / 2 * v * v * v + b;
        }
        // Moves the second half's range from 1..2 to -1..0. At the join v becomes -1, and (-1 + 2)
        // × c / 2 gives c / 2, just where the first half ends.
        v -= 2;
        return c / 2 * (v * v * v + 2) + b;
    }
    static float easeInQuartForValue(float t, float b, float c, float d) {
        float u = t / d;
        return c * u * u * u * u + b;
    }
    static float easeOutQuartForValue(float t, float b, float c, float d) {
        float u = t / d - 1;
        // An even power loses the sign of u, so the curve is negated here, unlike the cubic and
        // quintic ones. Halfway, -(0.0625 - 1) gives 0.9375.
        return -c * (u * u * u * u - 1) + b;
    }
    static float easeInOutQuartForValue(float t, float b, float c, float d) {
        float v = 2 * t / d;
        if (v < 1) {
            return c / 2 * v * v * v * v + b;
        }
        v -= 2;
        return -c / 2 * (v * v * v * v - 2) + b;
    }
    static float easeInQuintForValue(float t, float b, float c, float d) {
        float u = t / d;
        return c * u * u * u * u * u + b;
    }
    static float easeOutQuintForValue(float t, float b, float c, float d) {
        float u = t / d - 1;
        return c * (u * u * u * u * u + 1) + b;
    }
    static float easeInOutQuintForValue(float t, float b, float c, float d) {
        float v = 2 * t / d;
        if (v < 1) {
            return c / 2 * v * v * v * v * v + b;
        }
        v -= 2;
        return c / 2 * (v * v * v * v * v + 2) + b;
    }
    static float easeInSineForValue(float t, float b, float c, float d) {
        // The cosine falls from 1 to 0, so -c × cos + c grows from 0 to c.
        return -c * std::cos(t / d * kHalfPi) + c + b;
    }
    static float easeOutSineForValue(float t, float b, float c, float d) {
        return c * std::sin(t / d * kHalfPi) + b;
    }
    static float easeInOutSineForValue(float t, float b, float c, float d) {
        return -c / 2 * (std::cos(kPi * t / d) - 1) + b;
    }
    static float easeInExpoForValue(float t, float b, float c, float d) {
        // The exponent runs from -10 to 0, so the factor grows from 1/1024 to 1.
        return c * std::pow(2.0f, 10 * (t / d - 1)) + b;
    }
    static float easeOutExpoForValue(float t, float b, float c, float d) {
        return c * (1 - std::pow(2.0f, -10 * t / d)) + b;
    }
    static float easeInOutExpoForValue(float t, float b, float c, float d) {
        float v = 2 * t / d;
        if (v < 1) {
            return c / 2 * std::pow(2.0f, 10 * (v - 1)) + b;
        }
        // At v = 1 the power is 1 and the result is c / 2 + b, which meets the first half. At v =
        // 2 it falls short of the end by c / 2048.
        return c / 2 * (2 - std::pow(2.0f, -10 * (v - 1))) + b;
    }
    static float easeInCircForValue(float t, float b, float c, float d) {
        float u = t / d;
        // t must stay within -d to d; beyond that the root is taken of a negative number and the
        // result is NaN.
        return -c * (std::sqrt(1 - u * u) - 1) + b;
    }
    static float easeOutCircForValue(float t, float b, float c, float d) {
        float u = t / d - 1;
        return c * std::sqrt(1 - u * u) + b;
    }
    static float easeInOutCircForValue(float t, float b, float c, float d) {
        float v = 2 * t / d;
        if (v < 1) {
            return -c / 2 * (std::sqrt(1 - v * v) - 1) + b;
        }
        // Shifts the second half to -1..0, so the root rises from 0 to 1 and the curve from c / 2
        // to c.
        v -= 2;
        return c / 2 * (std::sqrt(1 - v * v) + 1) + b;
    }
};

}  // namespace orv
