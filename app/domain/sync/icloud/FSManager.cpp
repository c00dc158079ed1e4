/*
 * Decides whether a failed CloudKit call may be tried again later, and if so queues the caller's
 * handler for after the server's wait. A caller answered false still has the error to deal with.
 */
#include "app/domain/sync/icloud/FSManager.h"

#include <cmath>
#include <cstdint>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/sync/icloud/CloudKitHelper.h"
#include "platform/cloudkit/CloudKitError.h"

namespace orv {

bool FSManager::handleRateLimitedError(const std::optional<fnd::Error>& error,
                                       std::function<void()> finishHandler) {
    if (!CloudKitHelper::isRateLimitedError(error)) {
        return false;
    }
    OV_LOG_ERROR("FSManager rate limit error (" + GeneralErrors::descriptionOfError(*error) + ")");
    const auto wait = ck::retryAfter(*error);
    // Whole seconds, as the platform reads an integer value of the number.
    const double seconds = wait && std::isfinite(*wait) ? std::trunc(*wait) : 0.0;
    // A wait that is missing, not finite or under one second ends here: 0.5 truncates to 0, while
    // 2.9 goes on as 2.
    if (!(seconds > 0)) {
        return false;
    }
    dispatchAfterOnHighPriorityQueue(seconds, [handler = std::move(finishHandler)] {
        if (handler) {
            handler();
        }
    });
    return true;
}

}  // namespace orv
