#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloudkit/Record.h"
#include "platform/foundation/Value.h"

namespace ck {

// A push of the service, read from a remote notification's user info (its "ck" entry).
class Notification {
public:
    enum class NotificationType : int64_t { Query = 1, RecordZone = 2, ReadNotification = 3,
                                            Database = 4 };
    enum class DatabaseScope : int64_t { Public = 1, Private = 2, Shared = 3 };

    virtual ~Notification() = default;
    virtual NotificationType notificationType() const = 0;
    const std::string& notificationID() const { return notificationID_; }
    const std::string& containerIdentifier() const { return containerIdentifier_; }
    const std::string& subscriptionID() const { return subscriptionID_; }

    // The notification a push's user info describes; null when it is no push of the service
    // (no "ck" entry, or one that names no query change).
    static std::shared_ptr<Notification> notificationFromRemoteNotificationDictionary(
        const fnd::Value& userInfo);

protected:
    std::string notificationID_;
    std::string containerIdentifier_;
    std::string subscriptionID_;
};

// A change of a record matching a query subscription.
class QueryNotification : public Notification {
public:
    enum class Reason : int64_t { RecordCreated = 1, RecordUpdated = 2, RecordDeleted = 3 };

    NotificationType notificationType() const override { return NotificationType::Query; }
    Reason queryNotificationReason() const { return reason_; }
    const std::optional<RecordID>& recordID() const { return recordID_; }
    DatabaseScope databaseScope() const { return scope_; }
    // The record's fields the subscription asked the push to carry (its "af" entry); empty
    // when it asked for none.
    const fnd::Value::Dictionary& recordFields() const { return recordFields_; }

private:
    friend class Notification;
    Reason reason_ = Reason::RecordCreated;
    std::optional<RecordID> recordID_;
    DatabaseScope scope_ = DatabaseScope::Private;
    fnd::Value::Dictionary recordFields_;
};

}  // namespace ck
