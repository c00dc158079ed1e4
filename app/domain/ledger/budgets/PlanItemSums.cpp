// The period side of the plan-line store: the lines of a period, the currency a category plans
// in, and the plan and actual sums every budget figure rests on.

#include <sqlite3.h>

#include <cmath>
#include <map>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PlanDates.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Money.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace plan_item_sums {

// The sides of an actual sum: income counts type 1, and 4 or 5 on a line with a category;
// expense type 0, and 3 or 6 on a line with a category.
constexpr const char* kIncomeSide =
    "(t.transactionType = 1 OR (t.transactionType IN (4, 5) AND st.categoryPrimaryKey <> ''))";
// The condition is spliced into a larger statement and relies on its aliases t and st. A line
// whose category key is NULL does not satisfy the comparison in SQL, so types 3 and 6 then count
// on neither side.
constexpr const char* kExpenseSide =
    "(t.transactionType = 0 OR (t.transactionType IN (3, 6) AND st.categoryPrimaryKey <> ''))";

}  // namespace plan_item_sums

namespace psum = plan_item_sums;

// MARK: - Period queries

PlanItemLogic::PlanItemList PlanItemLogic::planItemArray(
    const std::shared_ptr<Categories>& category, fnd::Date from, const std::optional<fnd::Date>& to,
    bool checkEmpty) {
    if (!category) {
        return {};
    }
    // With checkEmpty only zero sums are dropped; lines with a negative sum stay in the result.
    const std::string nonZero = checkEmpty ? " AND `sum` <> 0" : "";
    const fnd::Value key(category->primaryKey());
    const fnd::Value flow(int64_t(category->isIncome() ? 1 : 0));
    // An endDate of 0 marks an open line and needs its own branch, since compared as a date it
    // would look long over. Both bounds are strict: a closed line that begins exactly at `to` or
    // ends exactly at `from` is left out. The end is bound twice, once for each branch, so the
    // order of the values must follow the placeholders.
    if (to) {
        const fnd::Value end(to->timeIntervalSince1970());
        return planItemsOf(
            "SELECT * FROM `planItem` WHERE ((beginDate < ? AND endDate = 0) OR (beginDate < ? "
            "AND endDate > ?)) AND `parentPrimaryKey`=? AND `isIncome` = ?" +
                nonZero + " ORDER BY `beginDate` DESC",
            {end, end, fnd::Value(from.timeIntervalSince1970()), key, flow});
    }
    // Without an end there is no limit on beginDate, so lines that start after `from` are returned
    // too, newest first.
    return planItemsOf(
        "SELECT * FROM `planItem` WHERE (endDate > ? OR endDate = 0) AND `parentPrimaryKey`=? "
        "AND `isIncome` = ?" +
            nonZero + " ORDER BY `beginDate` DESC",
        {fnd::Value(from.timeIntervalSince1970()), key, flow});
}

// Adds the category's lines to the record, oldest first, the reverse of planItemArray. Zero sums
// are kept, and the record is not cleared beforehand. A null category leaves it untouched.
void PlanItemLogic::fillPlanItemsBudgetInfo(BudgetInfo& record,
                                            const std::shared_ptr<Categories>& category) {
    if (!category) {
        return;
    }
    const fnd::Value key(category->primaryKey());
    const fnd::Value flow(int64_t(category->isIncome() ? 1 : 0));
    PlanItemList items;
    // The record's begin date matters only together with an end date. A record without an end
    // takes every line of the category and flow, even those over before it begins.
    if (record.endDate()) {
        const fnd::Value end(plan_dates::storedSeconds(record.endDate()));
        items = planItemsOf(
            "SELECT * FROM `planItem` WHERE ((beginDate <? AND endDate = 0) OR (endDate >? AND "
            "beginDate <?)) AND `parentPrimaryKey`=? AND `isIncome` = ? ORDER BY `beginDate` ASC",
            {end, fnd::Value(plan_dates::storedSeconds(record.beginDate())), end, key, flow});
    } else {
        items = planItemsOf(
            "SELECT * FROM `planItem` WHERE `parentPrimaryKey`=? AND `isIncome` = ? ORDER BY "
            "`beginDate` ASC",
            {key, flow});
    }
    for (const auto& item : items) {
        record.addPlanItem(item);
    }
}

// Loads the lines of several categories with one statement. Unlike planItemArray it filters
// neither by flow nor by sum and promises no order, so callers must not rely on one.
PlanItemLogic::PlanItemList PlanItemLogic::getCurrentPlanItemsForCategories(
    const CategoryList& categories, fnd::Date beginDate, fnd::Date endDate) {
    if (categories.empty()) {
        return {};
    }
    // Null entries are skipped. The keys are bound as a single value that json_each turns into
    // rows, so the statement text does not change with their number.
    std::vector<std::string> keys;
    for (const auto& category : categories) {
        if (category) {
            keys.push_back(category->primaryKey());
        }
    }
    return planItemsOf(
        "SELECT * FROM planItem WHERE ((beginDate <= ?1 OR beginDate >= ?2) AND (endDate == 0 OR "
        "endDate > ?2) ) AND parentPrimaryKey IN (SELECT value FROM json_each(?3))",
        {fnd::Value(OVDateBounds::toGlobalTime(endDate).timeIntervalSince1970()),
         fnd::Value(OVDateBounds::toGlobalTime(beginDate).timeIntervalSince1970()),
         ledger_statements::keyList(keys)});
}

// Returns the non-zero lines of both flows that began at or before the date and have an endDate
// below it. The stored 0 of an open line is below it as well, so open lines are included: for 1
// March, a January line and an open line from 1 March both match.
PlanItemLogic::PlanItemList PlanItemLogic::getPlanItemsForCategory(
    const std::shared_ptr<Categories>& category, fnd::Date beforeDate) {
    if (!category) {
        return {};
    }
    return planItemsOf(
        "SELECT * FROM planItem WHERE sum <> 0 AND (beginDate <= ?2 AND endDate < ?2) AND "
        "parentPrimaryKey = ?1",
        {fnd::Value(category->primaryKey()), fnd::Value(plan_dates::storedSeconds(beforeDate))});
}

// Finds the one currency the category plans in. A single currency among the matching lines wins;
// with no such lines the category's own currency is used; a mix falls back to the default one.
std::shared_ptr<Currency> PlanItemLogic::currencyForCategory(
    const std::shared_ptr<Categories>& category, const std::optional<fnd::Date>& from,
    const std::optional<fnd::Date>& to) {
    if (!category) {
        return defaultCurrency();
    }
    auto owner = provider();
    // Direct subcategories count along with the category, deleted ones included, because the
    // subquery does not test isDeleted. Lines with a zero sum, or with a set endDate that is not
    // after beginDate, have no say.
    std::string sql =
        "SELECT DISTINCT `currencyKey` FROM `planItem` WHERE (`parentPrimaryKey`= ? OR "
        "`parentPrimaryKey` in (SELECT `primaryKey` FROM `category` WHERE "
        "`category`.`parentPrimaryKey` = ?)) AND `isIncome` = ? AND `sum` <> 0 AND (`beginDate` "
        "< `endDate` OR `endDate` == 0)";
    std::vector<fnd::Value> values = {fnd::Value(category->primaryKey()),
                                      fnd::Value(category->primaryKey()),
                                      fnd::Value(int64_t(category->isIncome() ? 1 : 0))};
    // The period narrows the search only when both dates are given; a single one is ignored and
    // lines of any time decide.
    if (from && to) {
        sql += " AND ((beginDate <? AND endDate = 0) OR (endDate >? AND beginDate <?))";
        const int64_t end = plan_dates::storedSeconds(OVDateBounds::endOfGlobalDay(*to));
        values.insert(values.end(),
                      {fnd::Value(plan_dates::storedSeconds(*to)),
                       fnd::Value(plan_dates::storedSeconds(OVDateBounds::startOfGlobalDay(*from))),
                       fnd::Value(end)});
    }
    std::vector<std::string> keys;
    if (owner) {
        StatementPtr statement = owner->prepareStatement(sql);
        const StatementPtr keep = statement;
        if (statement && statement->bindValues(values) == SQLITE_OK) {
            // Two distinct keys already show that the plan is mixed, so reading further rows would
            // not change the answer.
            while (owner->sqlite3_step(statement) == SQLITE_ROW && keys.size() < 2) {
                keys.push_back(statementColumnString(keep, 0));
            }
        }
        owner->sqlite_finalize(keep);
    }
    auto currencies = owner ? owner->getLogic<CurrencyLogic>() : nullptr;
    // A key that getCurrency cannot resolve falls through to the default currency. The category's
    // own currency is not tried then, as the list of keys is not empty.
    if (keys.size() == 1 && currencies) {
        if (auto currency = currencies->getCurrency(keys.front())) {
            return currency;
        }
    }
    if (keys.empty() && category->currency()) {
        return category->currency();
    }
    return defaultCurrency();
}

// With no period, an old line in another currency is enough to make the plan count as mixed.
std::shared_ptr<Currency> PlanItemLogic::currencyForCategory(
    const std::shared_ptr<Categories>& category) {
    return currencyForCategory(category, std::nullopt, std::nullopt);
}

// Turns the list into the keys that lines are looked up by. A category without subcategories
// stands for itself, while a parent is replaced by its live children, so lines stored directly
// under the parent are not found. It goes one level down only. A key may appear twice if a parent
// and its child are both listed; the IN condition still takes each row once.
std::vector<std::string> PlanItemLogic::requestCategory(const CategoryList& categories) {
    std::vector<std::string> keys;
    for (const auto& category : categories) {
        if (!category) {
            continue;
        }
        if (!category->hasSubcategoriesStrong()) {
            keys.push_back(category->primaryKey());
            continue;
        }
        for (const auto& child : category->categoryArray()) {
            if (child && !child->isDeleted()) {
                keys.push_back(child->primaryKey());
            }
        }
    }
    return keys;
}

// MARK: - Plan sum

double PlanItemLogic::planTotalOfCategory(const std::string& key, const PlanItemList& items,
                                          fnd::Date from, fnd::Date to,
                                          const std::shared_ptr<Currency>& currency,
                                          bool withRollover) {
    // Each line is converted before it is added, because the lines of one category may be in
    // different currencies.
    double total = 0;
    for (const auto& item : items) {
        total += plan_dates::convert(item->sumForPeriodFrom(from, to), item->currency(), currency);
    }
    // The rollover needs a plan to attach to. If the lines cancel out, such as 50 and -50, the
    // total is returned without it.
    if (!withRollover || Money(total).isZero()) {
        return total;
    }
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    auto category = categoryOfKey(key);
    if (!categories || !category || !category->rollover()) {
        return total;
    }
    // What is carried over stops at the end of the day before the period: for a period from 1
    // March 2025 that is the end of 28 February, so the period's own days are not counted in it.
    const fnd::Date rolloverEnd = OVDateBounds::endOfDay(OVDateBounds::startOfPreviousDay(from));
    const double rollover = categories->rolloverPlanForCategory(category, rolloverEnd);
    return total + plan_dates::convert(rollover, category->currency(), currency);
}

// Sums the plan category by category, clipping each at zero before adding. Outside
// kContentCategories the category list is ignored and the flow alone selects the lines.
double PlanItemLogic::planSumForCategoryArray(const CategoryList& categories, fnd::Date from,
                                              fnd::Date to,
                                              const std::shared_ptr<Currency>& currency,
                                              int32_t contentType) {
    const fnd::Date now = fnd::Date::now();
    // Rollover is added only while the current moment lies inside the period, with the last day
    // counted to its end; past and future periods show the bare plan.
    const bool withRollover = from <= now && now <= OVDateBounds::endOfDay(to);

    std::string condition;
    std::vector<fnd::Value> extra;
    if (contentType == kContentCategories) {
        const std::vector<std::string> keys = requestCategory(categories);
        if (keys.empty()) {
            return 0;  // nothing to plan for; no statement without a category condition
        }
        condition = " AND `parentPrimaryKey` IN (SELECT value FROM json_each(?))";
        extra.push_back(ledger_statements::keyList(keys));
        // The test looks at the list as passed in, not at the expanded keys, so one parent with
        // many children still gets the flow filter. With several categories, lines of both flows
        // are added together.
        if (categories.size() == 1 && categories.front()) {
            condition += " AND `isIncome` = ?";
            extra.emplace_back(int64_t(categories.front()->isIncome() ? 1 : 0));
        }
    } else {
        // Every type but expense starts from the income lines, including income minus expense,
        // whose other side is subtracted at the end.
        condition = " AND `isIncome` = ?";
        extra.emplace_back(int64_t(contentType == kContentExpense ? 0 : 1));
    }

    const fnd::Value end(plan_dates::storedSeconds(OVDateBounds::endOfGlobalDay(to)));
    const fnd::Value begin(plan_dates::storedSeconds(OVDateBounds::startOfGlobalDay(from)));
    // Loads and sums one set of lines. The period values come first, since their placeholders
    // precede those in `where`. Grouping by category is needed for the clipping and for adding a
    // rollover once per category instead of once per line; a category without a line in the period
    // gets no group and so no rollover.
    auto load = [&](const std::string& where, const std::vector<fnd::Value>& whereValues) {
        std::vector<fnd::Value> values = {end, begin, end};
        values.insert(values.end(), whereValues.begin(), whereValues.end());
        std::map<std::string, PlanItemList> byCategory;
        for (const auto& item : planItemsOf("SELECT * FROM `planItem` WHERE ((beginDate <? AND "
                                            "endDate = 0) OR (endDate >? AND beginDate <?))" +
                                                where,
                                            values)) {
            byCategory[item->parentPrimaryKey()].push_back(item);
        }
        double sum = 0;
        for (const auto& [key, items] : byCategory) {
            const double total = planTotalOfCategory(key, items, from, to, currency, withRollover);
            if (total > 0) {
                sum += total;  // a category whose plan and rollover come out negative adds nothing
            }
        }
        return sum;
    };
    double result = load(condition, extra);
    // The expense side is clipped by category on its own before the subtraction, so the result
    // itself may be negative.
    if (contentType == kContentIncomeMinusExpense) {
        result -= load(" AND `isIncome` = ?", {fnd::Value(int64_t(0))});
    }
    return result;
}

// Sums the given lines as they are: no rollover and no clipping, so a negative line lowers the
// result, unlike in planSumForCategoryArray.
double PlanItemLogic::planSumForPeriodArray(const PlanItemList& items, fnd::Date from, fnd::Date to,
                                            const std::shared_ptr<Currency>& currency) {
    double sum = 0;
    for (const auto& item : items) {
        if (item) {
            sum +=
                plan_dates::convert(item->sumForPeriodFrom(from, to), item->currency(), currency);
        }
    }
    return sum;
}

// MARK: - Actual sums

double PlanItemLogic::factSumForCategoryArray(const CategoryList& categories, fnd::Date from,
                                              fnd::Date to,
                                              const std::shared_ptr<Currency>& currency,
                                              int32_t contentType) {
    auto owner = provider();
    if (!owner) {
        return 0;
    }
    // The type starts as requested and is replaced by a plain side once a category list is in
    // play.
    int32_t type = contentType;
    std::string categoryCondition;
    // The values match ?1 to ?3: target rate, begin and end. An amount is multiplied by the target
    // rate and divided by that of the account's currency, so 25 at rate 1.25 becomes 20 at rate 1.
    // Without a target currency the rate is 1.
    std::vector<fnd::Value> values = {
        fnd::Value(currency ? currency->rate() : 1.0), fnd::Value(from.timeIntervalSince1970()),
        fnd::Value(OVDateBounds::endOfDay(to).timeIntervalSince1970())};
    if (contentType == kContentCategories && !categories.empty()) {
        const std::vector<std::string> keys = requestCategory(categories);
        if (keys.empty()) {
            // Parents whose subcategories are all deleted stand for no lines at all.
            return 0;
        }
        // "+" keeps the lines' category index out: the date index narrows a period better.
        categoryCondition = " AND +st.categoryPrimaryKey IN (SELECT value FROM json_each(?4))";
        values.push_back(ledger_statements::keyList(keys));
        // The last category of the list decides which side is returned, so a list should hold
        // categories of one flow.
        type =
            categories.back() && categories.back()->isIncome() ? kContentIncome : kContentExpense;
    }
    // One pass: each side summed apart, so that an empty side counts as 0.
    const std::string sql =
        std::string("SELECT TOTAL(CASE WHEN ") + psum::kIncomeSide +
        " THEN st.sum * ?1 / c.rate ELSE 0 END), TOTAL(CASE WHEN " + psum::kExpenseSide +
        " THEN st.sum * ?1 / c.rate ELSE 0 END) FROM transactions AS t JOIN balance AS b ON "
        "b.primaryKey = t.cashFlowPrimaryKey JOIN currency AS c ON c.key = b.currencyKey JOIN "
        "splitTransaction AS st ON st.transactionsPrimaryKey = t.primaryKey WHERE t.isDeleted = 0 "
        "AND (t.transactionClassType = 0 OR t.transactionClassType = 3) AND t.date >= ?2 AND "
        "t.date <= ?3" +
        categoryCondition;
    // Both sums stay 0 if the statement cannot be prepared, bound or stepped, so a failure looks
    // the same as a period without transactions.
    double income = 0;
    double expense = 0;
    {
        CachedStatement statement(*owner, sql);
        if (statement && statement.get()->bindValues(values) == SQLITE_OK &&
            statement.step() == SQLITE_ROW) {
            income = statementColumnDouble(statement.get(), 0);
            expense = statementColumnDouble(statement.get(), 1);
        }
    }
    // The default branch serves kContentCategories with an empty list and adds both sides instead
    // of netting them: 110 and 50 give 160.
    switch (type) {
        case kContentIncome:
            return income;
        case kContentExpense:
            return expense;
        case kContentIncomeMinusExpense:
            return income - expense;
        default:
            return income + expense;
    }
}

// A missing begin gives 0. A null category passes on an empty list, which yields income plus
// expense of all categories, not 0.
double PlanItemLogic::factSumForCategory(const std::shared_ptr<Categories>& category,
                                         const std::optional<fnd::Date>& from, fnd::Date to,
                                         const std::shared_ptr<Currency>& currency) {
    if (!from) {
        return 0;
    }
    CategoryList list;
    if (category) {
        list.push_back(category);
    }
    return factSumForCategoryArray(list, *from, to, currency, kContentCategories);
}

// Sums whole transactions from memory, not their category lines. Type, class and deletion are not
// checked here, so the caller must pass only the transactions that should count.
double PlanItemLogic::factSumForPeriodArray(
    const std::vector<std::shared_ptr<Transaction>>& transactions, fnd::Date from, fnd::Date to,
    const std::shared_ptr<Currency>& currency) {
    // Expects `to` at the start of its day: 86399 seconds later is 23:59:59, and a transaction at
    // that very second still counts.
    const fnd::Date last = to.addingTimeInterval(86399);
    double sum = 0;
    for (const auto& transaction : transactions) {
        if (!transaction || !transaction->date() || *transaction->date() < from ||
            *transaction->date() > last) {
            continue;
        }
        auto account = transaction->cashFlow();
        sum += plan_dates::convert(transaction->sum(), account ? account->currency() : nullptr,
                                   currency);
    }
    return sum;
}

}  // namespace orv
