/*
 * Keeps one process-wide set of currency screen hooks behind a mutex; current() hands back a copy,
 * so a later setCurrent() leaves the caller's set unchanged.
 */
#include "app/screens/lists/guides/CurrencyScreensHooks.h"

#include <mutex>

namespace orv {

namespace {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

CurrencyScreensHooks& stored() {
    static CurrencyScreensHooks hooks;
    return hooks;
}

}  // namespace

CurrencyScreensHooks CurrencyScreensHooks::current() {
    std::lock_guard lock(hooksMutex());
    return stored();
}

void CurrencyScreensHooks::setCurrent(CurrencyScreensHooks hooks) {
    std::lock_guard lock(hooksMutex());
    stored() = std::move(hooks);
}

}  // namespace orv
