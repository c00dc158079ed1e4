#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

// The rate-limit step of profile synchronisation.
class CloudKitHelper {
public:
    CloudKitHelper() = delete;

    // For a "request rate limited" (7) or "service unavailable" (6) error that carries a
    // positive retry-after: logs the wait, cancels the operation and calls `finishHandler` at
    // once. The wait itself is the caller's, who sees the cancelled operation. Anything else is
    // left alone.
    static void handleRateLimitedError(const std::optional<fnd::Error>& error,
                                       const std::shared_ptr<fnd::Operation>& operation,
                                       const std::function<void()>& finishHandler);

    // Whether `error` is the database's "request rate limited" (7) or "service unavailable" (6),
    // the two that ask the caller to wait.
    static bool isRateLimitedError(const std::optional<fnd::Error>& error);
};

}  // namespace orv
