/*
 * Builds a query subscription; an empty id is replaced by a new UUID before the base class stores
 * it, while the options are kept as passed.
 */
#include "platform/cloudkit/Subscription.h"

#include "platform/foundation/UUID.h"

namespace ck {

QuerySubscription::QuerySubscription(std::string recordType, Predicate predicate,
                                     std::string subscriptionID, int64_t querySubscriptionOptions)
    : Subscription(subscriptionID.empty() ? fnd::makeUUIDString() : std::move(subscriptionID)),
      recordType_(std::move(recordType)),
      predicate_(std::move(predicate)),
      options_(querySubscriptionOptions) {}

}  // namespace ck
