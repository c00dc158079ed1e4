/*
 * Fetches a goal's report points from the report engine for whole days and restates them in the
 * goal's currency. The engine may return points in other currencies, while the chart compares them
 * directly with the goal's target, so they have to share its currency first.
 */
#include "app/domain/goals/GoalWidgetReportLogic.h"

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalReportViewModel.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/DateReportItem.h"
#include "app/core/model/Currency.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/engine/ReportGoal.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

std::vector<std::shared_ptr<DateReportItem>> GoalWidgetReportLogic::reportDataForGoal(
    const Goal& goal, fnd::Date from, fnd::Date to) {
    auto engine = diagramReportItemLogic_;
    if (!engine) {
        return {};
    }
    auto items = engine
                     ->reportDataForGoal(GoalReportViewModel::reportGoalFromGoal(goal),
                                         OVDateBounds::startOfDay(from), OVDateBounds::endOfDay(to))
                     .value_or(std::vector<std::shared_ptr<DateReportItem>>{});
    // Without a goal currency there is nothing to convert to, and the points go back as the engine
    // made them.
    const auto& goalCurrency = goal.currency();
    if (!goalCurrency) {
        return items;
    }
    std::shared_ptr<Currency> defaultCurrency;
    if (auto provider = engine->provider()) {
        if (auto currencies = provider->getLogic<CurrencyLogic>()) {
            defaultCurrency = currencies->getDefaultCurrency();
        }
    }
    for (const auto& item : items) {
        if (!item) {
            continue;
        }
        // A point without a currency of its own counts as being in the default currency.
        const auto& from = item->currency() ? item->currency() : defaultCurrency;
        if (from) {
            // The value has to be converted before the point's currency is replaced below, since
            // that currency is the source of the conversion. Both changes are made on the engine's
            // item objects themselves, not on copies.
            item->setValue(goalCurrency->convertSum(item->value(), *from));
        }
        item->setCurrency(goalCurrency);
    }
    return items;
}

}  // namespace orv
