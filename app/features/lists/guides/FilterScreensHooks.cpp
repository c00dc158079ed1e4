/*
 * Keeps one process-wide set of hooks, created empty on first use. setCurrent replaces the whole
 * set, so pass every hook that should stay.
 */
#include "app/features/lists/guides/FilterScreensHooks.h"

#include <mutex>

namespace orv {
namespace {

std::mutex& filterHooksMutex() {
    static std::mutex mutex;
    return mutex;
}

FilterScreensHooks& storedFilterHooks() {
    static FilterScreensHooks hooks;
    return hooks;
}

}  // namespace

const FilterScreensHooks& FilterScreensHooks::current() {
    std::lock_guard lock(filterHooksMutex());
    return storedFilterHooks();
}

void FilterScreensHooks::setCurrent(FilterScreensHooks hooks) {
    std::lock_guard lock(filterHooksMutex());
    storedFilterHooks() = std::move(hooks);
}

}  // namespace orv
