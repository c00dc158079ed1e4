/*
 * Builds a report item's title on demand: the first call that finds the stored text empty formats
 * the amount and keeps the result for later calls.
 */
#include "app/domain/ledger/budgets/DateReportItem.h"

#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"

namespace orv {

std::string DateReportItem::titleString() {
    if (!titleString_.empty()) {
        return titleString_;
    }
    std::shared_ptr<Currency> currency = currency_;
    if (!currency) {
        currency =
            std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    }
    // value() is virtual, so a subclass overriding it gets its own amount into the title.
    titleString_ = OVTextServices::shared()->localizedStringForKey("FactModeTitle") + ": " +
                   RoundingMethods::bankingRoundingString(value(), currency.get());
    return titleString_;
}

}  // namespace orv
