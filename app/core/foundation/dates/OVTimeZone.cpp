/*
 * Answers the default time zone, with an optional override, and writes its offset as text. The
 * registered provider sits in a function-local static guarded by one mutex, which both the setter
 * and the reader take. The offset text does not consult the provider.
 */
#include "app/core/foundation/dates/OVTimeZone.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace orv {
namespace {

std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<TestModeTimeZoneProvider>& providerSlot() {
    static std::shared_ptr<TestModeTimeZoneProvider> provider;
    return provider;
}

}  // namespace

fnd::TimeZone OVTimeZone::customDefaultTimeZone() {
    std::shared_ptr<TestModeTimeZoneProvider> provider;
    {
        // Only the pointer is copied under the lock; the copy keeps the provider alive if another
        // thread replaces it during the call.
        std::lock_guard lock(providerMutex());
        provider = providerSlot();
    }
    if (provider) {
        if (auto zone = provider->testModeTimeZone())
            return *zone;
    }
    return fnd::TimeZone::defaultTimeZone();
}

std::string OVTimeZone::defaultTimezoneOffsetAsString() {
    const int64_t seconds = fnd::TimeZone::defaultTimeZone().secondsFromGMT();
    // Both parts truncate toward zero, so west of GMT they are negated whole.
    const int64_t hours = seconds / 3600;
    const int64_t minutes = (seconds / 60) % 60;
    char text[32];
    // The sign comes from the total, since the hours can be zero: -1800 gives hours 0 and minutes
    // -30, hence "-00:30".
    if (seconds >= 0) {
        std::snprintf(text, sizeof text, "+%02lld:%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes));
    } else {
        std::snprintf(text, sizeof text, "-%02lld:%02lld", static_cast<long long>(-hours),
                      static_cast<long long>(-minutes));
    }
    return text;
}

void OVTimeZone::setTestModeTimeZoneProvider(std::shared_ptr<TestModeTimeZoneProvider> provider) {
    std::lock_guard lock(providerMutex());
    providerSlot() = std::move(provider);
}

}  // namespace orv
