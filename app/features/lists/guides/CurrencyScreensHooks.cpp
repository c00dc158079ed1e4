/*
 * Keeps one process-wide set of hooks behind a mutex: setCurrent replaces the whole set, while
 * current returns a copy, so callers run the functions after the lock is released.
 */
#include "app/features/lists/guides/CurrencyScreensHooks.h"

#include <mutex>

namespace orv {

namespace {

std::mutex& currencyHooksMutex() {
    static std::mutex mutex;
    return mutex;
}

CurrencyScreensHooks& storedCurrencyHooks() {
    static CurrencyScreensHooks hooks;
    return hooks;
}

}  // namespace

CurrencyScreensHooks CurrencyScreensHooks::current() {
    std::lock_guard lock(currencyHooksMutex());
    return storedCurrencyHooks();
}

void CurrencyScreensHooks::setCurrent(CurrencyScreensHooks hooks) {
    std::lock_guard lock(currencyHooksMutex());
    storedCurrencyHooks() = std::move(hooks);
}

}  // namespace orv
