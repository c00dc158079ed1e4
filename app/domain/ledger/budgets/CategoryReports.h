#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/BudgetReportItem.h"
#include "app/domain/ledger/budgets/SqlExpression.h"
#include "app/core/model/Categories.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class CategoryLogic;
class Currency;
class PlanItem;

// The read-only arrays the category store (CategoryLogic derives from it) computes for
// reports, charts and quick-pick lists: the budget report's records, the cash-flow series and
// its per-period plan and fact, the plan lines under the saved report filters, and the Today
// widget's and the touch menu's categories. Every key, id, date and count reaches SQL as a
// bound value. What it needs from above comes through `CategoryReportHooks`.
class CategoryReports {
public:
    explicit CategoryReports(CategoryLogic& store) : store_(store) {}

    // Cash-flow series periods: one day, seven days, one calendar month.
    static constexpr int32_t kCashFlowDay = 0;
    static constexpr int32_t kCashFlowWeek = 1;
    static constexpr int32_t kCashFlowMonth = 2;
    // Quick-pick lists: at most this many categories, fewer on a small phone.
    static constexpr size_t kQuickPickLimit = 7;
    static constexpr size_t kQuickPickSmallPhoneLimit = 5;
    static constexpr double kSmallPhoneLongerSide = 568;

    // What a cash-flow series counts. Empty lists filter nothing; `allowEmptyCategory` lets
    // split lines without category through (with or without chosen categories).
    struct CashFlowGraphFilter {
        Categories::List categories;
        bool allowEmptyCategory = true;
        std::vector<std::string> payeeKeys;
        std::vector<std::string> userKeys;
        std::vector<std::string> classTypeKeys;
        std::vector<std::shared_ptr<Balance>> accounts;
        std::vector<int32_t> transactionTypes;
        // The currency of the starting balance; the flows are in the default currency.
        std::shared_ptr<Currency> currency;
        // A period code; none picks a month when the range spans 61 days or more, else a day.
        std::optional<int32_t> filtrPeriod;
        // 0 every transaction, 1 cleared only, any other value uncleared only.
        int32_t clearedTransaction = 0;
        bool startFromZeroValue = true;
        // A goal's series leaves out the second side of debt movements (types 5 and 6).
        bool forGoalReport = false;
    };

    // Top-level categories of one flow with plan or actual amounts in the local days under the
    // saved report filters, by full name; their figures in reportBudgetInfoFrom(from, to).
    Categories::List getReportBudgetArrayForPeriod(fnd::Date from, fnd::Date to, bool isIncome);
    // One point per period from `from` to `to`: income and outcome added up since `from`
    // and the balance they give (starting value + income - outcome).
    std::vector<BudgetReportItemPtr> getArrayForCashFlowGraphFrom(
        fnd::Date from, fnd::Date to, const CashFlowGraphFilter& filter);
    // The cash-flow report's series: saved filters, the future-balance accounts (else the cash-
    // flow report's accounts), days, from zero.
    std::vector<BudgetReportItemPtr> getArrayForCashFlowGraphFrom(fnd::Date from, fnd::Date to);
    // The saved filters with the report accounts, from the accounts' balance at `from`.
    std::vector<BudgetReportItemPtr> getArrayForCashFlowGraphFrom(fnd::Date from, fnd::Date to,
                                                                  int32_t filtrPeriod);
    // Per point of a series, the plan of its days and the fact of its own period only.
    std::vector<BudgetReportItemPtr> getArrayForCashFlowGraphFromAccumulativeFromArray(
        const std::vector<BudgetReportItemPtr>& series, fnd::Date from, fnd::Date to);
    // Plan lines of the period under the saved class, payee and category filters.
    std::vector<std::shared_ptr<PlanItem>> getPlanArrayFrom(fnd::Date from, fnd::Date endDate);
    // The start of the period after the one starting at `beginDateX` (midnight); a month
    // period ends no later than `endDate`. Unknown codes answer `fallback`.
    static fnd::Date endDateX(fnd::Date fallback, fnd::Date endDate, fnd::Date beginDateX,
                              int32_t period);
    // "?, ?, ..." with the keys (or identifiers) as values.
    static SqlExpression primaryKeysString(const std::vector<std::string>& keys);
    static SqlExpression identifierKeysString(const std::vector<int32_t>& identifiers);
    // Nothing for no keys, "column == ?" for one, "column IN (?, ...)" for more.
    static SqlExpression baseObjectsExpressionString(const std::vector<std::string>& keys,
                                                     const std::string& column);
    static SqlExpression transctionTypeExpressionString(const std::vector<int32_t>& identifiers,
                                                        const std::string& column);
    // The Today widget's expense categories (recently used, most used, defaults, by name) with
    // their current budget.
    Categories::List getArrayForWidget();
    // The same for a flow (1 income, else expense), as many as the flow has to choose from.
    Categories::List getArrayForTouchMenu(int64_t flowType);

private:
    // The quick-pick steps.
    Categories::List quickPickCategories(int64_t flowType, size_t limit);
    // Plan lines of a query, each through the plan-line logic by key.
    std::vector<std::shared_ptr<PlanItem>> planItemsOfKeys(const SqlExpression& query);

    CategoryLogic& store_;
};

}  // namespace orv
