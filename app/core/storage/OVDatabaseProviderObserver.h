#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace orv {

// A long-lived manager that refreshes itself when a profile database was loaded, the last
// profile was loaded or a backup was restored.
class OVDatabaseProviderObserverProtocol {
public:
    virtual ~OVDatabaseProviderObserverProtocol() = default;
    virtual void notify() = 0;
};

// Relays "DidLoadDataProviderNotification", "LastUserAccountLoadedNotification" and
// "RestoreBackupNotification" (from any sender) to its targets: each target's notify() runs on
// the main queue one second after the notification, so the newly opened profile has settled.
// The application delegate owns one for the life of the process.
class OVDatabaseProviderObserver {
public:
    static constexpr double kNotifyDelaySeconds = 1.0;

    // A new observer, observing the three notifications until it is released.
    static std::shared_ptr<OVDatabaseProviderObserver> create(
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter());
    ~OVDatabaseProviderObserver();
    OVDatabaseProviderObserver(const OVDatabaseProviderObserver&) = delete;
    OVDatabaseProviderObserver& operator=(const OVDatabaseProviderObserver&) = delete;

    // A null target is ignored; so is a target registered already.
    void addNotifyTarget(const std::shared_ptr<OVDatabaseProviderObserverProtocol>& target);
    void removeNotifyTarget(const std::shared_ptr<OVDatabaseProviderObserverProtocol>& target);
    std::vector<std::shared_ptr<OVDatabaseProviderObserverProtocol>> notifyTargets() const;
    // Schedules notify() of every target on the main queue after kNotifyDelaySeconds.
    void notifyAll();

private:
    explicit OVDatabaseProviderObserver(fnd::NotificationCenter& center);

    fnd::NotificationCenter& center_;
    std::vector<fnd::NotificationObserverToken> tokens_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<OVDatabaseProviderObserverProtocol>> notifyTargets_;
};

}  // namespace orv
