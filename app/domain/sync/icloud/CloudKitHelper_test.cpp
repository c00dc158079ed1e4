#include "app/domain/sync/icloud/CloudKitHelper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

fnd::Error cloudKitError(int64_t code, std::optional<double> retryAfter) {
    return ck::makeError(code, "refused", "", retryAfter);
}

// Only a rate limit or an unavailable service with a positive wait is taken over: the wait is
// logged in the synchronisation's words, the operation cancelled and the handler called at
// once; anything else leaves the operation running and the handler uncalled.
TEST(CloudKitHelperTest, TakesOverRateLimitsWithAPositiveWaitOnly) {
    struct Case {
        const char* name;
        std::optional<fnd::Error> error;
        // The logged seconds when taken over, else empty.
        std::string seconds;
    };
    fnd::Error otherDomain("NSURLErrorDomain", ck::kErrorRequestRateLimited,
                           {{ck::kErrorRetryAfterKey, fnd::Value(12.0)}});
    const Case cases[] = {
        {"throttled, 12 seconds", cloudKitError(ck::kErrorRequestRateLimited, 12.0), "12.0"},
        {"try again later, 2.5 seconds", cloudKitError(ck::kErrorServiceUnavailable, 2.5), "2.5"},
        {"a fraction of a second", cloudKitError(ck::kErrorRequestRateLimited, 0.25), "0.25"},
        {"a wait of 0", cloudKitError(ck::kErrorRequestRateLimited, 0.0), ""},
        {"a negative wait", cloudKitError(ck::kErrorServiceUnavailable, -3.0), ""},
        {"no wait", cloudKitError(ck::kErrorRequestRateLimited, std::nullopt), ""},
        {"another code with a wait", cloudKitError(ck::kErrorUnknownItem, 12.0), ""},
        {"the code of a rate limit in another domain", otherDomain, ""},
        {"no error", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        auto operation = fnd::BlockOperation::make([] {});
        int handled = 0;
        CloudKitHelper::handleRateLimitedError(c.error, operation, [&] { ++handled; });
        const bool takenOver = !c.seconds.empty();
        EXPECT_EQ(handled, takenOver ? 1 : 0);
        EXPECT_EQ(operation->isCancelled(), takenOver);
        const std::string line =
            "CloudKitHelper: Synchronize. Retry after handled " + c.seconds + " seconds";
        if (takenOver) {
            EXPECT_EQ(log.flagOf(line), kLogFlagError);
        } else {
            EXPECT_FALSE(log.contains("Retry after handled"));
        }
    }
}

// The handler is optional.
TEST(CloudKitHelperTest, CancelsWithoutAHandler) {
    auto operation = fnd::BlockOperation::make([] {});
    CloudKitHelper::handleRateLimitedError(cloudKitError(ck::kErrorRequestRateLimited, 30.0),
                                           operation, nullptr);
    EXPECT_TRUE(operation->isCancelled());
}

}  // namespace
}  // namespace orv
