#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Path.h"

namespace ui {

class BasicAnimation;

// A value an explicit animation moves between: a number, a point or a path.
using AnimationValue = std::variant<double, fnd::Point, cg::Path>;

// Timing curves of explicit animations. The default one eases in and out
// gently, as the platform's default.
enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };

// The eased progress (0 to 1) of `function` at linear progress `t`.
double applyTiming(TimingFunction function, double t);

// `from` moved towards `to` by `progress`. Numbers and points move linearly;
// paths move element by element when both have the same elements in the same
// order, and otherwise switch to `to` only at the end. Values of different
// kinds switch at the end as well.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double progress);

// Told when an explicit animation starts and when it stops (finished false
// when it was removed or replaced before its end).
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(BasicAnimation& /*animation*/) {}
    virtual void animationDidStop(BasicAnimation& /*animation*/, bool /*finished*/) {}
};

// An explicit animation of one key path of a layer, from one value to
// another. Added to a layer (Layer::addAnimation) it drives what the layer
// presents for that key; the layer's own value stays what it was set to.
class BasicAnimation {
public:
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath);

    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
    // None: the layer's presented value when the animation is added.
    const std::optional<AnimationValue>& fromValue() const { return fromValue_; }
    void setFromValue(std::optional<AnimationValue> value) { fromValue_ = std::move(value); }
    // None: the layer's own value for the key.
    const std::optional<AnimationValue>& toValue() const { return toValue_; }
    void setToValue(std::optional<AnimationValue> value) { toValue_ = std::move(value); }
    // 0: the duration of the transaction it was added in (0.25 s by default).
    double duration() const { return duration_; }
    void setDuration(double duration) { duration_ = duration; }
    TimingFunction timingFunction() const { return timing_; }
    void setTimingFunction(TimingFunction timing) { timing_ = timing; }
    // Held weakly: a delegate usually owns the layers it animates.
    std::shared_ptr<AnimationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AnimationDelegate> delegate) { delegate_ = std::move(delegate); }

    // Each run goes back from `to` to `from` after reaching it.
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool autoreverses) { autoreverses_ = autoreverses; }
    // How many times it runs (one run is there and, when autoreversing,
    // back); 0 runs once; infinity runs until removed.
    double repeatCount() const { return repeatCount_; }
    void setRepeatCount(double count) { repeatCount_ = count; }
    bool repeatsForever() const { return std::isinf(repeatCount_); }
    // Seconds the animation's own time runs ahead of (or, negative, behind)
    // the layer's: where in its cycle it starts.
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double offset) { timeOffset_ = offset; }
    // Seconds from start to end of all runs (infinity when endless).
    double activeDuration() const;

    // Set when the animation is added to a layer: its start on the clock
    // (Animation::now() seconds).
    double beginTime() const { return beginTime_; }
    void setBeginTime(double time) { beginTime_ = time; }

private:
    std::string keyPath_;
    std::optional<AnimationValue> fromValue_;
    std::optional<AnimationValue> toValue_;
    double duration_ = 0;
    TimingFunction timing_ = TimingFunction::Default;
    std::weak_ptr<AnimationDelegate> delegate_;
    double beginTime_ = 0;
    bool autoreverses_ = false;
    double repeatCount_ = 0;
    double timeOffset_ = 0;
};

}  // namespace ui
