/*
 * Builds the category reports: plan against fact per category, cash-flow series with running
 * totals, plan and fact per point of such a series, and ranked category lists for quick picking.
 * Queries grow as SQL text with their bound values in the same order and are narrowed by the saved
 * report settings where these exist. Transactions, report accounts and the chart colour come from
 * registered hooks, with a fallback where one is absent. Cash-flow rows must arrive by date,
 * because the walk that adds them up moves forward through its periods and cannot go back.
 */
#include "app/domain/ledger/budgets/CategoryReports.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/CategoryReportHooks.h"
#include "app/domain/ledger/budgets/PlanDates.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/Device.h"

namespace orv {

namespace category_reports {

constexpr double kDaySeconds = 86400;
// A series from this many seconds before its end is drawn by months (61 days).
constexpr double kMonthSeriesSpan = 5270400;

// The expense categories of a new profile's tree that the quick-pick lists fall back to, in
// their order.
constexpr const char* kDefaultQuickPickKeys[] = {
    "1f38ba72-a2a3-4de6-8817-301fcff6ed40", "533c5738-7a4c-4f35-a976-5fcc7d360f9f",
    "874028bc-3870-4ecf-9a7b-5f9dd4def0dc", "291a1a3a-56e8-4a90-800f-0a6cb1d87c1b",
    "94c063a6-c762-4192-b218-1c55955339c7", "cf60f7fd-cdbf-4f19-b03c-ee2c923235a8",
    "53da38af-9fbb-4bd0-991b-04fc3ccdf224", "60dc2ed6-bb36-4878-8279-ceb5169b6794"};

// Recent use is read in up to three rounds of this many split lines.
constexpr int64_t kRecentRound = 30;
// The rounds start at offsets 0, 30 and 60, so at most 90 split lines are read.
constexpr int64_t kRecentRounds = 3;
// The most-used step counts the 30 transactions after the first 60 (by date).
constexpr int64_t kMostUsedOffset = 60;
constexpr int64_t kMostUsedCount = 30;

// Gives the keys of the non-null records in their order. An absent list and an empty one both give
// no keys, which the condition builders turn into an empty expression.
template <typename T>
std::vector<std::string> keysOf(const std::optional<std::vector<std::shared_ptr<T>>>& records) {
    std::vector<std::string> keys;
    if (!records) {
        return keys;
    }
    for (const auto& record : *records) {
        if (record) {
            keys.push_back(record->primaryKey());
        }
    }
    return keys;
}

// An absent list becomes an empty one. Null entries stay in, unlike in keysOf, so code that walks
// the result has to test them.
template <typename T>
std::vector<std::shared_ptr<T>> listOf(const std::optional<std::vector<std::shared_ptr<T>>>& list) {
    return list.value_or(std::vector<std::shared_ptr<T>>());
}

std::vector<int32_t> identifiersOf(
    const std::optional<std::vector<std::shared_ptr<TransactionType>>>& types) {
    std::vector<int32_t> identifiers;
    for (const auto& type : listOf(types)) {
        if (type) {
            identifiers.push_back(type->identifier());
        }
    }
    return identifiers;
}

// Null when the provider is no DatabaseProvider or its handler has another type. The reports then
// run without saved filters.
std::shared_ptr<SettingsHandler> settingsOf(const std::shared_ptr<BaseProvider>& provider) {
    auto profile = std::dynamic_pointer_cast<DatabaseProvider>(provider);
    return profile ? std::dynamic_pointer_cast<SettingsHandler>(profile->settingsHandler())
                   : nullptr;
}

// " AND (column=? OR column=? ...)" over the keys; nothing for none.
SqlExpression anyOf(const std::vector<std::string>& keys, const std::string& column) {
    SqlExpression expression;
    if (keys.empty()) {
        return expression;
    }
    // The leading AND needs a WHERE condition before it. The brackets hold the alternatives
    // together, since AND binds tighter than OR and would otherwise attach to the first one alone.
    expression.text = " AND (";
    for (size_t i = 0; i < keys.size(); ++i) {
        expression.text += (i == 0 ? "" : " OR ") + column + " = ?";
        expression.values.emplace_back(keys[i]);
    }
    expression.text += ")";
    return expression;
}

// The saved class, payee and category filters of plan lines. Plan lines have no user, so the
// saved user filter does not narrow them.
SqlExpression planFilters(const SettingsHandler* settings) {
    SqlExpression filters;
    if (!settings) {
        return filters;
    }
    // The three filters narrow each other, while the keys within one are alternatives. A plan line
    // names its category in parentPrimaryKey, so the category filter tests that column.
    filters += anyOf(keysOf(settings->reportsClassType()), "classTypePrimaryKey");
    filters += anyOf(keysOf(settings->reportsPayee()), "payeePrimaryKey");
    filters += anyOf(keysOf(settings->reportsCategory()), "parentPrimaryKey");
    return filters;
}

// The plan lines overlapping the local days `from` to `to` (stored dates are global days).
SqlExpression planLinesOverlapping(fnd::Date from, fnd::Date to) {
    // An endDate of 0 marks an open-ended line, which needs only to begin before the period ends.
    // A dated line must also end after the period starts: for 15 to 31 March, a line of 10 to 20
    // March matches and one that ended on 5 March does not. The end is bound twice to follow the
    // placeholders, and the outer brackets let callers append further AND conditions.
    const fnd::Value end(plan_dates::storedSeconds(OVDateBounds::endOfGlobalDay(to)));
    const fnd::Value start(plan_dates::storedSeconds(OVDateBounds::startOfGlobalDay(from)));
    return SqlExpression{
        "SELECT `primaryKey` FROM `planItem` WHERE ((beginDate < ? AND endDate = 0) OR (endDate "
        "> ? AND beginDate < ?))",
        {end, start, end}};
}

// A rate is the number of currency units per unit of the default currency, so 200 at a rate of 4
// gives 50. Without a currency, or with a rate of zero or less, the amount is returned unchanged,
// which also avoids a division by zero.
double inDefaultCurrency(double amount, const std::shared_ptr<Currency>& currency) {
    return currency && currency->rate() > 0 ? amount / currency->rate() : amount;
}

// One row of the cash-flow statement.
struct CashFlowRow {
    // The fields follow the column order of cashFlowStatement and are filled by position, so the
    // select list, this struct and the code that reads the rows must change together.
    double date;
    int32_t type;
    int32_t balanceType;
    double sum;
    // For type 2 this is the amount that arrives, at the second account's rate; for type 6 it is
    // principal plus extra payment. Other types have 0.
    double secondSum;
    std::string source, destination, liability;
};

// The running totals of a series and the points made so far.
class CashFlowWalk {
public:
    // Members are initialised in the order of their declaration. anchor_, to_ and period_ must
    // stay declared before next_, because nextStart(0) reads them.
    CashFlowWalk(fnd::Date from, fnd::Date to, int32_t period, double startValue,
                 std::shared_ptr<Currency> currency, fnd::Color color)
        : anchor_(from),
          to_(to),
          period_(period),
          startValue_(startValue),
          currency_(std::move(currency)),
          color_(color),
          start_(from),
          next_(nextStart(0)) {}

    // Closes the points the row's date has passed, then counts the row.
    void add(const CashFlowRow& row, const std::unordered_set<std::string>* accounts,
             bool forGoalReport) {
        // A loop, since a gap between rows can span several periods, each of which gets a point
        // with unchanged totals. In a daily series from 1 March, a first row on 4 March closes the
        // points of 1, 2 and 3 March. A row out of date order would be counted in whatever point
        // is open.
        while (row.date >= next_.timeIntervalSince1970()) {
            closePoint();
        }
        auto filtered = [accounts](const std::string& key) {
            return !accounts || accounts->count(key) != 0;
        };
        switch (row.type) {
            // No account test is needed for these types: the statement has already matched their
            // cash-flow account.
            case Transaction::kIncome:
            case Transaction::kAssetOut:
                income_ += row.sum;
                break;
            // Each side counts if its account is in the filter. A transfer of 100 from A to B adds
            // 100 to outcome_ and to income_ when both count, but with B alone chosen it adds to
            // income_ only.
            case Transaction::kTransfer:
                if (filtered(row.source)) {
                    outcome_ += row.sum;
                }
                if (filtered(row.destination)) {
                    income_ += row.secondSum;
                }
                break;
            // The same sum is money gained by the source account and debt added to the liability,
            // so with both sides counted the value does not move. A goal report leaves the debt
            // side out.
            case Transaction::kLiabilityGrows:
                if (filtered(row.source)) {
                    income_ += row.sum;
                }
                if (!forGoalReport && filtered(row.liability)) {
                    outcome_ += row.sum;
                }
                break;
            // The source account loses the whole payment, while the liability improves by
            // principal and extra payment alone. Of a payment of 120 with 100 of principal, the
            // value falls by 20 when both sides count.
            case Transaction::kLiabilityPayment:
                if (filtered(row.source)) {
                    outcome_ += row.sum;
                }
                if (!forGoalReport && filtered(row.liability)) {
                    income_ += row.secondSum;
                }
                break;
            // The kind of account picks the side: a sum on a kCashFlow account adds to income_,
            // one on another kind adds to outcome_ and so lowers the value.
            case Transaction::kOpeningBalance:
            case Transaction::kBalanceAdjustment:
                (row.balanceType != Balance::kCashFlow ? outcome_ : income_) += row.sum;
                break;
            default:
                // The remaining known types count as outcome. Types outside this range are
                // ignored, so a new type above kBalanceAdjustment needs a case of its own to be
                // counted.
                if (row.type >= 0 && row.type <= Transaction::kBalanceAdjustment) {
                    outcome_ += row.sum;
                }
                break;
        }
    }

    // The current point, then one for every later period that starts by `to`.
    std::vector<BudgetReportItemPtr> finish() {
        // Closing the open point first means the series has at least one point, even without rows.
        // A daily series from 1 to 3 March with no rows gets three points. points_ is moved out,
        // so the walk is used up afterwards.
        closePoint();
        while (start_ <= to_) {
            closePoint();
        }
        return std::move(points_);
    }

private:
    // Periods step from the series' first day, so that months starting on the 29th to 31st
    // keep their day where the month has it.
    fnd::Date nextStart(int64_t index) const {
        // Gives the first moment after period number `index`, counted from 0. From 31 January,
        // index 0 gives 28 February in a common year and index 1 gives 31 March; stepping on from
        // 28 February would lose the 31st.
        switch (period_) {
            case CategoryReports::kCashFlowMonth: {
                const auto monthOn =
                    OVDatePeriods::dateByAddingMonths(anchor_, static_cast<int32_t>(index + 1));
                fnd::Date last = OVDatePeriods::dateByAddingDays(*monthOn, -1);
                // The last month is cut at to_. A monthly series from 1 January to 15 February
                // ends with a point of 1 to 15 February, and next_ is then 16 February, beyond the
                // last possible row.
                if (to_ < last) {
                    last = to_;
                }
                return OVDateBounds::startOfDay(OVDatePeriods::dateByAddingDays(last, 1));
            }
            // Weeks are not cut at to_. From 1 to 10 March the second point covers 8 to 14 March.
            case CategoryReports::kCashFlowWeek:
                return OVDateBounds::startOfDay(OVDatePeriods::dateByAddingDays(
                    anchor_, static_cast<int32_t>(7 * (index + 1))));
            default:
                return OVDateBounds::startOfDay(
                    OVDatePeriods::dateByAddingDays(anchor_, static_cast<int32_t>(index + 1)));
        }
    }

    void closePoint() {
        // Writes the totals as they stand into a point and opens the next period. The end lies one
        // second before the next start, so neighbouring points do not share a moment.
        auto point = BudgetReportItem::create();
        point->setDate(start_);
        point->setEndDate(fnd::Date(next_.timeIntervalSince1970() - 1));
        point->setCurrency(currency_);
        point->setColor(color_);
        point->setFactIncomeSum(income_);
        point->setFactOutcomeSum(outcome_);
        // The totals are not reset between points, so this is the balance at the period's end: a
        // start value of 100 with 50 in and 30 out so far gives 120.
        point->setValue(startValue_ + income_ - outcome_);
        points_.push_back(std::move(point));
        // The order matters: start_ must take the old next_ before next_ is worked out from the
        // raised index.
        ++index_;
        start_ = next_;
        next_ = nextStart(index_);
    }

    const fnd::Date anchor_;
    const fnd::Date to_;
    const int32_t period_;
    const double startValue_;
    const std::shared_ptr<Currency> currency_;
    const fnd::Color color_;
    fnd::Date start_;
    fnd::Date next_;
    // The number of points closed so far, which is also the number of the open period.
    int64_t index_ = 0;
    double income_ = 0;
    double outcome_ = 0;
    std::vector<BudgetReportItemPtr> points_;
};

// The statement of a series (rows by date): registered transactions of cash accounts and
// cards, or transfers into them, each split line a row of its own.
SqlExpression cashFlowStatement(fnd::Date from, fnd::Date to,
                                const CategoryReports::CashFlowGraphFilter& filter) {
    // b is the transaction's cash-flow account, b2 the second account and l the liability. Outer
    // joins keep transactions that lack a split line, a second account or a liability. Where a
    // split line exists its sum replaces the transaction's, and amounts are divided by the
    // currency's rate to reach the default currency. SQLite numbers the plain ? marks added later
    // from 3 on, after ?1 and ?2, so each value must be appended together with its text.
    SqlExpression statement{
        "SELECT t.date, t.transactionType, b.balanceType, (CASE WHEN st.primaryKey IS NULL THEN "
        "(t.sum / c.rate) ELSE (st.sum / c.rate) END) AS sum, (CASE WHEN t.transactionType == 2 "
        "THEN (t.secondSum / c2.rate) WHEN t.transactionType == 6 THEN ((t.principal + "
        "t.extraPayment) / c.rate) ELSE 0 END) AS secondSum, b.primaryKey, b2.primaryKey, "
        "l.primaryKey FROM transactions AS t LEFT OUTER JOIN splitTransaction AS st ON "
        "t.primaryKey == st.transactionsPrimaryKey LEFT OUTER JOIN balance AS b ON "
        "t.cashFlowPrimaryKey == b.primaryKey LEFT OUTER JOIN currency AS c ON b.currencyKey == "
        "c.key LEFT OUTER JOIN balance AS b2 ON t.secondCashFlowPrimaryKey == b2.primaryKey LEFT "
        "OUTER JOIN currency AS c2 ON b2.currencyKey == c2.key LEFT OUTER JOIN balance AS l ON "
        "t.liabilitiesPrimaryKey == l.primaryKey LEFT OUTER JOIN currency AS lc ON l.currencyKey "
        "== lc.key WHERE (t.date >= ?1 AND t.date <= ?2 AND t.isDeleted == 0) AND "
        "(b.balanceType == 0 OR b.balanceType == 1 OR (t.transactionType == 2 AND "
        "(b2.balanceType == 0 OR b2.balanceType == 1))) AND (t.transactionClassType == 0 OR "
        "t.transactionClassType == 3)",
        {fnd::Value(from.timeIntervalSince1970()), fnd::Value(to.timeIntervalSince1970())}};

    // With no types given the expression is empty and the clause is left out, so all types pass.
    const SqlExpression types =
        CategoryReports::transctionTypeExpressionString(filter.transactionTypes, "transactionType");
    if (!types.empty()) {
        statement += " AND (";
        statement += types;
        statement += ")";
    }

    std::vector<std::string> accountKeys;
    for (const auto& account : filter.accounts) {
        if (account) {
            accountKeys.push_back(account->primaryKey());
        }
    }
    // A transfer passes through either of its accounts, and types 5 and 6 also through their
    // liability. Testing b alone would lose a transfer from an account outside the filter into a
    // chosen one. CashFlowWalk::add decides afterwards which side counts.
    if (!accountKeys.empty()) {
        statement += " AND (";
        statement += CategoryReports::baseObjectsExpressionString(accountKeys, "b.primaryKey");
        statement += " OR (t.transactionType == 2 AND ";
        statement += CategoryReports::baseObjectsExpressionString(accountKeys, "b2.primaryKey");
        statement += ") OR ((t.transactionType == 5 OR t.transactionType == 6) AND ";
        statement += CategoryReports::baseObjectsExpressionString(accountKeys, "l.primaryKey");
        statement += "))";
    }

    std::vector<SqlExpression> conditions;
    // Dropping empty conditions here keeps the joining loop below from writing empty brackets,
    // which would not be valid SQL.
    auto addCondition = [&conditions](SqlExpression condition) {
        if (!condition.empty()) {
            conditions.push_back(std::move(condition));
        }
    };
    // These columns carry no table alias, so their names must stay unique among the joined tables,
    // or SQLite rejects the statement as ambiguous.
    addCondition(
        CategoryReports::baseObjectsExpressionString(filter.classTypeKeys, "classTypePrimaryKey"));
    addCondition(CategoryReports::baseObjectsExpressionString(filter.payeeKeys, "payeePrimaryKey"));
    addCondition(CategoryReports::baseObjectsExpressionString(filter.userKeys, "userId"));
    // 0 sets no condition, 1 keeps cleared transactions, and any other value keeps the uncleared
    // ones.
    if (filter.clearedTransaction != 0) {
        addCondition(SqlExpression{"isCleared = ?",
                                   {fnd::Value(int64_t{filter.clearedTransaction == 1 ? 1 : 0})}});
    }
    std::vector<std::string> categoryKeys;
    for (const auto& category : filter.categories) {
        if (category) {
            categoryKeys.push_back(category->primaryKey());
        }
    }
    SqlExpression categories =
        CategoryReports::baseObjectsExpressionString(categoryKeys, "st.categoryPrimaryKey");
    // Chosen categories can be widened by lines with an empty category. With none chosen,
    // allowEmptyCategory decides: true adds no condition, false asks for a non-empty category. A
    // transaction without split lines has NULL in this column, so the != '' test drops it as well.
    if (!categories.empty() && filter.allowEmptyCategory) {
        categories += " OR st.categoryPrimaryKey == ''";
    } else if (categories.empty() && !filter.allowEmptyCategory) {
        categories.text = "st.categoryPrimaryKey != ''";
    }
    addCondition(std::move(categories));
    if (!conditions.empty()) {
        // Opening balances and adjustments pass these filters.
        statement += " AND (t.transactionType == 7 OR t.transactionType == 8 OR (";
        // Each condition gets its own brackets because the category one can contain an OR, which
        // the surrounding ANDs would otherwise pull apart.
        for (size_t i = 0; i < conditions.size(); ++i) {
            statement += i == 0 ? "(" : " AND (";
            statement += conditions[i];
            statement += ")";
        }
        statement += "))";
    }
    // CashFlowWalk::add depends on this order.
    statement += " ORDER BY t.date";
    return statement;
}

}  // namespace category_reports

namespace creports = category_reports;

// MARK: - Expression helpers

SqlExpression CategoryReports::primaryKeysString(const std::vector<std::string>& keys) {
    // Three keys give "?, ?, ?" with three values, ready to stand inside IN ( ). No keys give an
    // empty expression.
    SqlExpression expression;
    for (const auto& key : keys) {
        expression.text += expression.text.empty() ? "?" : ", ?";
        expression.values.emplace_back(key);
    }
    return expression;
}

// The numeric counterpart of primaryKeysString, with each identifier widened to a 64-bit value for
// binding.
SqlExpression CategoryReports::identifierKeysString(const std::vector<int32_t>& identifiers) {
    SqlExpression expression;
    for (const int32_t identifier : identifiers) {
        expression.text += expression.text.empty() ? "?" : ", ?";
        expression.values.emplace_back(int64_t{identifier});
    }
    return expression;
}

SqlExpression CategoryReports::baseObjectsExpressionString(const std::vector<std::string>& keys,
                                                           const std::string& column) {
    // No keys mean no condition, so a caller has to test for an empty result before adding AND.
    // One key gives "column == ?", two give "column IN (?, ?)". The column name goes into the text
    // as it is and must be a name fixed in code.
    if (keys.empty()) {
        return {};
    }
    if (keys.size() == 1) {
        return SqlExpression{column + " == ?", {fnd::Value(keys.front())}};
    }
    SqlExpression expression{column + " IN (", {}};
    expression += primaryKeysString(keys);
    expression += ")";
    return expression;
}

SqlExpression CategoryReports::transctionTypeExpressionString(
    const std::vector<int32_t>& identifiers, const std::string& column) {
    // Follows the same three cases as baseObjectsExpressionString, for numeric identifiers.
    if (identifiers.empty()) {
        return {};
    }
    if (identifiers.size() == 1) {
        return SqlExpression{column + " == ?", {fnd::Value(int64_t{identifiers.front()})}};
    }
    SqlExpression expression{column + " IN (", {}};
    expression += identifierKeysString(identifiers);
    expression += ")";
    return expression;
}

// MARK: - Plan lines

std::vector<std::shared_ptr<PlanItem>> CategoryReports::planItemsOfKeys(
    const SqlExpression& query) {
    // Works in two steps: the query yields keys, then each key is turned into an item by the plan
    // store. The query's order is kept, keys without an item are skipped, and without a plan store
    // the result is empty.
    std::vector<std::shared_ptr<PlanItem>> items;
    auto plans = std::dynamic_pointer_cast<PlanItemLogic>(store_.linked("PlanItem"));
    if (!plans) {
        return items;
    }
    for (const auto& key : store_.keysOf(query.text, query.values)) {
        if (auto item = plans->getPlanItem(key)) {
            items.push_back(item);
        }
    }
    return items;
}

std::vector<std::shared_ptr<PlanItem>> CategoryReports::getPlanArrayFrom(fnd::Date from,
                                                                         fnd::Date endDate) {
    // The parts must be joined in this order: the filters begin with AND and continue the WHERE
    // clause, and ORDER BY has to come last.
    const auto settings = creports::settingsOf(store_.provider());
    SqlExpression query = creports::planLinesOverlapping(from, endDate);
    query += creports::planFilters(settings.get());
    query += " ORDER BY `beginDate` ASC";
    return planItemsOfKeys(query);
}

// MARK: - Budget report

Categories::List CategoryReports::getReportBudgetArrayForPeriod(fnd::Date from, fnd::Date to,
                                                                bool isIncome) {
    // Adds up the plan lines, then the transactions, and finally nests subcategories under their
    // parents. The figures are kept in the categories' own records of the period, not in the
    // returned list. The method relies on reportBudgetInfoFrom giving the same record again for
    // the same category and dates, and another call for that period starts these records anew.
    auto owner = store_.provider();
    const auto settings = creports::settingsOf(owner);
    const int64_t flow = isIncome ? Categories::kIncome : Categories::kExpense;
    const auto uncategorized = store_.unCategorizedCategory(flow);

    // Each category's record of the period, emptied when the category is first met here.
    std::vector<std::shared_ptr<Categories>> met;
    std::set<const Categories*> seen;
    auto recordOf = [&](const std::shared_ptr<Categories>& category) {
        auto record = category->reportBudgetInfoFrom(from, to);
        // Emptying at the first meeting removes the sums of an earlier report. Emptying at later
        // meetings would wipe what this one has already added.
        if (seen.insert(category.get()).second) {
            record->clearValueAndSubItems();
            met.push_back(category);
        }
        return record;
    };

    SqlExpression plans = creports::planLinesOverlapping(from, to);
    plans += " AND `isIncome` = ?";
    // This value must be added before the filters are, because its placeholder stands before
    // theirs.
    plans.values.emplace_back(int64_t{isIncome ? 1 : 0});
    plans += creports::planFilters(settings.get());
    plans += " ORDER BY `beginDate` ASC";
    for (const auto& item : planItemsOfKeys(plans)) {
        const std::string& key = item->parentPrimaryKey();
        // A line without a category key counts as uncategorized. A key that the store cannot
        // resolve leaves the line out of the report.
        auto category = key.empty() ? uncategorized : store_.getCategory(key);
        if (!category) {
            continue;
        }
        auto record = recordOf(category);
        record->addPlanItem(item);
        // sumForPeriodFrom gives the line's amount for these dates. It is converted from the
        // category's currency so that plan and fact can be compared in the default currency.
        record->setPlanSum(record->planSum() +
                           creports::inDefaultCurrency(item->sumForPeriodFrom(from, to),
                                                       category->actualCurrency()));
    }

    const auto hooks = CategoryReportHooks::current();
    // Without a provider or a registered query the report still appears, with plan figures only.
    if (owner && hooks.reportTransactions) {
        TransactionFilter query;
        query.classTypes = {Transaction::kClassRegistered, Transaction::kClassImported};
        query.from = from;
        query.to = to;
        if (settings) {
            query.classes = creports::listOf(settings->reportsClassType());
            query.transactionTypes = creports::listOf(settings->reportsTransactionType());
            query.payees = creports::listOf(settings->reportsPayee());
            query.users = creports::listOf(settings->reportsUser());
            query.accounts = creports::listOf(settings->reportsCashFlow());
            query.categories = creports::listOf(settings->reportsCategory());
            query.clearedTransaction = static_cast<int32_t>(settings->reportsClearedType());
        }
        // An empty set means that no category filter is saved. A transaction can have lines in
        // several categories, so being found by the query is not enough, and its lines are tested
        // one by one below.
        std::set<std::string> chosen;
        for (const auto& category : query.categories) {
            if (category) {
                chosen.insert(category->primaryKey());
            }
        }
        for (const auto& transaction : hooks.reportTransactions(*owner, query)) {
            const int32_t type = transaction->transactionTypeIdentifier();
            const bool income = type == Transaction::kIncome || type == Transaction::kAssetOut ||
                                type == Transaction::kLiabilityGrows;
            // Types outside the income group count as expense. A transfer is outside that group
            // too and would pass the first test in an expense report, hence the second one.
            if (income != isIncome || type == Transaction::kTransfer) {
                continue;
            }
            const auto& lines = transaction->splitArray();
            // Without split lines there is no category to go by, so the whole sum goes to the
            // uncategorized record, which also lists the transaction among its fact items.
            if (lines.empty()) {
                auto record = recordOf(uncategorized);
                record->setFactSum(record->factSum() + transaction->defaultCurrencySum());
                auto items = record->factItems();
                items.push_back(transaction);
                record->setFactItems(std::move(items));
                continue;
            }
            for (const auto& line : lines) {
                const std::string key = line->categoryPrimaryKey().value_or("");
                // A line without category counts as uncategorized, which no chosen category
                // names.
                std::shared_ptr<Categories> category;
                // category stays null, and the line is skipped, when its key is empty while
                // categories are chosen, when the key is not among them, or when the store does
                // not know it.
                if (key.empty()) {
                    category = chosen.empty() ? uncategorized : nullptr;
                } else if (chosen.empty() || chosen.count(key) != 0) {
                    category = store_.getCategory(key);
                }
                if (!category) {
                    continue;
                }
                auto record = recordOf(category);
                record->setFactSum(record->factSum() + transaction->defaultCurrencySplitSum(line));
            }
        }
    }

    // A subcategory shows under its parent, whose own figures stay empty.
    Categories::List topLevel;
    // A copy, because recordOf may append a parent to `met` inside the loop, which would
    // invalidate an iteration over `met` itself. Parents added that way need no turn of their own,
    // as they go straight into topLevel.
    const Categories::List reached = met;
    for (const auto& category : reached) {
        const std::string parentKey = category->parentCategoryPrimaryKey();
        if (parentKey.empty()) {
            if (std::find(topLevel.begin(), topLevel.end(), category) == topLevel.end()) {
                topLevel.push_back(category);
            }
            continue;
        }
        // Two subcategories of one parent give a single top-level entry with two sub-items. If the
        // parent cannot be found, the subcategory is left out of the result.
        auto parent = store_.getCategory(parentKey);
        if (!parent) {
            continue;
        }
        // Asking through recordOf empties the record of a parent that had no lines of its own, so
        // that sub-items of an earlier report do not remain in it.
        auto parentRecord = recordOf(parent);
        auto record = category->reportBudgetInfoFrom(from, to);
        const auto& subItems = parentRecord->subItems();
        if (std::find(subItems.begin(), subItems.end(), record) == subItems.end()) {
            parentRecord->addSubItem(record);
        }
        parentRecord->clearPlan();
        parentRecord->clearFact();
        if (std::find(topLevel.begin(), topLevel.end(), parent) == topLevel.end()) {
            topLevel.push_back(parent);
        }
    }
    auto byFullName = [](const std::shared_ptr<Categories>& a,
                         const std::shared_ptr<Categories>& b) {
        return a->fullName() < b->fullName();
    };
    std::stable_sort(topLevel.begin(), topLevel.end(), byFullName);
    for (const auto& category : topLevel) {
        auto record = category->reportBudgetInfoFrom(from, to);
        // The sub-items are sorted in a copy, which then replaces the record's list.
        std::vector<BudgetInfoPtr> subItems = record->subItems();
        std::stable_sort(subItems.begin(), subItems.end(),
                         [&byFullName](const BudgetInfoPtr& a, const BudgetInfoPtr& b) {
                             auto left = a->category();
                             auto right = b->category();
                             return left && right && byFullName(left, right);
                         });
        record->setSubItems(std::move(subItems));
    }
    return topLevel;
}

// MARK: - Cash-flow series

fnd::Date CategoryReports::endDateX(fnd::Date fallback, fnd::Date endDate, fnd::Date beginDateX,
                                    int32_t period) {
    // Gives the first moment after the period that begins at beginDateX. Only a month is cut at
    // endDate: from 1 February with an endDate of 10 February, a month gives 11 February and a
    // week gives 8 February. An unknown period gives the fallback.
    switch (period) {
        case kCashFlowMonth: {
            // The day before the same day of the next month, the month's last day standing in
            // for a day it lacks.
            fnd::Date last = OVDatePeriods::dateByAddingDays(
                *OVDatePeriods::dateByAddingMonths(beginDateX, 1), -1);
            if (endDate < last) {
                last = endDate;
            }
            return OVDateBounds::startOfDay(OVDatePeriods::dateByAddingDays(last, 1));
        }
        case kCashFlowWeek:
            return OVDateBounds::startOfDay(OVDatePeriods::dateByAddingDays(beginDateX, 7));
        case kCashFlowDay:
            return OVDateBounds::startOfDay(OVDatePeriods::dateByAddingDays(beginDateX, 1));
        default:
            return fallback;
    }
}

// The other two overloads build a filter and end here. This one settles the period and the start
// value, then passes the statement's rows to a CashFlowWalk. If the statement cannot be prepared
// or bound, the walk gets no rows and the series stays flat at its start value.
std::vector<BudgetReportItemPtr> CategoryReports::getArrayForCashFlowGraphFrom(
    fnd::Date from, fnd::Date to, const CashFlowGraphFilter& filter) {
    auto owner = store_.provider();
    if (!owner) {
        return {};
    }
    // Without a given period, the length decides: 1 January to 31 March is drawn by months, 1 to
    // 31 January by days.
    int32_t period = filter.filtrPeriod.value_or(
        from.timeIntervalSince1970() + creports::kMonthSeriesSpan <= to.timeIntervalSince1970()
            ? kCashFlowMonth
            : kCashFlowDay);
    if (period != kCashFlowDay && period != kCashFlowWeek && period != kCashFlowMonth) {
        // No other period is defined; such a series has no points.
        return {};
    }

    double startValue = 0;
    // The balance at `from` lifts the whole series; from zero, the points show just the movement
    // since then. An empty account list is passed on as an absent value, not as an empty list.
    if (!filter.startFromZeroValue) {
        if (auto balances = owner->getLogic<BalanceLogic>()) {
            std::optional<BalanceLogic::AccountList> accounts;
            if (!filter.accounts.empty()) {
                accounts = filter.accounts;
            }
            startValue = balances->getSumForDate(from, accounts, filter.currency);
        }
    }

    auto currencies = std::dynamic_pointer_cast<CurrencyLogic>(store_.linked("Currency"));
    const auto hooks = CategoryReportHooks::current();
    creports::CashFlowWalk walk(
        from, to, period, startValue, currencies ? currencies->getDefaultCurrency() : nullptr,
        hooks.reportRedColor ? hooks.reportRedColor() : CategoryReportHooks::kPlainRed);

    std::unordered_set<std::string> accounts;
    for (const auto& account : filter.accounts) {
        if (account) {
            accounts.insert(account->primaryKey());
        }
    }
    // In CashFlowWalk::add a null pointer means no filter, while an empty set would match no
    // account. A list of null entries alone also counts as no filter, just as it does in the
    // statement.
    const auto* accountFilter = accounts.empty() ? nullptr : &accounts;

    const SqlExpression query = creports::cashFlowStatement(from, to, filter);
    StatementPtr statement = owner->prepareStatement(query.text);
    const StatementPtr keep = statement;
    if (statement && statement->bindValues(query.values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            creports::CashFlowRow row{
                statementColumnDouble(keep, 0), statementColumnInt(keep, 1),
                statementColumnInt(keep, 2),    statementColumnDouble(keep, 3),
                statementColumnDouble(keep, 4), statementColumnString(keep, 5),
                statementColumnString(keep, 6), statementColumnString(keep, 7)};
            walk.add(row, accountFilter, filter.forGoalReport);
        }
    }
    // Reached after a failed binding too, so a prepared statement is released on that path as
    // well.
    owner->sqlite_finalize(keep);
    return walk.finish();
}

std::vector<BudgetReportItemPtr> CategoryReports::getArrayForCashFlowGraphFrom(fnd::Date from,
                                                                               fnd::Date to) {
    // A daily series of movement from zero, built from the saved report filters but with the
    // accounts of futureBalanceArray.
    auto owner = store_.provider();
    const auto settings = creports::settingsOf(owner);
    CashFlowGraphFilter filter;
    if (settings) {
        filter.accounts = creports::listOf(settings->futureBalanceArray());
        filter.categories = creports::listOf(settings->reportsCategory());
        filter.payeeKeys = creports::keysOf(settings->reportsPayee());
        filter.userKeys = creports::keysOf(settings->reportsUser());
        filter.classTypeKeys = creports::keysOf(settings->reportsClassType());
        filter.transactionTypes = creports::identifiersOf(settings->reportsTransactionType());
        filter.clearedTransaction = static_cast<int32_t>(settings->reportsClearedType());
    }
    // If no accounts are saved, the registered account set for this report type stands in. Without
    // that hook the list stays empty and no account condition is set.
    if (filter.accounts.empty()) {
        const auto hooks = CategoryReportHooks::current();
        if (owner && hooks.reportAccounts) {
            // The cash-flow report's accounts.
            filter.accounts = hooks.reportAccounts(*owner, ReportType::CashFlow);
        }
    }
    // With chosen categories, lines without one are left out. With none chosen, allowing the empty
    // category removes the category condition altogether, so transactions without split lines
    // count too.
    filter.allowEmptyCategory = filter.categories.empty();
    if (auto currencies = std::dynamic_pointer_cast<CurrencyLogic>(store_.linked("Currency"))) {
        filter.currency = currencies->getDefaultCurrency();
    }
    filter.filtrPeriod = kCashFlowDay;
    filter.startFromZeroValue = true;
    return getArrayForCashFlowGraphFrom(from, to, filter);
}

std::vector<BudgetReportItemPtr> CategoryReports::getArrayForCashFlowGraphFrom(
    fnd::Date from, fnd::Date to, int32_t filtrPeriod) {
    // Uses the same saved filters as the daily series, but takes its accounts from
    // reportsCashFlow, steps by the caller's period and starts from the real balance.
    const auto settings = creports::settingsOf(store_.provider());
    CashFlowGraphFilter filter;
    if (settings) {
        filter.accounts = creports::listOf(settings->reportsCashFlow());
        filter.categories = creports::listOf(settings->reportsCategory());
        filter.payeeKeys = creports::keysOf(settings->reportsPayee());
        filter.userKeys = creports::keysOf(settings->reportsUser());
        filter.classTypeKeys = creports::keysOf(settings->reportsClassType());
        filter.transactionTypes = creports::identifiersOf(settings->reportsTransactionType());
        filter.clearedTransaction = static_cast<int32_t>(settings->reportsClearedType());
    }
    // Lines with an empty category count here even beside chosen categories.
    filter.allowEmptyCategory = true;
    if (auto currencies = std::dynamic_pointer_cast<CurrencyLogic>(store_.linked("Currency"))) {
        // This currency serves the start value; the points get theirs from the currency store
        // directly.
        filter.currency = currencies->getDefaultCurrency();
    }
    filter.filtrPeriod = filtrPeriod;
    // Each point's value is therefore a balance, not just the movement since `from`.
    filter.startFromZeroValue = false;
    return getArrayForCashFlowGraphFrom(from, to, filter);
}

std::vector<BudgetReportItemPtr> CategoryReports::getArrayForCashFlowGraphFromAccumulativeFromArray(
    const std::vector<BudgetReportItemPtr>& series, fnd::Date from, fnd::Date to) {
    // Sets planned amounts beside actual ones for each point. The series must hold running totals
    // in date order, as getArrayForCashFlowGraphFrom returns them, because the facts of a period
    // are found by subtraction.
    const auto settings = creports::settingsOf(store_.provider());
    SqlExpression query = creports::planLinesOverlapping(from, to);
    query += creports::planFilters(settings.get());
    query += " ORDER BY `beginDate` ASC";
    const auto items = planItemsOfKeys(query);

    auto currencies = std::dynamic_pointer_cast<CurrencyLogic>(store_.linked("Currency"));
    const auto defaultCurrency = currencies ? currencies->getDefaultCurrency() : nullptr;
    // Without a default currency the factor is 1 and leaves the planned amounts as they are.
    const double rate = defaultCurrency ? defaultCurrency->rate() : 1;

    std::vector<BudgetReportItemPtr> records;
    double incomeBefore = 0;
    double outcomeBefore = 0;
    for (const auto& point : series) {
        // A null point is skipped and leaves the earlier totals untouched, so the next difference
        // is still taken from the last real point.
        if (!point) {
            continue;
        }
        auto record = BudgetReportItem::create();
        record->setDate(point->date());
        record->setEndDate(point->endDate());
        double planIncome = 0;
        double planOutcome = 0;
        // Every plan line is asked for its share of this point's dates, so a line that spans
        // several points contributes to each of them by its amount there.
        for (const auto& item : items) {
            const double amount =
                item->defaultCurrencySumForPeriodFrom(point->date(), point->endDate()) * rate;
            (item->isIncome() ? planIncome : planOutcome) += amount;
        }
        record->setPlanIncomeSum(planIncome);
        record->setPlanOutcomeSum(planOutcome);
        // The series adds up since its start; each record keeps its own period.
        record->setFactIncomeSum(point->factIncomeSum() - incomeBefore);
        // Running totals of 100, 150 and 180 become 100, 50 and 30. The earlier totals may be
        // replaced only after both differences are taken.
        record->setFactOutcomeSum(point->factOutcomeSum() - outcomeBefore);
        incomeBefore = point->factIncomeSum();
        outcomeBefore = point->factOutcomeSum();
        records.push_back(std::move(record));
    }
    return records;
}

// MARK: - Quick-pick lists

Categories::List CategoryReports::getArrayForWidget() {
    // A pad gets the full limit whatever its screen size. A phone gets the smaller one when its
    // longer side is at most kSmallPhoneLongerSide.
    const bool smallPhone =
        !fnd::Device::isPad() && fnd::Device::screenLongerSide() <= kSmallPhoneLongerSide;
    Categories::List categories = quickPickCategories(
        Categories::kExpense, smallPhone ? kQuickPickSmallPhoneLimit : kQuickPickLimit);
    // Budgets are filled in after the picking, so just for the categories that made the list.
    store_.fillCurrentBudgetForCategoryArray(categories);
    return categories;
}

Categories::List CategoryReports::getArrayForTouchMenu(int64_t flowType) {
    // Any flow other than kIncome is treated as expense.
    const int64_t flow =
        flowType == Categories::kIncome ? Categories::kIncome : Categories::kExpense;
    // The limit counts what can be picked: a category without children counts as one, a parent as
    // its number of children. Three categories, one of them with four children, give 2 + 4 = 6.
    size_t limit = 0;
    for (const auto& category : flow == Categories::kIncome ? store_.arrayIncomeCategory()
                                                            : store_.arrayOutcomeCategory()) {
        const size_t children = category->categoryArrayWithOutDeleteCategory().size();
        limit += children == 0 ? 1 : children;
    }
    Categories::List categories = quickPickCategories(flow, limit);
    store_.fillCurrentBudgetForCategoryArray(categories);
    return categories;
}

// Fills the list in steps: recent use, somewhat older use, the default tree for expenses, then
// name order. A step runs only while places remain, so earlier steps decide the head of the list.
// A limit of 0 gives an empty list.
Categories::List CategoryReports::quickPickCategories(int64_t flowType, size_t limit) {
    Categories::List picked;
    std::set<std::string> taken;
    auto take = [&](const std::shared_ptr<Categories>& category) {
        // The one gate into the list. The key is inserted last, after the tests for room and null,
        // so `taken` holds exactly the picked keys and later steps can rely on it.
        if (picked.size() < limit && category && taken.insert(category->primaryKey()).second) {
            picked.push_back(category);
        }
    };
    const int64_t transactionType =
        flowType == Categories::kIncome ? Transaction::kIncome : Transaction::kExpense;

    // Recently used: per round, by how often, then how lately.
    for (int64_t round = 0; round < creports::kRecentRounds && picked.size() < limit; ++round) {
        struct Use {
            int64_t count = 0;
            double latest = 0;
            // The row where the category first appears, counted from the newest. Two categories
            // cannot share it, so it settles ties in count and date.
            size_t firstRow = 0;
        };
        std::map<std::string, Use> uses;
        auto owner = store_.provider();
        if (!owner) {
            return picked;
        }
        // The block below ends the use of the cached statement before getCategory is called for
        // the ranked keys.
        size_t row = 0;
        {
            // Cached: the quick-pick lists run it on every widget save and every touch menu.
            CachedStatement statement(
                *owner,
                "SELECT t1.categoryPrimaryKey, t2.date FROM splitTransaction as t1, transactions as "
                "t2 WHERE  t1.categoryPrimaryKey <> '' AND t1.transactionsPrimaryKey = "
                "t2.primaryKey AND t2.transactionType = ? AND t2.isDeleted = 0 AND "
                "t2.transactionClassType = 0 AND t2.planPrimaryKey = '' ORDER BY t2.date DESC "
                "LIMIT ?, ?");
            const StatementPtr& keep = statement.get();
            if (statement &&
                keep->bindValues({fnd::Value(transactionType),
                                  fnd::Value(round * creports::kRecentRound),
                                  fnd::Value(creports::kRecentRound)}) == SQLITE_OK) {
                while (statement.step() == SQLITE_ROW) {
                    Use& use = uses[statementColumnString(keep, 0)];
                    // The test sees the count before it is raised, so firstRow is set at the first
                    // sighting alone.
                    if (use.count++ == 0) {
                        use.firstRow = row;
                    }
                    use.latest = std::max(use.latest, statementColumnDouble(keep, 1));
                    ++row;
                }
            }
        }
        std::vector<std::pair<std::string, Use>> ranked(uses.begin(), uses.end());
        // Five uses go before three, however recent those three are. With equal counts the later
        // date wins, then the earlier row.
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
            if (a.second.count != b.second.count) {
                return a.second.count > b.second.count;
            }
            if (a.second.latest != b.second.latest) {
                return a.second.latest > b.second.latest;
            }
            return a.second.firstRow < b.second.firstRow;
        });
        for (const auto& [key, use] : ranked) {
            // If the store gives no category for the key, `take` refuses the null.
            take(store_.getCategory(key));
        }
        // No lines at this offset mean none further on either, so the remaining rounds are spared.
        if (row == 0) {
            break;
        }
    }

    // Most used among somewhat older transactions; categories already taken are skipped.
    if (picked.size() < limit) {
        // The transactions are ordered from the oldest, and the first 60 are passed over, so a
        // profile with 60 or fewer gets nothing from this step. The last LIMIT is the number of
        // free places. Categories already taken can use up some of it, so places may remain for
        // the next steps.
        const Categories::List used = store_.categoriesOf(
            "SELECT * FROM `category` WHERE `hidden`= 0 AND isDeleted = 0 AND flowType = ? AND "
            "primaryKey IN (SELECT categoryPrimaryKey  FROM `splitTransaction` WHERE "
            "transactionsPrimaryKey IN (SELECT primaryKey FROM transactions WHERE "
            "transactionType = ? AND isDeleted = 0 AND transactionClassType = 0 AND "
            "planPrimaryKey = '' ORDER BY date LIMIT ?, ?) GROUP BY categoryPrimaryKey ORDER BY "
            "count(categoryPrimaryKey) DESC LIMIT ?)",
            {fnd::Value(flowType), fnd::Value(transactionType),
             fnd::Value(creports::kMostUsedOffset), fnd::Value(creports::kMostUsedCount),
             fnd::Value(static_cast<int64_t>(limit - picked.size()))});
        for (const auto& category : used) {
            take(category);
        }
    }

    // The default tree's expense categories, in their fixed order.
    if (picked.size() < limit && flowType == Categories::kExpense) {
        std::vector<std::string> missing;
        for (const char* key : creports::kDefaultQuickPickKeys) {
            if (taken.count(key) == 0) {
                missing.emplace_back(key);
            }
        }
        // All keys travel in one bound value that json_each unpacks, so the text of the statement
        // does not depend on how many are missing.
        const Categories::List found = store_.categoriesOf(
            "SELECT * FROM `category` WHERE `hidden` = 0 AND  isDeleted = 0 AND flowType = 2 AND "
            "primaryKey IN (SELECT value FROM json_each(?))",
            {ledger_statements::keyList(missing)});
        // IN returns rows in no promised order. Walking the key list again restores the fixed
        // order, and keys whose category is hidden, deleted or absent are passed over.
        for (const auto& key : missing) {
            auto match = std::find_if(found.begin(), found.end(),
                                      [&key](const auto& c) { return c->primaryKey() == key; });
            if (match != found.end()) {
                take(*match);
            }
        }
    }

    // Then by name: the flow's categories, parents replaced by their children.
    if (picked.size() < limit) {
        Categories::List selectable;
        for (const auto& category : flowType == Categories::kIncome
                                        ? store_.arrayIncomeCategory()
                                        : store_.arrayOutcomeCategory()) {
            // A parent is not selectable itself in this step.
            if (category->hasSubcategoriesStrong()) {
                for (const auto& child : category->categoryArrayWithOutDeleteCategory()) {
                    selectable.push_back(child);
                }
            } else {
                selectable.push_back(category);
            }
        }
        // Sorted as one list, so children of different parents mix by name. The stable sort keeps
        // equal names in the order of the tree.
        std::stable_sort(selectable.begin(), selectable.end(),
                         [](const auto& a, const auto& b) { return a->name() < b->name(); });
        for (const auto& category : selectable) {
            take(category);
        }
    }
    // The list can be shorter than the limit when the flow has too few categories, so callers must
    // not count on a full one.
    return picked;
}

}  // namespace orv
