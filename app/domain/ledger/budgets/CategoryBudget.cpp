/*
 * Builds the budget records of a period: which categories appear, what was planned, what was
 * actually booked and what rolls over from earlier periods. getBudgetArrayForPeriodFrom lists the
 * categories, has fillListBudgetArray fill the records, then sorts and stores them. The rollover
 * pass works through the same plan fields that the plan pass later fills for the period itself, so
 * the two cannot change places. Grouped SQL yields actual amounts in the default currency, by
 * dividing by the account's rate, and they are then converted to each record's currency. Apart
 * from the records, fillCurrentBudgetForCategoryArray writes the current period's sums onto the
 * categories themselves.
 */
#include "app/domain/ledger/budgets/CategoryBudget.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PlanDates.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {

namespace category_budget {

bool isTopLevel(const Categories& category) {
    return category.parentCategoryPrimaryKey().empty();
}

// The actual types of a flow: the first alone counts lines without category.
struct FactTypes {
    int64_t first, second, third;
};
// An expense flow gives {0, 3, 6}: lines of type 0 count with or without a category, lines of
// types 3 and 6 only when they carry one.
FactTypes factTypesOf(bool income) {
    return income ? FactTypes{1, 4, 5} : FactTypes{0, 3, 6};
}
FactTypes factTypesOf(const Categories& category) {
    return factTypesOf(category.isIncome());
}

// An open end becomes the largest double, so the SQL keeps its upper date test and the test shuts
// out no date.
double secondsOrLargest(const std::optional<fnd::Date>& date) {
    return date ? date->timeIntervalSince1970() : std::numeric_limits<double>::max();
}

// One record whose rollover is filled: the range starts at its first plan's day; a
// sub-record's rollover is added to its parent's.
struct RolloverJob {
    BudgetInfoPtr record;
    // Null when the record stands at the top level itself; its amounts are then not passed on to
    // another record.
    BudgetInfoPtr parent;
    fnd::Date start;
    // When false, only the plan side is worked out and the record's category is left out of the
    // shared statement over the split lines.
    bool withFact;
};

// What a rolling category's actual amount counts of the split lines: its flow's types from the
// start of its range, summed per account (by the account's index).
struct RolloverRange {
    double since;
    FactTypes types;
    // Empty when the range is made and sized once the accounts have been read. The sums stay in
    // each account's own currency until all lines are in.
    std::vector<double> byAccount;
};

}  // namespace category_budget

namespace cbud = category_budget;

// MARK: - Uncategorized category

std::shared_ptr<Categories> CategoryBudget::unCategorizedCategory(int64_t flowType) {
    // One object is kept per flow, slot 0 for income and slot 1 for any other value, and built
    // under the lock on first use. Callers get the same pointer every time, which lets the pointer
    // comparison in getListBudgetArrayForPeriodFrom list it just once.
    const bool income = flowType == Categories::kIncome;
    std::lock_guard<std::mutex> guard(uncategorizedMutex_);
    std::shared_ptr<Categories>& kept = uncategorized_[income ? 0 : 1];
    if (!kept) {
        kept = Categories::create();
        // Split lines without a category carry an empty key, so with this key their sum is found
        // under the same name as any other category's.
        kept->setPrimaryKey("");
        kept->setFlowType(income ? Categories::kIncome : Categories::kExpense);
        kept->setHidden(true);
        kept->setForUncategorized(true);
        if (auto type = TransactionType::openProfileTypeWithIdentifier(income ? 1 : 0)) {
            kept->setImageName(type->imageName());
        }
    }
    // Set on every call and not just at creation, so the kept object follows a change in the
    // localized text.
    kept->setName(OVTextServices::shared()->localizedStringForKey("NoCategoryBudget"));
    return kept;
}

// MARK: - Records of a period

std::vector<BudgetInfoPtr> CategoryBudget::getBudgetArrayForPeriodFrom(fnd::Date from, fnd::Date to,
                                                                       bool isIncome,
                                                                       int32_t loadType) {
    // Categories that have actual lines but no plan are listed only for kLoadAll; other load types
    // list planned categories alone.
    std::vector<BudgetInfoPtr> records =
        getListBudgetArrayForPeriodFrom(from, to, isIncome, loadType == kLoadAll);
    fillListBudgetArray(records, from, to, loadType);
    for (const auto& record : records) {
        std::vector<BudgetInfoPtr> subItems = record->subItems();
        // The order depends on the filled sums, so sorting has to come after fillListBudgetArray.
        // Sub-records are ordered within their parent, apart from the outer sort.
        sortCategoryArray(subItems);
        record->setSubItems(std::move(subItems));
    }
    sortCategoryArray(records);
    store_.setArrayBudgetOfPeriod(isIncome, records);
    return records;
}

// Collects the categories in two steps: first those with a non-zero plan that touches the period,
// then, if asked, those with actual lines of the flow. The records returned carry category, dates
// and grouping, but no amounts yet.
std::vector<BudgetInfoPtr> CategoryBudget::getListBudgetArrayForPeriodFrom(fnd::Date from,
                                                                           fnd::Date to,
                                                                           bool isIncome,
                                                                           bool showNotPlanBudget) {
    const fnd::Date periodEnd = OVDateBounds::endOfDay(to);
    Categories::List categories;
    // Duplicates are recognised by pointer, so this relies on the store returning the same object
    // for the same key. Top-level categories are checked again by key when the records are made;
    // subcategories are not.
    auto addOnce = [&categories](const std::shared_ptr<Categories>& category) {
        if (category &&
            std::find(categories.begin(), categories.end(), category) == categories.end()) {
            categories.push_back(category);
        }
    };

    // Plans are kept as global days, so the bounds are converted for this query, while the query
    // on transactions below compares local seconds. A plan with endDate 0 is open-ended and only
    // has to begin before the period's end; one with an end date must also end after the period's
    // start.
    const fnd::Value end(plan_dates::storedSeconds(OVDateBounds::endOfGlobalDay(periodEnd)));
    for (const auto& key : store_.keysOf(
             "SELECT DISTINCT `parentPrimaryKey` FROM `planItem` WHERE ((beginDate <? AND "
             "endDate = 0) OR (endDate >? AND beginDate <?)) AND `isIncome`=? AND `sum` <> 0 "
             "ORDER BY `beginDate` ASC",
             {end, fnd::Value(plan_dates::storedSeconds(OVDateBounds::startOfGlobalDay(from))), end,
              fnd::Value(int64_t(isIncome ? 1 : 0))})) {
        auto category = key.empty() ? nullptr : store_.getCategory(key);
        // A deleted category is not listed for its plan. It can still come in through its actual
        // lines below, where the flag is not tested.
        if (category && !category->isDeleted()) {
            addOnce(category);
        }
    }

    if (showNotPlanBudget) {
        // These type numbers repeat those of factTypesOf and must change together with them;
        // otherwise a category could be listed without its sum or have a sum and not be listed.
        const std::string side = isIncome
                                     ? "(t.transactionType = 1 OR (t.transactionType IN (4, 5) AND "
                                       "st.categoryPrimaryKey <> ''))"
                                     : "(t.transactionType = 0 OR (t.transactionType IN (3, 6) AND "
                                       "st.categoryPrimaryKey <> ''))";
        for (const auto& key : store_.keysOf(
                 "SELECT DISTINCT st.categoryPrimaryKey FROM transactions AS t JOIN "
                 "splitTransaction AS st ON st.transactionsPrimaryKey = t.primaryKey WHERE "
                 "t.isDeleted = 0 AND t.date <= ? AND t.date >= ? AND " +
                     side + " AND (t.transactionClassType = 0 OR t.transactionClassType = 3)",
                 {fnd::Value(periodEnd.timeIntervalSince1970()),
                  fnd::Value(from.timeIntervalSince1970())})) {
            // Both an empty key and a key for which the store finds no category lead to the flow's
            // uncategorized category.
            auto category = key.empty() ? nullptr : store_.getCategory(key);
            addOnce(category ? category
                             : unCategorizedCategory(isIncome ? Categories::kIncome
                                                              : Categories::kExpense));
        }
    }

    std::vector<BudgetInfoPtr> records =
        arrayCategoryWithoutSubCategoryWithArray(categories, from, to);
    // Fresh rates for the figures.
    if (auto currencies = std::dynamic_pointer_cast<CurrencyLogic>(store_.linked("Currency"))) {
        // Takes in the currency in use and the category's own one, for records and sub-records
        // alike, so that fillListBudgetArray, which runs afterwards, converts with reloaded rates.
        auto reload = [&currencies](const BudgetInfoPtr& record) {
            if (auto category = record->category()) {
                if (auto actual = category->actualCurrency()) {
                    currencies->reloadObject(actual);
                }
                if (auto own = category->currency()) {
                    currencies->reloadObject(own);
                }
            }
        };
        for (const auto& record : records) {
            reload(record);
            for (const auto& sub : record->subItems()) {
                reload(sub);
            }
        }
    }
    return records;
}

std::vector<BudgetInfoPtr> CategoryBudget::arrayCategoryWithoutSubCategoryWithArray(
    const Categories::List& categories, fnd::Date from, fnd::Date to) {
    // Turns the flat list into two levels, in order of first appearance. With A1 a subcategory of
    // A, the list A1, A, B gives A holding A1, then B: A1 brings in the record of A, and A itself
    // is skipped when its turn comes.
    std::vector<BudgetInfoPtr> records;
    // Searches the top level only; keys of sub-records are not found.
    auto recordOfKey = [&records](const std::string& key) -> BudgetInfoPtr {
        for (const auto& record : records) {
            if (record->primaryKey() == key) {
                return record;
            }
        }
        return nullptr;
    };
    for (const auto& category : categories) {
        if (!category) {
            continue;
        }
        auto record = std::make_shared<BudgetInfo>(category, from, to);
        if (category->forUncategorized() || cbud::isTopLevel(*category)) {
            // A parent already listed for one of its subcategories is not listed twice.
            if (!recordOfKey(category->primaryKey())) {
                records.push_back(record);
            }
            continue;
        }
        if (auto parentRecord = recordOfKey(category->parentCategoryPrimaryKey())) {
            parentRecord->addSubItem(record);
            continue;
        }
        auto parent = category->parentCategory();
        // A subcategory whose parent object cannot be had stands as a record of its own, so its
        // amounts are not lost from the list.
        if (!parent) {
            records.push_back(record);
            continue;
        }
        auto parentRecord = std::make_shared<BudgetInfo>(parent, from, to);
        parentRecord->addSubItem(record);
        records.push_back(parentRecord);
    }
    return records;
}

// Currencies are set first because every later step converts into the record's currency. Without
// the plan logic the method returns at once and the records stay as they came.
void CategoryBudget::fillListBudgetArray(const std::vector<BudgetInfoPtr>& records, fnd::Date from,
                                         fnd::Date to, int32_t loadType) {
    auto plans = std::dynamic_pointer_cast<PlanItemLogic>(store_.linked("PlanItem"));
    if (!plans) {
        return;
    }
    const fnd::Date now = fnd::Date::now();
    // Rollover is worked out only when the period contains the present moment; for past and future
    // periods the records' rollover stays cleared.
    const bool current = OVDateBounds::startOfDay(from) <= now && now <= OVDateBounds::endOfDay(to);
    auto setCurrencies = [&](const BudgetInfoPtr& record) {
        if (auto category = record->category()) {
            // The record takes the currency that applies to this period, the category the one
            // found without a period. The uncategorized category is one object shared by all
            // calls, and its currency is not touched here.
            record->setCurrency(plans->currencyForCategory(category, from, to));
            if (!category->forUncategorized()) {
                category->setCurrency(plans->currencyForCategory(category));
            }
        }
    };
    for (const auto& record : records) {
        setCurrencies(record);
        for (const auto& sub : record->subItems()) {
            setCurrencies(sub);
        }
    }
    // Rollover: every record that carries one is found first, so that the actual amounts of
    // all their ranges come from one grouped statement.
    const fnd::Date rolloverEnd = OVDateBounds::endOfDay(OVDateBounds::startOfPreviousDay(from));
    std::vector<cbud::RolloverJob> jobs;
    for (const auto& record : records) {
        auto category = record->category();
        // Comes before the checks that may skip the record, so no rollover from an earlier fill
        // survives. It also gives the parents a start of zero for the additions below.
        record->clearRollover();
        if (!category || !current || !category->rolloverWithSubItem()) {
            continue;
        }
        // A category without subcategories rolls over by itself, with its actual amounts whatever
        // the load type. Otherwise only the sub-records whose category has its rollover flag set
        // get a job, and the parent receives their total.
        if (!category->hasSubcategoriesStrong()) {
            addRolloverJob(jobs, record, nullptr, true);
            continue;
        }
        for (const auto& sub : record->subItems()) {
            auto subCategory = sub->category();
            if (subCategory && subCategory->rollover()) {
                addRolloverJob(jobs, sub, record, loadType == kLoadAll);
            }
        }
    }
    fillRollovers(jobs, rolloverEnd);
    // Can run only once fillRollovers has filled the sub-records. Each amount is converted from
    // the sub-record's currency to the parent's before it is added, as the two may differ.
    for (const auto& job : jobs) {
        if (!job.parent) {
            continue;
        }
        job.parent->setRolloverPlanSum(job.parent->rolloverPlanSum() +
                                       plan_dates::convert(job.record->rolloverPlanSum(),
                                                           job.record->currency(),
                                                           job.parent->currency()));
        job.parent->setRolloverFactSum(job.parent->rolloverFactSum() +
                                       plan_dates::convert(job.record->rolloverFactSum(),
                                                           job.record->currency(),
                                                           job.parent->currency()));
    }
    for (const auto& record : records) {
        fillPlan(*record, from, to);
    }
    if (loadType == kLoadAll) {
        fillFacts(records, from, to);
    }
}

// MARK: - Plan, actual and rollover of a record

void CategoryBudget::fillSubItemPlan(BudgetInfo& record, fnd::Date from, fnd::Date to,
                                     PlanPeriodSteps* steps) {
    // Cleared before the early return, so a record without a category ends up with no plan rather
    // than with the previous one.
    record.clearPlan();
    auto plans = std::dynamic_pointer_cast<PlanItemLogic>(store_.linked("PlanItem"));
    auto category = record.category();
    if (!plans || !category) {
        return;
    }
    // Plan dates are global days: the local period is compared in that form.
    double sum = 0;
    // The items are picked by global days, but each item's share is then computed with the local
    // bounds. That share is in the item's own currency and is converted before it joins the sum.
    for (const auto& item : plans->planItemArray(category, OVDateBounds::startOfGlobalDay(from),
                                                 OVDateBounds::endOfGlobalDay(to))) {
        record.addPlanItem(item);
        const double planned =
            steps ? item->sumForPeriodFrom(from, to, *steps) : item->sumForPeriodFrom(from, to);
        sum += plan_dates::convert(planned, item->currency(), record.currency());
    }
    record.setPlanSum(sum);
}

// A category with subcategories gets its plan from its sub-records alone: their converted sums are
// added up and their plan items are joined into the parent's list. Plan items attached to the
// parent itself do not enter here.
void CategoryBudget::fillPlan(BudgetInfo& record, fnd::Date from, fnd::Date to) {
    auto category = record.category();
    if (!category || !category->hasSubcategoriesStrong()) {
        fillSubItemPlan(record, from, to);
        return;
    }
    record.clearPlan();
    double sum = 0;
    for (const auto& sub : record.subItems()) {
        fillSubItemPlan(*sub, from, to);
        sum += plan_dates::convert(sub->planSum(), sub->currency(), record.currency());
        for (const auto& item : sub->planItems()) {
            record.addPlanItem(item);
        }
    }
    record.setPlanSum(sum);
}

// Asks PlanItemLogic for a single record's amount, already in the record's currency. fillFacts
// does the same job for a whole list with grouped statements in the default currency.
void CategoryBudget::fillSubItemFact(BudgetInfo& record, fnd::Date from, fnd::Date to) {
    record.clearFact();
    auto plans = std::dynamic_pointer_cast<PlanItemLogic>(store_.linked("PlanItem"));
    if (plans) {
        record.setFactSum(
            plans->factSumForCategory(record.category(), from, to, record.currency()));
    }
}

// Splits parents and single categories as fillPlan does, with one request for each sub-record.
void CategoryBudget::fillFact(BudgetInfo& record, fnd::Date from, fnd::Date to) {
    auto category = record.category();
    if (!category || !category->hasSubcategoriesStrong()) {
        fillSubItemFact(record, from, to);
        return;
    }
    record.clearFact();
    double sum = 0;
    for (const auto& sub : record.subItems()) {
        fillSubItemFact(*sub, from, to);
        sum += plan_dates::convert(sub->factSum(), sub->currency(), record.currency());
    }
    record.setFactSum(sum);
}

// Needs at most two statements for the whole list, one for each flow. It first gathers the keys by
// flow, then runs the statements, then hands the amounts back to the records by category key.
void CategoryBudget::fillFacts(const std::vector<BudgetInfoPtr>& records, fnd::Date from,
                               fnd::Date to) {
    auto currencies = std::dynamic_pointer_cast<CurrencyLogic>(store_.linked("Currency"));
    const std::shared_ptr<Currency> defaultCurrency =
        currencies ? currencies->getDefaultCurrency() : nullptr;
    Categories::List categories = BudgetInfo::getCategoryArrayFromBudgetArray(records);
    if (categories.empty()) {
        return;
    }
    // The records' keys are counted by the types of the list's first category's flow, each
    // parent's subcategories by those of its first subcategory's. The keys of one flow are
    // asked in one grouped statement, so that the period's lines are read once a flow rather
    // than once more for every parent.
    std::map<bool, Categories::List> asked;
    // Returns the flow under which the list's sums will be found, or nothing if the list is empty
    // or begins with null, in which case amountOf yields 0. A key may be gathered twice without
    // harm, because the SQL only tests whether a key is in the list.
    auto ask = [&asked](const Categories::List& list) -> std::optional<bool> {
        if (list.empty() || !list.front()) {
            return std::nullopt;
        }
        const bool income = list.front()->isIncome();
        Categories::List& keys = asked[income];
        keys.insert(keys.end(), list.begin(), list.end());
        return income;
    };
    const std::optional<bool> ownFlow = ask(categories);
    // Runs parallel to the records by index; an entry stays empty for a record without
    // subcategories.
    std::vector<std::optional<bool>> childFlows(records.size());
    for (size_t index = 0; index < records.size(); ++index) {
        auto category = records[index]->category();
        if (category && category->hasSubcategoriesStrong()) {
            // All the category's subcategories are asked for, but only those that have a
            // sub-record are read back below.
            childFlows[index] = ask(category->categoryArray());
        }
    }
    std::map<bool, std::map<std::string, double>> sums;
    for (const auto& [income, list] : asked) {
        // getFactSumForCategories takes its types from the first category it is given. Each
        // gathered list begins with a category of the flow it is filed under, so the types fit.
        sums[income] = getFactSumForCategories(list, from, to);
    }
    auto amountOf = [&](const std::optional<bool>& flow, const BudgetInfo& record) {
        double amount = 0;
        if (flow) {
            const auto& flowSums = sums[*flow];
            auto found = flowSums.find(record.primaryKey());
            // The grouped result has no row for a category without lines, so a missing key means
            // an amount of 0.
            amount = found == flowSums.end() ? 0 : found->second;
        }
        return plan_dates::convert(amount, defaultCurrency, record.currency());
    };
    for (size_t index = 0; index < records.size(); ++index) {
        const BudgetInfoPtr& record = records[index];
        auto category = record->category();
        record->clearFact();
        if (!category || !category->hasSubcategoriesStrong()) {
            record->setFactSum(amountOf(ownFlow, *record));
            continue;
        }
        double sum = 0;
        for (const auto& sub : record->subItems()) {
            sub->clearFact();
            sub->setFactSum(amountOf(childFlows[index], *sub));
            sum += plan_dates::convert(sub->factSum(), sub->currency(), record->currency());
        }
        record->setFactSum(sum);
    }
}

// Does for a single record what addRolloverJob and fillRollovers do for a list. The record's plan,
// and for kLoadAll its fact, are left holding the sums of the rollover range, so the period's own
// amounts must be filled after this call.
void CategoryBudget::fillRollover(BudgetInfo& record, fnd::Date to, int32_t loadType) {
    record.clearRollover();
    auto category = record.category();
    std::shared_ptr<PlanItem> first =
        category ? store_.firstNoDeletedPlanItemForCategory(category) : nullptr;
    if (!first || !first->beginDate()) {
        return;
    }
    // The plan's first day is held as a global day; it is moved to local time before the day is
    // cut to its start, so the range begins at local midnight.
    const fnd::Date start =
        OVDateBounds::startOfDay(OVDateBounds::toLocalTime(*first->beginDate()));
    // Nothing rolls into the period in which the plan begins.
    if (record.beginDate() && start >= *record.beginDate()) {
        return;
    }
    fillSubItemPlan(record, start, to);
    record.setRolloverPlanSum(record.planSum());
    if (loadType == kLoadAll) {
        fillSubItemFact(record, start, to);
        record.setRolloverFactSum(record.factSum());
    }
}

double CategoryBudget::rolloverPlanForCategory(const std::shared_ptr<Categories>& category,
                                               fnd::Date endDate) {
    // Returns what is left of the plan from the first plan's day up to endDate, in the category's
    // currency: 300 planned and 250 booked give 50, 300 planned and 320 booked give -20. Without
    // plan logic, a plan or its begin date the result is 0.
    auto plans = std::dynamic_pointer_cast<PlanItemLogic>(store_.linked("PlanItem"));
    std::shared_ptr<PlanItem> first =
        category ? store_.firstNoDeletedPlanItemForCategory(category) : nullptr;
    if (!plans || !first || !first->beginDate()) {
        return 0;
    }
    const fnd::Date begin =
        OVDateBounds::startOfDay(OVDateBounds::toLocalTime(*first->beginDate()));
    const double fact = plans->factSumForCategory(category, begin, endDate, category->currency());
    double plan = 0;
    for (const auto& item : plans->planItemArray(category, OVDateBounds::startOfGlobalDay(begin),
                                                 OVDateBounds::endOfGlobalDay(endDate))) {
        plan += plan_dates::convert(item->sumForPeriodFrom(begin, endDate), item->currency(),
                                    category->currency());
    }
    return plan - fact;
}

// Adds no job when the category has no plan with a begin date or the plan starts no earlier than
// the period. Such a record then adds nothing to its parent's rollover either.
void CategoryBudget::addRolloverJob(std::vector<cbud::RolloverJob>& jobs,
                                    const BudgetInfoPtr& record, const BudgetInfoPtr& parent,
                                    bool withFact) {
    auto category = record->category();
    std::shared_ptr<PlanItem> first =
        category ? store_.firstNoDeletedPlanItemForCategory(category) : nullptr;
    if (!first || !first->beginDate()) {
        return;
    }
    const fnd::Date start =
        OVDateBounds::startOfDay(OVDateBounds::toLocalTime(*first->beginDate()));
    // Nothing rolls into the period in which the plan begins.
    if (record->beginDate() && start >= *record->beginDate()) {
        return;
    }
    jobs.push_back({record, parent, start, withFact});
}

void CategoryBudget::fillRollovers(const std::vector<cbud::RolloverJob>& jobs, fnd::Date to) {
    auto currencies = std::dynamic_pointer_cast<CurrencyLogic>(store_.linked("Currency"));
    const std::shared_ptr<Currency> defaultCurrency =
        currencies ? currencies->getDefaultCurrency() : nullptr;
    // Fetched before the loop because one statement serves all jobs; the plan side is still summed
    // job by job.
    const std::map<std::string, double, std::less<>> facts = rolloverFacts(jobs, to);
    // Rolling plans mostly share their rule and first day: their periods are stepped once.
    PlanPeriodSteps steps;
    for (const auto& job : jobs) {
        BudgetInfo& record = *job.record;
        // The record's plan and fact fields serve as working space here: the range's sums are
        // built in them and copied to the rollover fields.
        fillSubItemPlan(record, job.start, to, &steps);
        record.setRolloverPlanSum(record.planSum());
        if (!job.withFact) {
            continue;
        }
        auto found = facts.find(record.primaryKey());
        record.clearFact();
        record.setFactSum(plan_dates::convert(found == facts.end() ? 0 : found->second,
                                              defaultCurrency, record.currency()));
        record.setRolloverFactSum(record.factSum());
    }
}

std::map<std::string, double, std::less<>> CategoryBudget::rolloverFacts(
    const std::vector<cbud::RolloverJob>& jobs, fnd::Date to) {
    // Sums the lines of each rolling category from its own start up to the end of `to` and returns
    // them by key in the default currency. Lines are first added per account and divided by the
    // rate once: lines of 10 and 30 on an account with rate 2 give 40 / 2 = 20.
    std::map<std::string, double, std::less<>> facts;
    auto owner = store_.provider();
    std::map<std::string, cbud::RolloverRange, std::less<>> ranges;
    std::vector<std::string> keys;
    double earliest = std::numeric_limits<double>::max();
    for (const auto& job : jobs) {
        auto category = job.record->category();
        if (!job.withFact || !category) {
            continue;
        }
        const double since = job.start.timeIntervalSince1970();
        // A category that turns up in two jobs keeps its first range and is listed once. Nothing
        // is lost by that, since the start comes from the category's first plan and is the same
        // for both.
        if (ranges
                .emplace(category->primaryKey(),
                         cbud::RolloverRange{since, cbud::factTypesOf(*category), {}})
                .second) {
            keys.push_back(category->primaryKey());
        }
        // The statement has a single lower bound for all ranges. With starts on 1 January and 1
        // April, February lines of both categories are read, and those of the second are dropped
        // by the check against its own start.
        earliest = std::min(earliest, since);
    }
    if (ranges.empty() || !owner) {
        return facts;
    }
    // The accounts by key with their currency's rate; the lines' sums are kept per account
    // and converted once at the end.
    std::map<std::string, size_t, std::less<>> accountIndex;
    std::vector<double> rates;
    {
        StatementPtr statement = owner->prepareStatement(
            "SELECT b.primaryKey, c.rate FROM balance AS b JOIN currency AS c ON c.key = "
            "b.currencyKey");
        const StatementPtr keep = statement;
        while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
            const double rate = statementColumnDouble(keep, 1);
            auto [entry, added] =
                accountIndex.emplace(statementColumnString(keep, 0), rates.size());
            // An account that joins more than one currency row keeps its index and takes the rate
            // of the last row, so its lines still count once.
            if (added) {
                rates.push_back(rate);
            } else {
                rates[entry->second] = rate;
            }
        }
        owner->sqlite_finalize(keep);
    }
    for (auto& [key, range] : ranges) {
        // The number of accounts is known only now. Every index in accountIndex is below this
        // size, which the unchecked access in the line loop depends on.
        range.byAccount.assign(rates.size(), 0.0);
    }
    // One pass over the split lines in table order, for every range of both flows: each line's
    // transaction is then read in the order it was written, where the category index would
    // jump across the whole table for ranges that span years. Each category keeps its own
    // start and its flow's actual types here.
    StatementPtr statement = owner->prepareStatement(
        "SELECT st.categoryPrimaryKey, t.cashFlowPrimaryKey, t.transactionType, t.date, st.sum "
        "FROM splitTransaction AS st NOT INDEXED CROSS JOIN transactions AS t ON t.primaryKey = "
        "st.transactionsPrimaryKey WHERE t.isDeleted = 0 AND (t.transactionClassType = 0 OR "
        "t.transactionClassType = 3) AND t.date >= ?1 AND t.date <= ?2 AND "
        "st.categoryPrimaryKey IN (SELECT value FROM json_each(?3))");
    const StatementPtr keep = statement;
    // The values are bound by position: the earliest start, the end of the last day and the list
    // of keys. If preparing or binding fails, no line is read and every category gets a total of
    // 0.
    if (statement &&
        statement->bindValues({fnd::Value(earliest),
                               fnd::Value(OVDateBounds::endOfDay(to).timeIntervalSince1970()),
                               ledger_statements::keyList(keys)}) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            const char* categoryKey = statementColumnText(keep, 0);
            const char* accountKey = statementColumnText(keep, 1);
            // A NULL column arrives as a null pointer, from which no string_view may be built.
            if (categoryKey == nullptr || accountKey == nullptr) {
                continue;
            }
            // The maps' std::less<> allows a search by string_view, so no string is allocated per
            // line. The text pointers are valid only until the next step of the statement.
            auto range = ranges.find(std::string_view(categoryKey));
            auto account = accountIndex.find(std::string_view(accountKey));
            // Drops lines of accounts that joined no currency and lines dated before their own
            // category's start.
            if (range == ranges.end() || account == accountIndex.end() ||
                statementColumnDouble(keep, 3) < range->second.since) {
                continue;
            }
            // The flow's first type always; the others only on lines with a category.
            const int64_t type = statementColumnInt64(keep, 2);
            const cbud::FactTypes& types = range->second.types;
            if (type == types.first ||
                (*categoryKey != '\0' && (type == types.second || type == types.third))) {
                range->second.byAccount[account->second] += statementColumnDouble(keep, 4);
            }
        }
    }
    owner->sqlite_finalize(keep);
    for (const auto& [key, range] : ranges) {
        double total = 0;
        for (const auto& [account, index] : accountIndex) {
            // An account with rate 0 adds nothing instead of making the total infinite. The SQL
            // sums act alike, as SQLite yields NULL for a division by zero and SUM passes over it.
            if (std::fabs(rates[index]) > 0) {
                total += range.byAccount[index] / rates[index];
            }
        }
        facts.emplace(key, total);
    }
    return facts;
}

void CategoryBudget::fillBudgetForCategoryArray(const Categories::List& categories, fnd::Date from,
                                                fnd::Date to) {
    // The amounts land in the records that budgetInfoFrom hands out; unlike in
    // getBudgetArrayForPeriodFrom they are neither sorted nor stored as the period's list.
    std::vector<BudgetInfoPtr> records;
    for (const auto& category : categories) {
        if (category) {
            records.push_back(category->budgetInfoFrom(from, to));
        }
    }
    fillListBudgetArray(records, from, to, kLoadAll);
}

// MARK: - Actual amounts by SQL

std::map<std::string, double> CategoryBudget::getFactSumForCategories(
    const Categories::List& categories, const std::optional<fnd::Date>& fromDate,
    const std::optional<fnd::Date>& toDate) {
    // Returns amounts in the default currency by category key, with no entry for a category
    // without lines. The types of the first category's flow apply to the whole list, so a list
    // should hold categories of one flow only.
    std::map<std::string, double> sums;
    auto owner = store_.provider();
    if (categories.empty() || !categories.front() || !owner) {
        return sums;
    }
    std::vector<std::string> keys;
    for (const auto& category : categories) {
        if (category) {
            keys.push_back(category->primaryKey());
        }
    }
    const cbud::FactTypes types = cbud::factTypesOf(*categories.front());
    // "+" keeps the lines' category index out: the date index narrows a period better.
    StatementPtr statement = owner->prepareStatement(
        "SELECT SUM(st.sum / c.rate), st.categoryPrimaryKey FROM splitTransaction AS st INNER "
        "JOIN transactions AS t ON st.transactionsPrimaryKey = t.primaryKey INNER JOIN balance AS "
        "b ON t.cashFlowPrimaryKey = b.primaryKey INNER JOIN currency AS c ON b.currencyKey = "
        "c.key WHERE t.isDeleted = 0 AND t.date >= ?1 AND t.date <= ?2 AND "
        "(t.transactionClassType = 0 OR t.transactionClassType = 3) AND ((st.categoryPrimaryKey "
        "= '' AND t.transactionType = ?3) OR (st.categoryPrimaryKey <> '' AND (t.transactionType "
        "= ?3 OR t.transactionType = ?4 OR t.transactionType = ?5))) AND +st.categoryPrimaryKey IN "
        "(SELECT value FROM json_each(?6)) GROUP BY st.categoryPrimaryKey");
    const StatementPtr keep = statement;
    // A missing start is bound as 0, which is the beginning of 1970, and a missing end as the
    // largest double.
    if (statement &&
        statement->bindValues({fnd::Value(fromDate ? fromDate->timeIntervalSince1970() : 0.0),
                               fnd::Value(cbud::secondsOrLargest(toDate)), fnd::Value(types.first),
                               fnd::Value(types.second), fnd::Value(types.third),
                               ledger_statements::keyList(keys)}) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            sums[statementColumnString(keep, 1)] = statementColumnDouble(keep, 0);
        }
    }
    owner->sqlite_finalize(keep);
    return sums;
}

// Gives one category's amount in the default currency. Lines on accounts marked as deleted are
// left out here but counted by getFactSumForCategories, so the two can differ for the same
// category. TOTAL gives 0 where SUM would give NULL when no line matches.
double CategoryBudget::getFactSumForCategory(const std::shared_ptr<Categories>& category,
                                             const std::optional<fnd::Date>& fromDate,
                                             const std::optional<fnd::Date>& toDate) {
    auto owner = store_.provider();
    if (!category || !owner) {
        return 0;
    }
    const cbud::FactTypes types = cbud::factTypesOf(*category);
    // An empty key stands for the lines without category of the flow's first type.
    return ledger_statements::firstDouble(
               owner,
               "SELECT TOTAL(st.sum / c.rate) FROM splitTransaction AS st INNER JOIN transactions "
               "AS t ON st.transactionsPrimaryKey = t.primaryKey INNER JOIN balance AS b ON "
               "t.cashFlowPrimaryKey = b.primaryKey INNER JOIN currency AS c ON b.currencyKey = "
               "c.key WHERE t.isDeleted = 0 AND b.isDeleted = 0 AND t.date >= ?1 AND t.date <= "
               "?2 AND (t.transactionClassType = 0 OR t.transactionClassType = 3) AND "
               "((?3 = '' AND st.categoryPrimaryKey = '' AND t.transactionType = ?4) OR "
               "(st.categoryPrimaryKey <> '' AND +st.categoryPrimaryKey = ?3 AND "
               "(t.transactionType = ?4 OR t.transactionType = ?5 OR t.transactionType = ?6)))",
               {fnd::Value(fromDate ? fromDate->timeIntervalSince1970() : 0.0),
                fnd::Value(cbud::secondsOrLargest(toDate)), fnd::Value(category->primaryKey()),
                fnd::Value(types.first), fnd::Value(types.second), fnd::Value(types.third)})
        .value_or(0);
}

// MARK: - Current budget of a list

void CategoryBudget::fillCurrentBudgetForCategoryArray(const Categories::List& categories) {
    // Writes plan and actual sums of the current period onto the categories, in the default
    // currency. Categories with a current plan item are finished in the first loop. The others are
    // collected and then take either the totals of their subcategories, through a recursive call,
    // or a plan of 0 and their own actual amount.
    auto plans = std::dynamic_pointer_cast<PlanItemLogic>(store_.linked("PlanItem"));
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(store_.provider());
    if (categories.empty() || !plans || !owner) {
        return;
    }
    BudgetPeriod period(std::dynamic_pointer_cast<SettingsHandler>(owner->settingsHandler()));
    period.configurePeriodForType(4);
    if (!period.startDate() || !period.endDate()) {
        return;
    }
    const fnd::Date start = *period.startDate();
    const fnd::Date end = *period.endDate();
    const PlanItemLogic::PlanItemList current =
        plans->getCurrentPlanItemsForCategories(categories, start, end);

    // Dividing by the rate leads to the default currency: 50 at rate 2 becomes 25. Without a
    // currency, or with rate 0, the amount is passed through unchanged.
    auto inDefault = [](double amount, const PlanItem& item) {
        auto currency = item.currency();
        return currency && std::fabs(currency->rate()) > 0 ? amount / currency->rate() : amount;
    };
    Categories::List withoutPlan;
    for (const auto& category : categories) {
        if (!category) {
            continue;
        }
        double plan = 0;
        // Tells a plan that comes out as 0 from no plan at all: only a category without any
        // matching item goes on to the second part.
        bool planned = false;
        for (const auto& item : current) {
            if (item->parentPrimaryKey() != category->primaryKey() || !item->beginDate()) {
                continue;
            }
            planned = true;
            const fnd::Date itemBegin = OVDateBounds::toLocalTime(*item->beginDate());
            double value = 0;
            if (category->rollover()) {
                // Reads from the inside out: the begin of the item's period for `start`, the begin
                // of the period before it, and that one's end, which closes the rollover range.
                const fnd::Date previousEnd = item->getEndPeriondDateFor(
                    item->getPreviuosBeginPeriondDateFor(item->getBeginPeriodDateFor(start)));
                fnd::Date earliest = itemBegin;
                for (const auto& before :
                     plans->getPlanItemsForCategory(category, OVDateBounds::toGlobalTime(start))) {
                    if (!before->beginDate()) {
                        continue;
                    }
                    const fnd::Date beforeBegin = OVDateBounds::toLocalTime(*before->beginDate());
                    earliest = std::min(earliest, beforeBegin);
                    value += inDefault(before->sumForPeriodFrom(beforeBegin, previousEnd), *before);
                }
                // The rollover is what the earlier plans allowed less what was booked since the
                // first of them began. Three earlier periods of 100 with 260 booked leave 300 -
                // 260 = 40, and an own amount of 100 then makes the value 140.
                value -= getFactSumForCategory(category, earliest, previousEnd);
            }
            // A negative plan brings its rollover, not its own amount.
            if (item->sum() >= 0) {
                value += inDefault(item->sumForPeriodFrom(start, end), *item);
            }
            plan += value;
        }
        if (!planned) {
            withoutPlan.push_back(category);
            continue;
        }
        category->setCurrentBudgetPlanSum(plan);
        category->setCurrentBudgetFactSum(getFactSumForCategory(category, start, end));
    }
    if (withoutPlan.empty()) {
        return;
    }
    const std::map<std::string, double> facts = getFactSumForCategories(withoutPlan, start, end);
    for (const auto& category : withoutPlan) {
        if (category->hasSubcategoriesStrong()) {
            const Categories::List children = category->categoryArrayWithOutDeleteCategory();
            // Has to come before the loop, as it writes the child sums that the loop adds. They
            // are in the default currency already, so no conversion is needed, and without
            // children both totals are 0.
            fillCurrentBudgetForCategoryArray(children);
            double plan = 0;
            double fact = 0;
            for (const auto& child : children) {
                plan += child->currentBudgetPlanSum();
                fact += child->currentBudgetFactSum();
            }
            category->setCurrentBudgetPlanSum(plan);
            category->setCurrentBudgetFactSum(fact);
            continue;
        }
        auto found = facts.find(category->primaryKey());
        category->setCurrentBudgetPlanSum(0);
        category->setCurrentBudgetFactSum(found == facts.end() ? 0 : found->second);
    }
}

// Puts the largest actual amount first and settles ties by the larger plan, so (fact 50, plan 10),
// (80, 0), (50, 30) become 80, then 50 with plan 30, then 50 with plan 10. The default currency
// makes records of different currencies comparable, and the stable sort keeps full ties in their
// listed order.
void CategoryBudget::sortCategoryArray(std::vector<BudgetInfoPtr>& records) {
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        if (a->factDefaultCurrencySum() != b->factDefaultCurrencySum()) {
            return a->factDefaultCurrencySum() > b->factDefaultCurrencySum();
        }
        return a->planDefaultCurrencySum() > b->planDefaultCurrencySum();
    });
}

}  // namespace orv
