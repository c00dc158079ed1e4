/*
 * Loads, saves and deletes repeat rules in one SQLite table and keeps the provider's object cache
 * in step with it. Reads try the cache first and go to the table on a miss, then cache what they
 * found. Writes run the SQL first; on success they hand the rule to the base class and call
 * perform(), which notifies at once on the main thread and through the main queue elsewhere. The
 * generic object overrides cast their argument and forward to the typed methods. Without a
 * provider, reads find nothing and writes return kErrorClosed.
 */
#include "app/domain/ledger/budgets/PeriodicityLogic.h"

#include <sqlite3.h>

#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace periodicity_rows {

constexpr const char* kSelectByKey = "SELECT * FROM `periodicity` WHERE `primaryKey`=?";
// json_each unpacks one bound value into rows, so the SQL text stays the same for any number of
// keys and one cached statement serves them all.
constexpr const char* kSelectByKeys =
    "SELECT * FROM `periodicity` WHERE `primaryKey` IN (SELECT value FROM json_each(?))";
constexpr const char* kExists = "SELECT 1 FROM `periodicity` WHERE `primaryKey`=?";

// The row of a repetition rule, made from its declared columns.
const StoredColumns& columns() {
    // Built once, on first use. Reads, inserts and updates all go through this one column set,
    // which keeps them in agreement about the row's layout.
    static const StoredColumns made = StoredColumns::of<Periodicity>("periodicity");
    return made;
}

void fillFromRow(Periodicity& periodicity, const StatementPtr& statement) {
    columns().read(periodicity, statement);
}

// Whether the table holds a row of the key.
bool isStored(BaseProvider& owner, const std::string& primaryKey) {
    CachedStatement statement(owner, kExists);
    return statement && statement.get()->bindValues({fnd::Value(primaryKey)}) == SQLITE_OK &&
           statement.step() == SQLITE_ROW;
}

}  // namespace periodicity_rows

namespace prows = periodicity_rows;

PeriodicityLogic::PeriodicityLogic(const std::shared_ptr<BaseProvider>& provider,
                                   const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

void PeriodicityLogic::registerLogic() {
    LogicFactory::shared().registerLogic<PeriodicityLogic>("PeriodicityLogic");
}

fnd::ObjectPtr PeriodicityLogic::getObject(const std::string& primaryKey) {
    return getPeriodicity(primaryKey);
}

std::shared_ptr<Periodicity> PeriodicityLogic::getPeriodicity(const std::string& primaryKey) {
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    // A cached object of another type fails the cast and counts as a miss, so the table is asked
    // instead.
    if (auto cached =
            std::dynamic_pointer_cast<Periodicity>(owner->getObject(primaryKey, "Periodicity"))) {
        return cached;
    }
    std::shared_ptr<Periodicity> found;
    {
        // The inner block destroys the statement before the rule is put in the cache.
        CachedStatement statement(*owner, prows::kSelectByKey);
        if (statement && statement.get()->bindValues({fnd::Value(primaryKey)}) == SQLITE_OK &&
            statement.step() == SQLITE_ROW) {
            found = Periodicity::create();
            prows::fillFromRow(*found, statement.get());
        }
    }
    if (found) {
        owner->setObject(found, found->primaryKey());
    }
    return found;
}

std::unordered_map<std::string, std::shared_ptr<Periodicity>>
PeriodicityLogic::periodicitiesWithKeys(const std::vector<std::string>& primaryKeys) {
    std::unordered_map<std::string, std::shared_ptr<Periodicity>> found;
    auto owner = provider();
    if (!owner) {
        return found;
    }
    std::vector<std::string> stored;
    for (const std::string& key : primaryKeys) {
        // This skips a repeated key only once it was found in the cache. An uncached repeat is
        // listed twice, which is harmless because IN returns each row once. With R2 cached, the
        // keys R1, R2, "", missing, R3, R1 leave R1, missing, R3, R1 to read; two rows come back
        // and the result has three entries.
        if (key.empty() || found.count(key) != 0) {
            continue;
        }
        if (auto cached =
                std::dynamic_pointer_cast<Periodicity>(owner->getObject(key, "Periodicity"))) {
            found.emplace(key, std::move(cached));
        } else {
            stored.push_back(key);
        }
    }
    if (stored.empty()) {
        return found;
    }
    // Rules are gathered here first and cached after the statement is gone. A step that fails ends
    // the loop, and the rows read up to then are still answered.
    std::vector<std::shared_ptr<Periodicity>> read;
    {
        CachedStatement statement(*owner, prows::kSelectByKeys);
        if (statement &&
            statement.get()->bindValues({ledger_statements::keyList(stored)}) == SQLITE_OK) {
            while (statement.step() == SQLITE_ROW) {
                auto rule = Periodicity::create();
                prows::fillFromRow(*rule, statement.get());
                read.push_back(std::move(rule));
            }
        }
    }
    for (auto& rule : read) {
        // Copied out before the rule is moved into the map, since the key is needed for both the
        // cache and the entry.
        const std::string key = rule->primaryKey();
        owner->setObject(rule, key);
        found.emplace(key, std::move(rule));
    }
    return found;
}

// Overwrites the caller's object in place, so everyone holding it sees the new values. It neither
// consults nor changes the cache, and without a row the object stays as it was.
bool PeriodicityLogic::refill(Periodicity& periodicity, const std::string& primaryKey) {
    auto owner = provider();
    if (!owner) {
        return false;
    }
    CachedStatement statement(*owner, prows::kSelectByKey);
    if (statement && statement.get()->bindValues({fnd::Value(primaryKey)}) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        prows::fillFromRow(periodicity, statement.get());
        return true;
    }
    return false;
}

fnd::Status PeriodicityLogic::write(const std::string& sql, const std::vector<fnd::Value>& values) {
    auto owner = provider();
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // Every saved transaction writes its rule: the insert and update stay prepared.
    return ledger_statements::runCached(owner, kErrorDomain, sql, values);
}

// If 40 background saves finish before the main queue gets to run, the first exchange returns
// false and queues a block; the other 39 get true and return.
void PeriodicityLogic::perform() {
    if (fnd::isMainThread()) {
        BaseLogic::perform();
        return;
    }
    // Cleared before the observers run: a write after the clearing queues a notice of its own,
    // one before it is seen by this one.
    if (performQueued_.exchange(true)) {
        return;
    }
    // The block holds a strong reference, so the logic outlives the wait in the queue. If none can
    // be had, the flag must be lowered again, or every later call off the main thread would return
    // without queueing.
    auto self = std::static_pointer_cast<PeriodicityLogic>(weak_from_this().lock());
    if (!self) {
        performQueued_ = false;
        return;
    }
    fnd::DispatchQueue::main().async([self] {
        self->performQueued_ = false;
        self->performAction();
    });
}

fnd::Status PeriodicityLogic::insertPeriodicity(const std::shared_ptr<Periodicity>& periodicity) {
    if (!periodicity) {
        return fnd::Error(kErrorDomain, SQLITE_MISUSE);
    }
    fnd::Status status =
        write(prows::columns().insertSql(), prows::columns().insertValues(*periodicity));
    if (status.ok()) {
        // The base version is named explicitly: this class's own addObject leads back to
        // insertPeriodicity and would write the row again.
        BaseLogic::addObject(periodicity);
        perform();
    }
    return status;
}

fnd::Status PeriodicityLogic::updatePeriodicity(const std::shared_ptr<Periodicity>& periodicity) {
    if (!periodicity) {
        return fnd::Error(kErrorDomain, SQLITE_MISUSE);
    }
    fnd::Status status =
        write(prows::columns().updateSql(), prows::columns().updateValues(*periodicity));
    if (status.ok()) {
        BaseLogic::addObject(periodicity);
        perform();
    }
    return status;
}

fnd::Status PeriodicityLogic::deletePeriodicity(const std::shared_ptr<Periodicity>& periodicity) {
    auto owner = provider();
    // A missing provider takes precedence: a null rule gives SQLITE_MISUSE only while there is
    // one.
    if (!periodicity || !owner) {
        return fnd::Error(kErrorDomain, owner ? SQLITE_MISUSE : kErrorClosed);
    }
    fnd::Status status = ledger_statements::run(owner, kErrorDomain,
                                                "DELETE FROM `periodicity` WHERE `primaryKey`=?",
                                                {fnd::Value(periodicity->primaryKey())});
    if (status.ok()) {
        // Qualified for the same reason as in the insert: the override would run the DELETE again.
        BaseLogic::deleteObject(periodicity);
        perform();
    }
    return status;
}

fnd::Status PeriodicityLogic::savePeriodicity(const std::shared_ptr<Periodicity>& periodicity) {
    if (!periodicity) {
        return fnd::Error(kErrorDomain, SQLITE_MISUSE);
    }
    auto owner = provider();
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // A new rule has no row and is inserted; saving it again finds the row and updates it, so the
    // table still holds one.
    return prows::isStored(*owner, periodicity->primaryKey()) ? updatePeriodicity(periodicity)
                                                              : insertPeriodicity(periodicity);
}

// Null or an object of another type becomes a null rule, which insertPeriodicity refuses with
// SQLITE_MISUSE. The status is dropped here and in the three overrides below, so callers that need
// the outcome use the typed methods.
void PeriodicityLogic::addObject(const fnd::ObjectPtr& object) {
    (void)insertPeriodicity(std::dynamic_pointer_cast<Periodicity>(object));
}

void PeriodicityLogic::editObject(const fnd::ObjectPtr& object) {
    (void)updatePeriodicity(std::dynamic_pointer_cast<Periodicity>(object));
}

void PeriodicityLogic::deleteObject(const fnd::ObjectPtr& object) {
    (void)deletePeriodicity(std::dynamic_pointer_cast<Periodicity>(object));
}

void PeriodicityLogic::saveObject(const fnd::ObjectPtr& object) {
    (void)savePeriodicity(std::dynamic_pointer_cast<Periodicity>(object));
}

// Observers are not told of a reload, and an object that is not a rule is ignored.
void PeriodicityLogic::reloadObject(const fnd::ObjectPtr& object) {
    if (auto periodicity = std::dynamic_pointer_cast<Periodicity>(object)) {
        refill(*periodicity, periodicity->primaryKey());
    }
}

}  // namespace orv
