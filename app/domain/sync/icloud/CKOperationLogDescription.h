#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cloudkit/Operations.h"

namespace orv {

// The operation's description followed by what it works on, for log lines: the record ids and
// desired keys of a fetch, the records and ids of a modify, the record type and predicate of a
// query, the subscription ids of a subscriptions fetch, the subscriptions and ids of a
// subscriptions modify. Parts that are empty are left out.
std::string logDescription(const ck::DatabaseOperation& operation);

// Short texts of the values the log lines show, as "(a, b)".
std::string describeRecordIDs(const std::vector<ck::RecordID>& recordIDs);
std::string describeRecords(const std::vector<std::shared_ptr<ck::Record>>& records);
std::string describeSubscription(const ck::Subscription& subscription);
std::string describeSubscriptions(
    const std::vector<std::shared_ptr<ck::Subscription>>& subscriptions);

}  // namespace orv
