#include "app/core/journal/JournalRowEdits.h"

#include <sqlite3.h>

#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/SyncDataChecker.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Sync.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace {

// The keys come in as one JSON array, read in its order (`key` is the position): the n-th key
// is dated ?4 + n * ?5. A stored entry keeps its table name and takes a new row id after every
// other, as a single rewrite does; the subquery names the row in hand so that it is worked out
// again for each row rather than once for the statement.
constexpr const char* kUpsertEditEntries =
    "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, `syncCount`, `sourceID`) "
    "SELECT `value`, ?2, ?3, ?4 + `key` * ?5, ?6, ?7 FROM json_each(?1) WHERE true "
    "ON CONFLICT(`itemId`) DO UPDATE SET `action` = excluded.`action`, "
    "`systemDate` = excluded.`systemDate`, `syncCount` = excluded.`syncCount`, "
    "`sourceID` = excluded.`sourceID`, "
    "rowid = (SELECT IFNULL(MAX(rowid), 0) + 1 FROM `sync` WHERE excluded.`itemId` IS NOT NULL) "
    "RETURNING `itemId`, `tableName`, `systemDate`";

}  // namespace

fnd::Status JournalRowEdits::write(SyncLogic& journal) const {
    if (keys.empty()) {
        return {};
    }
    std::shared_ptr<BaseProvider> owner = journal.provider();
    if (!owner) {
        return fnd::Error(SyncLogic::kErrorDomain, SyncLogic::kErrorClosed);
    }
    // fillSyncNow for the first entry; each later one takes the clock's second too, unless the
    // clock stands behind the journal's newest entry: then each comes one second after the one
    // written before it.
    const fnd::Date first = journal.localChangeDate();
    const double firstSecond = Sync::wholeSeconds(first);
    const bool clockBehind = firstSecond > Sync::wholeSeconds(fnd::Date::now());
    const std::shared_ptr<ModelEnvironment> environment = ModelEnvironment::shared();
    const int32_t count = environment->syncCount();
    const int32_t version = environment->versionNumber();

    std::vector<SyncPtr> entries;
    entries.reserve(keys.size());
    {
        CachedStatement statement(*owner, kUpsertEditEntries);
        if (!statement) {
            return fnd::Error(SyncLogic::kErrorDomain, SyncLogic::kErrorSQL);
        }
        int rc = statement.get()->bindValues(
            {fnd::Value(jsonTextArray(keys)), fnd::Value(tableName),
             fnd::Value::integer(static_cast<int32_t>(Sync::kActionEdit), fnd::Value::IntWidth::W32),
             fnd::Value::integer(static_cast<int64_t>(firstSecond)),
             fnd::Value::integer(int64_t{clockBehind ? 1 : 0}),
             fnd::Value::integer(count, fnd::Value::IntWidth::W32),
             fnd::Value(Sync::appSourceID())});
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = statement.step();
            if (rc != SQLITE_ROW) {
                break;
            }
            auto entry = Sync::create();
            entry->setItemId(statementColumnString(statement.get(), 0));
            entry->setTableName(statementColumnString(statement.get(), 1));
            entry->setAction(Sync::kActionEdit);
            entry->setSystemDate(fnd::Date(statementColumnDouble(statement.get(), 2)));
            entry->setVersionDatabase(version);
            entry->setSyncCount(count);
            entry->setSourceID(Sync::appSourceID());
            entries.push_back(std::move(entry));
        }
        if (rc != SQLITE_DONE) {
            OV_LOG_ERROR(std::string("Error: failed to write the journal with message '") +
                         sqlite3_errstr(rc) + "'");
            return fnd::Error(SyncLogic::kErrorDomain, SyncLogic::kErrorSQL,
                              {{"message", fnd::Value(std::string(sqlite3_errstr(rc)))},
                               {"code", fnd::Value(rc)}});
        }
    }

    JournalCommitQueue& queue = journal.commitQueue();
    std::weak_ptr<SyncLogic> weakJournal =
        std::static_pointer_cast<SyncLogic>(journal.shared_from_this());
    for (const SyncPtr& entry : entries) {
        queue.remember({entry->itemId(), profileKey, Sync::kActionEdit, true, tableName});
        queue.send(entry, [weakJournal, form = journalForm](const SyncPtr& sent) {
            std::shared_ptr<SyncLogic> logic = weakJournal.lock();
            if (!logic) {
                return;
            }
            const std::string key = sent->itemId();
            if (form && !sent->object() && JournalHooks::readingCloud()) {
                sent->setObject(form(key, *logic));
            }
            logic->sendToiCloud(sent, [key] { SyncDataChecker::afterSaveItem(key); });
        });
    }
    queue.notice(std::static_pointer_cast<BaseLogic>(journal.shared_from_this()));
    return {};
}

}  // namespace orv
