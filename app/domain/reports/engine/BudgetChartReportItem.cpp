/*
 * Makes budget period records under a fresh key and renders their fields as one string.
 */
#include "app/domain/reports/engine/BudgetChartReportItem.h"

#include <cstdio>

#include "app/core/foundation/dates/OVDateTexts.h"

namespace orv {

std::shared_ptr<BudgetChartReportItem> BudgetChartReportItem::create() {
    auto item = std::make_shared<BudgetChartReportItem>();
    item->applyCreationDefaults();
    item->setPrimaryKey(generateNewPrimaryKey());
    item->beginDate_ = fnd::Date::now();
    // Copied rather than read from the clock again, so a new period begins and ends at the same
    // instant.
    item->endDate_ = item->beginDate_;
    return item;
}

std::string BudgetChartReportItem::description() const {
    // Fits both figures: %g gives at most 13 characters, as in -1.23457e+308.
    char figures[96];
    std::snprintf(figures, sizeof figures, " planSum %g factSum %g", planSum_, factSum_);
    return "beginDate " + OVDateTexts::description(beginDate_) + " endDate " +
           OVDateTexts::description(endDate_) + " text " + text_ + figures;
}

}  // namespace orv
