/*
 * Turns CloudKit operations, record ids, records and subscriptions into text for logs. The entry
 * point starts from the operation's own description, finds its concrete kind by dynamic casts and
 * appends labelled parts. The describe functions supply the text of single values, and one list
 * helper gives the lists their common bracketed form. Nothing here changes the operation or keeps
 * state between calls.
 */
#include "app/domain/sync/icloud/CKOperationLogDescription.h"

#include "platform/cloudkit/Subscription.h"

namespace orv {
namespace log_description_detail {

// Calls `describe` once per item, in the order of the container, and joins the results. An empty
// container gives "()", which is why logDescription tests for emptiness before it adds a label.
template <typename Items, typename Describe>
std::string listText(const Items& items, Describe describe) {
    std::string text = "(";
    for (const auto& item : items) {
        // A length above 1 means text already follows the opening bracket. For a and b the text
        // grows from "(" to "(a" with no separator, then to "(a, b)".
        if (text.size() > 1) {
            text += ", ";
        }
        text += describe(item);
    }
    return text + ")";
}

}  // namespace log_description_detail

// The zone is named only when it isn't the default one: "gone" in the zone Family reads
// "gone@Family", in the default zone just "gone".
std::string describeRecordIDs(const std::vector<ck::RecordID>& recordIDs) {
    return log_description_detail::listText(recordIDs, [](const ck::RecordID& id) {
        return id.zoneID().isDefaultZone() ? id.recordName()
                                           : id.recordName() + "@" + id.zoneID().zoneName();
    });
}

std::string describeRecords(const std::vector<std::shared_ptr<ck::Record>>& records) {
    // A null entry is written as "(null)" instead of being dereferenced, so the list keeps one
    // text for each element.
    return log_description_detail::listText(records, [](const std::shared_ptr<ck::Record>& record) {
        return record ? "<" + record->recordType() + " " + record->recordID().recordName() + ">"
                      : std::string("(null)");
    });
}

std::string describeSubscription(const ck::Subscription& subscription) {
    // The pointer form of the cast gives null for other kinds of subscription, which then fall
    // through to the general text with the id alone. The options are printed as their plain
    // number.
    if (const auto* query = dynamic_cast<const ck::QuerySubscription*>(&subscription)) {
        return "<CKQuerySubscription " + subscription.subscriptionID() + " " + query->recordType() +
               " (" + query->predicate().predicateFormat() + ") " +
               std::to_string(query->querySubscriptionOptions()) + ">";
    }
    return "<CKSubscription " + subscription.subscriptionID() + ">";
}

std::string describeSubscriptions(
    const std::vector<std::shared_ptr<ck::Subscription>>& subscriptions) {
    return log_description_detail::listText(
        subscriptions, [](const std::shared_ptr<ck::Subscription>& subscription) {
            return subscription ? describeSubscription(*subscription) : std::string("(null)");
        });
}

std::string logDescription(const ck::DatabaseOperation& operation) {
    std::string text = operation.description();
    // The casts are tried in turn and the first match wins, so an operation gets the parts of one
    // kind only. A kind that matches none keeps its bare description. A new kind needs its own
    // branch here.
    if (const auto* fetch = dynamic_cast<const ck::FetchRecordsOperation*>(&operation)) {
        if (!fetch->recordIDs().empty()) {
            text += " recordIds = " + describeRecordIDs(fetch->recordIDs());
        }
        // Whether keys are set at all must be tested before they are dereferenced. Unset and empty
        // keys both leave the label out, so the log line doesn't tell them apart.
        if (fetch->desiredKeys() && !fetch->desiredKeys()->empty()) {
            text += " desiredKeys = " +
                    log_description_detail::listText(*fetch->desiredKeys(),
                                                     [](const std::string& key) { return key; });
        }
    } else if (const auto* modify = dynamic_cast<const ck::ModifyRecordsOperation*>(&operation)) {
        if (!modify->recordsToSave().empty()) {
            text += " recordsToSave = " + describeRecords(modify->recordsToSave());
        }
        if (!modify->recordIDsToDelete().empty()) {
            text += " recordIDsToDelete = " + describeRecordIDs(modify->recordIDsToDelete());
        }
    } else if (const auto* query = dynamic_cast<const ck::QueryOperation*>(&operation)) {
        // An operation can have no query of its own, so the pointer is tested before the record
        // type and predicate are read.
        if (query->query()) {
            text += " query.recordType = " + query->query()->recordType() +
                    ", query.predicate = " + query->query()->predicate().predicateFormat();
        }
    } else if (const auto* fetchSubscriptions =
                   dynamic_cast<const ck::FetchSubscriptionsOperation*>(&operation)) {
        // The ids are optional here too: an operation that fetches all subscriptions adds nothing
        // to the line.
        if (fetchSubscriptions->subscriptionIDs() &&
            !fetchSubscriptions->subscriptionIDs()->empty()) {
            text += " subscriptionIds = " +
                    log_description_detail::listText(*fetchSubscriptions->subscriptionIDs(),
                                                     [](const std::string& id) { return id; });
        }
    } else if (const auto* modifySubscriptions =
                   dynamic_cast<const ck::ModifySubscriptionsOperation*>(&operation)) {
        if (!modifySubscriptions->subscriptionsToSave().empty()) {
            text += " subscriptionsToSave = " +
                    describeSubscriptions(modifySubscriptions->subscriptionsToSave());
        }
        if (!modifySubscriptions->subscriptionIDsToDelete().empty()) {
            text += " subscriptionIDsToDelete = " +
                    log_description_detail::listText(modifySubscriptions->subscriptionIDsToDelete(),
                                                     [](const std::string& id) { return id; });
        }
    }
    return text;
}

}  // namespace orv
