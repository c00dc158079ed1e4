/*
 * Reads the user info of a remote push into a QueryNotification. The "ck" dictionary, its nested
 * "qry" dictionary and a known firing reason are checked first, and null is returned if one is
 * missing. After those checks nothing is refused: absent texts become "", and an absent record
 * name leaves the record id unset.
 */
#include "platform/cloudkit/QueryNotification.h"

namespace ck {

std::shared_ptr<Notification> Notification::notificationFromRemoteNotificationDictionary(
    const fnd::Value& userInfo) {
    const fnd::Value* ck = userInfo.find("ck");
    if (!ck || !ck->isDictionary()) {
        return nullptr;
    }
    const fnd::Value* query = ck->find("qry");
    if (!query || !query->isDictionary()) {
        return nullptr;
    }
    // The number is cast to Reason below, so the range check must come first: 2 becomes
    // RecordUpdated, 7 gives null.
    const int64_t firesOn = (*query)["fo"].integerValue();
    if (firesOn < 1 || firesOn > 3) {
        return nullptr;
    }
    auto notification = std::make_shared<QueryNotification>();
    notification->notificationID_ = (*ck)["nid"].stringOr("");
    notification->containerIdentifier_ = (*ck)["cid"].stringOr("");
    notification->subscriptionID_ = (*query)["sid"].stringOr("");
    notification->reason_ = static_cast<QueryNotification::Reason>(firesOn);
    const std::string& recordName = (*query)["rid"].stringOr("");
    if (!recordName.empty()) {
        const std::string& zone = (*query)["zid"].stringOr("");
        notification->recordID_ =
            RecordID(recordName, zone.empty() ? RecordZoneID() : RecordZoneID(zone));
    }
    if (const fnd::Value* fields = query->find("af"); fields && fields->isDictionary()) {
        notification->recordFields_ = *fields->dictionary();
    }
    // A scope outside 1 to 3 leaves the member's default, Private.
    const int64_t scope = (*query)["dbs"].integerValue();
    if (scope >= 1 && scope <= 3) {
        notification->scope_ = static_cast<Notification::DatabaseScope>(scope);
    }
    return notification;
}

}  // namespace ck
