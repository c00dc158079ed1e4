#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace ui {

// Calls made after a delay on the main run loop, kept per target so that the target can cancel
// the ones still waiting (as a view cancels its previous requests before it schedules another).
// The delay runs on fnd::Clock, so a manual clock fires them as a test advances it. The target
// is only a key: an action that needs its object checks itself that it is still there.
// Main thread only.
class DelayedPerform {
public:
    static void perform(const void* target, double delay, std::function<void()> action);
    // A call that also carries an argument, so that it can be cancelled by target and argument
    // alone (the argument is only compared, never passed on).
    static void perform(const void* target, const std::string& argument, double delay,
                        std::function<void()> action);
    // Drops every call of `target` that has not run yet.
    static void cancelPreviousPerformRequests(const void* target);
    // Drops the waiting calls of `target` made with `argument`; the others stay.
    static void cancelPreviousPerformRequests(const void* target, const std::string& argument);
    // How many calls of `target` are waiting.
    static size_t pendingCount(const void* target);
};

}  // namespace ui
