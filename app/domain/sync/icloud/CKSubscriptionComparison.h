#pragma once

#include <string>

#include "platform/cloudkit/Subscription.h"

namespace orv {

// Whether two subscriptions ask for the same pushes: both query subscriptions of the same
// record type and options whose predicates read the same, as written or once normalised. Zones
// and notification settings are not compared. Subscriptions of other kinds are never equal.
bool isEqualToSubscription(const ck::Subscription& subscription, const ck::Subscription& other);

// The subscription's predicate text lower-cased, without brackets, spaces or backslashes, cut
// at every "and" (also one inside a name or a value) and the pieces sorted, so that texts that
// differ only in those respects compare equal.
std::string normalizedPredicateFormat(const ck::QuerySubscription& subscription);

}  // namespace orv
