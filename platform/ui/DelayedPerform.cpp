#include "platform/ui/DelayedPerform.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/Object.h"

namespace ui {
namespace {

using Pending = std::map<const void*, std::vector<std::shared_ptr<fnd::Timer>>>;

Pending& pending() {
    static Pending requests;
    return requests;
}

void forget(const void* target, const fnd::Timer* timer) {
    auto found = pending().find(target);
    if (found == pending().end()) {
        return;
    }
    auto& timers = found->second;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [timer](const auto& held) { return held.get() == timer; }),
                 timers.end());
    if (timers.empty()) {
        pending().erase(found);
    }
}

}  // namespace

void DelayedPerform::perform(const void* target, double delay, std::function<void()> action) {
    assertMainThread();
    auto timer = fnd::Timer::scheduledTimer(
        delay, false, [target, action = std::move(action)](fnd::Timer& fired) {
            forget(target, &fired);
            action();
        });
    pending()[target].push_back(std::move(timer));
}

void DelayedPerform::cancelPreviousPerformRequests(const void* target) {
    assertMainThread();
    auto found = pending().find(target);
    if (found == pending().end()) {
        return;
    }
    const auto timers = std::move(found->second);
    pending().erase(found);
    for (const auto& timer : timers) {
        timer->invalidate();
    }
}

size_t DelayedPerform::pendingCount(const void* target) {
    assertMainThread();
    auto found = pending().find(target);
    return found == pending().end() ? 0 : found->second.size();
}

}  // namespace ui
