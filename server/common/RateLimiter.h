#pragma once

// Token buckets per (caller or peer, route group), with the rates DIR/orvane-cloud.json sets:
//   {"rateLimits": {"<group>": {"perSecond": 5, "burst": 10}}}
// A group without a rate is not limited.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace orvc {

struct RateLimit {
    double perSecond = 0;
    double burst = 0;
};

class RateLimiter {
public:
    void setLimit(const std::string& group, RateLimit limit);
    // Reads "rateLimits" of the server's settings (JSON text); throws std::invalid_argument on
    // a malformed one.
    void configure(const std::string& settingsJson);

    // Takes one token of `who`'s bucket for `group` at `nowMillis`. Answers 0 when allowed, else
    // the whole seconds until a token is there (at least 1).
    int take(const std::string& who, const std::string& group, std::int64_t nowMillis);

private:
    struct Bucket {
        double tokens;
        std::int64_t at;
    };
    std::mutex mutex_;
    std::map<std::string, RateLimit> limits_;
    std::map<std::pair<std::string, std::string>, Bucket> buckets_;
};

}  // namespace orvc
