#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/AnimationLog.h"

namespace ui {

// How block animations behave.
// - Immediate (tests): the changes take their final values at once; the
//   completion runs on the next turn of the main run loop with finished true.
// - Timed (the window): the changes still read as final values at once, but
//   layers present them moving from the old values over the duration on
//   fnd::Clock, and the completion runs when the animation ends.
enum class AnimationMode { Immediate, Timed };

class InteractiveHold;

// The engine behind the views' block animations.
class Animation {
public:
    using Block = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    // Shared by the animations of one call: interrupted when a later
    // animation takes over one of its properties before it ended.
    struct Group {
        AnimationRecord record;
        // Monotonic seconds (fnd::Clock) at which the changes start to move.
        double beginTime = 0;
        bool interrupted = false;
        // The interactive transition that drives this animation, if any.
        std::shared_ptr<InteractiveHold> hold;
    };

    static AnimationMode mode();
    static void setMode(AnimationMode mode);

    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // Runs `changes` with animations switched off.
    static void performWithoutAnimation(const Block& changes);

    // Runs `changes` as one animation described by `record`, logs it and
    // calls `completion` (when set) as the mode says. Open transactions (see
    // Transaction) wait for it when it animates.
    static void run(AnimationRecord record, const Block& changes, Completion completion);

    // Runs `changes` as one key frame of the key-frame animation being made
    // (its values simply take part in that animation); outside one, as plain
    // changes of the current animation, if any.
    static void addKeyframe(double relativeStartTime, double relativeDuration,
                            const Block& changes);

    // The old form: the changes made between begin and commit form one
    // animation, configured by the setters in between (they act on the
    // innermost open one). Commit logs it (kind "commit", the name) and
    // calls the stop handler, when set, as a completion.
    static void beginAnimations(std::string name);
    static void commitAnimations();
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool begins);
    static void setAnimationDidStopHandler(std::function<void(const std::string&, bool)> handler);

    // The animation whose changes are being made now (the innermost), or null
    // outside animation blocks and while animations are off. Layers read it
    // in timed mode to start moving a changed property.
    static std::shared_ptr<Group> current();

    // The time animations measure: fnd::Clock's monotonic seconds.
    static double now();

    // The eased progress (0 to 1) of `curve` at linear progress `t`.
    static double ease(int64_t curve, double t);
    // The cubic Bézier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1)
    // at linear progress `t`.
    static double cubicTiming(double x1, double y1, double x2, double y2, double t);

    // In timed mode, the time (Animation::now) by which every animation started so far has
    // ended; a window redraws on each frame until then. 0 before the first one.
    static double runningUntil();

private:
    friend class InteractiveHold;
    static void finishGroup(const std::shared_ptr<Group>& group, Completion completion);
};

// Keeps the animations of an interactive transition (a swipe back) waiting
// for the user: while it is active, the animations started hold back their
// completions and remember the values they changed. finish() releases the
// completions; cancel() first puts the changed values back as they were
// before the animations (without animating), then releases them.
class InteractiveHold : public std::enable_shared_from_this<InteractiveHold> {
public:
    // Makes `hold` the hold of the animations started until the scope ends.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<InteractiveHold> hold);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // The hold of the animations being started now, or null.
    static std::shared_ptr<InteractiveHold> active();

    // Called by layers before an animation of this hold changes a value for
    // the first time: `restore` puts `key`'s old value back.
    void rememberChange(const void* object, int property, std::function<void()> restore);
    void park(std::function<void()> finish);

    bool isEnded() const { return ended_; }
    void finish();
    void cancel();

private:
    void release();

    std::set<std::pair<const void*, int>> remembered_;
    std::vector<std::function<void()>> restorers_;
    std::vector<std::function<void()>> parked_;
    bool ended_ = false;
};

}  // namespace ui
