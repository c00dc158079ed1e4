/*
 * Holds one process-wide theme source behind a mutex; `shared` answers it, or the default manager
 * while none is registered.
 */
#include "app/kit/themes/ThemeSource.h"

#include <mutex>

#include "app/kit/themes/ThemeManager.h"

namespace orv {
namespace {

std::mutex& registeredSourceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ThemeSource>& registeredSource() {
    static std::shared_ptr<ThemeSource> source;
    return source;
}

}  // namespace

ThemeSource& ThemeSource::shared() {
    {
        // The inner block drops the lock before the fallback, so `defaultManager` runs without it
        // held.
        std::lock_guard lock(registeredSourceMutex());
        if (auto& source = registeredSource()) {
            return *source;
        }
    }
    return ThemeManager::defaultManager();
}

void ThemeSource::setShared(std::shared_ptr<ThemeSource> source) {
    std::lock_guard lock(registeredSourceMutex());
    registeredSource() = std::move(source);
}

}  // namespace orv
