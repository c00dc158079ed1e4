/*
 * Relays three storage notifications to registered targets after a delay. create() subscribes one
 * callback per notification name; a post leads to notifyAll(), which copies the target list under
 * the mutex and queues one main-queue call per target. The destructor hands the subscription
 * tokens back to the center, which is held by reference and so must outlive the observer.
 */
#include "app/core/storage/OVDatabaseProviderObserver.h"

#include <algorithm>

#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

std::shared_ptr<OVDatabaseProviderObserver> OVDatabaseProviderObserver::create(
    fnd::NotificationCenter& center) {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<OVDatabaseProviderObserver> observer(new OVDatabaseProviderObserver(center));
    // The callbacks hold the observer weakly. A strong capture would let the center keep it alive,
    // and the destructor that unsubscribes would not run.
    std::weak_ptr<OVDatabaseProviderObserver> weak = observer;
    for (const NotificationName& name : {DatabaseProvider::kDidLoadDataProviderNotification,
                             AccountDataProvider::kLastUserAccountLoadedNotification,
                             DatabaseProvider::kRestoreBackupNotification}) {
        observer->tokens_.push_back(center.addObserver(name, [weak](const fnd::Notification&) {
            if (auto strong = weak.lock()) {
                strong->notifyAll();
            }
        }));
    }
    return observer;
}

OVDatabaseProviderObserver::OVDatabaseProviderObserver(fnd::NotificationCenter& center)
    : center_(center) {}

OVDatabaseProviderObserver::~OVDatabaseProviderObserver() {
    for (const auto& token : tokens_) {
        center_.removeObserver(token);
    }
}

void OVDatabaseProviderObserver::addNotifyTarget(
    const std::shared_ptr<OVDatabaseProviderObserverProtocol>& target) {
    if (!target) {
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    // Targets are compared by pointer, so two equal but separate objects both count.
    if (std::find(notifyTargets_.begin(), notifyTargets_.end(), target) == notifyTargets_.end()) {
        notifyTargets_.push_back(target);
    }
}

void OVDatabaseProviderObserver::removeNotifyTarget(
    const std::shared_ptr<OVDatabaseProviderObserverProtocol>& target) {
    if (!target) {
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    notifyTargets_.erase(std::remove(notifyTargets_.begin(), notifyTargets_.end(), target),
                         notifyTargets_.end());
}

std::vector<std::shared_ptr<OVDatabaseProviderObserverProtocol>>
OVDatabaseProviderObserver::notifyTargets() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return notifyTargets_;
}

void OVDatabaseProviderObserver::notifyAll() {
    // A snapshot: targets may come and go while the notifications are queued.
    for (const auto& target : notifyTargets()) {
        // The queued call owns its target, so a target removed during the delay, or one whose
        // observer is gone, still gets this call.
        fnd::DispatchQueue::main().asyncAfter(kNotifyDelaySeconds, [target] { target->notify(); });
    }
}

}  // namespace orv
