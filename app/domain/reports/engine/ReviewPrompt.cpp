/*
 * Answers yes or no from how many items an income and an outcome report hold and how many
 * different ones are budgeted on each side. The overloads form a chain: the first finds the
 * profile, the second turns items and profile into counts, and the last compares plain numbers and
 * holds the thresholds.
 */
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/storage/AccountDataProvider.h"

namespace orv {

bool DiagramReportItemLogic::needShowReview(const ReportItemPtr& incomeItem,
                                            const ReportItemPtr& outcomeItem) {
    auto accounts = AccountDataProvider::sharedProvider();
    return needShowReview(incomeItem, outcomeItem, accounts ? accounts->dataProvider() : nullptr);
}

bool DiagramReportItemLogic::needShowReview(const ReportItemPtr& incomeItem,
                                            const ReportItemPtr& outcomeItem,
                                            const std::shared_ptr<BaseProvider>& profile) {
    if (!incomeItem || !outcomeItem) {
        return false;
    }
    // Without a profile or its plan logic both budgeted counts are 0, so the report's own items
    // decide.
    auto plans = profile ? profile->getLogic<PlanItemLogic>() : nullptr;
    const int64_t budgetedIncome = plans ? plans->getStatisticDifferentPlanItemCount(true) : 0;
    const int64_t budgetedOutcome = plans ? plans->getStatisticDifferentPlanItemCount(false) : 0;
    return needShowReview(static_cast<int64_t>(incomeItem->items().size()),
                          static_cast<int64_t>(outcomeItem->items().size()), budgetedIncome,
                          budgetedOutcome);
}

bool DiagramReportItemLogic::needShowReview(int64_t incomeCount, int64_t outcomeCount,
                                            int64_t budgetedIncomeCount,
                                            int64_t budgetedOutcomeCount) {
    const int64_t ni = incomeCount;
    const int64_t no = outcomeCount;
    const int64_t bi = budgetedIncomeCount;
    const int64_t be = budgetedOutcomeCount;
    if ((ni > 1 || bi > 1) && no <= 4 && be < 5) {
        return true;
    }
    if (ni == 1 && no >= 5 && bi == 1 && be > 4) {
        return false;
    }
    // Here an outcome count above 4 exists, and both must be: 2 income and 6 outcome items pass
    // with 5 budgeted outcomes, not with 2.
    if (ni > 1 || bi >= 2) {
        return no > 4 && be > 4;
    }
    return false;
}

}  // namespace orv
