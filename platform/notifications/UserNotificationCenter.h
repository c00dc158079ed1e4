#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/notifications/NotificationTypes.h"
#include "platform/ui/Permissions.h"

namespace un {

class UserNotificationCenter;

// Told of the user's answers to delivered notifications (on the main thread). The completion
// must be called once the response is handled.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    virtual void didReceiveNotificationResponse(UserNotificationCenter& center,
                                                const NotificationResponse& response,
                                                std::function<void()> completion) = 0;
};

// The application's notification centre: permission, categories, pending requests and their
// delivery. Our stand-in keeps everything in memory for the process:
// - permission is the scripted user's (ui::PermissionScript); completions run on a queue of
//   the system, never on the caller's thread;
// - a request is delivered when the clock (fnd::Clock) reaches its trigger's date: with a
//   ManualClock installed, as it is advanced; otherwise when deliverDueNotifications() runs.
//   Delivery records the notification and sets the application icon's number when the content
//   carries a badge (on the main thread);
// - respond() stands for the user answering a delivered notification; the delegate hears of
//   it on the main thread.
// Every operation may be called from any thread.
class UserNotificationCenter : public std::enable_shared_from_this<UserNotificationCenter> {
public:
    using ErrorCompletion = std::function<void(std::optional<fnd::Error>)>;

    static std::shared_ptr<UserNotificationCenter> currentNotificationCenter();

    // Asks the user once (while undetermined); completion(granted, error) on a system queue.
    void requestAuthorizationWithOptions(
        uint64_t options, std::function<void(bool granted, std::optional<fnd::Error>)> completion);
    // The settings on a system queue.
    void getNotificationSettingsWithCompletionHandler(
        std::function<void(const ui::NotificationSettings&)> completion);

    void setNotificationCategories(std::vector<NotificationCategory> categories);
    std::vector<NotificationCategory> notificationCategories() const;

    // Replaces a pending request of the same identifier. The completion (when set) runs on a
    // system queue; a request whose trigger can never match is kept but never delivered.
    void addNotificationRequest(NotificationRequest request, ErrorCompletion completion = {});
    void removeAllPendingNotificationRequests();
    void removePendingNotificationRequestsWithIdentifiers(const std::vector<std::string>& ids);
    // The pending requests in the order added.
    std::vector<NotificationRequest> pendingNotificationRequests() const;
    // The fire date the centre computed for a pending request; none when it never fires.
    std::optional<fnd::Date> fireDateOfPendingRequest(const std::string& identifier) const;
    // The earliest fire date of the pending requests; none when none of them fires.
    std::optional<fnd::Date> nextFireDate() const;

    // Delivered notifications, oldest first.
    std::vector<Notification> deliveredNotifications() const;
    void removeAllDeliveredNotifications();

    std::shared_ptr<UserNotificationCenterDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<UserNotificationCenterDelegate>& delegate);

    // Delivers every pending request due by the clock's now, in fire-date order; answers how
    // many. Called by the ManualClock listener; tests on the system clock call it themselves.
    size_t deliverDueNotifications();
    // Tells a delivered notification's response to the delegate on the main thread; false
    // when nothing was delivered under that request identifier. `completed` (when set) runs
    // once the delegate calls its completion.
    bool respond(const std::string& requestIdentifier, const std::string& actionIdentifier,
                 std::function<void()> completed = {});
    // Called for every delivery after it is recorded (the host prints them); on the thread
    // that delivered.
    void setDeliveryObserver(std::function<void(const Notification&)> observer);

    // Back to a fresh centre: no requests, deliveries, categories, delegate or observer.
    void reset();

    UserNotificationCenter() = default;
    UserNotificationCenter(const UserNotificationCenter&) = delete;
    UserNotificationCenter& operator=(const UserNotificationCenter&) = delete;
    ~UserNotificationCenter();

private:
    struct Pending {
        NotificationRequest request;
        std::optional<fnd::Date> fireDate;
    };

    // Follows the installed ManualClock (when another one was installed since).
    void listenToInstalledClock();
    void stopListening();

    mutable std::mutex mutex_;
    std::vector<NotificationCategory> categories_;
    std::vector<Pending> pending_;
    std::vector<Notification> delivered_;
    std::weak_ptr<UserNotificationCenterDelegate> delegate_;
    std::function<void(const Notification&)> deliveryObserver_;
    std::weak_ptr<fnd::ManualClock> listenedClock_;
    int listenerId_ = -1;
};

}  // namespace un
