/*
 * Fetches the subscriptions and keeps the result for a later step to read. The constructor
 * installs the completion handler, which writes the map and the error under the mutex; the getters
 * copy them out under the same mutex.
 */
#include "app/domain/sync/icloud/FetchSubscriptionsOperation.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"

namespace orv {

FetchSubscriptionsOperation::FetchSubscriptionsOperation() {
    // The platform's user-initiated quality of service.
    setQueuePriority(fnd::kOperationQueuePriorityHigh);
    setOpearationBlocks();
}

void FetchSubscriptionsOperation::setOpearationBlocks() {
    // The handler holds a plain pointer to this operation, so it must not run once the operation
    // is destroyed.
    setFetchSubscriptionCompletionBlock(
        [this](const std::map<std::string, std::shared_ptr<ck::Subscription>>& subscriptions,
               const std::optional<fnd::Error>& error) {
            if (error) {
                OV_LOG_ERROR("FetchSubscriptionsOperation: " +
                             GeneralErrors::descriptionOfError(*error));
            }
            std::lock_guard lock(outcomeMutex_);
            // Assigned without a condition: a completion without an error also removes an earlier
            // one.
            error_ = error;
            subscriptions_ = subscriptions;
        });
}

std::map<std::string, std::shared_ptr<ck::Subscription>>
FetchSubscriptionsOperation::subscriptionsBySubscriptionID() const {
    std::lock_guard lock(outcomeMutex_);
    return subscriptions_;
}

std::optional<fnd::Error> FetchSubscriptionsOperation::fetchCompletionError() const {
    std::lock_guard lock(outcomeMutex_);
    return error_;
}

}  // namespace orv
