#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/Object.h"

namespace orv {

// The rating service: records that the user chose to rate the application and sends the user to
// the store's write-review page (or asks the system's review prompt). Nothing asks for a rating
// by itself: the More tab's rate button calls clickRateApp, and the transaction editor runs the
// empty addTransaction hook after saving a new transaction.
class Plaudin : public fnd::Object {
public:
    // App-wide settings written by the rating.
    static constexpr const char* kRatedCurrentVersionKey = "kPlaudinRatedCurrentVersion";
    static constexpr const char* kRatesCountKey = "appRateManager_ratesCount";
    static constexpr const char* kMinAlertDateKey = "appRateManager_minAlertDate";
    static constexpr int32_t kDaysBeforeAskingAgain = 60;

    static std::shared_ptr<Plaudin> sharedPlaudin();

    // Records the rating (60 days before asking again, the rated flag, one more rating) and
    // writes the settings; then opens the write-review page when `goToStore` is set and the page
    // can be opened, else asks the system's review prompt. Main thread.
    static void clickRateApp(bool goToStore);
    // Stores now plus `days` calendar days as the earliest date for asking again, and writes the
    // settings.
    static void setMinDateFromNow(int32_t days);

    // Run just after a new transaction was saved; asks nothing.
    void addTransaction() {}

    std::string className() const override { return "Plaudin"; }
};

}  // namespace orv
