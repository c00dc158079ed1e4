#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloudkit/Query.h"
#include "platform/cloudkit/Record.h"

namespace ck {

// What a subscription's pushes carry. Only silent pushes are sent here: the content-available
// flag is what the service honours; the other settings are kept with the subscription.
class NotificationInfo {
public:
    bool shouldSendContentAvailable() const { return contentAvailable_; }
    void setShouldSendContentAvailable(bool value) { contentAvailable_ = value; }
    const std::string& alertBody() const { return alertBody_; }
    void setAlertBody(std::string text) { alertBody_ = std::move(text); }
    bool shouldBadge() const { return badge_; }
    void setShouldBadge(bool value) { badge_ = value; }

    friend bool operator==(const NotificationInfo&, const NotificationInfo&) = default;

private:
    bool contentAvailable_ = false;
    std::string alertBody_;
    bool badge_ = false;
};

// A standing request for pushes about changes of a database.
class Subscription {
public:
    enum class SubscriptionType : int64_t { Query = 1, RecordZone = 2, Database = 3 };

    virtual ~Subscription() = default;
    const std::string& subscriptionID() const { return subscriptionID_; }
    virtual SubscriptionType subscriptionType() const = 0;
    const std::optional<NotificationInfo>& notificationInfo() const { return notificationInfo_; }
    void setNotificationInfo(std::optional<NotificationInfo> info) {
        notificationInfo_ = std::move(info);
    }

protected:
    explicit Subscription(std::string subscriptionID) : subscriptionID_(std::move(subscriptionID)) {}

private:
    std::string subscriptionID_;
    std::optional<NotificationInfo> notificationInfo_;
};

// Pushes whenever a record of a type that matches a predicate is created, updated or deleted,
// as the options say.
class QuerySubscription : public Subscription {
public:
    enum Options : int64_t {
        kFiresOnRecordCreation = 1,
        kFiresOnRecordUpdate = 2,
        kFiresOnRecordDeletion = 4,
    };

    // A new subscription id (a UUID) when `subscriptionID` is empty.
    QuerySubscription(std::string recordType, Predicate predicate, std::string subscriptionID,
                      int64_t querySubscriptionOptions);

    SubscriptionType subscriptionType() const override { return SubscriptionType::Query; }
    const std::string& recordType() const { return recordType_; }
    const Predicate& predicate() const { return predicate_; }
    int64_t querySubscriptionOptions() const { return options_; }
    const std::optional<RecordZoneID>& zoneID() const { return zoneID_; }
    void setZoneID(std::optional<RecordZoneID> zoneID) { zoneID_ = std::move(zoneID); }

private:
    std::string recordType_;
    Predicate predicate_;
    int64_t options_;
    std::optional<RecordZoneID> zoneID_;
};

// A zone of the private database.
class RecordZone {
public:
    explicit RecordZone(RecordZoneID zoneID) : zoneID_(std::move(zoneID)) {}
    const RecordZoneID& zoneID() const { return zoneID_; }

private:
    RecordZoneID zoneID_;
};

}  // namespace ck
