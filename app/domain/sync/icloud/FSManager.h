#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace orv {

// The base of the family-sync managers: their handling of rate limits.
class FSManager : public fnd::Object {
public:
    std::string className() const override { return "FSManager"; }

    // For a "request rate limited" (7) or "service unavailable" (6) error whose retry-after,
    // in whole seconds, is positive: runs `finishHandler` that many seconds later on the
    // high-priority global queue and answers true. Otherwise answers false and does not call
    // it.
    bool handleRateLimitedError(const std::optional<fnd::Error>& error,
                                std::function<void()> finishHandler);
};

}  // namespace orv
