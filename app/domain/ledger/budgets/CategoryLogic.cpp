/*
 * Stores categories in the `category` table and keeps their objects in step with it, filing
 * top-level ones in lists by flow type and by deletion mark. Rows become objects through
 * categoryOfRow, which prefers an object already cached, and checkContainsObject then files or
 * unfiles them; the lists load on first read. Public changes open a ChangeScope, go through
 * BaseSyncLogic to the row methods here, and end with finish, so that a failed change can be
 * repaired in memory from the rows. Budget records derived from categories are dropped by
 * clearPeriodArray whenever the period or a linked logic changes. The lists and budget state share
 * one lock, the links to other logics another, and the change record belongs to the calling
 * thread.
 */
#include "app/domain/ledger/budgets/CategoryLogic.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/LedgerChanges.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryChangeScope.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/domain/ledger/hooks/GoalLogicHooks.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelArray.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"

namespace orv {

namespace category_rows {

constexpr const char* kSelectByKey = "SELECT * FROM `category` WHERE `primaryKey`=?";
// The second condition matters for an empty key: without it, a search for the children of "" would
// return the top-level categories, whose parent key is "".
constexpr const char* kSelectChildren =
    "SELECT * FROM `category` WHERE `parentPrimaryKey`= ? AND `parentPrimaryKey` <> ''";
// Rows marked deleted are selected too, so one load fills both the live and the deleted list of a
// flow type. Hidden rows are left out.
constexpr const char* kSelectTopOfFlow =
    "SELECT * FROM `category` WHERE `flowType`=? AND `parentPrimaryKey`='' AND `hidden` = 0 "
    "ORDER by `indexNumber`, `name`";
constexpr const char* kSelectTop =
    "SELECT * FROM `category` WHERE `parentPrimaryKey`='' AND `hidden` = 0 ORDER by "
    "`indexNumber`, `name`";
// A split line whose transaction row is gone does not count as use. One whose transaction is
// merely marked deleted does, since that row still refers to the category.
constexpr const char* kUseInTransactions =
    "SELECT * FROM `splitTransaction` WHERE `splitTransaction`.`categoryPrimarykey` = ? AND "
    "EXISTS(SELECT `transactions`.`primaryKey` FROM `transactions` WHERE "
    "`transactions`.`primarykey` = `splitTransaction`.`transactionsPrimarykey`) LIMIT 1";
// Like kUseInTransactions, but a transaction marked deleted does not count.
constexpr const char* kUseInLiveTransactions =
    "SELECT * FROM `splitTransaction` WHERE `splitTransaction`.`categoryPrimarykey` = ? AND "
    "EXISTS(SELECT `transactions`.`primaryKey` FROM `transactions` WHERE "
    "`transactions`.`primarykey` = `splitTransaction`.`transactionsPrimarykey` AND "
    "`transactions`.`isDeleted` = 0) LIMIT 1";
// No filter on `hidden` or `isDeleted`: checks made before a delete must see these children as
// well.
constexpr const char* kChildKeys = "SELECT primaryKey FROM `category` WHERE `parentPrimaryKey` = ?";

// Turns an empty key into NULL for inserts; fillFromRow reads a NULL currency differently from an
// empty one.
fnd::Value textOrNull(const std::string& text) {
    return text.empty() ? fnd::Value() : fnd::Value(text);
}

// The columns the logic reads and writes itself: the default account and the currency are
// records looked up by their keys (a NULL currency, never chosen, is the profile's default
// one). An update writes an empty key as "", an insert as NULL.
constexpr const char* kAccountColumn = "defaultCashFlowPrimaryKey";
constexpr const char* kCurrencyColumn = "currencyKey";

// Gives "" for a category with no currency.
std::string currencyKeyOf(const Categories& category) {
    return category.currency() ? category.currency()->key() : "";
}

// The row of a category: its declared columns and the two looked up.
const StoredColumns& columns() {
    // Built on the first call and shared from then on. The values must come in the same order as
    // the column names beside them: account first, currency second.
    static const StoredColumns made = StoredColumns::of<Categories>(
        "category", {{kAccountColumn, kCurrencyColumn}, [](const Categories& category) {
                         return std::vector<fnd::Value>{
                             fnd::Value(category.defaultCashFlowPrimaryKey()),
                             fnd::Value(currencyKeyOf(category))};
                     }});
    return made;
}

Categories::List sortedByIndexAndName(const Categories::List& list) {
    return ModelArray::sortedByIndexAndName<Categories>(list, true);
}

// Keeps one entry for a key. If the list holds an older object with key "A" and another object
// with key "A" arrives, the new one takes its place at the same position; otherwise it goes to the
// end. The category must not be null.
void addIfNeeded(Categories::List& list, const std::shared_ptr<Categories>& category) {
    for (auto& element : list) {
        if (element == category) {
            return;
        }
        if (element && element->primaryKey() == category->primaryKey()) {
            element = category;
            return;
        }
    }
    list.push_back(category);
}

// Null entries are dropped along with the matching ones.
void removeKey(Categories::List& list, const std::string& key) {
    list.erase(std::remove_if(
                   list.begin(), list.end(),
                   [&](const auto& element) { return !element || element->primaryKey() == key; }),
               list.end());
}

}  // namespace category_rows

namespace crow = category_rows;

// The cached top-level lists and the budget state, under one lock.
struct CategoryLogic::Lists {
    std::recursive_mutex mutex;
    // No value means the list was not loaded yet; an empty list means it was loaded and has no
    // categories. Filing skips lists without a value, because their first load reads the rows
    // anyway.
    std::optional<List> income;
    std::optional<List> outcome;
    std::optional<List> deletedIncome;
    std::optional<List> deletedOutcome;
    // No value means that this end of the budget period is not set.
    std::optional<fnd::Date> beginBudgetDate;
    std::optional<fnd::Date> endBudgetDate;
    std::vector<BudgetInfoPtr> incomeBudgetOfPeriod;
    std::vector<BudgetInfoPtr> expenseBudgetOfPeriod;
};

// One record for the whole thread, so a change made inside another change finds the depth and the
// touched categories of the outer one. Threads do not see each other's records, and no lock is
// needed.
CategoryLogic::ChangeRecord& CategoryLogic::changeRecord() {
    static thread_local ChangeRecord record;
    return record;
}

// The helper bases receive a reference to this object before lists_ is made, so their constructors
// must not read the lists.
CategoryLogic::CategoryLogic(const std::shared_ptr<BaseProvider>& provider,
                             const std::string& objectClass)
    : BaseSyncLogic(provider, objectClass),
      CategoryBudget(*this),
      CategoryReports(*this),
      CategoryTree(*this),
      CategoryLookups(*this),
      lists_(std::make_unique<Lists>()) {}

// Defined here because Lists is complete only in this file, and the unique_ptr needs the full type
// to destroy it.
CategoryLogic::~CategoryLogic() = default;

void CategoryLogic::registerLogic() {
    LogicFactory::shared().registerLogic(
        "CategoryLogic",
        [](const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass) {
            // Linking is a second step after construction: shared_from_this works only once a
            // shared_ptr owns the object.
            auto logic = std::make_shared<CategoryLogic>(provider, objectClass);
            logic->linkLogics();
            return std::shared_ptr<BaseLogic>(logic);
        });
}

// Categories with these two keys are kept out of the top-level lists by checkContainsObject and
// get no journal entry from editSyncForObject.
bool CategoryLogic::isImportCategoryKey(const std::string& key) {
    return key == kIncomeImportPrimaryKey || key == kOutcomeImportPrimaryKey;
}

// Looks up the four neighbouring logics, keeps them as weak links and registers for their changes.
// Without a provider nothing is linked, and linked() asks again later.
void CategoryLogic::linkLogics() {
    auto owner = provider();
    if (!owner) {
        return;
    }
    auto self = std::static_pointer_cast<CategoryLogic>(shared_from_this());
    auto transactions = owner->getLogicForType("Transaction");
    auto plans = owner->getLogicForType("PlanItem");
    auto currencies = owner->getLogicForType("Currency");
    auto accounts = owner->getLogicForType("Balance");
    {
        // The lookups above are done before the lock is taken, so linksMutex_ is held for the four
        // assignments alone and not while the provider runs.
        std::lock_guard<std::mutex> guard(linksMutex_);
        transactionLogic_ = transactions;
        planItemLogic_ = plans;
        currencyLogic_ = currencies;
        balanceLogic_ = accounts;
    }
    // Transactions, plan lines and accounts all feed the budget figures, so a change in one of
    // them drops the period's records. A missing logic is skipped.
    for (const auto& observed : {transactions, plans, accounts}) {
        if (observed) {
            observed->addTarget(self, LogicSelector(&CategoryLogic::clearPeriodArray));
        }
    }
    if (currencies) {
        currencies->addTarget(self, LogicSelector(&CategoryLogic::currencyUpdate));
    }
}

// Returns the linked logic, or asks the provider if the weak link is empty or expired. The link is
// copied under the lock and locked into a shared_ptr outside it; a model class not listed here
// goes straight to the provider. The result can be null.
std::shared_ptr<BaseLogic> CategoryLogic::linked(const std::string& modelClass) const {
    std::weak_ptr<BaseLogic> link;
    {
        std::lock_guard<std::mutex> guard(linksMutex_);
        if (modelClass == "Transaction") {
            link = transactionLogic_;
        } else if (modelClass == "PlanItem") {
            link = planItemLogic_;
        } else if (modelClass == "Currency") {
            link = currencyLogic_;
        } else if (modelClass == "Balance") {
            link = balanceLogic_;
        }
    }
    if (auto held = link.lock()) {
        return held;
    }
    // Dropped by clearLogic, or made after this logic: asked again.
    auto owner = provider();
    return owner ? owner->getLogicForType(modelClass) : nullptr;
}

// Lets go of the links only; a later linked() call still finds the logics through the provider
// while that exists.
void CategoryLogic::clearLogic() {
    std::lock_guard<std::mutex> guard(linksMutex_);
    transactionLogic_.reset();
    planItemLogic_.reset();
    currencyLogic_.reset();
    balanceLogic_.reset();
}

// MARK: - Statements

fnd::Status CategoryLogic::run(const std::string& sql, const std::vector<fnd::Value>& values) {
    return ledger_statements::run(provider(), kErrorDomain, sql, values);
}

// True when the query gives at least one row. False also stands for a missing provider or a
// statement that could not be prepared or bound.
bool CategoryLogic::exists(const std::string& sql, const std::vector<fnd::Value>& values) {
    auto owner = provider();
    if (!owner) {
        return false;
    }
    CachedStatement statement(*owner, sql);
    return statement && statement.get()->bindValues(values) == SQLITE_OK &&
           statement.step() == SQLITE_ROW;
}

// Reads the first column of each row into a list and finalizes the statement before returning, so
// callers can change the same table while they walk through the keys.
std::vector<std::string> CategoryLogic::keysOf(const std::string& sql,
                                               const std::vector<fnd::Value>& values) {
    std::vector<std::string> keys;
    auto owner = provider();
    if (!owner) {
        return keys;
    }
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
        }
    }
    owner->sqlite_finalize(keep);
    return keys;
}

// The query must select whole category rows, because an uncached category is filled from the
// statement's columns. Failure to prepare or bind gives an empty list.
CategoryLogic::List CategoryLogic::categoriesOf(const std::string& sql,
                                                const std::vector<fnd::Value>& values) {
    List categories;
    auto owner = provider();
    if (!owner) {
        return categories;
    }
    // Rows first, objects after: a cached category is taken as it is, a new one is read from
    // its row while the statement stands on it. The texts are the logic's own, so each is
    // prepared once and kept in the provider's cache.
    CachedStatement statement(*owner, sql);
    const StatementPtr& keep = statement.get();
    if (statement && keep->bindValues(values) == SQLITE_OK) {
        while (statement.step() == SQLITE_ROW) {
            if (auto category = categoryOfRow(keep, true)) {
                categories.push_back(category);
            }
        }
    }
    return categories;
}

// MARK: - Loading

void CategoryLogic::fillFromRow(Categories& category, const StatementPtr& statement) {
    const StoredColumns& stored = crow::columns();
    // The subcategories and the parent load again on first read: the row gives the parent's
    // key alone.
    category.setParentCategory(nullptr);
    // Forgets the loaded subcategories, which is why a caller that needs the old children must go
    // through them before it reloads the parent.
    category.clearCategory();
    stored.read(category, statement);
    const std::string accountKey = stored.text(statement, crow::kAccountColumn);
    std::shared_ptr<Balance> account;
    // An empty key or a missing account logic leaves the account null, and the null is set as
    // well, so reloading an existing object removes an account the row no longer names.
    if (auto accounts = linked("Balance"); accounts && !accountKey.empty()) {
        account = std::dynamic_pointer_cast<Balance>(accounts->getObject(accountKey));
    }
    category.setDefaultCashFlow(account);
    std::shared_ptr<Currency> currency;
    // Three cases: NULL gives the profile's default currency, "" (written by an update of a
    // category without one) gives no currency, and a code such as "EUR" is looked up in the
    // currency logic.
    if (stored.isNull(statement, crow::kCurrencyColumn)) {
        // Never chosen: the profile's default currency.
        currency =
            std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    } else if (auto currencies = linked("Currency")) {
        const std::string code = stored.text(statement, crow::kCurrencyColumn);
        currency = code.empty() ? nullptr
                                : std::dynamic_pointer_cast<Currency>(currencies->getObject(code));
    }
    category.setCurrency(currency);
    category.setLogic(std::static_pointer_cast<BaseLogic>(shared_from_this()));
}

// Gives the object for the row the statement stands on. An object already cached is returned
// unchanged, so there is one object to a key and values set on it but not yet stored are not
// overwritten; reloadObject is the way to force the row's values in.
std::shared_ptr<Categories> CategoryLogic::categoryOfRow(const StatementPtr& statement, bool cash) {
    auto owner = provider();
    if (!statement || !owner) {
        return nullptr;
    }
    const std::string key = crow::columns().key(statement);
    // The key is compared again, so a cached object that carries a different key is passed over
    // and the row is read instead.
    if (auto cached = std::dynamic_pointer_cast<Categories>(owner->getObject(key, objectClass()));
        cached && cached->primaryKey() == key) {
        return cached;
    }
    auto category = Categories::create();
    fillFromRow(*category, statement);
    // With `cash` false the object stays out of the provider's cache, but it is still filed in the
    // lists below.
    if (cash) {
        owner->setObject(category, category->primaryKey());
    }
    checkContainsObject(category);
    return category;
}

std::shared_ptr<BaseObject> CategoryLogic::getObjectWithStatement(const StatementPtr& statement,
                                                                  bool cash) {
    return categoryOfRow(statement, cash);
}

std::shared_ptr<Categories> CategoryLogic::getCategory(const std::string& primaryKey) {
    return std::dynamic_pointer_cast<Categories>(getObject(primaryKey, true));
}

// Writes the stored values into the existing object, so everyone holding it sees them. If the row
// is gone or cannot be read, the object keeps the values it has.
void CategoryLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto category = std::dynamic_pointer_cast<Categories>(object);
    auto owner = provider();
    if (!category || !owner) {
        return;
    }
    CachedStatement statement(*owner, crow::kSelectByKey);
    if (statement &&
        statement.get()->bindValues({fnd::Value(category->primaryKey())}) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        fillFromRow(*category, statement.get());
    }
}

// Loads the children from the table and returns the ones not hidden, sorted; children marked
// deleted are among them. A hidden child is handed to setHiddenItem instead. An empty key gives an
// empty list.
CategoryLogic::List CategoryLogic::arrayChildCategory(const std::shared_ptr<Categories>& category) {
    if (!category || category->primaryKey().empty()) {
        return {};
    }
    List visible;
    for (const auto& child :
         categoriesOf(crow::kSelectChildren, {fnd::Value(category->primaryKey())})) {
        // A row that names itself as its parent must not become its own child, or walks down the
        // tree would not end.
        if (child == category) {
            continue;
        }
        // Rows carry the parent's key alone and fillFromRow sets the parent to null, so the link
        // is made here.
        child->setParentCategory(category);
        if (child->hidden()) {
            category->setHiddenItem(child);
        } else {
            visible.push_back(child);
        }
    }
    return crow::sortedByIndexAndName(visible);
}

void CategoryLogic::fillArrayFromDatabase() {
    // Cached categories are filed too: they were made before the lists.
    for (const auto& category : categoriesOf(crow::kSelectTop, {})) {
        checkContainsObject(category);
    }
}

void CategoryLogic::fillArrayFromDatabaseBytFlowType(int64_t flowType) {
    for (const auto& category : categoriesOf(crow::kSelectTopOfFlow, {fnd::Value(flowType)})) {
        checkContainsObject(category);
    }
}

// Returns a copy of one list, loading the live and deleted pair on the first read of the live one.
// Any flow type other than income uses the expense pair.
CategoryLogic::List CategoryLogic::cachedList(int64_t flowType, bool deleted) {
    bool load = false;
    {
        std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
        auto& live = flowType == Categories::kIncome ? lists_->income : lists_->outcome;
        auto& dead =
            flowType == Categories::kIncome ? lists_->deletedIncome : lists_->deletedOutcome;
        if (!live) {
            if (deleted) {
                // The pair is made, and filled, by the first read of the live list.
                return {};
            }
            // Both lists must exist, though empty, before the load: checkContainsObject files only
            // into lists that have a value, so loading first would leave them empty.
            live.emplace();
            dead.emplace();
            load = true;
        }
    }
    if (load) {
        // Filed one by one through checkContainsObject, outside the lists' lock.
        fillArrayFromDatabaseBytFlowType(flowType);
    }
    std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
    const auto& list = flowType == Categories::kIncome
                           ? (deleted ? lists_->deletedIncome : lists_->income)
                           : (deleted ? lists_->deletedOutcome : lists_->outcome);
    // clearArrays may have reset the list between the two locks; the caller then gets an empty
    // list and the next live read loads again.
    if (!list) {
        return {};
    }
    // The live list is sorted on every read, since index numbers and names can change while a
    // category stays filed. The deleted one comes in the order of filing.
    return deleted ? *list : crow::sortedByIndexAndName(*list);
}

CategoryLogic::List CategoryLogic::arrayIncomeCategory() {
    return cachedList(Categories::kIncome, false);
}

CategoryLogic::List CategoryLogic::arrayOutcomeCategory() {
    return cachedList(Categories::kExpense, false);
}

CategoryLogic::List CategoryLogic::arrayIsDeletedIncomeCategory() {
    return cachedList(Categories::kIncome, true);
}

CategoryLogic::List CategoryLogic::arrayIsDeletedOutcomeCategory() {
    return cachedList(Categories::kExpense, true);
}

// The live list has to be read first: that read loads the pair, while reading the deleted list
// alone gives nothing until then.
CategoryLogic::List CategoryLogic::arrayAllIncomeCategory() {
    List all = arrayIncomeCategory();
    List deleted = arrayIsDeletedIncomeCategory();
    all.insert(all.end(), deleted.begin(), deleted.end());
    return all;
}

// The same order as for income: the live read loads the deleted list too.
CategoryLogic::List CategoryLogic::arrayAllOutcomeCategory() {
    List all = arrayOutcomeCategory();
    List deleted = arrayIsDeletedOutcomeCategory();
    all.insert(all.end(), deleted.begin(), deleted.end());
    return all;
}

namespace category_rows {

// Replaces a category that has subcategories by its children not marked deleted. With Food (Cafe,
// Market) and Taxi, the result is Cafe, Market, Taxi; Food itself is left out.
Categories::List flattened(const Categories::List& top) {
    Categories::List flat;
    for (const auto& category : top) {
        if (category->hasSubcategories()) {
            for (const auto& child : category->categoryArrayWithOutDeleteCategory()) {
                flat.push_back(child);
            }
        } else {
            flat.push_back(category);
        }
    }
    return flat;
}

}  // namespace category_rows

CategoryLogic::List CategoryLogic::flatArrayOfIncomeCategories() {
    return crow::flattened(arrayIncomeCategory());
}

CategoryLogic::List CategoryLogic::flatArrayOfExpenseCategories() {
    return crow::flattened(arrayOutcomeCategory());
}

// Reads the table afresh rather than the cached lists. The order is by name alone, with the index
// number ignored, and categories marked deleted are included.
std::vector<fnd::ObjectPtr> CategoryLogic::getArray() {
    List top =
        categoriesOf("SELECT * FROM `category` WHERE `parentPrimaryKey`='' AND `hidden` = 0", {});
    std::stable_sort(top.begin(), top.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
    return {top.begin(), top.end()};
}

// A category marked deleted is kept while transactions or subcategory rows still refer to it, so
// that old records can still be filtered by it.
CategoryLogic::List CategoryLogic::getFilterArray() {
    List kept;
    for (const auto& category : categoriesOf(
             "SELECT * FROM `category` WHERE `parentPrimaryKey`='' AND `hidden`= 0 ", {})) {
        if (!category->isDeleted() || checkForUse(category)) {
            kept.push_back(category);
        }
    }
    return crow::sortedByIndexAndName(kept);
}

// Counts every row, hidden and deleted ones and subcategories included; a failed query counts as
// 0.
int64_t CategoryLogic::reportsCount() {
    return ledger_statements::firstInteger(provider(), "SELECT count(*) FROM `category`")
        .value_or(0);
}

// Files a category where its present state puts it and takes it out of the opposite list. It is
// called after loads, updates and repairs, and calling it again for a category already in place
// changes nothing in the lists. Objects of other types go to the base alone.
void CategoryLogic::checkContainsObject(const fnd::ObjectPtr& object) {
    auto category = std::dynamic_pointer_cast<Categories>(object);
    if (!category) {
        BaseLogic::checkContainsObject(object);
        return;
    }
    // A category with a parent key does not belong in the top-level lists. Removing it here covers
    // a top-level category that has just been moved under a parent.
    if (!category->parentCategoryPrimaryKey().empty()) {
        checkRemoveObject(category);
        return;
    }
    BaseLogic::checkContainsObject(object);
    std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
    const std::string key = category->primaryKey();
    // The import categories are taken out of whichever lists are loaded and are not filed in any.
    if (isImportCategoryKey(key)) {
        for (auto* list :
             {&lists_->income, &lists_->outcome, &lists_->deletedIncome, &lists_->deletedOutcome}) {
            if (*list) {
                crow::removeKey(**list, key);
            }
        }
        return;
    }
    // Other flow types have no list, so such a category is known to the base list alone.
    if (category->flowType() != Categories::kIncome &&
        category->flowType() != Categories::kExpense) {
        return;
    }
    const bool income = category->flowType() == Categories::kIncome;
    auto& live = income ? lists_->income : lists_->outcome;
    auto& dead = income ? lists_->deletedIncome : lists_->deletedOutcome;
    // For an expense category marked deleted, `into` is the deleted expense list and `outOf` the
    // live one; clearing the mark swaps them.
    auto& into = category->isDeleted() ? dead : live;
    auto& outOf = category->isDeleted() ? live : dead;
    // A list not loaded yet is left alone: giving it a value here would make it look loaded with a
    // single category in it.
    if (into) {
        crow::addIfNeeded(*into, category);
    }
    if (outOf) {
        crow::removeKey(*outOf, key);
    }
}

void CategoryLogic::checkRemoveObject(const fnd::ObjectPtr& object) {
    BaseLogic::checkRemoveObject(object);
    auto category = std::dynamic_pointer_cast<Categories>(object);
    if (!category) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
    for (auto* list :
         {&lists_->income, &lists_->outcome, &lists_->deletedIncome, &lists_->deletedOutcome}) {
        if (*list) {
            crow::removeKey(**list, category->primaryKey());
        }
    }
}

// The lists are reset, not emptied, because an empty list would count as loaded and the rows would
// not be read again.
void CategoryLogic::clearArrays() {
    BaseLogic::clearArrays();
    std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
    lists_->income.reset();
    lists_->outcome.reset();
    lists_->deletedIncome.reset();
    lists_->deletedOutcome.reset();
    lists_->incomeBudgetOfPeriod.clear();
    lists_->expenseBudgetOfPeriod.clear();
}

// The budget records go first, so that whatever the base call sets off does not find figures from
// before the change.
void CategoryLogic::perform() {
    clearPeriodArray();
    BaseSyncLogic::perform();
}

void CategoryLogic::reloadCategoriesCurrency() {
    List categories = arrayIncomeCategory();
    List expenses = arrayOutcomeCategory();
    categories.insert(categories.end(), expenses.begin(), expenses.end());
    for (const auto& category : categories) {
        // Children come before their parent: reloading the parent clears its child list.
        for (const auto& child : category->categoryArray()) {
            reloadObject(child);
        }
        reloadObject(category);
    }
}

// MARK: - Budget period

void CategoryLogic::setBudgetPeriod(const std::optional<fnd::Date>& begin,
                                    const std::optional<fnd::Date>& end) {
    {
        std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
        // Setting the same period again keeps the budget records already computed.
        if (lists_->beginBudgetDate == begin && lists_->endBudgetDate == end) {
            return;
        }
        lists_->beginBudgetDate = begin;
        lists_->endBudgetDate = end;
    }
    clearPeriodArray();
}

std::optional<fnd::Date> CategoryLogic::beginBudgetDate() const {
    std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
    return lists_->beginBudgetDate;
}

std::optional<fnd::Date> CategoryLogic::endBudgetDate() const {
    std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
    return lists_->endBudgetDate;
}

// Drops the budget figures held by the categories themselves and the two lists of period records.
// Categories are collected from the base's object list and from the four top-level lists, because
// either may hold some the other lacks.
void CategoryLogic::clearPeriodArray() {
    // A copy of the cached categories, taken under the object list's lock.
    std::vector<std::shared_ptr<Categories>> cached;
    if (ObjectArrayPtr all = arrayAllObject()) {
        for (const auto& object : all->snapshot()) {
            if (auto category = std::dynamic_pointer_cast<Categories>(object)) {
                cached.push_back(category);
            }
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
        for (const auto* list :
             {&lists_->income, &lists_->outcome, &lists_->deletedIncome, &lists_->deletedOutcome}) {
            if (*list) {
                cached.insert(cached.end(), (*list)->begin(), (*list)->end());
            }
        }
    }
    // Done on the copy with the lists' lock released, so clearBudget does not run under it. A
    // category found in both sources is simply cleared twice.
    for (const auto& category : cached) {
        if (category) {
            category->clearBudget();
        }
    }
    std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
    lists_->incomeBudgetOfPeriod.clear();
    lists_->expenseBudgetOfPeriod.clear();
}

// Returns a copy of the list made under the lock, but the records in it are shared with the store.
std::vector<BudgetInfoPtr> CategoryLogic::arrayIncomeBudgetOfPeriod() const {
    std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
    return lists_->incomeBudgetOfPeriod;
}

std::vector<BudgetInfoPtr> CategoryLogic::arrayExpenseBudgetOfPeriod() const {
    std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
    return lists_->expenseBudgetOfPeriod;
}

void CategoryLogic::setArrayBudgetOfPeriod(bool income, std::vector<BudgetInfoPtr> records) {
    std::lock_guard<std::recursive_mutex> guard(lists_->mutex);
    (income ? lists_->incomeBudgetOfPeriod : lists_->expenseBudgetOfPeriod) = std::move(records);
}

// MARK: - Rows

fnd::Status CategoryLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    if (!category) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    // The account and currency values are overridden for the insert so that empty keys are stored
    // as NULL. A new category without a currency will therefore read back with the profile's
    // default one.
    const StoredColumns& stored = crow::columns();
    fnd::Status status =
        run(stored.insertSql(),
            stored.insertValues(
                *category,
                {{crow::kAccountColumn, crow::textOrNull(category->defaultCashFlowPrimaryKey())},
                 {crow::kCurrencyColumn, crow::textOrNull(crow::currencyKeyOf(*category))}}));
    if (!status.ok()) {
        return status;
    }
    if (auto parent = category->parentCategory()) {
        // A parent whose children are loaded sees the new one at once.
        bool listed = false;
        // Reading the children may itself load the row just inserted, so the key is looked for
        // before adding; otherwise the category could be listed twice.
        for (const auto& child : parent->categoryArray()) {
            listed = listed || child->primaryKey() == category->primaryKey();
        }
        if (!listed) {
            parent->addCategory(category);
        }
    }
    // The category is checked first, then its parent. An error is returned with the row already
    // written, so undoing the insert is up to the caller.
    status = checkForGeneralCategory(category);
    if (status.ok()) {
        if (auto parent = category->parentCategory()) {
            status = checkForGeneralCategory(parent);
        }
    }
    return status;
}

// Writes the row, then brings the derived state in line: currency, lists, general category and
// subcategories marked deleted. The first failing step ends the work and its status is returned,
// with the row already written.
fnd::Status CategoryLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    if (!category) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    fnd::Status status = run(crow::columns().updateSql(), crow::columns().updateValues(*category));
    if (!status.ok()) {
        return status;
    }
    category->clearActualCurrency();
    if (auto parent = category->parentCategory()) {
        parent->clearActualCurrency();
    }
    // The update may have changed the deletion mark or the parent, and both decide which list the
    // category belongs to.
    checkContainsObject(category);
    status = checkForGeneralCategory(category);
    if (status.ok()) {
        // This runs after the category's own row is stored, because the category may just have
        // been put under a parent.
        status = checkMoveHideSubcategories(category);
    }
    if (status.ok()) {
        // The parent is asked for again rather than kept from above, since the steps in between
        // can touch the tree.
        if (auto parent = category->parentCategory()) {
            status = checkForGeneralCategory(parent);
        }
    }
    return status;
}

// Removes the one row. Plan lines and subcategories have to be dealt with beforehand, as
// deleteObject does.
fnd::Status CategoryLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    if (!record) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    return run("DELETE FROM `category` WHERE `primaryKey`=?", {fnd::Value(record->primaryKey())});
}

bool CategoryLogic::deletesSoftly(const BaseObject& /*record*/) const {
    // The store decides per category (deleteObject); the base always removes the row.
    return false;
}

// MARK: - Changes

void CategoryLogic::publishChange(const std::shared_ptr<BaseObject>& record,
                                  LedgerChange::Action action) {
    LedgerChanges::shared().publish(
        provider(), {LedgerChange::Object::category, action, {record->primaryKey()}, profileKey()});
}

// Called by the outermost ChangeScope after a failure. The reload comes first so that filing goes
// by the stored parent, flow type and deletion mark, not by the values of the failed change.
void CategoryLogic::repairAfterFailure(const List& categories) {
    for (const auto& category : categories) {
        reloadObject(category);
        checkContainsObject(category);
    }
}

// The new category itself is not touched for repair; its parent is, because insertRow may have
// added the child to it.
fnd::Status CategoryLogic::addObject(const std::shared_ptr<BaseObject>& record,
                                     const WriteOptions& options) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    // The scope must outlive the base call: its destructor, run after the return value is made,
    // does the repair or tells the goals. A scope learns of a failure through finish alone.
    ChangeScope scope(*this);
    if (category) {
        if (auto parent = category->parentCategory()) {
            scope.touch(parent);
        }
    }
    fnd::Status status = BaseSyncLogic::addObject(record, options);
    // Announced only for changes that also go to the journal, and only once the store has
    // succeeded.
    if (status.ok() && options.editSync) {
        publishChange(record, LedgerChange::Action::inserted);
    }
    return scope.finish(status);
}

// Notes the category and its parent for repair before anything is written, so a failure brings
// both back to their rows.
fnd::Status CategoryLogic::editObject(const std::shared_ptr<BaseObject>& record,
                                      const WriteOptions& options) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    ChangeScope scope(*this);
    if (category) {
        scope.touch(category);
        if (auto parent = category->parentCategory()) {
            scope.touch(parent);
        }
    }
    fnd::Status status = BaseSyncLogic::editObject(record, options);
    if (status.ok() && options.editSync) {
        // A category is deleted by marking it so while transactions or devices still know it.
        publishChange(record, category && category->isDeleted() ? LedgerChange::Action::deleted
                                                                : LedgerChange::Action::updated);
    }
    return scope.finish(status);
}

// Deletes in one of two ways. A category still in use, or any category while syncCount is above
// zero, is marked deleted and its row stays; otherwise its row and its children's rows are
// removed. Plan lines go in both cases. The database work is in one savepoint, and lists and
// parent are updated after it succeeds.
fnd::Status CategoryLogic::deleteObject(const std::shared_ptr<BaseObject>& record,
                                        const WriteOptions& options) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    if (!category) {
        return BaseSyncLogic::deleteObject(record, options);
    }
    ChangeScope scope(*this);
    scope.touch(category);
    // Taken before the change, because the parent's child list must be updated afterwards whatever
    // the steps between do to the link.
    const std::shared_ptr<Categories> parent = category->parentCategory();
    scope.touch(parent);
    const bool wasDeleted = category->isDeleted();
    // Decided once, before any row goes. If Food has the children Cafe and Market and a
    // transaction uses Market, Food is kept and marked, even though Cafe is unused.
    const bool soft = checkForUseInTransactionsWithSubCategory(category) ||
                      ModelEnvironment::shared()->syncCount() > 0;
    fnd::Status status = ledger_statements::inSavepoint(provider(), kErrorDomain, [&] {
        // Plan lines go before the category, so a failure here leaves the category's row and mark
        // as they were.
        fnd::Status inner = deleteAllPlanItems(category, options);
        if (!inner.ok()) {
            return inner;
        }
        if (soft) {
            // The mark is set first: editObject stores it and, seeing it, publishes the change as
            // deleted rather than updated.
            category->setIsDeleted(true);
            return editObject(category, options);
        }
        // An unused category leaves no subcategory behind pointing at nothing: its children
        // (unused too, else it would be kept) go with it, each with its own delete entry.
        for (const std::string& childKey :
             keysOf(crow::kChildKeys, {fnd::Value(category->primaryKey())})) {
            // The keys were all read before this loop, so removing child rows does not disturb an
            // open query. A row that names itself as parent is skipped, which keeps the recursion
            // from running without end.
            auto child = getCategory(childKey);
            if (!child || child == category) {
                continue;
            }
            // The nested delete uses this link to take the child out of the parent's list.
            child->setParentCategory(category);
            // Notification is held back for the children. Their scopes are nested in this one, so
            // a failure is passed up and repaired once, at the outermost level.
            inner = deleteObject(child, options.withoutPerform());
            if (!inner.ok()) {
                return inner;
            }
        }
        // The category's own row goes last, after its children.
        inner = BaseSyncLogic::deleteObject(category, options);
        if (inner.ok() && options.editSync) {
            publishChange(category, LedgerChange::Action::deleted);
        }
        return inner;
    });
    if (!status.ok()) {
        // The mark was set in memory, which undoing the savepoint does not reach.
        category->setIsDeleted(wasDeleted);
        if (!soft) {
            // The row is back: so is the record in the cache and the lists.
            if (auto owner = provider()) {
                owner->setObject(category, category->primaryKey());
            }
        }
        return scope.finish(status);
    }
    if (soft) {
        // Moves a top-level category from the live list to the deleted one.
        checkContainsObject(category);
        if (parent) {
            // Its budget list is made again with the category marked.
            parent->setCategoryArray(parent->categoryArray());
        }
    } else if (parent) {
        // A subcategory hangs on its parent, while a top-level category is in the store's lists;
        // each is removed from the place that holds it.
        parent->removeCategory(category);
    } else {
        checkRemoveObject(category);
    }
    // The goals hear of it once the outermost change is stored.
    changeRecord().deleted.push_back(category);
    return scope.finish(status);
}

// Writes the journal entry for a category change. A delete, or a change to a top-level category,
// gets one entry; a changed subcategory gets its own entry and an edit entry for its parent.
fnd::Status CategoryLogic::editSyncForObject(const std::shared_ptr<BaseObject>& record,
                                             uint64_t syncAction, const WriteOptions& options) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    // A change that came from iCloud is journalled as it is, with dates and flags left untouched.
    if (options.syncFromICloud || !category) {
        return BaseSyncLogic::editSyncForObject(record, syncAction, options);
    }
    // Reported as success, so that saving an import category does not fail for lack of an entry.
    if (isImportCategoryKey(category->primaryKey())) {
        return {};
    }
    // The dates and use flags must be set before the entry is made from the category.
    fillSync(nullptr, category);
    if (syncAction == Sync::kActionDelete) {
        return BaseSyncLogic::editSyncForObject(record, syncAction, options);
    }
    auto parent = category->parentCategory();
    if (!parent) {
        return BaseSyncLogic::editSyncForObject(record, syncAction, options);
    }
    // The parent's entry carries the child: only it is sent.
    fnd::Status status =
        BaseSyncLogic::editSyncForObject(record, syncAction, {.sendICloud = false});
    // The parent's entry is not written if the child's failed, so the parent is not sent for a
    // change that was not recorded.
    if (!status.ok()) {
        return status;
    }
    // The action is an edit even when the child was just added, because the parent itself already
    // exists.
    return BaseSyncLogic::editSyncForObject(parent, Sync::kActionEdit, options);
}

// Sets the change date and the in-use flag on the category and on the relatives that travel with
// it. A null entry is treated like any action other than delete; for a delete the relatives are
// left as they are.
void CategoryLogic::fillSync(const SyncPtr& entry, const std::shared_ptr<Categories>& category) {
    if (!category) {
        return;
    }
    const fnd::Date now = fnd::Date::now();
    category->setExistTransaction(hasTransaction(category));
    category->setDateLastChange(now);
    auto parent = category->parentCategory();
    if (!entry || entry->action() != Sync::kActionDelete) {
        std::shared_ptr<SyncLogic> journal = journalLogic();
        auto refresh = [&](const std::shared_ptr<Categories>& other) {
            std::optional<fnd::Date> date;
            if (journal) {
                // A relative keeps the date of its own journal entry. If a sibling was last
                // journalled yesterday, it still says yesterday while the changed category says
                // now; a relative without an entry or date gets now.
                if (SyncPtr own = journal->getSync(other->primaryKey()); own && own->systemDate()) {
                    date = fnd::Date(Sync::wholeSeconds(own->systemDate()));
                }
            }
            other->setDateLastChange(date ? *date : now);
            other->setExistTransaction(hasTransaction(other));
        };
        for (const auto& child : category->categoryArray()) {
            refresh(child);
        }
        if (parent) {
            refresh(parent);
            for (const auto& sibling : parent->categoryArray()) {
                // Skipping the category itself matters: refresh would replace its new date with
                // the one from its previous journal entry.
                if (sibling->primaryKey() != category->primaryKey()) {
                    refresh(sibling);
                }
            }
        }
    }
    if (parent) {
        // The parent's list may hold a different object with the same key, so the date is copied
        // by key.
        for (const auto& child : parent->categoryArray()) {
            if (child->primaryKey() == category->primaryKey()) {
                child->setDateLastChange(category->dateLastChange());
            }
        }
    }
}

// Without a user interface nothing is shown; the callers refuse the save all the same.
void CategoryLogic::presentRefusal(const std::string& key) {
    if (auto userInterface = DatabaseUserInterface::shared()) {
        userInterface->presentInfoAlert(OVTextServices::shared()->localizedStringForKey(key),
                                        std::nullopt);
    }
}

// Checks the edited values before the base stores them: a name is required, and the tree has two
// levels at most. A refusal shows an alert and returns kErrorRefused.
fnd::Status CategoryLogic::saveObject(const std::shared_ptr<BaseObject>& stored,
                                      const std::shared_ptr<BaseObject>& edited,
                                      const WriteOptions& options) {
    auto value = std::dynamic_pointer_cast<Categories>(edited);
    if (!value) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    if (value->name().empty()) {
        presentRefusal("ErrorEmptyGuideItem");
        return fnd::Error(kErrorDomain, kErrorRefused);
    }
    // If Cafe is under Food, nothing can be put under Cafe, because Cafe has a parent of its own.
    if (auto parent = value->parentCategory(); parent && parent->parentCategory()) {
        presentRefusal("DontSelectCurrentParentCategoryMessage");
        return fnd::Error(kErrorDomain, kErrorRefused);
    }
    return BaseSyncLogic::saveObject(stored, edited, options);
}

// Saves a category that may have moved from formerParent to its present parent. The tree in memory
// is changed first and the row second; if storing fails, the parents are read again from their
// rows. The result is one of the kSave codes, and kSaveRefusedWithAlert means the user has been
// told.
int CategoryLogic::saveCategory(const std::shared_ptr<Categories>& category,
                                const std::shared_ptr<Categories>& formerParent, bool isEditing) {
    if (!category) {
        return kSaveRefusedSilently;
    }
    auto parent = category->parentCategory();
    if (category->name().empty()) {
        presentRefusal("ErrorEmptyGuideItem");
        return kSaveRefusedWithAlert;
    }
    if (parent && parent->parentCategory()) {
        presentRefusal("DontSelectCurrentParentCategoryMessage");
        return kSaveRefusedWithAlert;
    }
    // A parent with flow type 0 accepts children of either kind; otherwise the two must agree.
    if (parent && parent->flowType() != 0 && parent->flowType() != category->flowType()) {
        presentRefusal("CategoryParentNotComplete");
        return kSaveRefusedWithAlert;
    }
    // Removal comes before adding, so a category saved under the same parent is taken out and put
    // back, not listed twice.
    if (formerParent) {
        formerParent->removeCategory(category);
    }
    if (parent) {
        parent->addCategory(category);
    } else {
        // Both the link and the key are cleared, because checkContainsObject goes by the key to
        // tell a top-level category from a subcategory.
        category->setParentCategory(nullptr);
        category->setParentCategoryPrimaryKey("");
        if (category->flowType() != 0) {
            for (const auto& child : category->categoryArray()) {
                // A top-level category cannot have another flow type than its children; the save
                // is refused without an alert. Flow type 0 skips the check.
                if (child->flowType() != category->flowType()) {
                    return kSaveRefusedSilently;
                }
            }
        }
    }
    const fnd::Status status = isEditing ? editObject(category) : addObject(category);
    if (!status.ok()) {
        // Nothing was stored: the tree in memory goes back to its rows.
        if (parent) {
            // The category is taken out by hand before the parent is reloaded from its row.
            parent->removeCategory(category);
            reloadObject(parent);
        }
        if (formerParent) {
            reloadObject(formerParent);
        }
        return kSaveFailed;
    }
    return kSaveDone;
}

// Picks an update or an insert by whether the table has a row with this key, not by anything the
// object says.
fnd::Status CategoryLogic::saveObject(const std::shared_ptr<Categories>& category) {
    if (!category) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    return exists(crow::kSelectByKey, {fnd::Value(category->primaryKey())}) ? editObject(category)
                                                                            : addObject(category);
}

// Gives each category its place in the list as index number, counting from 0. With A, B, C
// numbered 2, 1, 0 on entry, A becomes 0, B stays 1 and C becomes 2. The list must not contain
// null.
fnd::Status CategoryLogic::updateIndexNumberInArray(const List& categories,
                                                    const WriteOptions& options) {
    bool changed = false;
    fnd::Status status = ledger_statements::inSavepoint(provider(), kErrorDomain, [&] {
        int32_t position = 0;
        for (const auto& category : categories) {
            if (category->indexNumber() != position) {
                changed = true;
                category->setIndexNumber(position);
            }
            ++position;
            // Each row is stored, even where the number did not change; `changed` decides only
            // whether perform runs. Notification is held back here so that it happens once at the
            // end.
            fnd::Status inner = editObject(category, {.perform = false});
            if (!inner.ok()) {
                return inner;
            }
        }
        return fnd::Status();
    });
    if (!status.ok()) {
        // Edits before the failing one ended their own scopes successfully, so no repair covers
        // them. Reloading the whole list brings their numbers back to the stored ones.
        for (const auto& category : categories) {
            reloadObject(category);
        }
        return status;
    }
    if (options.perform && changed) {
        perform();
    }
    return status;
}

// When a category stands under a parent, its children marked deleted are moved up to that parent,
// since the tree has two levels. If Cafe, with the deleted child Tea, is put under Food, Tea ends
// up under Food as well. A top-level category is left alone.
fnd::Status CategoryLogic::checkMoveHideSubcategories(const std::shared_ptr<Categories>& category) {
    auto parent = category ? category->parentCategory() : nullptr;
    if (!parent) {
        return {};
    }
    for (const std::string& key :
         keysOf("SELECT primaryKey FROM category WHERE  `parentPrimaryKey`=? AND  `isDeleted`=1",
                {fnd::Value(category->primaryKey())})) {
        auto child = getCategory(key);
        if (!child) {
            continue;
        }
        // Written straight to the thread's record, which relies on an open ChangeScope to repair
        // from it and clear it; updateRow is reached through editObject, which opens one.
        changeRecord().touched.push_back(child);
        child->setParentCategory(parent);
        // This leads back into updateRow and so into this method for the child; it goes no deeper
        // when the child has no deleted children of its own.
        fnd::Status status = editObject(child, {.perform = false, .sendICloud = false});
        if (!status.ok()) {
            return status;
        }
        // The lists in memory change only after the child's row is stored with its new parent.
        category->removeCategory(child);
        parent->addCategory(child);
    }
    return {};
}

// Called by the outermost ChangeScope once the change has succeeded. Does nothing if the provider
// has no goal hooks.
void CategoryLogic::deleteCategoryFromGoals(const std::shared_ptr<Categories>& category) {
    if (auto goals = GoalLogicHooks::of(provider()); goals && category) {
        goals->handleDeleteCategory(category);
    }
}

// Replaces names and empties descriptions. The listed categories go through editObject with
// notification held back; rows outside the lists are updated by key, and a single perform closes
// the work.
void CategoryLogic::depersonalizeData() {
    BaseSyncLogic::depersonalizeData();
    auto rename = [this](const List& categories, const std::string& prefix) {
        int index = 0;
        for (const auto& category : categories) {
            category->setName(prefix + " " + std::to_string(index));
            category->setDescription("");
            (void)editObject(category, {.perform = false});
            // Restarts for each category, so the second child of the first income category is
            // named "Income category 0 1".
            uint64_t position = 0;
            for (const auto& child : category->categoryArray()) {
                child->setName(prefix + " " + std::to_string(index) + " " +
                               std::to_string(position++));
                child->setDescription("");
                (void)editObject(child, {.perform = false});
            }
            ++index;
        }
    };
    rename(arrayAllIncomeCategory(), "Income category");
    rename(arrayAllOutcomeCategory(), "Expense category");
    // Categories the lists leave out (hidden ones, their subcategories) keep the user's names
    // no less: every row not renamed above is.
    std::set<std::string> renamed;
    // The lists leave out the import categories too, so these are also among the rows renamed
    // below.
    for (const auto& list : {arrayAllIncomeCategory(), arrayAllOutcomeCategory()}) {
        for (const auto& category : list) {
            renamed.insert(category->primaryKey());
            for (const auto& child : category->categoryArray()) {
                renamed.insert(child->primaryKey());
            }
        }
    }
    if (auto owner = provider()) {
        std::vector<std::string> others;
        StatementPtr statement = owner->prepareStatement("SELECT primaryKey FROM category");
        const StatementPtr keep = statement;
        while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
            std::string key = statementColumnString(keep, 0);
            if (!renamed.contains(key)) {
                others.push_back(std::move(key));
            }
        }
        // The statement is finalized before the updates start, so the table is not changed under
        // an open query.
        owner->sqlite_finalize(keep);
        int index = 0;
        for (const auto& key : others) {
            owner->executeSQL(
                "UPDATE category SET name = ?1, description = '' WHERE primaryKey = ?2",
                {fnd::Value("Hidden category " + std::to_string(index++)), fnd::Value(key)});
        }
    }
    perform();
}

// Names the parent this category is waiting for, as the table name, a dot and the parent's key.
// The result is empty for other types, for a top-level category and when the parent can be found.
std::vector<std::string> CategoryLogic::unresolvedDependenciesOfObject(
    const std::shared_ptr<BaseObject>& record) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    if (!category || category->parentCategoryPrimaryKey().empty() ||
        getCategory(category->parentCategoryPrimaryKey())) {
        return {};
    }
    return {SyncLogic::tableNameByObject(category.get()) + "." +
            category->parentCategoryPrimaryKey()};
}

// MARK: - Use

bool CategoryLogic::checkForUseInTransactions(const std::shared_ptr<Categories>& category) {
    return category && exists(crow::kUseInTransactions, {fnd::Value(category->primaryKey())});
}

bool CategoryLogic::checkForUseInTransactionsWithoutDeleted(
    const std::shared_ptr<Categories>& category) {
    return category && exists(crow::kUseInLiveTransactions, {fnd::Value(category->primaryKey())});
}

// If there are child rows, the answer comes from them: one used child is enough. A category
// without children is checked by its own key.
bool CategoryLogic::checkForUseInTransactionsWithSubCategory(
    const std::shared_ptr<Categories>& category) {
    if (!category) {
        return false;
    }
    // Every subcategory row counts, deleted and hidden ones too.
    const std::vector<std::string> children =
        keysOf(crow::kChildKeys, {fnd::Value(category->primaryKey())});
    if (children.empty()) {
        return checkForUseInTransactions(category);
    }
    return std::any_of(children.begin(), children.end(), [this](const std::string& key) {
        return exists(crow::kUseInTransactions, {fnd::Value(key)});
    });
}

// A single child row counts as use here, whether or not any transaction refers to that child.
bool CategoryLogic::checkForUse(const std::shared_ptr<Categories>& category) {
    return checkForUseInTransactions(category) ||
           (category && exists(crow::kChildKeys, {fnd::Value(category->primaryKey())}));
}

bool CategoryLogic::checkForUse(const fnd::ObjectPtr& object) {
    return checkForUse(std::dynamic_pointer_cast<Categories>(object));
}

// Wider than the transaction check: a plan line on the category counts as well.
bool CategoryLogic::hasTransaction(const std::shared_ptr<Categories>& category) {
    return checkForUseInTransactions(category) ||
           (category && exists("SELECT primaryKey FROM `planItem` WHERE `parentPrimaryKey`=?",
                               {fnd::Value(category->primaryKey())}));
}

void CategoryLogic::fillHasTransaction(const std::shared_ptr<Categories>& category) {
    if (category) {
        category->setExistTransaction(hasTransaction(category));
    }
}

// MARK: - Plan lines

std::shared_ptr<PlanItem> CategoryLogic::firstPlanItemOf(const std::string& sql,
                                                         const std::vector<fnd::Value>& values) {
    auto owner = provider();
    auto plans = std::dynamic_pointer_cast<PlanItemLogic>(linked("PlanItem"));
    if (!owner || !plans) {
        return nullptr;
    }
    // Steps once, so the query's ORDER BY decides which plan line is returned. The object is made
    // while the statement still stands on its row.
    CachedStatement statement(*owner, sql);
    if (statement && statement.get()->bindValues(values) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        return std::dynamic_pointer_cast<PlanItem>(
            plans->getObjectWithStatement(statement.get(), true));
    }
    return nullptr;
}

// Finds the earliest line on the category's own side, income or expense. An end date of 0 means no
// end: a line from 100 to 0 qualifies, while one from 100 to 100 covers no time and is passed
// over.
std::shared_ptr<PlanItem> CategoryLogic::firstPlanItemForCategory(
    const std::shared_ptr<Categories>& category) {
    if (!category) {
        return nullptr;
    }
    return firstPlanItemOf(
        "SELECT * FROM `planItem` WHERE `parentPrimaryKey`=? AND `isIncome` = ? AND (beginDate < "
        "endDate OR endDate = 0) ORDER BY `beginDate` ASC",
        {fnd::Value(category->primaryKey()), fnd::Value(category->isIncome() ? 1 : 0)});
}

// As firstPlanItemForCategory, but lines with a sum of 0 are passed over too.
std::shared_ptr<PlanItem> CategoryLogic::firstNoDeletedPlanItemForCategory(
    const std::shared_ptr<Categories>& category) {
    if (!category) {
        return nullptr;
    }
    return firstPlanItemOf(
        "SELECT * FROM `planItem` WHERE `parentPrimaryKey`=? AND `isIncome` = ? AND (beginDate < "
        "endDate OR endDate = 0) AND sum <> 0 ORDER BY `beginDate` ASC",
        {fnd::Value(category->primaryKey()), fnd::Value(category->isIncome() ? 1 : 0)});
}

// Takes the line with the latest begin date, whatever its direction, end date or sum.
std::shared_ptr<PlanItem> CategoryLogic::lastPlanItemForCategory(
    const std::shared_ptr<Categories>& category) {
    if (!category) {
        return nullptr;
    }
    return firstPlanItemOf(
        "SELECT * FROM `planItem` WHERE `parentPrimaryKey`=? ORDER BY `beginDate` DESC",
        {fnd::Value(category->primaryKey())});
}

// Deletes the selected lines one by one through the plan logic. It opens no savepoint of its own
// and stops at the first error, so its callers wrap it in one.
fnd::Status CategoryLogic::deletePlanItemsOf(const std::string& sql,
                                             const std::vector<fnd::Value>& values,
                                             const WriteOptions& options) {
    auto owner = provider();
    auto plans = std::dynamic_pointer_cast<PlanItemLogic>(linked("PlanItem"));
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // Collected in full first: deleting while the query is still open would change the table it is
    // reading.
    std::vector<std::shared_ptr<PlanItem>> items;
    {
        StatementPtr statement = owner->prepareStatement(sql);
        const StatementPtr keep = statement;
        if (statement && statement->bindValues(values) == SQLITE_OK) {
            while (owner->sqlite3_step(statement) == SQLITE_ROW) {
                auto item = plans ? std::dynamic_pointer_cast<PlanItem>(
                                        plans->getObjectWithStatement(keep, true))
                                  : nullptr;
                if (item) {
                    items.push_back(item);
                }
            }
        }
        owner->sqlite_finalize(keep);
    }
    for (const auto& item : items) {
        // `plans` cannot be null here, because the list gets entries only when it is set.
        fnd::Status status = plans->deleteObject(item, options.withoutPerform());
        if (!status.ok()) {
            return status;
        }
    }
    return {};
}

// Removes a category's plan lines in two passes inside one savepoint: first as objects through the
// plan logic, then any rows still left.
fnd::Status CategoryLogic::deleteAllPlanItems(const std::shared_ptr<Categories>& category,
                                              const WriteOptions& options) {
    if (!category) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    const std::vector<fnd::Value> key = {fnd::Value(category->primaryKey())};
    fnd::Status status = ledger_statements::inSavepoint(provider(), kErrorDomain, [&] {
        fnd::Status inner =
            deletePlanItemsOf("SELECT * FROM `planItem` WHERE `parentPrimaryKey`=?", key, options);
        if (!inner.ok()) {
            return inner;
        }
        // Rows no line could be made of (no repeat rule, no begin date) go as rows.
        return run("DELETE FROM `planItem` WHERE `parentPrimaryKey` = ?", key);
    });
    // The plan logic is notified once, after the savepoint, because the single deletes ran without
    // notification.
    if (status.ok() && options.perform) {
        if (auto plans = linked("PlanItem")) {
            plans->perform();
        }
    }
    return status;
}

// Removes the lines that begin on or after the start of the given day. A line that began earlier
// stays, even if it runs past the date.
fnd::Status CategoryLogic::deleteAllPlanItemsFrom(fnd::Date date,
                                                  const std::shared_ptr<Categories>& category,
                                                  const WriteOptions& options) {
    if (!category) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    const double seconds = OVDateBounds::startOfGlobalDay(date).timeIntervalSince1970();
    // Rounded down, so -0.5 becomes -1 where a plain cast would give 0. The clamp comes before the
    // cast, since converting a double outside the int32_t range is undefined: 3000000000 becomes
    // 2147483647.
    const auto whole =
        static_cast<int32_t>(std::clamp(std::floor(seconds), -2147483648.0, 2147483647.0));
    fnd::Status status = ledger_statements::inSavepoint(provider(), kErrorDomain, [&] {
        return deletePlanItemsOf(
            "SELECT * FROM `planItem` WHERE `parentPrimaryKey`=? AND `beginDate`>=?",
            {fnd::Value(category->primaryKey()), fnd::Value(int64_t(whole))}, options);
    });
    if (status.ok() && options.perform) {
        perform();
    }
    return status;
}

// Uses the default write options and drops the budget records whether or not the delete succeeded.
fnd::Status CategoryLogic::deleteAllPlanItems(const std::shared_ptr<Categories>& category) {
    fnd::Status status = deleteAllPlanItems(category, WriteOptions{});
    clearPeriodArray();
    return status;
}

}  // namespace orv
