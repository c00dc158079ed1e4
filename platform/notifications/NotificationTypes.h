#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace un {

// A file shown with a notification. Made only for a file that exists (attachmentWithIdentifier).
struct NotificationAttachment {
    std::string identifier;
    std::filesystem::path url;
    // The list of the notification shows no thumbnail of it.
    bool thumbnailHidden = false;

    // Fails (domain "UNErrorDomain", code 100) when the file is missing or not a regular file.
    static fnd::Result<NotificationAttachment> attachmentWithIdentifier(
        const std::string& identifier, const std::filesystem::path& url,
        bool thumbnailHidden = false);
};

// What a notification shows. A badge sets the application icon's number when it is delivered;
// none leaves the icon as it is.
struct NotificationContent {
    std::string title;
    std::string subtitle;
    std::string body;
    std::optional<int64_t> badge;
    bool sound = false;
    std::string categoryIdentifier;
    fnd::Value userInfo;
    std::vector<NotificationAttachment> attachments;
};

// Fires when the calendar fields given match the wall clock in the current calendar (the
// default time zone when the request is added).
struct CalendarNotificationTrigger {
    fnd::DateComponents dateComponents;
    bool repeats = false;

    // The first matching date after `after` (now when none); none when no date can match.
    std::optional<fnd::Date> nextTriggerDate(std::optional<fnd::Date> after = std::nullopt) const;
};

struct NotificationRequest {
    std::string identifier;
    NotificationContent content;
    // None: delivered at once.
    std::optional<CalendarNotificationTrigger> trigger;
};

enum NotificationActionOptions : uint64_t {
    NotificationActionOptionNone = 0,
    NotificationActionOptionAuthenticationRequired = 1,
    NotificationActionOptionDestructive = 2,
    NotificationActionOptionForeground = 4,
};

struct NotificationAction {
    std::string identifier;
    std::string title;
    uint64_t options = NotificationActionOptionNone;
};

struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;
    std::vector<std::string> intentIdentifiers;
    uint64_t options = 0;
};

// A delivered notification: when it was delivered and what it was asked to show.
struct Notification {
    fnd::Date date;
    NotificationRequest request;
};

// The user opened a notification (kDefaultActionIdentifier), dismissed it or chose an action.
struct NotificationResponse {
    Notification notification;
    std::string actionIdentifier;
};

inline constexpr const char* kDefaultActionIdentifier = "UNNotificationDefaultActionIdentifier";
inline constexpr const char* kDismissActionIdentifier = "UNNotificationDismissActionIdentifier";

enum AuthorizationOptions : uint64_t {
    AuthorizationOptionBadge = 1,
    AuthorizationOptionSound = 2,
    AuthorizationOptionAlert = 4,
};

}  // namespace un
