/*
 * Keeps the change journal in the `sync` table, where a row names a changed record by item id and
 * table, with an action, a date and the source of the change. Single-entry writes pass through
 * writeAndTell, which tells commitQueue_ once the statement has succeeded; fillDatabaseSync and
 * attributeAllEntriesTo change rows in bulk without telling it. arrayStartFromPageIdentifier reads
 * the journal in pages, joins the entries to their records through the logic of their table, and
 * returns the mark to pass in for the next page. Marks hold whole seconds, so row ids decide the
 * order inside one second.
 */
#include "app/core/journal/SyncLogic.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <system_error>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/JournaledTables.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelClassTable.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/UserAccount.h"
#include "app/core/journal/JournalEntryRow.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/TransactionJournalForm.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace orv {
namespace {

constexpr const char* kSelectJournalEntry = "SELECT * FROM `sync` WHERE `itemId`=?";
// A rewritten entry takes a new row id after every other: pages are read in date then row-id
// order and a page's mark may end inside a second, so an entry changed again in that second must
// come after the mark (kept in place, it would lie behind it and never be sent).
constexpr const char* kUpdateJournalEntry =
    "UPDATE `sync` SET `tableName`=?, `systemDate`=?, `action`=?, `syncCount`=?, `sourceID`=?, "
    "rowid = (SELECT IFNULL(MAX(rowid), 0) + 1 FROM `sync`) WHERE `itemId`=?";
// Shares its first four values with the update, as journalRowValues builds them, but ends with the
// item id and then the source id, while the update ends with the source id and then the item id.
// Swapping them would bind without an error and write the wrong columns.
constexpr const char* kInsertJournalEntry =
    "INSERT INTO `sync` (`tableName`, `systemDate`, `action`, `syncCount`, `itemId`, `sourceID`) "
    "VALUES (?, ?, ?, ?, ?, ?)";
constexpr const char* kDeleteJournalEntry = "DELETE FROM `sync` WHERE `itemId`=?";
// Entries dated 1 or earlier do not count as the newest, so a journal holding only such rows has
// no newest date.
constexpr const char* kNewestJournalDate =
    "SELECT `systemDate` FROM `sync` WHERE `systemDate` > 1 ORDER BY `systemDate` DESC LIMIT 1";
constexpr const char* kLastJournalRow = "SELECT MAX(rowid) FROM `sync`";
// IS NOT also matches rows whose source is NULL, which != would pass over, and leaves rows that
// already carry the source untouched.
constexpr const char* kAttributeAllEntries =
    "UPDATE `sync` SET `sourceID` = ?1 WHERE `sourceID` IS NOT ?1";
constexpr const char* kOldestJournalDate =
    "SELECT `systemDate` FROM `sync` ORDER BY `systemDate` LIMIT 1";
constexpr const char* kJournalSince =
    "SELECT * FROM `sync` WHERE `systemDate`>= ? ORDER by `systemDate` ASC";
// The page conditions are written on the bare date so that its index serves them: a whole
// second later than n is a date of at least n + 1 (?4).
constexpr const char* kJournalPage =
    "SELECT *, rowid FROM `sync` WHERE `systemDate` >= ?4 AND `sourceID` != ?1 "
    "ORDER BY `systemDate` ASC, rowid ASC LIMIT ?5";
// For a mark at second 100 and row 7, ?2 is 100, ?3 is 7 and ?4 is 101: a row dated 100 passes
// only with a row id above 7, while a row dated 101 or later passes with any row id.
constexpr const char* kJournalPageAfterRow =
    "SELECT *, rowid FROM `sync` WHERE `systemDate` >= ?2 AND `sourceID` != ?1 "
    "AND (`systemDate` >= ?4 OR rowid > ?3) ORDER BY `systemDate` ASC, rowid ASC LIMIT ?5";

// Column positions of `SELECT *` on the journal.
constexpr int kItemIdColumn = 0;
constexpr int kTableNameColumn = 1;
constexpr int kActionColumn = 2;
constexpr int kSystemDateColumn = 3;
constexpr int kSyncCountColumn = 4;
constexpr int kSourceIDColumn = 5;
// Present only in the two page queries, which add rowid after the six table columns; the other
// `SELECT *` statements have no such column to read.
constexpr int kRowidColumn = 6;

// Whole seconds since 1970, rounded down, as stored in the journal.
int64_t journalSeconds(const std::optional<fnd::Date>& date) {
    return static_cast<int64_t>(Sync::wholeSeconds(date));
}

// Rounds down like the dates that are written: 1700000000.9 gives 1700000000 and -0.5 gives -1. An
// infinite value gives 0, because converting it to an integer is undefined.
int64_t journalSecondsOfColumn(double stored) {
    const double seconds = std::floor(stored);
    return std::isfinite(seconds) ? static_cast<int64_t>(seconds) : 0;
}

fnd::Error journalClosedError() {
    return fnd::Error(SyncLogic::kErrorDomain, SyncLogic::kErrorClosed,
                      {{"message", fnd::Value("the profile is closed")}});
}

fnd::Error journalSQLError(int code, const std::string& sql) {
    return fnd::Error(SyncLogic::kErrorDomain, SyncLogic::kErrorSQL,
                      {{"message", fnd::Value(std::string(sqlite3_errstr(code)))},
                       {"code", fnd::Value(code)},
                       {"sql", fnd::Value(sql)}});
}

// Shares the kErrorSQL code with failed statements; the message, and the lack of a "code" and
// "sql" value, tell the two apart.
fnd::Error journalNoEntryError() {
    return fnd::Error(SyncLogic::kErrorDomain, SyncLogic::kErrorSQL,
                      {{"message", fnd::Value("no entry")}});
}

// The order is that of the first four placeholders in both the insert and the update, so a change
// here must be made in both statements. A fraction of a second in the entry's date is dropped.
std::vector<fnd::Value> journalRowValues(const Sync& entry) {
    return {fnd::Value(entry.tableName()), fnd::Value::integer(journalSeconds(entry.systemDate())),
            fnd::Value::integer(static_cast<int32_t>(entry.action()), fnd::Value::IntWidth::W32),
            fnd::Value::integer(entry.syncCount(), fnd::Value::IntWidth::W32)};
}

// A missing provider, a provider without a connection and a closed connection all count as not
// open.
bool journalProviderOpen(const std::shared_ptr<BaseProvider>& provider) {
    SQLiteConnectionPtr connection = provider ? provider->connection() : nullptr;
    return connection && connection->isOpen();
}

}  // namespace

// Published together with insertValues, whose value order follows this statement's placeholders;
// the two have to change together.
const char* const journal_entry_row::kInsertSql = kInsertJournalEntry;

std::vector<fnd::Value> journal_entry_row::insertValues(const Sync& entry) {
    std::vector<fnd::Value> values = journalRowValues(entry);
    values.push_back(fnd::Value(entry.itemId()));
    values.push_back(fnd::Value(entry.sourceID()));
    return values;
}

// The hook is given an object still under construction, which no shared pointer owns yet. It must
// not write entries through it at this point, since writeAndTell calls shared_from_this, which
// throws until there is an owner.
SyncLogic::SyncLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass)
    : BaseLogic(provider, objectClass),
      commitQueue_(std::make_shared<JournalCommitQueue>(provider)) {
    if (auto make = JournalHooks::current().makeBluetoothLogic) {
        bluetoothLogic_ = make(*this);
    }
}

SyncLogic::~SyncLogic() = default;

void SyncLogic::registerLogic() {
    LogicFactory::shared().registerLogic<SyncLogic>(kLogicName);
}

// MARK: - Journaled classes

std::vector<std::string> SyncLogic::syncableClasses() {
    return ModelClassTable::journaledClassNames();
}

// Built once, on the first call from any thread, and only read afterwards, so the returned
// reference needs no lock. arrayStartFromPageIdentifier keeps views and pointers into this list
// while it fills a page; changing the list after it is built would leave them dangling.
const std::vector<std::pair<std::string, std::string>>& SyncLogic::journaledTables() {
    std::call_once(journaledTablesOnce_, [this] {
        for (const std::string& className : syncableClasses()) {
            const ModelClassInfo* info = ModelClassTable::infoForClass(className);
            if (info != nullptr && info->tableName) {
                journaledTables_.emplace_back(*info->tableName, className);
            }
        }
    });
    return journaledTables_;
}

// None means that the table is not journaled, even if it belongs to a known model class;
// classByTableName asks the whole class table instead.
std::optional<std::string> SyncLogic::journaledClassOfTable(const std::string& tableName) {
    for (const auto& [table, className] : journaledTables()) {
        if (table == tableName) {
            return className;
        }
    }
    return std::nullopt;
}

std::vector<std::string> SyncLogic::bluetoothSyncTableNameArray() {
    std::vector<std::string> names;
    for (const std::string& className : syncableClasses()) {
        const ModelClassInfo* info = ModelClassTable::infoForClass(className);
        if (info != nullptr && info->tableName) {
            names.push_back(*info->tableName);
        }
    }
    return names;
}

std::string SyncLogic::tableNameByObject(const fnd::Object* object) {
    return ModelClassTable::tableNameByObject(object);
}

std::optional<std::string> SyncLogic::classByTableName(const std::string& tableName) {
    return ModelClassTable::classNameByTableName(tableName);
}

std::string SyncLogic::tableNameByLogic(const BaseLogic& logic) {
    return journaledTableByLogic(logic.className());
}

// MARK: - File form

fnd::Status SyncLogic::writeObject(const fnd::ObjectPtr& object, const std::filesystem::path& url) {
    // Shared by the failing exits, so that each of them is logged with the path and returns an
    // error of the same shape.
    auto fail = [&](const std::string& why) {
        OV_LOG_ERROR("SyncLogic: Failed to write the journal entry file " + url.string() + ": " +
                     why);
        return fnd::Status(
            fnd::Error(kErrorDomain, kErrorFile,
                       {{"message", fnd::Value(why)}, {"path", fnd::Value(url.string())}}));
    };
    if (url.empty()) {
        return fail("no path");
    }
    try {
        fnd::FileManager& files = fnd::FileManager::defaultManager();
        const std::filesystem::path folder = url.parent_path();
        // A bare file name has an empty parent path and needs no folder.
        if (!folder.empty() && !files.fileExists(folder)) {
            fnd::Status made = files.createDirectory(folder, true);
            if (!made.ok()) {
                return fail("the folder could not be made");
            }
        }
        fnd::KeyedArchiver archiver;
        // The key must stay the same as in readObject, which looks the entry up under it.
        archiver.encodeObject(fnd::ArchiveValue(object), "Data");
        fnd::Result<fnd::Data> data = archiver.finishEncoding();
        if (!data.ok()) {
            return fail("the entry could not be archived");
        }
        fnd::Status written = files.writeAtomically(url, *data);
        if (!written.ok()) {
            return fail("the file could not be written");
        }
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    return {};
}

// Gives null for a missing, empty or damaged file and for an exception alike, without logging, so
// a caller cannot tell these cases apart.
fnd::ObjectPtr SyncLogic::readObject(const std::filesystem::path& url) {
    try {
        fnd::Result<fnd::Data> data = fnd::FileManager::defaultManager().contentsOfFile(url);
        if (!data.ok() || data->empty()) {
            return nullptr;
        }
        fnd::Result<fnd::KeyedUnarchiver> unarchiver =
            fnd::KeyedUnarchiver::unarchiverWithData(*data);
        if (!unarchiver.ok()) {
            return nullptr;
        }
        fnd::ArchiveValue root = unarchiver->decodeObject("Data");
        // A decoding failure is reported through the unarchiver and not by the returned value, so
        // it has to be checked before the root is used.
        if (unarchiver->error() != nullptr) {
            return nullptr;
        }
        return root.object();
    } catch (...) {
        return nullptr;
    }
}

// MARK: - Rows

void SyncLogic::fillSyncFromRow(Sync& entry, const StatementPtr& statement) {
    entry.setItemId(statementColumnString(statement, kItemIdColumn));
    entry.setTableName(statementColumnString(statement, kTableNameColumn));
    entry.setAction(static_cast<uint64_t>(statementColumnInt64(statement, kActionColumn)));
    entry.setSystemDate(fnd::Date(statementColumnDouble(statement, kSystemDateColumn)));
    entry.setSyncCount(statementColumnInt(statement, kSyncCountColumn));
    entry.setSourceID(statementColumnString(statement, kSourceIDColumn));
}

// The schema version is not a column of the journal. fillSyncFromRow therefore leaves it alone,
// and it is set here from the caller's value.
SyncPtr SyncLogic::makeSyncFromRow(const StatementPtr& statement, int32_t versionDatabase) {
    auto entry = std::make_shared<Sync>();
    fillSyncFromRow(*entry, statement);
    entry->setVersionDatabase(versionDatabase);
    return entry;
}

namespace {

// A text column of a held statement; NULL reads as the empty text.
std::string journalPageText(sqlite3_stmt* handle, int column) {
    // The text is asked for before its length, because sqlite3_column_bytes counts the form
    // produced by the last conversion. It is copied at once, since SQLite may free the buffer on
    // the next step. Using the byte count keeps text that contains a zero byte whole.
    const unsigned char* text = sqlite3_column_text(handle, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(sqlite3_column_bytes(handle, column)))
                           : std::string();
}

}  // namespace

// Does the work of makeSyncFromRow on the bare SQLite handle, so that a page can be read under one
// lock. The caller must hold the connection's mutex and have the handle on a row. A column added
// to fillSyncFromRow has to be added here too.
SyncPtr SyncLogic::makePageEntry(sqlite3_stmt* handle, double storedDate, int32_t versionDatabase) {
    auto entry = std::make_shared<Sync>();
    entry->setItemId(journalPageText(handle, kItemIdColumn));
    entry->setTableName(journalPageText(handle, kTableNameColumn));
    entry->setAction(static_cast<uint64_t>(sqlite3_column_int64(handle, kActionColumn)));
    entry->setSystemDate(fnd::Date(storedDate));
    entry->setSyncCount(sqlite3_column_int(handle, kSyncCountColumn));
    entry->setSourceID(journalPageText(handle, kSourceIDColumn));
    entry->setVersionDatabase(versionDatabase);
    return entry;
}

SyncPtr SyncLogic::getSyncWithStatement(const StatementPtr& statement) {
    if (!statement) {
        return nullptr;
    }
    // The schema version is the open profile's, as a new entry has it; the row gives the rest.
    return makeSyncFromRow(statement, ModelEnvironment::shared()->versionNumber());
}

fnd::ObjectPtr SyncLogic::getObjectWithStatement(const StatementPtr& statement) {
    return getSyncWithStatement(statement);
}

// Null stands for a missing row as well as for a missing provider or a failed statement.
SyncPtr SyncLogic::getSync(const std::string& itemId) {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner) {
        return nullptr;
    }
    CachedStatement statement(*owner, kSelectJournalEntry);
    if (!statement || statement.get()->bindValues({fnd::Value(itemId)}) != SQLITE_OK ||
        statement.step() != SQLITE_ROW) {
        return nullptr;
    }
    return getSyncWithStatement(statement.get());
}

fnd::ObjectPtr SyncLogic::getObject(const std::string& itemId) {
    return getSync(itemId);
}

// Updates the given entry in place, so that whoever holds it sees the stored values. If its row is
// gone or cannot be read, the entry keeps what it had; its schema version is not touched in either
// case.
void SyncLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto entry = std::dynamic_pointer_cast<Sync>(object);
    std::shared_ptr<BaseProvider> owner = provider();
    if (!entry || !owner) {
        return;
    }
    CachedStatement statement(*owner, kSelectJournalEntry);
    if (statement && statement.get()->bindValues({fnd::Value(entry->itemId())}) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        fillSyncFromRow(*entry, statement.get());
    }
}

fnd::Status SyncLogic::runJournalWrite(const char* sql, const std::vector<fnd::Value>& values) {
    std::shared_ptr<BaseProvider> owner = provider();
    // A closed database would answer the statement as done without running it.
    if (!journalProviderOpen(owner)) {
        return journalClosedError();
    }
    CachedStatement statement(*owner, sql);
    if (!statement) {
        // No result code is at hand when the statement could not be obtained, so the general one
        // is reported.
        return journalSQLError(SQLITE_ERROR, sql);
    }
    // A failed binding skips the step and keeps its own code in rc, which the check below then
    // reports. These statements return no rows, so SQLITE_DONE is the only success. An update or
    // delete that matches no row also ends that way and counts as written.
    int rc = statement.get()->bindValues(values);
    if (rc == SQLITE_OK) {
        rc = statement.step();
    }
    if (rc != SQLITE_DONE) {
        OV_LOG_ERROR(std::string("Error: failed to write the journal with message '") +
                     sqlite3_errstr(rc) + "' sql '" + sql + "'");
        return journalSQLError(rc, sql);
    }
    return {};
}

// The queue is told only after the statement has succeeded, so a failed write gives no notice. The
// logic hands itself over as a shared pointer and must therefore be owned by one.
fnd::Status SyncLogic::writeAndTell(const char* sql, const std::vector<fnd::Value>& values) {
    fnd::Status written = runJournalWrite(sql, values);
    if (written.ok()) {
        commitQueue_->notice(std::static_pointer_cast<BaseLogic>(shared_from_this()));
    }
    return written;
}

fnd::Status SyncLogic::addObject(const SyncPtr& entry) {
    if (!entry) {
        return journalNoEntryError();
    }
    return writeAndTell(kInsertJournalEntry, journal_entry_row::insertValues(*entry));
}

// Finds the row by the entry's item id and replaces its other columns. The row also moves to the
// highest row id: if the largest is 90, the edited entry becomes row 91, even when it was row 12.
fnd::Status SyncLogic::editObject(const SyncPtr& entry) {
    if (!entry) {
        return journalNoEntryError();
    }
    std::vector<fnd::Value> values = journalRowValues(*entry);
    // The source id comes before the item id here, the reverse of insertValues, because the item
    // id stands in the WHERE clause at the end.
    values.push_back(fnd::Value(entry->sourceID()));
    values.push_back(fnd::Value(entry->itemId()));
    return writeAndTell(kUpdateJournalEntry, values);
}

// Only the item id of the entry is used, so the other fields need not match the stored row.
fnd::Status SyncLogic::deleteObject(const SyncPtr& entry) {
    if (!entry) {
        return journalNoEntryError();
    }
    return writeAndTell(kDeleteJournalEntry, {fnd::Value(entry->itemId())});
}

// An object that is not a Sync becomes null in the cast, and the typed overload answers that with
// an error that is dropped here. Callers who need to know the result should use the typed
// overload. The edit and delete forms below work the same way.
void SyncLogic::addObject(const fnd::ObjectPtr& object) {
    (void)addObject(std::dynamic_pointer_cast<Sync>(object));
}

void SyncLogic::editObject(const fnd::ObjectPtr& object) {
    (void)editObject(std::dynamic_pointer_cast<Sync>(object));
}

void SyncLogic::deleteObject(const fnd::ObjectPtr& object) {
    (void)deleteObject(std::dynamic_pointer_cast<Sync>(object));
}

std::optional<fnd::Date> SyncLogic::latelySystemDate() {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner) {
        return std::nullopt;
    }
    CachedStatement statement(*owner, kNewestJournalDate);
    if (!statement || statement.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return fnd::Date(statementColumnDouble(statement.get(), 0));
}

// Appends to the array without clearing it. The bound is inclusive, so entries dated in the very
// second of the last sending are returned again. Without an account or a date of last sending,
// reading starts at second 2, which leaves out the entries that kNewestJournalDate also ignores.
void SyncLogic::fillArrayEditObject(std::vector<SyncPtr>& array) {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner) {
        return;
    }
    int64_t since = 2;
    std::shared_ptr<AccountDataProvider> profiles = AccountDataProvider::sharedProvider();
    if (auto account =
            std::dynamic_pointer_cast<UserAccount>(profiles ? profiles->lastAccount() : nullptr)) {
        if (account->dateLastSendiCloud()) {
            since = journalSeconds(account->dateLastSendiCloud());
        }
    }
    StatementPtr statement = owner->prepareStatement(kJournalSince);
    // A second reference to the same statement, used for reading the rows and for the final
    // release, so that both work whatever stepping does to the first pointer.
    const StatementPtr keep = statement;
    if (statement && statement->bindValues({fnd::Value::integer(since)}) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            array.push_back(getSyncWithStatement(keep));
        }
    }
    owner->sqlite_finalize(keep);
}

// Keeps a new local change from being dated before the newest entry when the clock runs behind.
// With the newest entry at second 1700000010 and the clock at 1700000005, the change is dated
// 1700000011; once that is stored, a further change gets 1700000012. With the clock at
// 1700000010.4 the present time is used. The INT64_MAX test keeps the addition from overflowing.
fnd::Date SyncLogic::localChangeDate() {
    const fnd::Date now = fnd::Date::now();
    const std::optional<fnd::Date> newest = latelySystemDate();
    if (!newest) {
        return now;
    }
    const int64_t newestSecond = journalSeconds(newest);
    // The pages and the conflict rule compare whole seconds: a clock in the newest entry's
    // second or later dates the change itself.
    if (journalSeconds(now) >= newestSecond || newestSecond == INT64_MAX) {
        return now;
    }
    return fnd::Date(static_cast<double>(newestSecond + 1));
}

// Stamps the entry as a change made here and now. The item id, table name and action are left to
// the caller. The date depends on the entries already stored, so two entries stamped before either
// is written can get the same second.
void SyncLogic::fillSyncNow(Sync& entry) {
    std::shared_ptr<ModelEnvironment> environment = ModelEnvironment::shared();
    entry.setSystemDate(localChangeDate());
    entry.setVersionDatabase(environment->versionNumber());
    entry.setSyncCount(environment->syncCount());
    entry.setSourceID(Sync::appSourceID());
}

// MARK: - Sending

void SyncLogic::sendToiCloud(const SyncPtr& entry, std::function<void()> saveCompletionHandler) {
    std::string accountKey;
    // The entry's own account key goes first; the open database's key is the fallback, and the key
    // stays empty when neither exists.
    if (entry && entry->accountPK()) {
        accountKey = *entry->accountPK();
    } else if (auto owner = std::dynamic_pointer_cast<DatabaseProvider>(provider())) {
        accountKey = owner->accountPrimaryKey();
    }
    std::shared_ptr<JournalCloudSending> cloud = JournalHooks::current().cloud;
    // With no cloud sending installed, the handler is called at once, so a caller waiting for
    // completion still goes on. Otherwise it is handed over to the cloud sender.
    if (!cloud) {
        if (saveCompletionHandler) {
            saveCompletionHandler();
        }
        return;
    }
    cloud->sendSync(entry, accountKey, std::move(saveCompletionHandler));
}

void SyncLogic::sendDefaultCurrency() {
    if (std::shared_ptr<JournalCloudSending> cloud = JournalHooks::current().cloud) {
        cloud->sendDefaultCurrency();
    }
}

// MARK: - Device-to-device and cloud engine

void SyncLogic::fillDatabaseSync() {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!journalProviderOpen(owner)) {
        return;
    }
    // Filled entries take the second of the oldest entry, so they do not look newer than changes
    // already in the journal. An empty journal gives them the present second.
    int64_t start = journalSeconds(fnd::Date::now());
    {
        // The inner block gives the statement back before the inserts below start writing to the
        // same table.
        CachedStatement oldest(*owner, kOldestJournalDate);
        if (oldest && oldest.step() == SQLITE_ROW) {
            start = journalSecondsOfColumn(statementColumnDouble(oldest.get(), 0));
        }
    }
    for (const std::string& table : bluetoothSyncTableNameArray()) {
        // The table name comes from the class table only, never from data.
        const std::string sql =
            "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, `syncCount`, "
            "`sourceID`) SELECT `primaryKey`, ?1, 1, ?2, 0, 'APP' FROM `" +
            table + "` WHERE NOT EXISTS (SELECT 1 FROM `sync` WHERE `sync`.`itemId` = `" + table +
            "`.`primaryKey`)";
        // The placeholders carry the table name as text and the date; the name after FROM cannot
        // be bound and is joined into the statement. Records that already have an entry are
        // skipped by NOT EXISTS, so running this again adds nothing for them. A table that fails
        // is only logged, and the rest are still filled.
        const int rc = owner->executeSQL(sql, {fnd::Value(table), fnd::Value::integer(start)});
        if (rc != SQLITE_DONE) {
            OV_LOG_WARN("SyncLogic: the journal could not be filled from the table " + table);
        }
    }
}

// Gives a mark behind everything in the journal, so that paging from it returns only later writes.
// It pairs the newest second with the largest row id of the whole table, which may belong to
// another entry. With second 500 and largest row 90, an entry then written in second 500 becomes
// row 91 and still passes the mark. None when there is no newest date.
std::optional<SyncItemsPageIdentifier> SyncLogic::markAfterNewestEntry(
    const std::string& sourceID) {
    std::shared_ptr<BaseProvider> owner = provider();
    const std::optional<fnd::Date> newest = latelySystemDate();
    if (!owner || !newest) {
        return std::nullopt;
    }
    CachedStatement last(*owner, kLastJournalRow);
    if (!last || last.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return SyncItemsPageIdentifier(sourceID, journalSeconds(newest),
                                   statementColumnInt64(last.get(), 0));
}

// Afterwards a reader whose mark carries this source id skips the present entries, because the
// page queries leave out its own source. Dates and row ids stay as they are. True also when no row
// needed changing; false for a closed profile, an empty source id or a failed statement.
bool SyncLogic::attributeAllEntriesTo(const std::string& sourceID) {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!journalProviderOpen(owner) || sourceID.empty()) {
        return false;
    }
    return owner->executeSQL(kAttributeAllEntries, {fnd::Value(sourceID)}) == SQLITE_DONE;
}

// Works in three stages: it reads the rows under the connection's lock, then finds the record of
// each entry, then works out the next mark. Until the last stage the page carries the caller's own
// mark, so an early return for a closed provider, a negative count or a failed statement lets the
// caller try again from the same place.
SyncItemsPagedData SyncLogic::arrayStartFromPageIdentifier(const SyncItemsPageIdentifier& mark,
                                                           int64_t count) {
    SyncItemsPagedData page;
    page.setNextPageIdentifier(mark);
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner || count < 0) {
        return page;
    }
    const int64_t date = mark.systemDate();
    // The start of the second after the mark, for ?4: 100 gives 101. At the largest value it stays
    // put, as adding one would overflow.
    const int64_t nextSecond = date < INT64_MAX ? date + 1 : date;
    CachedStatement statement(*owner, mark.rowid() ? kJournalPageAfterRow : kJournalPage);
    if (!statement) {
        return page;
    }
    // One list serves both queries, since both number their placeholders up to ?5; the query
    // without a row id simply does not use ?2 and ?3. One row more than asked for is requested, to
    // learn whether entries remain.
    std::vector<fnd::Value> values{fnd::Value(mark.sourceID()), fnd::Value::integer(date),
                                   fnd::Value::integer(mark.rowid().value_or(0)),
                                   fnd::Value::integer(nextSecond), fnd::Value::integer(count + 1)};
    if (statement.get()->bindValues(values) != SQLITE_OK) {
        return page;
    }

    const int32_t version = ModelEnvironment::shared()->versionNumber();
    // The rows are read under one hold of the connection instead of one per column read; the
    // records are looked up after it is given back, so that the logic registry, which comes
    // first in the lock order, is only asked for the tables the page holds.
    std::vector<SyncPtr> entries;
    // Capped so that a huge count does not reserve memory up front; the list still grows past 1000
    // when needed.
    entries.reserve(static_cast<size_t>(std::min<int64_t>(count, 1000)));
    bool queued = false;
    // Tells whether the next mark needs a row id. With a count of 2 and rows 5 and 8 both in
    // second 100, a third row in second 100 gives the mark 100 with row 8, while a third row in
    // second 101 gives 100 alone. If no third row exists, the row id is kept, so that an entry
    // written later in second 100 is still found.
    bool keepRowid = false;
    int64_t lastDate = 0;
    int64_t lastRowid = 0;
    {
        SQLiteConnectionPtr connection = statement.get()->connection();
        if (!connection) {
            return page;
        }
        // The mutex is recursive, so a call inside the loop that locks it again on this thread
        // does not block. It is held over both the step and the column reads, which keeps another
        // user of the mutex from disturbing the current row.
        std::lock_guard<std::recursive_mutex> hold(connection->mutex());
        sqlite3_stmt* handle = statement.get()->statement();
        while (handle != nullptr && statement.step() == SQLITE_ROW) {
            const double storedDate = sqlite3_column_double(handle, kSystemDateColumn);
            const int64_t rowDate = journalSecondsOfColumn(storedDate);
            if (static_cast<int64_t>(entries.size()) == count) {
                // The look-ahead row: more entries wait. A next page that starts in the same
                // second must pass the rows of that second already read.
                queued = true;
                keepRowid = rowDate == lastDate;
                break;
            }
            entries.push_back(makePageEntry(handle, storedDate, version));
            lastDate = rowDate;
            lastRowid = sqlite3_column_int64(handle, kRowidColumn);
            keepRowid = true;
        }
    }

    // The class and logic of each table met on the page, looked up once.
    struct PageTable {
        // A view into the list of journaledTables, as is the class name below; both stay valid
        // because that list does not change once built.
        std::string_view tableName;
        const std::string* className = nullptr;
        std::shared_ptr<BaseLogic> logic;
        // The journaled logics answer records without a cast.
        std::shared_ptr<BaseSyncLogic> journaledLogic;
        bool transactions = false;
    };
    std::vector<PageTable> tables;
    // Returns a pointer into `tables`, which the next new table may move. It must not be kept
    // beyond the entry being handled. A table that is not journaled gives null.
    const auto tableNamed = [&](std::string_view tableName) -> const PageTable* {
        for (const PageTable& table : tables) {
            if (table.tableName == tableName) {
                return &table;
            }
        }
        for (const auto& [table, className] : journaledTables()) {
            if (table == tableName) {
                PageTable entry{table, &className, owner->getLogicForType(className), nullptr,
                                className == "Transaction"};
                entry.journaledLogic = std::dynamic_pointer_cast<BaseSyncLogic>(entry.logic);
                return &tables.emplace_back(std::move(entry));
            }
        }
        return nullptr;
    };
    std::vector<std::shared_ptr<BaseObject>> transactions;
    std::vector<SyncPtr> items;
    items.reserve(entries.size());
    for (SyncPtr& entry : entries) {
        std::shared_ptr<BaseObject> record;
        if (const PageTable* table = tableNamed(entry->tableName())) {
            // The journaled form already returns the record type; other logics return a plain
            // object that has to be cast, and one of another type counts as no record.
            if (table->journaledLogic) {
                record = table->journaledLogic->getObject(entry->itemId(), true);
            } else if (table->logic) {
                record =
                    std::dynamic_pointer_cast<BaseObject>(table->logic->getObject(entry->itemId()));
            }
            // The class flag is tested first, so records of other tables never reach the form
            // check.
            if (record && table->transactions && TransactionJournalForm::isTransaction(*record)) {
                transactions.push_back(record);
            }
            if (!record && entry->action() == Sync::kActionDelete) {
                // A deletion travels with an empty record of the class carrying only the key.
                record = std::dynamic_pointer_cast<BaseObject>(
                    fnd::ClassRegistry::shared().makeObject(*table->className));
                if (record) {
                    record->setPrimaryKey(entry->itemId());
                    // Classes outside BaseGuideObject have no such flag to set here; for them the
                    // entry's own action tells of the deletion.
                    if (auto item = std::dynamic_pointer_cast<BaseGuideObject>(record)) {
                        item->setIsDeleted(true);
                    }
                }
            }
        }
        // Reached for a table that is not journaled, for a record that cannot be found though the
        // entry is no deletion, and for a deletion whose class could not be made. The entry is
        // logged and left off the page.
        if (!record) {
            char seconds[64];
            std::snprintf(seconds, sizeof(seconds), "%f", Sync::wholeSeconds(entry->systemDate()));
            OV_LOG_WARN("SyncLogic: Object { dataType: " + entry->tableName() + ", objectId: " +
                        entry->itemId() + ", modifcationDate: " + seconds + " } is nil");
            continue;
        }
        entry->setObject(record);
        items.push_back(std::move(entry));
    }
    // The split logic is asked once every record is known.
    for (const auto& transaction : transactions) {
        // The list holds the same record objects that were attached to the entries, so what is
        // refilled here shows in the page's items.
        TransactionJournalForm::refillSplitLines(transaction, *owner);
    }
    if (items.empty()) {
        return page;
    }
    page.setItems(std::move(items));
    page.setItemsQueued(queued);
    if (keepRowid) {
        // The mark keeps the caller's source id and takes its date and row from the last row read,
        // not counting the look-ahead row, which becomes the first row of the next page.
        page.setNextPageIdentifier(SyncItemsPageIdentifier(mark.sourceID(), lastDate, lastRowid));
    } else {
        page.setNextPageIdentifier(SyncItemsPageIdentifier(mark.sourceID(), lastDate));
    }
    return page;
}

// MARK: - Helpers of the merge

std::string SyncLogic::descriptionSyncObject(const Sync& entry) {
    const std::shared_ptr<BaseObject>& record = entry.object();
    std::string text = entry.itemId() + " " + (record ? record->className() : "(null)") + " " +
                       Sync::dateDescription(entry.systemDate()) + " " +
                       std::to_string(entry.action());
    if (!record) {
        return text;
    }
    // The order of the tests matters only in that the first match supplies the text: a balance,
    // then whatever logText can describe, then a category. A record of another kind adds nothing
    // to the common first part.
    if (auto account = std::dynamic_pointer_cast<Balance>(record)) {
        char sum[64];
        // snprintf stops at the buffer's size, so a very large sum is cut short instead of running
        // over it.
        std::snprintf(sum, sizeof(sum), "%f", account->sum());
        text += " " + account->name() + " " + account->description() + " " + sum;
    } else if (std::optional<std::string> log = TransactionJournalForm::logText(*record)) {
        text += "\n\n" + *log + "\n\n";
    } else if (auto category = std::dynamic_pointer_cast<Categories>(record)) {
        std::shared_ptr<Categories> parent = category->parentCategory();
        text += "\n " + category->primaryKey() + " " + category->fullName() + " parent " +
                (parent ? parent->primaryKey() : "(null)") + " " +
                (parent ? parent->fullName() : "(null)");
        // Only the direct children are listed, and empty places in the array are skipped.
        for (const auto& child : category->categoryArray()) {
            if (child) {
                text += "\n " + child->primaryKey() + " " + child->fullName();
            }
        }
    }
    return text;
}

// Keeps one shared instance per key. If the provider already answers an object for the key and
// class, that object is reloaded through its logic and the given record is not stored, so code
// holding the known object goes on with it. Only when there is none does the given record become
// the provider's object. A record without a key is ignored.
void SyncLogic::replaceObjectProvider(const std::shared_ptr<BaseObject>& record) {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!record || record->primaryKey().empty() || !owner) {
        return;
    }
    const std::string className = record->className();
    fnd::ObjectPtr cached = owner->getObject(record->primaryKey(), className);
    if (cached) {
        if (auto logic = owner->getLogicForType(className)) {
            logic->reloadObject(cached);
        }
        return;
    }
    owner->setObject(record, record->primaryKey());
}

void SyncLogic::checkExistImage(const std::optional<fnd::Data>& image,
                                const std::string& imageName) {
    // Exceptions are swallowed, so trouble with an image does not reach the caller; nor is it
    // reported. Under a provider that is not a DatabaseProvider nothing is done.
    try {
        if (auto owner = std::dynamic_pointer_cast<DatabaseProvider>(provider())) {
            owner->addGuideImageIfNotExists(image, imageName);
        }
    } catch (...) {
    }
}

}  // namespace orv
