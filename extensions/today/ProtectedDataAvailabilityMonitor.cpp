#include "extensions/today/ProtectedDataAvailabilityMonitor.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"

namespace orv {

ProtectedDataAvailabilityMonitor& ProtectedDataAvailabilityMonitor::shared() {
    // Never destroyed: its observers stay registered for the process's life.
    static auto* monitor = new ProtectedDataAvailabilityMonitor();
    return *monitor;
}

// Starts from the foundation's state rather than "available": a widget made while the device
// is locked (the host's launch while locked) would otherwise miss the lock it was made under.
ProtectedDataAvailabilityMonitor::ProtectedDataAvailabilityMonitor()
    : isProtectedDataAvailable_(fnd::ProtectedData::isAvailable()) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(fnd::kProtectedDataDidBecomeAvailableNotification,
                       [this](const fnd::Notification&) {
                           handleProtectedDataDidBecomeAvailableNotification();
                       });
    center.addObserver(fnd::kProtectedDataWillBecomeUnavailableNotification,
                       [this](const fnd::Notification&) {
                           handleProtectedDataWillBecomeUnavailableNotification();
                       });
}

bool ProtectedDataAvailabilityMonitor::isProtectedDataAvailable() const {
    std::lock_guard lock(mutex_);
    return isProtectedDataAvailable_;
}

void ProtectedDataAvailabilityMonitor::setOnAvailableDidChange(std::function<void(bool)> listener) {
    std::lock_guard lock(mutex_);
    onAvailableDidChange_ = std::move(listener);
}

void ProtectedDataAvailabilityMonitor::handleProtectedDataDidBecomeAvailableNotification() {
    change(true);
}

void ProtectedDataAvailabilityMonitor::handleProtectedDataWillBecomeUnavailableNotification() {
    change(false);
}

void ProtectedDataAvailabilityMonitor::change(bool available) {
    std::function<void(bool)> listener;
    {
        std::lock_guard lock(mutex_);
        isProtectedDataAvailable_ = available;
        listener = onAvailableDidChange_;
    }
    // Called outside the lock: the listener may read the state again.
    if (listener) {
        listener(available);
    }
}

}  // namespace orv
