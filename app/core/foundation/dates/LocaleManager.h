#pragma once

#include <memory>
#include <mutex>

#include "app/core/foundation/dates/LocaleService.h"

namespace orv {

// Holds the application's locale service; none until the shell sets one.
class LocaleManager {
public:
    static LocaleManager& shared();

    std::shared_ptr<LocaleService> localeService() const;
    void setLocaleService(std::shared_ptr<LocaleService> service);

private:
    LocaleManager() = default;
    mutable std::mutex mutex_;
    std::shared_ptr<LocaleService> localeService_;
};

}  // namespace orv
