#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Object.h"

namespace ui {
namespace {

struct AnimationState {
    AnimationMode mode = AnimationMode::Immediate;
    bool enabled = true;
    std::vector<std::shared_ptr<Animation::Group>> stack;
};

AnimationState& animationState() {
    static AnimationState* state = new AnimationState;
    return *state;
}

// Runs `changes` with `group` as the current animation, also when a change throws.
class CurrentAnimationScope {
public:
    explicit CurrentAnimationScope(std::shared_ptr<Animation::Group> group) {
        animationState().stack.push_back(std::move(group));
    }
    ~CurrentAnimationScope() { animationState().stack.pop_back(); }
    CurrentAnimationScope(const CurrentAnimationScope&) = delete;
    CurrentAnimationScope& operator=(const CurrentAnimationScope&) = delete;
};

// A cubic Bézier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1):
// solves x(s) = t for s by bisection and answers y(s).
double bezierEase(double x1, double y1, double x2, double y2, double t) {
    auto coordinate = [](double p1, double p2, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    double low = 0;
    double high = 1;
    double s = t;
    for (int i = 0; i < 40; ++i) {
        s = (low + high) / 2;
        if (coordinate(x1, x2, s) < t) {
            low = s;
        } else {
            high = s;
        }
    }
    return coordinate(y1, y2, s);
}

}  // namespace

AnimationMode Animation::mode() {
    return animationState().mode;
}

void Animation::setMode(AnimationMode mode) {
    assertMainThread();
    animationState().mode = mode;
}

bool Animation::areAnimationsEnabled() {
    return animationState().enabled;
}

void Animation::setAnimationsEnabled(bool enabled) {
    assertMainThread();
    animationState().enabled = enabled;
}

void Animation::performWithoutAnimation(const Block& changes) {
    auto& state = animationState();
    const bool was = state.enabled;
    state.enabled = false;
    struct Restore {
        bool value;
        ~Restore() { animationState().enabled = value; }
    } restore{was};
    changes();
}

void Animation::run(AnimationRecord record, const Block& changes, Completion completion) {
    assertMainThread();
    auto& state = animationState();
    record.animated = state.enabled;
    AnimationLog::shared().add(record);

    auto group = std::make_shared<Group>();
    group->record = record;
    group->beginTime = now() + std::max(0.0, record.delay);
    const bool timed = state.mode == AnimationMode::Timed && state.enabled;
    if (changes) {
        if (state.enabled) {
            CurrentAnimationScope scope(group);
            changes();
        } else {
            changes();
        }
    }
    if (!completion) {
        return;
    }
    auto finish = [group, completion = std::move(completion)] { completion(!group->interrupted); };
    if (timed) {
        fnd::DispatchQueue::main().asyncAfter(
            std::max(0.0, record.delay) + std::max(0.0, record.duration), std::move(finish));
    } else {
        fnd::DispatchQueue::main().async(std::move(finish));
    }
}

std::shared_ptr<Animation::Group> Animation::current() {
    auto& state = animationState();
    if (state.stack.empty() || !state.enabled) {
        return nullptr;
    }
    return state.stack.back();
}

double Animation::now() {
    return fnd::Clock::current().monotonicSeconds();
}

double Animation::ease(int64_t curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
        case static_cast<int64_t>(AnimationCurve::Linear):
            return t;
        case static_cast<int64_t>(AnimationCurve::EaseIn):
            return bezierEase(0.42, 0, 1, 1, t);
        case static_cast<int64_t>(AnimationCurve::EaseOut):
            return bezierEase(0, 0, 0.58, 1, t);
        default:
            // Ease in and out, also for curve numbers of the system's own
            // (such as the keyboard's).
            return bezierEase(0.42, 0, 0.58, 1, t);
    }
}

}  // namespace ui
