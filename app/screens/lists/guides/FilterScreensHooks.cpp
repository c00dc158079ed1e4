/*
 * Holds one process-wide set of filter screen hooks, empty until set; setCurrent() replaces it
 * whole, so a field left out of the new set loses its earlier value.
 */
#include "app/screens/lists/guides/FilterScreensHooks.h"

#include <mutex>

namespace orv {
namespace {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

FilterScreensHooks& stored() {
    static FilterScreensHooks hooks;
    return hooks;
}

}  // namespace

const FilterScreensHooks& FilterScreensHooks::current() {
    std::lock_guard lock(hooksMutex());
    return stored();
}

void FilterScreensHooks::setCurrent(FilterScreensHooks hooks) {
    std::lock_guard lock(hooksMutex());
    stored() = std::move(hooks);
}

}  // namespace orv
