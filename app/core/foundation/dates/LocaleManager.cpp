/*
 * Holds one locale service for the process, swapped and copied under a mutex, so a reader keeps
 * its copy alive across a replacement.
 */
#include "app/core/foundation/dates/LocaleManager.h"

namespace orv {

LocaleManager& LocaleManager::shared() {
    static LocaleManager manager;
    return manager;
}

std::shared_ptr<LocaleService> LocaleManager::localeService() const {
    std::lock_guard lock(mutex_);
    return localeService_;
}

void LocaleManager::setLocaleService(std::shared_ptr<LocaleService> service) {
    std::lock_guard lock(mutex_);
    localeService_ = std::move(service);
}

}  // namespace orv
