/*
 * Builds a report item's title, a localized label followed by its rounded amount, on first request
 * and hands back the stored text afterwards.
 */
#include "app/ledger/budgets/DateReportItem.h"

#include "app/foundation/text/OVTextServices.h"
#include "app/model/Currency.h"
#include "app/model/ModelEnvironment.h"
#include "app/model/RoundingMethods.h"

namespace orv {

std::string DateReportItem::titleString() {
    if (!titleString_.empty()) {
        return titleString_;
    }
    // The item's own currency governs the rounding; without one the profile's default stands in.
    std::shared_ptr<Currency> currency = currency_;
    if (!currency) {
        currency =
            std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    }
    titleString_ = OVTextServices::shared()->localizedStringForKey("FactModeTitle") + ": " +
                   RoundingMethods::bankingRoundingString(value(), currency.get());
    return titleString_;
}

}  // namespace orv
