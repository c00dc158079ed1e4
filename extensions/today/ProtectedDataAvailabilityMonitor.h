#pragma once

#include <functional>
#include <mutex>

namespace orv {

// The process's one watch of the device's lock: it follows the platform's notifications that
// protected data did become available and will become unavailable, and tells its single
// listener the new state on the posting thread. Made on first use, never released.
class ProtectedDataAvailabilityMonitor {
public:
    static ProtectedDataAvailabilityMonitor& shared();

    bool isProtectedDataAvailable() const;
    // Replaces the listener; none when cleared.
    void setOnAvailableDidChange(std::function<void(bool)> listener);

    void handleProtectedDataDidBecomeAvailableNotification();
    void handleProtectedDataWillBecomeUnavailableNotification();

private:
    ProtectedDataAvailabilityMonitor();
    void change(bool available);

    mutable std::mutex mutex_;
    bool isProtectedDataAvailable_ = true;
    std::function<void(bool)> onAvailableDidChange_;
};

}  // namespace orv
