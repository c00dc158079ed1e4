#pragma once

#include <functional>
#include <memory>

#include "platform/ui/AnimationLog.h"

namespace ui {

// How block animations behave.
// - Immediate (tests): the changes take their final values at once; the
//   completion runs on the next turn of the main run loop with finished true.
// - Timed (the window): the changes still read as final values at once, but
//   layers present them moving from the old values over the duration on
//   fnd::Clock, and the completion runs when the animation ends.
enum class AnimationMode { Immediate, Timed };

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
    };

    static AnimationMode mode();
    static void setMode(AnimationMode mode);

    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // Runs `changes` with animations switched off.
    static void performWithoutAnimation(const Block& changes);

    // Runs `changes` as one animation described by `record`, logs it and
    // calls `completion` (when set) as the mode says.
    static void run(AnimationRecord record, const Block& changes, Completion completion);

    // The animation whose changes are being made now (the innermost), or null
    // outside animation blocks and while animations are off. Layers read it
    // in timed mode to start moving a changed property.
    static std::shared_ptr<Group> current();

    // The time animations measure: fnd::Clock's monotonic seconds.
    static double now();

    // The eased progress (0 to 1) of `curve` at linear progress `t`.
    static double ease(int64_t curve, double t);
};

}  // namespace ui
