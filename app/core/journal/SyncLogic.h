#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/model/Sync.h"
#include "app/core/journal/JournalCommitQueue.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/MergeLogics.h"
#include "app/core/journal/MergeSettle.h"
#include "app/core/journal/SyncItemsPagedData.h"
#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

struct sqlite3_stmt;

namespace orv {

class BaseObject;
class Transaction;

// The logic of the profile's change journal, the `sync` table: one row per journaled record
// (itemId, tableName, action, systemDate, syncCount, sourceID; read by position after
// `SELECT *`). It maps journal table names to the journaled model classes (ModelClassTable, the
// one list of them), pages the journal for the cloud engine, hands single entries to the iCloud
// sync manager, fills the journal before a first device-to-device exchange and keeps the file
// form of one entry.
//
// Dates are stored as 64-bit whole seconds since 1970 (rounded down). Every value is bound. The
// writes answer success or the SQLite failure; observers are told only after a write that
// succeeded, and inside a transaction only once it commits (JournalCommitQueue).
class SyncLogic : public BaseLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<SyncLogic>()).
    static constexpr const char* kModelClass = "Sync";
    static constexpr const char* kLogicName = "SyncLogic";
    static constexpr const char* kErrorDomain = "SyncLogic";
    // The profile is closed: nothing was run.
    static constexpr int64_t kErrorClosed = 1;
    // SQLite refused a statement (userInfo "message", "code").
    static constexpr int64_t kErrorSQL = 2;
    // The file of an entry could not be written.
    static constexpr int64_t kErrorFile = 3;

    SyncLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);
    ~SyncLogic() override;

    // Registers how the logic is made (LogicFactory, under kLogicName).
    static void registerLogic();

    // MARK: Journaled classes

    // The 17 journaled model classes, in the journal's order.
    static std::vector<std::string> syncableClasses();
    // Their journal table names, in the same order (the device-to-device exchange's order).
    static std::vector<std::string> bluetoothSyncTableNameArray();
    // The table name of the record's exact class when it is journaled, else "".
    static std::string tableNameByObject(const fnd::Object* object);
    // The journaled class of the table, or none.
    static std::optional<std::string> classByTableName(const std::string& tableName);
    // The table name of the journaled class the logic serves, else "".
    static std::string tableNameByLogic(const BaseLogic& logic);

    // MARK: File form of one entry

    // A keyed archive holding the object under "Data", written atomically (its folder made
    // first). Fails (and logs) when the path is empty, the object cannot be archived or the
    // file cannot be written; the caller then keeps the entry.
    static fnd::Status writeObject(const fnd::ObjectPtr& object, const std::filesystem::path& url);
    // The object stored under "Data", or none for a missing, empty or unreadable file.
    static fnd::ObjectPtr readObject(const std::filesystem::path& url);

    // MARK: Rows

    // The entry of the statement's current row; none for no statement.
    SyncPtr getSyncWithStatement(const StatementPtr& statement);
    fnd::ObjectPtr getObjectWithStatement(const StatementPtr& statement) override;
    // The entry of the record's key, or none.
    SyncPtr getSync(const std::string& itemId);
    fnd::ObjectPtr getObject(const std::string& itemId) override;
    // Overwrites the entry's row fields from its row, when there is one.
    void reloadObject(const fnd::ObjectPtr& object) override;

    fnd::Status addObject(const SyncPtr& entry);
    fnd::Status editObject(const SyncPtr& entry);
    fnd::Status deleteObject(const SyncPtr& entry);
    // The base forms, for entries handed over as objects.
    void addObject(const fnd::ObjectPtr& object) override;
    void editObject(const fnd::ObjectPtr& object) override;
    void deleteObject(const fnd::ObjectPtr& object) override;

    // The newest date later than 1 second, or none.
    std::optional<fnd::Date> latelySystemDate();
    // Appends, oldest first, every entry changed since the last opened profile's last iCloud
    // send (every entry from 2 seconds when it never sent).
    void fillArrayEditObject(std::vector<SyncPtr>& array);
    // Stamps the entry as a local change made now: date (localChangeDate), schema version,
    // change counter, "APP".
    void fillSyncNow(Sync& entry);
    // The date of a change made on this device now. The channels send what the journal holds
    // after their last-sent marks, and a device keeps a change only when it is later than the
    // one it holds, so a local change must come after every entry already in the journal: the
    // clock's time while it is at or past the second of the newest entry (the usual case,
    // unchanged), else the second after that entry (the clock was set back, or a device whose
    // clock runs ahead wrote it). Changes made while the clock stands behind thus take one
    // second each, in order, until the clock passes them.
    fnd::Date localChangeDate();

    // MARK: Sending

    // Hands the entry to the iCloud sync manager for its profile (the entry's accountPK, else
    // the provider's profile). Without a manager the completion runs at once.
    void sendToiCloud(const SyncPtr& entry, std::function<void()> saveCompletionHandler);
    void sendDefaultCurrency();

    // MARK: Device-to-device and cloud engine

    // Gives every record without a journal row an add entry dated at the journal's oldest date
    // (now for an empty journal), table by table in the journal's order; a table that fails is
    // passed over. Tells no observer.
    void fillDatabaseSync();
    // The mark after every entry the journal holds now, for the reader of `sourceID`: the
    // newest entry's second and the last row written, so that an entry written afterwards in
    // that same second still lies after it. None for a journal without dated entries.
    std::optional<SyncItemsPageIdentifier> markAfterNewestEntry(const std::string& sourceID);
    // Gives every entry the source id of the reader `sourceID`, as if that reader had written
    // them: for a journal that came whole from elsewhere (a restored backup), whose entries are
    // no change of this device's. Dates and order stay. Whether the journal took it.
    bool attributeAllEntriesTo(const std::string& sourceID);
    // One page of entries whose source id differs from the mark's, each with its record (see
    // SyncItemsPageIdentifier). Reads at most count + 1 rows.
    SyncItemsPagedData arrayStartFromPageIdentifier(const SyncItemsPageIdentifier& mark,
                                                    int64_t count);

    // MARK: Helpers of the merge

    // "itemId class date action", with the record's details for accounts and categories.
    std::string descriptionSyncObject(const Sync& entry);
    // Refreshes the provider's cached instance of the record, or caches the record.
    void replaceObjectProvider(const std::shared_ptr<BaseObject>& record);
    // Stores the icon among the profile's icons when none of that name exists.
    void checkExistImage(const std::optional<fnd::Data>& image, const std::string& imageName);
    // The same for the icon a received reference-list item carries; nothing for other records.
    void checkExistImageOfItem(const BaseObject* record);

    // MARK: Merge of received entries

    // Why a received entry was applied or not, for callers that must tell a refusal (the entry
    // is handled: nothing will ever apply it) from a deferral and from a failure (it may apply
    // later).
    enum class MergeResult {
        // Applied, or treated as done (a deletion of a record the profile lacks, a currency).
        Applied,
        // The local entry of the item is as new or newer (checkReceivedSyncIsNewer).
        RefusedByDate,
        // It carries an amount no one could type (ReceivedAmounts).
        RefusedAmount,
        // The merge takes nothing of it: an unknown table, a key or record of the wrong shape,
        // no record to apply.
        Refused,
        // A record it needs is not in the profile yet: appended to the held-back list when one
        // was given.
        Deferred,
        // A write failed and its savepoint rolled back, or the profile closed: nothing of it
        // stays.
        Failed,
    };

    // Applies an entry received from another device: YES when it was applied or treated as
    // done. Entries whose records are not yet in the profile are appended to `arrayForPartlyObject`
    // (none: the last attempt, they are dropped). One entry's writes run in one savepoint: a
    // failure leaves nothing and answers NO. `sendiCloud` passes the resulting entries on to
    // iCloud; `strongDateCheck` refuses an entry of the same second as the local row. `result`,
    // when given, says why (a currency entry answers YES also when the date rule refused it).
    bool syncObject(const SyncPtr& entry, std::vector<SyncPtr>* arrayForPartlyObject,
                    bool sendiCloud, bool strongDateCheck, MergeResult* result = nullptr);
    // The conflict rule, on whole seconds: no local row applies; else a later received date
    // applies, and with `strongDateCheck` NO so does the same second.
    static bool checkReceivedSyncIsNewer(const Sync& received, const Sync* existing,
                                         bool strongDateCheck);
    // Aligns the currency a received category, plan line or account carries with the profile's:
    // a known code takes the local rate and default mark, an unknown one is added.
    void checkCurrency(const std::shared_ptr<BaseObject>& record);
    // Merges a received transaction entry in one savepoint (SyncTransactionMerge), given the
    // local transaction of its item id.
    bool syncTransaction(const SyncPtr& entry, const std::shared_ptr<Transaction>& existing,
                         bool sendiCloud, std::vector<SyncPtr>* arrayForPartlyObject,
                         bool strongDateCheck);
    // Merges a received category entry into the local tree in one savepoint
    // (SyncCategoryMerge); a failure leaves the rows and the cached categories as they were.
    bool syncCategory(const SyncPtr& entry, bool sendiCloud);
    // Merges a received plan line (no date rule): a missing category defers the entry.
    bool syncPlanItem(const SyncPtr& entry, bool sendiCloud,
                      std::vector<SyncPtr>* arrayForPartlyObject);

    // The merge count shared by every thread that merges; the wait returns once merging has
    // settled (MergeSettle).
    void beginSyncObject() { mergeSettle_.begin(); }
    void endSyncObject() { mergeSettle_.end(); }
    void waitUntilSyncObjects() { mergeSettle_.wait(); }
    MergeSettle& mergeSettle() { return mergeSettle_; }

    const std::shared_ptr<BluetoothSyncPacking>& bluetoothLogic() const { return bluetoothLogic_; }
    // Where changes wait for their transaction's commit.
    JournalCommitQueue& commitQueue() { return *commitQueue_; }

    std::string className() const override { return kLogicName; }

private:
    class MergeSavepoint;
    MergeResult mergeReceived(const SyncPtr& entry, std::vector<SyncPtr>* arrayForPartlyObject,
                              bool sendiCloud, bool strongDateCheck);
    MergeOutcome syncTransactionOutcome(const SyncPtr& entry,
                                        const std::shared_ptr<Transaction>& existing,
                                        bool sendiCloud, std::vector<SyncPtr>* arrayForPartlyObject,
                                        bool strongDateCheck);
    MergeOutcome syncCategoryOutcome(const SyncPtr& entry, bool sendiCloud);
    MergeOutcome syncPlanItemOutcome(const SyncPtr& entry, bool sendiCloud,
                                     std::vector<SyncPtr>* arrayForPartlyObject);
    MergeResult syncCurrency(const Sync& entry, bool strongDateCheck);
    // checkCurrency for the received record, and for a category's subcategories and parent.
    void checkCurrencyOfReceived(const std::shared_ptr<BaseObject>& record);
    bool receivedEntryIsSound(const Sync& entry, const std::string& objectClass) const;
    MergeOutcome mergePlanItem(const SyncPtr& entry, bool sendiCloud,
                               std::vector<SyncPtr>* arrayForPartlyObject);
    MergeOutcome mergeAccount(const SyncPtr& entry, BaseLogic& logic, BaseLogic* transactionLogic,
                              const std::shared_ptr<BaseObject>& existing, bool sendiCloud);
    MergeOutcome mergeGeneral(const SyncPtr& entry, BaseLogic& logic,
                              const std::shared_ptr<BaseObject>& existing, bool sendiCloud);
    void refreshStatusOfAccount(const BaseObject& record);

    // Runs one write of the journal table: prepared once and kept, values bound, stepped.
    fnd::Status runJournalWrite(const char* sql, const std::vector<fnd::Value>& values);
    // The same, telling the observers after a write that succeeded.
    fnd::Status writeAndTell(const char* sql, const std::vector<fnd::Value>& values);
    void fillSyncFromRow(Sync& entry, const StatementPtr& statement);
    SyncPtr makeSyncFromRow(const StatementPtr& statement, int32_t versionDatabase);
    // The entry of the current row of a statement whose connection the caller holds.
    static SyncPtr makePageEntry(sqlite3_stmt* handle, double storedDate, int32_t versionDatabase);

    // The journaled tables and their classes, in the journal's order; the classes are all
    // declared at start-up, before a profile opens.
    const std::vector<std::pair<std::string, std::string>>& journaledTables();
    // classByTableName through that list: the merge asks it for every received entry.
    std::optional<std::string> journaledClassOfTable(const std::string& tableName);

    std::once_flag journaledTablesOnce_;
    std::vector<std::pair<std::string, std::string>> journaledTables_;
    std::shared_ptr<BluetoothSyncPacking> bluetoothLogic_;
    std::shared_ptr<JournalCommitQueue> commitQueue_;
    MergeSettle mergeSettle_;
};

}  // namespace orv
