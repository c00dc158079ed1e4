/*
 * Stores goals in SQLite: one row in `goal`, plus links to accounts in `goal_balance` or to
 * categories in `goal_category`, chosen by the goal's type. Reads turn a row into a
 * GoalStorageModel and then fetch its links with a second query. Writes put the row first and the
 * links after it, and an edit replaces the links as a whole. Deleting an account or category takes
 * its key out of the uncompleted goals linked to it. Statements depend on one shared column order,
 * which the reading, inserting and updating code must follow together.
 */
#include "app/domain/goals/GoalStorageLogic.h"

#include <algorithm>
#include <set>

#include <sqlite3.h>

#include "app/domain/goals/GoalStorageModel.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelClassTable.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace goal_rows {

// The order is a contract: getObjectWithStatement reads these twelve columns by index 0 to 11, and
// rowValues lists its values the same way for the insert's twelve question marks. A new column has
// to be added in those places and in the update. Being a macro, the list joins the neighbouring
// string literals at compile time.
#define GOAL_COLUMNS                                                                           \
    "`primaryKey`, `name`, `imageName`, `type`, `periodicityType`, `isAllCategories`, `sum`, " \
    "`currencyKey`, `creationDate`, `isCompleted`, `achievementSum`, `achievementDate`"

constexpr const char* kReadOne = "SELECT " GOAL_COLUMNS " FROM `goal` WHERE `primaryKey` = ?";
constexpr const char* kInsert =
    "INSERT INTO `goal` (" GOAL_COLUMNS ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The columns come in the order of GOAL_COLUMNS without the key, which is bound last, for the
// WHERE.
constexpr const char* kUpdate =
    "UPDATE `goal` SET `name` = ?, `imageName` = ?, `type` = ?, `periodicityType` = ?, "
    "`isAllCategories` = ?, `sum` = ?, `currencyKey` = ?, `creationDate` = ?, `isCompleted` = "
    "?, `achievementSum` = ?, `achievementDate` = ? WHERE `primaryKey` = ?";
constexpr const char* kDelete = "DELETE FROM `goal` WHERE `primaryKey` = ?";
constexpr const char* kList = "SELECT " GOAL_COLUMNS " FROM `goal`";
// This piece, the next one and the order carry no leading space; the code that joins them to the
// list adds it.
constexpr const char* kUncompleted = "WHERE `isCompleted` = 0";
constexpr const char* kCompleted = "WHERE `isCompleted` = 1";
// The key settles goals with the same creation date, so the order is the same on each read.
constexpr const char* kOrder = "ORDER BY `creationDate` ASC, `primaryKey` ASC";
constexpr const char* kAnyOfType = "SELECT 1 FROM `goal` WHERE `type` = ? LIMIT 1";
constexpr const char* kAny = "SELECT 1 FROM `goal` LIMIT 1";
// Counts uncompleted goals, while the existence query for a type above takes completed ones too.
constexpr const char* kCount =
    "SELECT COUNT(`primaryKey`) FROM `goal` WHERE `isCompleted` = 0 AND `type` = ?";
constexpr const char* kLinkedAccounts =
    "SELECT `balancePrimaryKey` FROM `goal_balance` WHERE `goalPrimaryKey` = ?";
constexpr const char* kLinkAccount =
    "INSERT INTO `goal_balance` (`goalPrimaryKey`, `balancePrimaryKey`) VALUES (?, ?)";
constexpr const char* kUnlinkAccounts = "DELETE FROM `goal_balance` WHERE `goalPrimaryKey` = ?";
constexpr const char* kLinkedCategories =
    "SELECT `categoryPrimaryKey` FROM `goal_category` WHERE `goalPrimaryKey` = ?";
constexpr const char* kLinkCategory =
    "INSERT INTO `goal_category` (`goalPrimaryKey`, `categoryPrimaryKey`) VALUES (?, ?)";
constexpr const char* kUnlinkCategories = "DELETE FROM `goal_category` WHERE `goalPrimaryKey` = ?";
// The column list is not qualified by table, so the link table must not have a column with one of
// those names, or SQLite refuses the query as ambiguous. Completed goals are left out, and so keep
// their links when an account is deleted. The category query below works the same way.
constexpr const char* kGoalsOfAccount =
    "SELECT " GOAL_COLUMNS
    " FROM `goal`as g INNER JOIN `goal_balance` as gb ON g.primaryKey = gb.goalPrimaryKey "
    "WHERE gb.balancePrimaryKey = ? AND g.isCompleted = 0";
constexpr const char* kGoalsOfCategory =
    "SELECT " GOAL_COLUMNS
    " FROM `goal`as g INNER JOIN `goal_category` as gc ON g.primaryKey = gc.goalPrimaryKey "
    "WHERE gc.categoryPrimaryKey = ? AND g.isCompleted = 0";

#undef GOAL_COLUMNS

// The values of the goal row in the order of the insert's question marks; the update binds the
// same values with the key moved to the end.
std::vector<fnd::Value> rowValues(const GoalStorageModel& goal) {
    // Flags are bound as 1 or 0, and a missing date as Date(0), not as null.
    return {fnd::Value(goal.primaryKey()),
            fnd::Value(goal.name()),
            fnd::Value(goal.imageName()),
            fnd::Value(static_cast<int64_t>(goal.type())),
            fnd::Value(static_cast<int64_t>(goal.periodicityType())),
            fnd::Value(static_cast<int64_t>(goal.isAllCategories() ? 1 : 0)),
            fnd::Value(goal.sum()),
            fnd::Value(goal.currencyKey()),
            fnd::Value(goal.creationDate() ? *goal.creationDate() : fnd::Date(0)),
            fnd::Value(static_cast<int64_t>(goal.isCompleted() ? 1 : 0)),
            fnd::Value(goal.achievementSum()),
            fnd::Value(goal.achievementDate() ? *goal.achievementDate() : fnd::Date(0))};
}

// Carries the SQLite result as the error code and the statement's text as its description; the
// bound values are not included.
fnd::Error statementError(int code, const char* sql) {
    return fnd::Error(GoalStorageLogic::kErrorDomain, code,
                      {{"NSLocalizedDescription", fnd::Value(std::string(sql))}});
}

}  // namespace goal_rows

namespace rows = goal_rows;

GoalStorageLogic::GoalStorageLogic(const std::shared_ptr<BaseProvider>& provider,
                                   const std::string& objectClass)
    : BaseSyncLogic(provider, objectClass) {}

void GoalStorageLogic::registerLogic() {
    LogicFactory::shared().registerLogic<GoalStorageLogic>("GoalStorageLogic");
}

// MARK: - Statements

fnd::Status GoalStorageLogic::run(const char* sql, const std::vector<fnd::Value>& values) {
    // No provider means the storage is closed: writes answer kErrorClosed, while the reads below
    // answer an empty result.
    auto owner = provider();
    if (!owner) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, kErrorClosed);
    }
    const int result = owner->executeSQL(sql, values);
    // A write that succeeds ends in SQLITE_DONE; it has no rows to give.
    if (result != SQLITE_DONE) {
        return rows::statementError(result, sql);
    }
    return {};
}

bool GoalStorageLogic::hasRow(const char* sql, const std::vector<fnd::Value>& values) {
    auto owner = provider();
    if (!owner) {
        return false;
    }
    CachedStatement statement(*owner, sql);
    // Goes step by step, binding only a prepared statement and stepping only a bound one. A
    // failure on the way gives false, the same answer as no row.
    return statement && statement.get()->bindValues(values) == SQLITE_OK &&
           statement.step() == SQLITE_ROW;
}

std::vector<std::string> GoalStorageLogic::keysOfQuery(const char* sql, const std::string& key) {
    std::vector<std::string> keys;
    auto owner = provider();
    if (!owner) {
        return keys;
    }
    CachedStatement statement(*owner, sql);
    if (!statement || statement.get()->bindValues({fnd::Value(key)}) != SQLITE_OK) {
        return keys;
    }
    // Reads column 0, the one column both link queries select. The loop ends on a result other
    // than a row, and the keys read so far are answered.
    while (statement.step() == SQLITE_ROW) {
        keys.push_back(statementColumnString(statement.get(), 0));
    }
    return keys;
}

std::vector<std::shared_ptr<GoalStorageModel>> GoalStorageLogic::goalsOfQuery(
    const std::string& sql, const std::vector<fnd::Value>& values) {
    std::vector<std::shared_ptr<GoalStorageModel>> goals;
    auto owner = provider();
    if (!owner) {
        return goals;
    }
    CachedStatement statement(*owner, sql);
    if (!statement || statement.get()->bindValues(values) != SQLITE_OK) {
        return goals;
    }
    // Building a goal runs a link query while this statement stands on its row. The whole list is
    // gathered before returning, so callers that edit the goals do so after this statement has
    // been given back.
    while (statement.step() == SQLITE_ROW) {
        if (auto goal = std::dynamic_pointer_cast<GoalStorageModel>(
                getObjectWithStatement(statement.get(), true))) {
            goals.push_back(std::move(goal));
        }
    }
    return goals;
}

// MARK: - Reading

std::shared_ptr<BaseObject> GoalStorageLogic::getObject(const std::string& key, bool cash) {
    // An empty key is answered without touching the database.
    if (key.empty()) {
        return nullptr;
    }
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    std::shared_ptr<BaseObject> cached;
    // Kept as a fallback: the row is read in either case, and the held object is answered only if
    // that gives nothing. Without `cash` a missing row gives null.
    if (cash) {
        cached = std::dynamic_pointer_cast<GoalStorageModel>(owner->getObject(key, kModelClass));
    }
    std::shared_ptr<BaseObject> read;
    {
        // The inner scope gives the statement back before the object is handed to the provider.
        CachedStatement statement(*owner, rows::kReadOne);
        if (statement && statement.get()->bindValues({fnd::Value(key)}) == SQLITE_OK &&
            statement.step() == SQLITE_ROW) {
            read = getObjectWithStatement(statement.get(), cash);
        }
    }
    if (read) {
        // What was read is stored under the key whatever `cash` says, so later lookups there find
        // the fresh object.
        owner->setObject(read, key);
        return read;
    }
    return cached;
}

std::shared_ptr<BaseObject> GoalStorageLogic::getObjectWithStatement(const StatementPtr& statement,
                                                                     bool) {
    if (!statement) {
        return nullptr;
    }
    // A plain object: the row gives every field, nothing takes creation defaults.
    auto goal = std::make_shared<GoalStorageModel>();
    // The indexes follow GOAL_COLUMNS, from 0 for the key to 11 for the achievement date.
    goal->setPrimaryKey(statementColumnString(statement, 0));
    goal->setName(statementColumnString(statement, 1));
    goal->setImageName(statementColumnString(statement, 2));
    goal->setType(static_cast<uint64_t>(statementColumnInt64(statement, 3)));
    goal->setPeriodicityType(static_cast<uint64_t>(statementColumnInt64(statement, 4)));
    goal->setIsAllCategories(statementColumnInt64(statement, 5) != 0);
    goal->setSum(statementColumnDouble(statement, 6));
    goal->setCurrencyKey(statementColumnString(statement, 7));
    goal->setCreationDate(statementColumnDate(statement, 8));
    goal->setIsCompleted(statementColumnInt64(statement, 9) != 0);
    goal->setAchievementSum(statementColumnDouble(statement, 10));
    goal->setAchievementDate(statementColumnDate(statement, 11));
    // Type and key must be set by now: the type picks the link table and the key finds the links.
    // A goal of neither kind gets no links, and rows left in the other kind's table are not read.
    const auto type = static_cast<GoalType>(goal->type());
    if (isBalanceGoalType(type)) {
        goal->setBalancePrimaryKeys(getBalancesForGoalModelPrimaryKey(goal->primaryKey()));
    } else if (isCategoryGoalType(type)) {
        goal->setCategoryPrimaryKeys(getCategoriesForGoalModelPrimaryKey(goal->primaryKey()));
    }
    return goal;
}

std::vector<std::shared_ptr<GoalStorageModel>> GoalStorageLogic::fetchGoalStorageModelsWithOptions(
    uint64_t options) {
    std::string sql = rows::kList;
    // The options are compared as whole values, not as bits. A value that is neither of the two
    // adds no WHERE, so the query gives the full list in order of creation.
    if (options == kUncompletedGoals) {
        sql += std::string(" ") + rows::kUncompleted;
    } else if (options == kCompletedGoals) {
        sql += std::string(" ") + rows::kCompleted;
    }
    sql += std::string(" ") + rows::kOrder;
    return goalsOfQuery(sql, {});
}

bool GoalStorageLogic::hasGoalsOfType(GoalType type) {
    return hasRow(rows::kAnyOfType, {fnd::Value(static_cast<int64_t>(type))});
}

bool GoalStorageLogic::hasAnyGoals() {
    return hasRow(rows::kAny, {});
}

uint64_t GoalStorageLogic::fetchCountOfUncompletedGoalsOfType(GoalType type) {
    auto owner = provider();
    if (!owner) {
        return 0;
    }
    CachedStatement statement(*owner, rows::kCount);
    if (!statement ||
        statement.get()->bindValues({fnd::Value(static_cast<int64_t>(type))}) != SQLITE_OK ||
        statement.step() != SQLITE_ROW) {
        return 0;
    }
    // Clamped at 0 before the cast, since a negative number would become a huge unsigned one.
    return static_cast<uint64_t>(std::max<int64_t>(0, statementColumnInt64(statement.get(), 0)));
}

std::vector<std::string> GoalStorageLogic::getBalancesForGoalModelPrimaryKey(
    const std::string& key) {
    return keysOfQuery(rows::kLinkedAccounts, key);
}

std::vector<std::string> GoalStorageLogic::getCategoriesForGoalModelPrimaryKey(
    const std::string& key) {
    return keysOfQuery(rows::kLinkedCategories, key);
}

// MARK: - Links

// One statement for all the keys, given back (reset, bindings cleared) between rows; the first
// failing insert ends the list and answers the failure.
fnd::Status GoalStorageLogic::insertLinks(const char* sql, const GoalStorageModel& goal,
                                          const std::vector<std::string>& keys) {
    // Asked for before the loop, so a closed storage is an error even when there are no keys to
    // link.
    auto owner = provider();
    if (!owner) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, kErrorClosed);
    }
    for (const std::string& key : keys) {
        CachedStatement statement(*owner, sql);
        // A statement that could not be prepared leaves no result to pass on, so the general
        // SQLite error stands in for it.
        if (!statement) {
            return rows::statementError(SQLITE_ERROR, sql);
        }
        int result = statement.get()->bindValues({fnd::Value(goal.primaryKey()), fnd::Value(key)});
        if (result == SQLITE_OK) {
            result = statement.step();
        }
        // One check serves both steps: if binding failed, its code is still in `result`, and that
        // is not SQLITE_DONE either. Links inserted before the failure are not undone here.
        if (result != SQLITE_DONE) {
            return rows::statementError(result, sql);
        }
    }
    return {};
}

fnd::Status GoalStorageLogic::addBalancesForGoalModel(const GoalStorageModel& goal) {
    return insertLinks(rows::kLinkAccount, goal, goal.balancePrimaryKeys());
}

fnd::Status GoalStorageLogic::deleteBalancesForGoalModel(const GoalStorageModel& goal) {
    return run(rows::kUnlinkAccounts, {fnd::Value(goal.primaryKey())});
}

fnd::Status GoalStorageLogic::updateBalancesForGoalModel(const GoalStorageModel& goal) {
    // The old links go first and the goal's present list is written anew: with A and B stored and
    // B and C in the goal, both rows are deleted, then B and C inserted. An empty list leaves no
    // links. If the delete fails nothing is inserted, as new rows would land beside the old ones.
    fnd::Status removed = deleteBalancesForGoalModel(goal);
    return removed.ok() ? addBalancesForGoalModel(goal) : removed;
}

fnd::Status GoalStorageLogic::addCategoriesForGoalModel(const GoalStorageModel& goal) {
    return insertLinks(rows::kLinkCategory, goal, goal.categoryPrimaryKeys());
}

fnd::Status GoalStorageLogic::deleteCategoriesForGoalModel(const GoalStorageModel& goal) {
    return run(rows::kUnlinkCategories, {fnd::Value(goal.primaryKey())});
}

fnd::Status GoalStorageLogic::updateCategoriesForGoalModel(const GoalStorageModel& goal) {
    // The same replacement for categories: no insert after a failed delete.
    fnd::Status removed = deleteCategoriesForGoalModel(goal);
    return removed.ok() ? addCategoriesForGoalModel(goal) : removed;
}

// Only the links of the goal's own kind are written; the other kind is left as it is.
fnd::Status GoalStorageLogic::writeLinks(const GoalStorageModel& goal, bool replace) {
    const auto type = static_cast<GoalType>(goal.type());
    // `replace` is false for a new row, which has no earlier links to remove, and true for an
    // edit.
    if (isCategoryGoalType(type)) {
        return replace ? updateCategoriesForGoalModel(goal) : addCategoriesForGoalModel(goal);
    }
    if (isBalanceGoalType(type)) {
        return replace ? updateBalancesForGoalModel(goal) : addBalancesForGoalModel(goal);
    }
    // A goal of neither kind has no links to write, which counts as success.
    return {};
}

// MARK: - Row writes (inside BaseSyncLogic's change)

fnd::Status GoalStorageLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    auto goal = std::dynamic_pointer_cast<GoalStorageModel>(record);
    if (!goal) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, kErrorNoRecord);
    }
    // The row goes in before its links, and a failed insert stops there, so no links are written
    // for a goal that was not stored.
    fnd::Status inserted = run(rows::kInsert, rows::rowValues(*goal));
    return inserted.ok() ? writeLinks(*goal, false) : inserted;
}

fnd::Status GoalStorageLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto goal = std::dynamic_pointer_cast<GoalStorageModel>(record);
    if (!goal) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, kErrorNoRecord);
    }
    std::vector<fnd::Value> values = rows::rowValues(*goal);
    // Moves the key from the front to the end: key, name, …, achievementDate becomes name, …,
    // achievementDate, key, which is the order of the update's question marks.
    std::rotate(values.begin(), values.begin() + 1, values.end());
    fnd::Status updated = run(rows::kUpdate, values);
    // The links are replaced on each edit, even if just the name changed.
    return updated.ok() ? writeLinks(*goal, true) : updated;
}

fnd::Status GoalStorageLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    auto goal = std::dynamic_pointer_cast<GoalStorageModel>(record);
    if (!goal) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, kErrorNoRecord);
    }
    // After a failed delete the links stay, so a goal still in the table keeps them.
    fnd::Status removed = run(rows::kDelete, {fnd::Value(goal->primaryKey())});
    if (!removed.ok()) {
        return removed;
    }
    // The type of the record passed in decides which link table is cleared; for a goal of neither
    // kind the row alone is removed.
    const auto type = static_cast<GoalType>(goal->type());
    if (isCategoryGoalType(type)) {
        return deleteCategoriesForGoalModel(*goal);
    }
    if (isBalanceGoalType(type)) {
        return deleteBalancesForGoalModel(*goal);
    }
    return {};
}

// Goals are not kept as marked rows: deleteRow removes the row itself.
bool GoalStorageLogic::deletesSoftly(const BaseObject&) const {
    return false;
}

// MARK: - Deleted accounts and categories

fnd::Status GoalStorageLogic::detach(const char* goalsSql, const std::string& key, bool balances) {
    // `goalsSql` and `balances` must speak of the same kind, or the key would be looked for in the
    // wrong list. The goals are read in full before the first edit, so changing links does not
    // disturb the query that found them.
    for (const auto& goal : goalsOfQuery(goalsSql, {fnd::Value(key)})) {
        std::vector<std::string> keys =
            balances ? goal->balancePrimaryKeys() : goal->categoryPrimaryKeys();
        // Removes each occurrence of the key: a goal linked to A and B keeps B when A is deleted.
        // A goal whose list becomes empty is saved as well, not deleted.
        std::erase(keys, key);
        if (balances) {
            goal->setBalancePrimaryKeys(std::move(keys));
        } else {
            goal->setCategoryPrimaryKeys(std::move(keys));
        }
        fnd::Status saved = editObject(goal, WriteOptions{.perform = false});
        // The first goal that cannot be saved ends the work and its failure is answered; goals
        // handled before it are not put back here.
        if (!saved.ok()) {
            return saved;
        }
    }
    return {};
}

fnd::Status GoalStorageLogic::handleDeleteBalance(const std::shared_ptr<Balance>& account) {
    // The account query goes with `true`. Without an account there is nothing to detach, which
    // counts as success.
    return account ? detach(rows::kGoalsOfAccount, account->primaryKey(), true) : fnd::Status();
}

fnd::Status GoalStorageLogic::handleDeleteCategory(const std::shared_ptr<Categories>& category) {
    // The category query goes with `false`, so the key is taken from the category list.
    return category ? detach(rows::kGoalsOfCategory, category->primaryKey(), false) : fnd::Status();
}

// MARK: - Journal merge

std::vector<std::string> GoalStorageLogic::unresolvedDependenciesOfObject(
    const std::shared_ptr<BaseObject>& record) {
    auto goal = std::dynamic_pointer_cast<GoalStorageModel>(record);
    auto owner = provider();
    if (!goal || !owner) {
        return {};
    }
    const auto type = static_cast<GoalType>(goal->type());
    // The goal's kind decides whose keys its links hold; a goal of neither kind depends on
    // nothing.
    const char* modelClass = isBalanceGoalType(type)    ? "Balance"
                             : isCategoryGoalType(type) ? "Categories"
                                                        : nullptr;
    if (modelClass == nullptr) {
        return {};
    }
    const ModelClassInfo* info = ModelClassTable::infoForClass(modelClass);
    auto logic = owner->getLogicForType(modelClass);
    // Without a table name or a logic for the class the keys cannot be looked up or named, so no
    // dependency is reported.
    if (!info || !info->tableName || !logic) {
        return {};
    }
    std::vector<std::string> missing;
    std::set<std::string> seen;
    // The dereference relies on linkedKeys() being set for the two linked kinds; other types have
    // returned above.
    for (const std::string& key : *goal->linkedKeys()) {
        // A key met before is skipped without a second lookup. With links a, b, a and only b
        // stored, the answer is one entry, for a.
        if (!seen.insert(key).second || logic->getObject(key)) {
            continue;
        }
        // An entry is the table's name, a dot and the key, so keys of different tables stay apart.
        missing.push_back(*info->tableName + "." + key);
    }
    return missing;
}

// MARK: - Depersonalising

void GoalStorageLogic::depersonalizeData() {
    BaseSyncLogic::depersonalizeData();
    int position = 0;
    // The list comes in order of creation, so the oldest goal gets number 1. A goal whose save
    // fails does not stop the others.
    for (const auto& goal : fetchGoalStorageModelsWithOptions(kAllGoals)) {
        ++position;
        // An empty name stays empty but still uses up a number: three goals of which the second
        // has no name become "Goal 1", an empty name and "Goal 3".
        if (!goal->name().empty()) {
            goal->setName("Goal " + std::to_string(position));
        }
        goal->setSum(20);
        // A zero stays zero, so a goal without an achieved amount does not gain one, while the
        // target sum above is replaced in either case.
        if (goal->achievementSum() != 0) {
            goal->setAchievementSum(20);
        }
        (void)editObject(goal,
                         WriteOptions{.editSync = false, .perform = false, .sendICloud = false});
    }
}

}  // namespace orv
