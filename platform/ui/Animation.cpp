/*
 * Runs block animations: it logs each one, exposes its group as the current animation while the
 * changes are made, and arranges for its completion. Both forms, run() and the begin/commit pair,
 * end in finishGroup(), which extends the redraw deadline, lets open transactions wait and then
 * schedules or parks the completion. Everything shares one process-wide state: the stack of
 * current groups, the open begin/commit animations and the active interactive holds. An
 * interactive hold keeps parked completions until it is finished or cancelled, and a cancel first
 * undoes the remembered changes.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Object.h"
#include "platform/ui/Transaction.h"

namespace ui {
namespace {

// An animation opened by beginAnimations and not yet committed.
struct OpenAnimation {
    std::shared_ptr<Animation::Group> group;
    std::function<void(const std::string&, bool)> didStop;
    // Whether the group was pushed as the current animation (animations on).
    bool current = false;
};

struct AnimationState {
    AnimationMode mode = AnimationMode::Immediate;
    bool enabled = true;
    // The last entry is the innermost animation. An animation begun while animations are off is
    // not pushed.
    std::vector<std::shared_ptr<Animation::Group>> stack;
    std::vector<OpenAnimation> open;
    std::vector<std::shared_ptr<InteractiveHold>> holds;
    double runningUntil = 0;
};

// The state is created on first use and not destroyed, so code running during static destruction
// can still reach it.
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
    // Removes whatever is on top, so a beginAnimations() made inside the changes must be committed
    // before they return.
    ~CurrentAnimationScope() { animationState().stack.pop_back(); }
    CurrentAnimationScope(const CurrentAnimationScope&) = delete;
    CurrentAnimationScope& operator=(const CurrentAnimationScope&) = delete;
};

// A cubic Bézier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1):
// solves x(s) = t for s by bisection and answers y(s).
double bezierEase(double x1, double y1, double x2, double y2, double t) {
    // One coordinate of the curve. The end points are 0 and 1, so the first term vanishes and the
    // last is just s cubed.
    auto coordinate = [](double p1, double p2, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    double low = 0;
    double high = 1;
    double s = t;
    // Forty halvings narrow s to about 1e-12. The search needs x(s) to rise with s, which holds
    // for x1 and x2 within 0 to 1. With (0.42, 0, 0.58, 1) and t = 0.5, s settles at 0.5 and y is
    // 0.375 + 0.125 = 0.5.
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

double Animation::runningUntil() {
    return animationState().runningUntil;
}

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
    // The previous setting is put back, not simply true, so a nested call leaves animations off
    // for the outer one. The destructor does it even when a change throws.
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
    // Overwrites whatever the caller put in the record. Logging before the changes run places an
    // outer animation ahead of those started inside it.
    record.animated = state.enabled;
    AnimationLog::shared().add(record);

    auto group = std::make_shared<Group>();
    group->record = record;
    group->beginTime = now() + std::max(0.0, record.delay);
    // Taken at the start, so the animation stays with this hold even after the hold's scope has
    // ended.
    group->hold = InteractiveHold::active();
    if (changes) {
        if (state.enabled) {
            CurrentAnimationScope scope(group);
            changes();
        } else {
            changes();
        }
    }
    finishGroup(group, std::move(completion));
}

void Animation::finishGroup(const std::shared_ptr<Group>& group, Completion completion) {
    const AnimationRecord& record = group->record;
    if (animationState().mode == AnimationMode::Timed && record.animated) {
        auto& until = animationState().runningUntil;
        // The later end wins: a begin time of 10.1 with a duration of 0.3 gives 10.4, but an
        // earlier deadline of 12 stays. The begin time can already lie in the past, hence the
        // comparison with now().
        until = std::max(until, std::max(group->beginTime, now()) + std::max(0.0, record.duration));
    }
    // Open transactions wait for what really moves.
    const bool tracks = record.animated && record.duration + std::max(0.0, record.delay) > 0 &&
                        Transaction::isOpen();
    if (!completion && !tracks) {
        return;
    }
    // Requested now, while the transaction is known to be open; the returned function reports the
    // end later.
    std::function<void()> tracked = tracks ? Transaction::trackAnimation() : [] {};
    // The group is shared, so an interruption that happens before this runs still turns finished
    // to false. The completion runs before the transaction is told that the animation ended.
    auto finish = [group, completion = std::move(completion), tracked = std::move(tracked)] {
        if (completion) {
            completion(!group->interrupted);
        }
        tracked();
    };
    // A held animation ends when the user's gesture does, whatever its duration. Once the hold has
    // ended, the normal schedule below applies.
    if (group->hold && !group->hold->isEnded()) {
        group->hold->park(std::move(finish));
        return;
    }
    if (animationState().mode == AnimationMode::Timed && record.animated) {
        fnd::DispatchQueue::main().asyncAfter(
            std::max(0.0, record.delay) + std::max(0.0, record.duration), std::move(finish));
    } else {
        // Even without movement the completion is queued, so it does not run inside the call that
        // started the animation.
        fnd::DispatchQueue::main().async(std::move(finish));
    }
}

void Animation::addKeyframe(double /*relativeStartTime*/, double /*relativeDuration*/,
                            const Block& changes) {
    // A key frame's changes join the key-frame animation around it; their
    // timing within it is not modelled.
    if (changes) {
        changes();
    }
}

void Animation::beginAnimations(std::string name) {
    assertMainThread();
    auto& state = animationState();
    OpenAnimation open;
    open.group = std::make_shared<Group>();
    open.group->record.kind = "commit";
    open.group->record.name = std::move(name);
    // The old form animates over 0.2 seconds unless told otherwise.
    open.group->record.duration = 0.2;
    open.group->beginTime = now();
    open.group->hold = InteractiveHold::active();
    // Remembered so that commit removes the group only if it was pushed, even when animations are
    // switched on or off in between.
    open.current = state.enabled;
    if (open.current) {
        state.stack.push_back(open.group);
    }
    state.open.push_back(std::move(open));
}

void Animation::commitAnimations() {
    assertMainThread();
    auto& state = animationState();
    if (state.open.empty()) {
        return;
    }
    OpenAnimation open = std::move(state.open.back());
    state.open.pop_back();
    if (open.current) {
        // Searched from the top because the group need not be the last entry.
        auto found = std::find(state.stack.rbegin(), state.stack.rend(), open.group);
        if (found != state.stack.rend()) {
            // A reverse iterator's base() points one element further on, so it is advanced first.
            // With the group at index 1 of 3, found.base() is index 2 and next(found).base() is
            // index 1.
            state.stack.erase(std::next(found).base());
        }
    }
    open.group->record.animated = open.current;
    // Logged only now, so the record includes what the setters changed. Nested pairs therefore
    // appear innermost first.
    AnimationLog::shared().add(open.group->record);
    Completion completion;
    if (open.didStop) {
        completion = [didStop = std::move(open.didStop),
                      name = open.group->record.name](bool finished) { didStop(name, finished); };
    }
    finishGroup(open.group, std::move(completion));
}

namespace {
// The pointer leads into the vector, so it is good only until the next begin or commit. The
// setters do nothing when it is null.
OpenAnimation* innermostOpenAnimation() {
    auto& open = animationState().open;
    return open.empty() ? nullptr : &open.back();
}
}  // namespace

void Animation::setAnimationDuration(double duration) {
    if (auto* open = innermostOpenAnimation()) {
        open->group->record.duration = duration;
    }
}

void Animation::setAnimationDelay(double delay) {
    if (auto* open = innermostOpenAnimation()) {
        open->group->record.delay = delay;
        // Counts from this call, not from beginAnimations(): a delay of 0.5 set at 5.2 gives 5.7.
        // A negative delay stays in the record but starts at once.
        open->group->beginTime = now() + std::max(0.0, delay);
    }
}

void Animation::setAnimationCurve(AnimationCurve curve) {
    if (auto* open = innermostOpenAnimation()) {
        open->group->record.curve = static_cast<int64_t>(curve);
        // Clears bits 16-19 and writes the curve there, keeping the other options. EaseOut (2)
        // becomes 0x20000.
        open->group->record.options = (open->group->record.options & ~(0xFULL << 16)) |
                                      (static_cast<AnimationOptions>(curve) << 16);
    }
}

void Animation::setAnimationBeginsFromCurrentState(bool begins) {
    if (auto* open = innermostOpenAnimation()) {
        auto& options = open->group->record.options;
        options = begins ? (options | AnimationOption::BeginFromCurrentState)
                         : (options & ~AnimationOption::BeginFromCurrentState);
    }
}

void Animation::setAnimationDidStopHandler(std::function<void(const std::string&, bool)> handler) {
    if (auto* open = innermostOpenAnimation()) {
        open->didStop = std::move(handler);
    }
}

std::shared_ptr<Animation::Group> Animation::current() {
    auto& state = animationState();
    // The stack can still hold groups while animations are off, as inside
    // performWithoutAnimation(), so the switch is checked too.
    if (state.stack.empty() || !state.enabled) {
        return nullptr;
    }
    return state.stack.back();
}

double Animation::now() {
    return fnd::Clock::current()->monotonicSeconds();
}

double Animation::cubicTiming(double x1, double y1, double x2, double y2, double t) {
    return bezierEase(x1, y1, x2, y2, std::clamp(t, 0.0, 1.0));
}

// At t = 0.5, ease-in answers less than 0.5 and ease-out more; progress outside 0 to 1 is clamped
// first.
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

// MARK: interactive hold

InteractiveHold::Scope::Scope(std::shared_ptr<InteractiveHold> hold) {
    // Scopes must end in reverse order of their creation, since the destructor drops the last
    // entry. A null hold hides an outer one from active().
    animationState().holds.push_back(std::move(hold));
}

InteractiveHold::Scope::~Scope() {
    animationState().holds.pop_back();
}

std::shared_ptr<InteractiveHold> InteractiveHold::active() {
    auto& holds = animationState().holds;
    return holds.empty() ? nullptr : holds.back();
}

void InteractiveHold::rememberChange(const void* object, int property,
                                     std::function<void()> restore) {
    // Only the first change of each object and property counts: for 1 to 0.5 to 0, the restorer
    // for 1 is kept. The object's address serves purely as a key.
    if (ended_ || !remembered_.emplace(object, property).second) {
        return;
    }
    restorers_.push_back(std::move(restore));
}

// Callers check isEnded() first, as finishGroup() does, because release() runs only once per hold.
void InteractiveHold::park(std::function<void()> finish) {
    parked_.push_back(std::move(finish));
}

void InteractiveHold::finish() {
    if (ended_) {
        return;
    }
    // Set before anything else, so a repeated finish or cancel returns early and animations
    // started from here on take the normal schedule.
    ended_ = true;
    // The new values stay, so the old ones are dropped unused.
    restorers_.clear();
    release();
}

void InteractiveHold::cancel() {
    if (ended_) {
        return;
    }
    ended_ = true;
    auto restorers = std::move(restorers_);
    Animation::performWithoutAnimation([&restorers] {
        // Newest change first, so values that depend on one another unwind in the opposite order
        // to how they were made.
        for (auto it = restorers.rbegin(); it != restorers.rend(); ++it) {
            (*it)();
        }
    });
    // After the restoring, so the completions find the old values in place.
    release();
}

// Nothing here marks a group as interrupted, so completions of a cancelled hold also get finished
// true unless another animation took over.
void InteractiveHold::release() {
    // The held completions run as they would have: on a later turn.
    for (auto& finish : std::exchange(parked_, {})) {
        fnd::DispatchQueue::main().async(std::move(finish));
    }
}

}  // namespace ui
