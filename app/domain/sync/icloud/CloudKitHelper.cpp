/*
 * Reacts to a CloudKit error that asks the caller to wait. An error passes two filters, its kind
 * and then a positive retry-after; one that fails either is left with no log, no cancel and no
 * handler call.
 */
#include "app/domain/sync/icloud/CloudKitHelper.h"

#include <charconv>
#include <string>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "platform/cloudkit/CloudKitError.h"

namespace orv {
namespace cloudkit_helper_detail {

// The shortest decimal text that reads back as `seconds`, always with a fraction ("12.0").
std::string secondsText(double seconds) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, written.ptr);
    // The letters catch an exponent, "inf" and "nan": 30 becomes "30.0", while 0.5 and 1e+20 stay
    // as they are.
    if (text.find_first_of(".en") == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace cloudkit_helper_detail

bool CloudKitHelper::isRateLimitedError(const std::optional<fnd::Error>& error) {
    return error && error->domain == ck::kErrorDomain &&
           (error->code == ck::kErrorRequestRateLimited ||
            error->code == ck::kErrorServiceUnavailable);
}

void CloudKitHelper::handleRateLimitedError(const std::optional<fnd::Error>& error,
                                            const std::shared_ptr<fnd::Operation>& operation,
                                            const std::function<void()>& finishHandler) {
    if (!isRateLimitedError(error)) {
        return;
    }
    const auto wait = ck::retryAfter(*error);
    // The negated comparison also turns away NaN, which a test for zero or less would let through.
    if (!wait || !(*wait > 0)) {
        return;
    }
    OVLogServiceFacade::logErrorWithMethodName(
        "handleRateLimitedError(_:operation:finishHandler:)", __LINE__,
        "CloudKitHelper: Synchronize. Retry after handled " +
            cloudkit_helper_detail::secondsText(*wait) + " seconds");
    // Cancelling comes first, so the handler runs after the operation was told to stop.
    if (operation) {
        operation->cancel();
    }
    if (finishHandler) {
        finishHandler();
    }
}

}  // namespace orv
