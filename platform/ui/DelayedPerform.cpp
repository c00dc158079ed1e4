/*
 * Keeps one-shot timers in a map from target to its waiting requests. schedule adds an entry, and
 * the entry leaves either through forget, when its timer fires, or through one of the cancel
 * calls, which also invalidate the timer. A target with nothing waiting has no key in the map.
 * Targets are compared by address and never dereferenced.
 */
#include "platform/ui/DelayedPerform.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/Object.h"

namespace ui {
namespace {

// The argument stays empty for calls made without one, which sets them apart from calls made with
// an empty string.
struct Request {
    std::shared_ptr<fnd::Timer> timer;
    std::optional<std::string> argument;
};

using Pending = std::map<const void*, std::vector<Request>>;

// Never destroyed: views that go with the application's last references at exit cancel
// their requests here after function-local statics would have been torn down.
Pending& pending() {
    static auto* requests = new Pending;
    return *requests;
}

// Finds the request by its timer, as one target may have several waiting. Finding no entry is fine
// and does nothing.
void forget(const void* target, const fnd::Timer* timer) {
    auto found = pending().find(target);
    if (found == pending().end()) {
        return;
    }
    auto& timers = found->second;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [timer](const Request& held) { return held.timer.get() == timer; }),
                 timers.end());
    // Drops the key with its last request, so the map doesn't grow with targets that have nothing
    // waiting.
    if (timers.empty()) {
        pending().erase(found);
    }
}

void schedule(const void* target, std::optional<std::string> argument, double delay,
              std::function<void()> action) {
    assertMainThread();
    auto timer = fnd::Timer::scheduledTimer(
        delay, false, [target, action = std::move(action)](fnd::Timer& fired) {
            // Must come before the action: the running call then no longer counts as waiting, and
            // an action that cancels its target's requests or schedules a new one doesn't touch
            // its own timer.
            forget(target, &fired);
            action();
        });
    pending()[target].push_back({std::move(timer), std::move(argument)});
}

}  // namespace

void DelayedPerform::perform(const void* target, double delay, std::function<void()> action) {
    schedule(target, std::nullopt, delay, std::move(action));
}

void DelayedPerform::perform(const void* target, const std::string& argument, double delay,
                             std::function<void()> action) {
    schedule(target, argument, delay, std::move(action));
}

void DelayedPerform::cancelPreviousPerformRequests(const void* target,
                                                   const std::string& argument) {
    assertMainThread();
    auto found = pending().find(target);
    if (found == pending().end()) {
        return;
    }
    // Collects the timers first and invalidates them once the map is up to date. Letting go of an
    // action can destroy what it captured, and a destructor that cancels requests would otherwise
    // change the list during the loop.
    std::vector<std::shared_ptr<fnd::Timer>> dropped;
    auto& requests = found->second;
    for (auto it = requests.begin(); it != requests.end();) {
        // Compares the whole string; a request without an argument never matches, not even an
        // empty one.
        if (it->argument == argument) {
            dropped.push_back(it->timer);
            it = requests.erase(it);
        } else {
            ++it;
        }
    }
    if (requests.empty()) {
        pending().erase(found);
    }
    for (const auto& timer : dropped) {
        timer->invalidate();
    }
}

void DelayedPerform::cancelPreviousPerformRequests(const void* target) {
    assertMainThread();
    auto found = pending().find(target);
    if (found == pending().end()) {
        return;
    }
    // Takes the list out and erases the key before any timer is invalidated, so a call back into
    // this class finds a consistent map.
    const auto requests = std::move(found->second);
    pending().erase(found);
    for (const auto& request : requests) {
        request.timer->invalidate();
    }
}

size_t DelayedPerform::pendingCount(const void* target) {
    assertMainThread();
    auto found = pending().find(target);
    // Looks up with find, since indexing would add an empty entry for the target that was asked
    // about.
    return found == pending().end() ? 0 : found->second.size();
}

}  // namespace ui
