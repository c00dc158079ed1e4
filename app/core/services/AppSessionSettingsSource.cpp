/*
 * Keeps one weak, process-wide pointer to the registered source behind a mutex, and asks that
 * source for its settings through a strong pointer taken from it.
 */
#include "app/core/services/AppSessionSettingsSource.h"

#include <mutex>

namespace orv {
namespace app_session_settings_source {

// A function's static is made on first use, so registering works even during static initialisation
// elsewhere.
std::mutex& registrationMutex() {
    static std::mutex mutex;
    return mutex;
}

std::weak_ptr<AppSessionSettingsSource>& registeredSource() {
    static std::weak_ptr<AppSessionSettingsSource> source;
    return source;
}

}  // namespace app_session_settings_source

void AppSessionSettingsSource::setShared(std::weak_ptr<AppSessionSettingsSource> source) {
    std::lock_guard lock(app_session_settings_source::registrationMutex());
    app_session_settings_source::registeredSource() = std::move(source);
}

std::shared_ptr<OVAppSessionSettings> AppSessionSettingsSource::sharedSessionSettings() {
    std::shared_ptr<AppSessionSettingsSource> source;
    {
        std::lock_guard lock(app_session_settings_source::registrationMutex());
        // The strong hold keeps the source alive through the call made after the lock is released.
        source = app_session_settings_source::registeredSource().lock();
    }
    // Asked outside the lock: the application makes its settings under a lock of its own.
    return source ? source->appSessionSettings() : nullptr;
}

}  // namespace orv
