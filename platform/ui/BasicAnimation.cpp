/*
 * Computes what an explicit animation shows partway through. applyTiming bends linear progress
 * into eased progress, and interpolate mixes two values at a given progress; neither calls the
 * other, so a caller passes the result of the first on to the second. The path helpers let
 * interpolate blend paths point by point once their element types are known to match.
 * activeDuration adds up the length of the runs from the animation's own settings.
 */
#include "platform/ui/BasicAnimation.h"

#include <algorithm>

#include "platform/ui/Animation.h"

namespace ui {

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto animation = std::make_shared<BasicAnimation>();
    animation->setKeyPath(std::move(keyPath));
    return animation;
}

// Progress outside 0 to 1 is clamped first, so a time before the start or past the end gives an
// end of the curve.
double applyTiming(TimingFunction function, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (function) {
        case TimingFunction::Linear:
            return t;
        case TimingFunction::EaseIn:
            return Animation::cubicTiming(0.42, 0, 1, 1, t);
        case TimingFunction::EaseOut:
            return Animation::cubicTiming(0, 0, 0.58, 1, t);
        case TimingFunction::EaseInEaseOut:
            return Animation::cubicTiming(0.42, 0, 0.58, 1, t);
        case TimingFunction::Default:
            break;
    }
    // Default leaves the switch by its break and gets its curve here, which also gives the
    // function a return value on that path.
    return Animation::cubicTiming(0.25, 0.1, 0.25, 1, t);
}

namespace {

double lerp(double from, double to, double progress) {
    return from + (to - from) * progress;
}

fnd::Point lerp(const fnd::Point& from, const fnd::Point& to, double progress) {
    return {lerp(from.x, to.x, progress), lerp(from.y, to.y, progress)};
}

// Compares only the number and the types of the elements, not their points: two lines at different
// places count as the same.
bool sameElements(const cg::Path& a, const cg::Path& b) {
    const auto& ea = a.elements();
    const auto& eb = b.elements();
    if (ea.size() != eb.size()) {
        return false;
    }
    for (size_t i = 0; i < ea.size(); ++i) {
        if (ea[i].type != eb[i].type) {
            return false;
        }
    }
    return true;
}

// Call only after sameElements has said yes: the loop runs over the elements of `from` and indexes
// those of `to` without a check.
cg::Path lerpPath(const cg::Path& from, const cg::Path& to, double progress) {
    cg::Path shown;
    const auto& ea = from.elements();
    const auto& eb = to.elements();
    for (size_t i = 0; i < ea.size(); ++i) {
        const auto& a = ea[i].points;
        const auto& b = eb[i].points;
        switch (ea[i].type) {
            case cg::Path::Element::Type::MoveTo:
                shown.moveTo(lerp(a[0], b[0], progress));
                break;
            case cg::Path::Element::Type::LineTo:
                shown.lineTo(lerp(a[0], b[0], progress));
                break;
            case cg::Path::Element::Type::CurveTo:
                // curveTo takes first the point that an element stores last, so index 2 comes
                // before 0 and 1.
                shown.curveTo(lerp(a[2], b[2], progress), lerp(a[0], b[0], progress),
                              lerp(a[1], b[1], progress));
                break;
            case cg::Path::Element::Type::Close:
                shown.close();
                break;
        }
    }
    // Drawing attributes follow the target.
    shown.setLineWidth(to.lineWidth());
    shown.setLineCapStyle(to.lineCapStyle());
    shown.setLineJoinStyle(to.lineJoinStyle());
    shown.setUsesEvenOddFillRule(to.usesEvenOddFillRule());
    return shown;
}

}  // namespace

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double progress) {
    // Returns `to` itself at the end, free of rounding. This is also where values that cannot be
    // blended finally switch.
    if (progress >= 1) {
        return to;
    }
    if (from.index() != to.index()) {
        return from;
    }
    if (const auto* a = std::get_if<double>(&from)) {
        return lerp(*a, std::get<double>(to), progress);
    }
    if (const auto* a = std::get_if<fnd::Point>(&from)) {
        return lerp(*a, std::get<fnd::Point>(to), progress);
    }
    // Only a path is left here. A new kind in AnimationValue needs its own branch above, or
    // std::get throws.
    const auto& a = std::get<cg::Path>(from);
    const auto& b = std::get<cg::Path>(to);
    if (!sameElements(a, b)) {
        return from;
    }
    return lerpPath(a, b, progress);
}

double BasicAnimation::activeDuration() const {
    // Answered before the product below, where a duration of 0 times an infinite count would give
    // NaN.
    if (repeatsForever()) {
        return INFINITY;
    }
    // A count of 0 or less is one run, and a fraction stays a fraction. With duration 2,
    // autoreversing and a count of 3, the result is 2 * 2 * 3 = 12 seconds.
    const double runs = repeatCount_ > 0 ? repeatCount_ : 1;
    return duration_ * (autoreverses_ ? 2 : 1) * runs;
}

}  // namespace ui
