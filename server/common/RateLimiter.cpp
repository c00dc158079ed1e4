/*
 * Limits calls with token buckets that refill according to the time passed between calls, with no
 * timer. Limits are set per group, directly or from JSON settings, and take() creates a bucket the
 * first time a caller uses a limited group. One mutex guards both maps.
 */
#include "server/common/RateLimiter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvc {

void RateLimiter::setLimit(const std::string& group, RateLimit limit) {
    std::lock_guard lock(mutex_);
    limits_[group] = limit;
}

void RateLimiter::configure(const std::string& settingsJson) {
    const auto settings = nlohmann::json::parse(settingsJson, nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) {
        throw std::invalid_argument("orvane-cloud.json is not a JSON object");
    }
    const auto limits = settings.find("rateLimits");
    if (limits == settings.end()) return;
    if (!limits->is_object()) throw std::invalid_argument("rateLimits must be an object");
    for (const auto& [group, value] : limits->items()) {
        const double perSecond = value.value("perSecond", 0.0);
        const double burst = value.value("burst", perSecond);
        // A call costs a whole token, so a burst below 1 would never let one through. As burst
        // defaults to perSecond, a rate of 0.5 must name its burst.
        if (!(perSecond > 0) || !(burst >= 1)) {
            throw std::invalid_argument("rateLimits." + group +
                                        " needs perSecond > 0 and burst >= 1");
        }
        // setLimit locks the mutex itself, so configure must not hold it here.
        setLimit(group, {perSecond, burst});
    }
}

int RateLimiter::take(const std::string& who, const std::string& group, std::int64_t nowMillis) {
    std::lock_guard lock(mutex_);
    const auto limit = limits_.find(group);
    if (limit == limits_.end()) return 0;
    const RateLimit& rate = limit->second;
    // A new bucket starts full; an existing one is left as it is.
    auto [bucket, made] = buckets_.try_emplace({who, group}, Bucket{rate.burst, nowMillis});
    Bucket& b = bucket->second;
    // A clock that steps back adds nothing, and since b.at never moves back, the same span is not
    // credited twice.
    const double elapsed = std::max<std::int64_t>(0, nowMillis - b.at) / 1000.0;
    b.tokens = std::min(rate.burst, b.tokens + elapsed * rate.perSecond);
    b.at = std::max(b.at, nowMillis);
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    // Time until the missing part of a token has refilled, rounded up. With 0.5 tokens at 0.1 per
    // second that is 0.5 / 0.1 = 5 seconds.
    return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / rate.perSecond)));
}

}  // namespace orvc
