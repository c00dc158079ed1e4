/*
 * Keeps notification requests, deliveries and categories in memory behind one mutex and delivers a
 * request once the clock reaches its fire date. Adding a request computes that date, files it in
 * pending_ and delivers at once when it is already due; otherwise the ManualClock listener or a
 * direct call to deliverDueNotifications() moves it to delivered_. Observers, completions,
 * delegate calls and clock registration run with the mutex released, because the mutex is not
 * recursive and those paths can come back into the centre. respond() looks the answer up in
 * delivered_, so it works only after delivery.
 */
#include "platform/notifications/UserNotificationCenter.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"

namespace un {

namespace {

// The queue standing for the system's, on which completions run.
fnd::DispatchQueue& systemQueue() {
    // Made on first use and kept by the static for the rest of the process, so the returned
    // reference stays valid. The queue is serial: completions run one after another in the order
    // they were added.
    static const std::shared_ptr<fnd::DispatchQueue> queue =
        fnd::DispatchQueue::makeSerial("un.usernotifications.system");
    return *queue;
}

// Runs the task inline when already on the main thread, so its effect is visible when the call
// returns; from another thread it is only queued and takes effect later.
void onMainThread(std::function<void()> task) {
    if (fnd::isMainThread()) {
        task();
    } else {
        fnd::DispatchQueue::main().async(std::move(task));
    }
}

}  // namespace

std::shared_ptr<UserNotificationCenter> UserNotificationCenter::currentNotificationCenter() {
    // It must be owned by a shared_ptr: respond() calls shared_from_this() and the clock listener
    // relies on weak_from_this().
    static const std::shared_ptr<UserNotificationCenter> center =
        std::make_shared<UserNotificationCenter>();
    return center;
}

// The listener holds only a weak reference, so it cannot revive a dying centre; taking it off here
// keeps the clock from carrying a dead entry.
UserNotificationCenter::~UserNotificationCenter() {
    stopListening();
}

// The options have no effect on the answer; the permission object decides and calls the
// completion.
void UserNotificationCenter::requestAuthorizationWithOptions(
    uint64_t /*options*/, std::function<void(bool granted, std::optional<fnd::Error>)> completion) {
    ui::NotificationPermissions::requestAuthorization(std::move(completion));
}

void UserNotificationCenter::getNotificationSettingsWithCompletionHandler(
    std::function<void(const ui::NotificationSettings&)> completion) {
    ui::NotificationPermissions::getNotificationSettings(std::move(completion));
}

// Replaces the whole list rather than merging, so a caller adding one category must pass the
// earlier ones again.
void UserNotificationCenter::setNotificationCategories(
    std::vector<NotificationCategory> categories) {
    std::lock_guard lock(mutex_);
    categories_ = std::move(categories);
}

std::vector<NotificationCategory> UserNotificationCenter::notificationCategories() const {
    std::lock_guard lock(mutex_);
    return categories_;
}

void UserNotificationCenter::addNotificationRequest(NotificationRequest request,
                                                    ErrorCompletion completion) {
    // Comes before the lock below because it takes mutex_ itself. Doing this on each add is how a
    // clock installed after the centre was created gets followed.
    listenToInstalledClock();
    const fnd::Date now = fnd::Date::now();
    // No trigger means due now. A trigger without a further match gives an empty date, and such a
    // request stays pending without being delivered.
    std::optional<fnd::Date> fireDate =
        request.trigger ? request.trigger->nextTriggerDate(now) : std::optional<fnd::Date>(now);
    {
        std::lock_guard lock(mutex_);
        // Erase and append happen under one lock, so no reader sees two requests with this
        // identifier or none. The replacement goes to the end of the order. The identifier is
        // compared before request is moved from.
        std::erase_if(pending_, [&](const Pending& item) {
            return item.request.identifier == request.identifier;
        });
        pending_.push_back({std::move(request), fireDate});
    }
    if (completion) {
        // Queued before any immediate delivery below, so a caller cannot count on either the
        // completion or the delivery coming first.
        systemQueue().async([completion = std::move(completion)] { completion(std::nullopt); });
    }
    if (fireDate && *fireDate <= now) {
        deliverDueNotifications();
    }
}

void UserNotificationCenter::removeAllPendingNotificationRequests() {
    std::lock_guard lock(mutex_);
    pending_.clear();
}

void UserNotificationCenter::removePendingNotificationRequestsWithIdentifiers(
    const std::vector<std::string>& ids) {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_, [&](const Pending& item) {
        return std::find(ids.begin(), ids.end(), item.request.identifier) != ids.end();
    });
}

std::vector<NotificationRequest> UserNotificationCenter::pendingNotificationRequests() const {
    std::lock_guard lock(mutex_);
    std::vector<NotificationRequest> requests;
    requests.reserve(pending_.size());
    for (const Pending& item : pending_) {
        requests.push_back(item.request);
    }
    return requests;
}

// An empty answer has two meanings: no such request is pending, or it is pending but has no fire
// date.
std::optional<fnd::Date> UserNotificationCenter::fireDateOfPendingRequest(
    const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    for (const Pending& item : pending_) {
        if (item.request.identifier == identifier) {
            return item.fireDate;
        }
    }
    return std::nullopt;
}

std::optional<fnd::Date> UserNotificationCenter::nextFireDate() const {
    std::lock_guard lock(mutex_);
    std::optional<fnd::Date> earliest;
    for (const Pending& item : pending_) {
        // Requests without a fire date are passed over, so they cannot hide a later real date.
        if (item.fireDate && (!earliest || *item.fireDate < *earliest)) {
            earliest = item.fireDate;
        }
    }
    return earliest;
}

std::vector<Notification> UserNotificationCenter::deliveredNotifications() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

void UserNotificationCenter::removeAllDeliveredNotifications() {
    std::lock_guard lock(mutex_);
    delivered_.clear();
}

std::shared_ptr<UserNotificationCenterDelegate> UserNotificationCenter::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

// Only a weak reference is kept: the caller must hold the delegate, or responses find none.
void UserNotificationCenter::setDelegate(
    const std::shared_ptr<UserNotificationCenterDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void UserNotificationCenter::setDeliveryObserver(
    std::function<void(const Notification&)> observer) {
    std::lock_guard lock(mutex_);
    deliveryObserver_ = std::move(observer);
}

// Works in two phases: under the lock it moves due requests into a local batch and records them,
// then with the lock released it tells the observer and sets the badge. The clock is read once, so
// requests falling due during the call wait for the next one.
size_t UserNotificationCenter::deliverDueNotifications() {
    const fnd::Date now = fnd::Date::now();
    std::vector<Notification> due;
    std::function<void(const Notification&)> observer;
    {
        std::lock_guard lock(mutex_);
        // One at a time, earliest first (the first added among equal dates), so that a
        // repeating trigger's next match falls into place when it is due too.
        for (;;) {
            auto earliest = pending_.end();
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                // The strict comparison keeps the first added among equal dates.
                if (it->fireDate && *it->fireDate <= now &&
                    (earliest == pending_.end() || *it->fireDate < *earliest->fireDate)) {
                    earliest = it;
                }
            }
            if (earliest == pending_.end()) {
                break;
            }
            Pending item = std::move(*earliest);
            pending_.erase(earliest);
            if (item.request.trigger && item.request.trigger->repeats) {
                // The next match is sought from the date that fired, not from now, so missed
                // matches are each delivered. A daily 09:00 request overtaken by two days is
                // delivered twice and then waits for the third day.
                if (auto next = item.request.trigger->nextTriggerDate(*item.fireDate)) {
                    pending_.push_back({item.request, next});
                }
            }
            // The delivery carries the planned fire date, even when the clock has jumped well past
            // it.
            due.push_back({*item.fireDate, std::move(item.request)});
        }
        delivered_.insert(delivered_.end(), due.begin(), due.end());
        // Copied so it can be called after the lock is released; an observer may then query or
        // change the centre without deadlock.
        observer = deliveryObserver_;
    }
    std::optional<int64_t> badge;
    for (const Notification& notification : due) {
        if (notification.request.content.badge) {
            // The last badge in fire-date order wins: badges 4, none and 7 in one batch set the
            // icon once, to 7.
            badge = notification.request.content.badge;
        }
        if (observer) {
            observer(notification);
        }
    }
    if (badge) {
        onMainThread([number = *badge] {
            if (auto application = ui::Application::sharedApplication()) {
                application->setApplicationIconBadgeNumber(number);
            }
        });
    }
    return due.size();
}

bool UserNotificationCenter::respond(const std::string& requestIdentifier,
                                     const std::string& actionIdentifier,
                                     std::function<void()> completed) {
    std::optional<Notification> found;
    {
        std::lock_guard lock(mutex_);
        for (const Notification& notification : delivered_) {
            if (notification.request.identifier == requestIdentifier) {
                // The search goes on after a match, so the latest delivery under this identifier
                // is the one answered, which matters for repeating requests.
                found = notification;
            }
        }
    }
    if (!found) {
        return false;
    }
    // The strong reference keeps the centre alive until the queued task has run.
    auto self = shared_from_this();
    NotificationResponse response{std::move(*found), actionIdentifier};
    fnd::DispatchQueue::main().async(
        [self, response = std::move(response), completed = std::move(completed)] {
            // The delegate is looked up when the task runs, not when respond() was called. Without
            // one, the response is dropped and `completed` is not called, though respond() has
            // already returned true.
            auto delegate = self->delegate();
            if (!delegate) {
                return;
            }
            delegate->didReceiveNotificationResponse(*self, response, [completed] {
                if (completed) {
                    completed();
                }
            });
        });
    return true;
}

void UserNotificationCenter::reset() {
    // Must precede the lock, since it locks mutex_ itself. The next add registers with the
    // installed clock again.
    stopListening();
    std::lock_guard lock(mutex_);
    categories_.clear();
    pending_.clear();
    delivered_.clear();
    delegate_.reset();
    deliveryObserver_ = nullptr;
}

void UserNotificationCenter::listenToInstalledClock() {
    // The cast gives null for any clock that is not a ManualClock; null also equals an expired
    // listenedClock_, so there is then nothing to change.
    auto clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
    {
        std::lock_guard lock(mutex_);
        if (clock == listenedClock_.lock()) {
            return;
        }
    }
    stopListening();
    if (!clock) {
        return;
    }
    std::weak_ptr<UserNotificationCenter> weakSelf = weak_from_this();
    const int id = clock->addListener([weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->deliverDueNotifications();
        }
    });
    std::lock_guard lock(mutex_);
    listenedClock_ = clock;
    listenerId_ = id;
}

// Takes the registration out under the lock and calls the clock after releasing it, because a
// firing listener needs mutex_. A second call finds id -1 and does nothing, as does a clock that
// has already gone.
void UserNotificationCenter::stopListening() {
    std::shared_ptr<fnd::ManualClock> clock;
    int id = -1;
    {
        std::lock_guard lock(mutex_);
        clock = listenedClock_.lock();
        id = listenerId_;
        listenedClock_.reset();
        listenerId_ = -1;
    }
    if (clock && id >= 0) {
        clock->removeListener(id);
    }
}

}  // namespace un
