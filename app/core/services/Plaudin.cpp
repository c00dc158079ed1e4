/*
 * Stores the traces of a rating in the user defaults, then leads the user to the store page or the
 * system prompt. The settings are written before either is shown, so they record the click and not
 * a finished review.
 */
#include "app/core/services/Plaudin.h"

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/text/OVStoreLinks.h"
#include "platform/foundation/DateComponents.h"
#include "platform/ui/Application.h"
#include "platform/ui/StoreReviewController.h"

namespace orv {

std::shared_ptr<Plaudin> Plaudin::sharedPlaudin() {
    // Created on the first call; C++ makes this initialization thread-safe, and later calls share
    // the same object.
    static const std::shared_ptr<Plaudin> plaudin = std::make_shared<Plaudin>();
    return plaudin;
}

void Plaudin::setMinDateFromNow(int32_t days) {
    const fnd::Date date =
        OVDateBounds::dateByAddingCalendarUnit(fnd::Date::now(), fnd::CalendarUnitDay, days);
    auto& defaults = OVUserDefaults::standardUserDefaults();
    defaults.setObject(fnd::Value(date), kMinAlertDateKey);
    defaults.synchronize();
}

void Plaudin::clickRateApp(bool goToStore) {
    // This call synchronizes only the date; the flag and the count set below need the second
    // synchronize.
    setMinDateFromNow(kDaysBeforeAskingAgain);
    auto& defaults = OVUserDefaults::standardUserDefaults();
    defaults.setBool(true, kRatedCurrentVersionKey);
    // Grows with each click, so a stored 2 becomes 3, while the flag above simply stays true.
    defaults.setInteger(defaults.integerForKey(kRatesCountKey) + 1, kRatesCountKey);
    defaults.synchronize();

    // The system's review prompt exists on every system this application runs on, so only the
    // caller decides between the store page and the prompt.
    if (goToStore) {
        auto application = ui::Application::sharedApplication();
        const std::string page = OVStoreLinks::getOrvaneWriteReviewString();
        if (application->canOpenURL(page)) {
            application->openURL(page, fnd::Value(fnd::Value::Dictionary{}), nullptr);
        }
        return;
    }
    ui::StoreReviewController::requestReview();
}

}  // namespace orv
