/*
 * Turns a stored count of wrong entries and the time of the last one into a remaining delay. The
 * object caches nothing but its profile key: queries and recordFailure() go through read(), so
 * instances with the same key work on the same stored entry. Nothing here blocks a check by
 * itself; the caller has to ask first and then report the outcome, since only those reports change
 * the count.
 */
#include "app/shell/app/lock/PasswordAttemptLimiter.h"

#include <algorithm>
#include <cmath>

#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

namespace orv {
namespace {

constexpr const char* kAttemptCountKey = "count";
constexpr const char* kAttemptLastKey = "last";

}  // namespace

PasswordAttemptLimiter::PasswordAttemptLimiter(std::string profileKey)
    : profileKey_(std::move(profileKey)) {}

std::string PasswordAttemptLimiter::settingsName() const {
    return std::string(kPasswordAttempts.name) + "#" + profileKey_;
}

PasswordAttemptLimiter::Stored PasswordAttemptLimiter::read() const {
    Stored stored;
    const fnd::Value value = kPasswordAttempts.value(settingsName());
    // Any other kind of value reads as zero failures and no time, which means no wait.
    if (!value.isDictionary()) {
        return stored;
    }
    if (const fnd::Value* count = value.find(kAttemptCountKey)) {
        // A negative stored count is raised to 0, so it cannot grant extra free attempts.
        stored.count = std::max<int64_t>(0, count->integerValue());
    }
    if (const fnd::Value* last = value.find(kAttemptLastKey); last && last->date()) {
        stored.last = *last->date();
    }
    return stored;
}

int64_t PasswordAttemptLimiter::failureCount() const {
    return read().count;
}

double PasswordAttemptLimiter::waitAfterFailures(int64_t failures) {
    if (failures <= kFreeAttempts) {
        return 0;
    }
    // 2^9 already passes the cap; larger exponents are not computed.
    const int64_t exponent = std::min<int64_t>(failures - 1 - kFreeAttempts, 9);
    // Four failures give exponent 0 and 1 second, twelve give 256, and thirteen give 512, cut to
    // 300.
    return std::min(kMaximumWait, std::ldexp(1.0, static_cast<int>(exponent)));
}

double PasswordAttemptLimiter::secondsUntilNextAttempt() const {
    const Stored stored = read();
    const double wait = waitAfterFailures(stored.count);
    if (wait <= 0) {
        return 0;
    }
    // Without a time, or with a time ahead of the clock (it was set back), the whole wait holds.
    if (!stored.last) {
        return wait;
    }
    const double elapsed = fnd::Clock::current()->now().timeIntervalSinceDate(*stored.last);
    if (elapsed < 0) {
        return wait;
    }
    // With 5 failures the wait is 2 seconds; 0.5 elapsed leaves 1.5, and 3 elapsed gives 0, not
    // -1.
    return std::max(0.0, wait - elapsed);
}

void PasswordAttemptLimiter::recordFailure() {
    const Stored stored = read();
    fnd::Value::Dictionary value{
        {kAttemptCountKey, fnd::Value(stored.count + 1)},
        {kAttemptLastKey, fnd::Value(fnd::Clock::current()->now())},
    };
    kPasswordAttempts.set(fnd::Value(std::move(value)), settingsName());
}

std::string PasswordAttemptLimiter::waitMessage(double seconds) {
    std::string text = InterfaceLanguage::localizedString("PasswordAttemptWaitMessage");
    // Rounding up keeps the message from showing 0 while a wait remains: 0.2 becomes 1.
    const std::string count = std::to_string(static_cast<int64_t>(std::ceil(seconds)));
    const size_t place = text.find("%@");
    if (place == std::string::npos) {
        return text + " " + count;
    }
    return text.replace(place, 2, count);
}

void PasswordAttemptLimiter::recordSuccess() {
    kPasswordAttempts.set(fnd::Value(), settingsName());
}

}  // namespace orv
