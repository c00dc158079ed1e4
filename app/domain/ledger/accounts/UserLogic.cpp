/*
 * Maps the rows of the `users` table to User objects and back. Both list reads work in two stages:
 * a query collects the primary keys and is finalized, then each key is looked up through
 * getObject, so callers share the provider's cached object for a user. A cached object is handed
 * out without taking the row's values, so getUsers refreshes each one through reloadObject before
 * it sorts. The three row methods run the SQL of a change and return its status.
 */
#include "app/domain/ledger/accounts/UserLogic.h"

#include <sqlite3.h>

#include <algorithm>

#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/User.h"
#include "app/core/storage/LogicFactory.h"

namespace orv {

namespace user_rows {

// The row of a user, made from its declared columns.
const StoredColumns& columns() {
    // Built on the first call and shared from then on. Reading, inserting and updating all use
    // this one object, which keeps the SQL and the bound values in agreement about the columns.
    static const StoredColumns made = StoredColumns::of<User>("users");
    return made;
}

void fillUser(User& user, const StatementPtr& statement) {
    columns().read(user, statement);
}

// Gives null for a null record as well as for one of another class, so callers need a single test.
std::shared_ptr<User> userOf(const std::shared_ptr<BaseObject>& record) {
    return std::dynamic_pointer_cast<User>(record);
}

}  // namespace user_rows

UserLogic::UserLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass)
    : BaseSyncLogic(provider, objectClass) {}

void UserLogic::registerLogic() {
    LogicFactory::shared().registerLogic<UserLogic>("UserLogic");
}

std::shared_ptr<BaseObject> UserLogic::getObjectWithStatement(const StatementPtr& statement,
                                                              bool cash) {
    auto owner = provider();
    if (!statement || !owner) {
        return nullptr;
    }
    const std::string key = user_rows::columns().key(statement);
    // A cached user wins over the row: it is returned as it stands, and newer values in the
    // statement are not copied into it.
    if (auto cached = std::dynamic_pointer_cast<User>(owner->getObject(key, objectClass()))) {
        return cached;
    }
    auto user = User::create();
    user_rows::fillUser(*user, statement);
    // Without `cash` the new user stays out of the provider's cache, so this method would build
    // another object for the same key next time.
    if (cash) {
        owner->setObject(user, key);
    }
    checkContainsObject(user);
    return user;
}

void UserLogic::fillArrayFromDatabase() {
    auto owner = provider();
    if (!owner) {
        return;
    }
    // The keys are gathered first so that this statement is finalized before getObject runs for
    // any of them.
    std::vector<std::string> keys;
    {
        StatementPtr statement = owner->prepareStatement("SELECT * FROM `users` ORDER BY `name`");
        // A second, constant handle: the key is read and the statement finalized through it,
        // whatever happens to `statement` while stepping.
        const StatementPtr keep = statement;
        while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(user_rows::columns().key(keep));
        }
        owner->sqlite_finalize(keep);
    }
    for (const std::string& key : keys) {
        if (auto user = getObject(key, true)) {
            checkContainsObject(user);
        }
    }
}

std::vector<std::shared_ptr<User>> UserLogic::getUsers() {
    std::vector<std::shared_ptr<User>> users;
    auto owner = provider();
    if (!owner) {
        return users;
    }
    std::vector<std::string> keys;
    {
        StatementPtr statement = owner->prepareStatement("SELECT * FROM `users`");
        const StatementPtr keep = statement;
        // Any result other than SQLITE_ROW ends the loop, an error as much as the end of the rows.
        while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(user_rows::columns().key(keep));
        }
        owner->sqlite_finalize(keep);
    }
    for (const std::string& key : keys) {
        if (auto user = user_rows::userOf(getObject(key, true))) {
            // Overwrites the shared object with its stored row, so a change made in memory and not
            // yet saved is lost here.
            reloadObject(user);
            users.push_back(user);
        }
    }
    // Sorting has to follow the reload, which may change names. Capitals come before small
    // letters, so "Zoe" precedes "adam"; users of equal name keep the order in which the query
    // gave them.
    std::stable_sort(users.begin(), users.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
    return users;
}

std::vector<fnd::ObjectPtr> UserLogic::getArray() {
    std::vector<std::shared_ptr<User>> users = getUsers();
    // The braces select the iterator range constructor, so the result points to the same users
    // rather than to copies.
    return {users.begin(), users.end()};
}

void UserLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto user = std::dynamic_pointer_cast<User>(object);
    auto owner = provider();
    if (!user || !owner) {
        return;
    }
    StatementPtr statement = owner->prepareStatement("SELECT * FROM `users` WHERE `primaryKey`=?");
    const StatementPtr keep = statement;
    // The step runs only after a successful bind. When no row has the key, the user keeps the
    // values it had, and the caller is not told.
    if (statement && statement->bindValues({fnd::Value(user->primaryKey())}) == SQLITE_OK &&
        owner->sqlite3_step(statement) == SQLITE_ROW) {
        user_rows::fillUser(*user, keep);
    }
    owner->sqlite_finalize(keep);
}

int64_t UserLogic::reportsCount() {
    return ledger_statements::firstInteger(provider(), "SELECT count(*) FROM `users`").value_or(0);
}

void UserLogic::generateTestUsers() {
    // "testPk1" stands for the whole set: if it is found nothing is added, whether or not the
    // other two exist.
    if (getObject("testPk1", true)) {
        return;
    }
    const std::pair<const char*, const char*> samples[] = {
        {"testPk1", "Anna"}, {"testPk2", "Boris"}, {"testPk3", "Clara"}};
    for (const auto& [key, name] : samples) {
        auto user = User::create();
        user->setPrimaryKey(key);
        user->setName(name);
        (void)addObject(user);
    }
}

// The UPDATE has no WHERE clause, so it reaches every row, and it runs directly instead of through
// editObject, which is why nothing is journaled.
void UserLogic::depersonalizeData() {
    (void)ledger_statements::run(
        provider(), className(), "UPDATE `users` SET `name`= ?, `lastName`= ?",
        {fnd::Value(kDepersonalizedName), fnd::Value(kDepersonalizedLastName)});
}

fnd::Status UserLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    auto user = user_rows::userOf(record);
    if (!user) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    return ledger_statements::run(provider(), className(), user_rows::columns().insertSql(),
                                  user_rows::columns().insertValues(*user));
}

fnd::Status UserLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto user = user_rows::userOf(record);
    if (!user) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    return ledger_statements::run(provider(), className(), user_rows::columns().updateSql(),
                                  user_rows::columns().updateValues(*user));
}

// Matches on the key alone, so unsaved changes to the user's other fields make no difference.
fnd::Status UserLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    auto user = user_rows::userOf(record);
    if (!user) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    return ledger_statements::run(provider(), className(),
                                  "DELETE FROM `users` WHERE `primaryKey`=?",
                                  {fnd::Value(user->primaryKey())});
}

}  // namespace orv
