#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CKSyncRecord.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "app/domain/sync/icloud/testing/ProfilePassTesting.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace sync_receive_test {

namespace fs = std::filesystem;
using State = DataStateObject;

// What the storage layer showed: the alerts' titles.
class ReceiveRecordingInterface : public DatabaseUserInterface {
public:
    void presentInfoAlert(const std::string& title, const std::optional<std::string>&) override {
        std::lock_guard lock(mutex);
        titles.push_back(title);
    }
    void showWaitViewWithType(int64_t) override {}
    void hideWaitView() override {}
    void disableHideWaitView() override {}
    void enableHideWaitView() override {}
    std::vector<std::string> shown() {
        std::lock_guard lock(mutex);
        return titles;
    }
    std::mutex mutex;
    std::vector<std::string> titles;
};

// An active manager on the open profile with its first pass done, and the account's other
// device ("dana" on "tablet"), which writes records as its dispatcher does. The clock is a
// manual one at the real time, so the server's modification dates are recent for the manager.
class ReceiveTest : public testing::SyncManagerTest {
protected:
    static void SetUpTestSuite() {
        SyncManagerTest::SetUpTestSuite();
        registerBudgetLogics();
        registerTransactionLogics();
    }

    void SetUp() override {
        SyncManagerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        debugLog = std::make_unique<testing::LogCapture>();
        clock = std::make_shared<fnd::ManualClock>(fnd::SystemClock().now());
        fnd::Clock::install(clock);
        ui = std::make_shared<ReceiveRecordingInterface>();
        DatabaseUserInterface::setShared(ui);
        becomeReady("device-M");
        if (HasFatalFailure()) {
            return;
        }
        owner = manager->userRecordName();
        ASSERT_FALSE(owner.empty());
        profileID = manager->profileIDForProfilePrimaryKey(profileKey);
        tablet = server->database("dana", "tablet");
        journal = provider->getLogic<SyncLogic>();
        ASSERT_TRUE(journal);
        version = provider->systemInfo()->versionNumber();
    }
    void TearDown() override {
        if (HasFailure()) {
            for (const auto& m : debugLog->messages()) {
                std::cerr << "LOG " << m << "\n";
            }
        }
        debugLog.reset();
        if (manager) {
            manager->processPrivateOperationQueue()->cancelAllOperations();
        }
        DatabaseUserInterface::setShared(nullptr);
        SyncManagerTest::TearDown();
    }

    // A journal entry of a payee, as another device archives it.
    SyncPtr payeeEntry(const std::string& key, const std::string& name, double seconds,
                       uint64_t action = Sync::kActionAdd) {
        auto payee = Payee::create();
        payee->setPrimaryKey(key);
        payee->setName(name);
        return entryOf(payee, "payee", seconds, action);
    }
    SyncPtr entryOf(const std::shared_ptr<BaseObject>& object, const std::string& table,
                    double seconds, uint64_t action = Sync::kActionAdd) {
        auto entry = Sync::create();
        entry->setItemId(object->primaryKey());
        entry->setTableName(table);
        entry->setAction(action);
        entry->setSystemDate(fnd::Date(seconds));
        entry->setVersionDatabase(version);
        entry->setObject(object);
        entry->setSourceID("APP");
        return entry;
    }

    // The "OrvaneSync" record of an entry as the tablet's dispatcher writes it.
    std::shared_ptr<ck::Record> recordOf(const SyncPtr& entry,
                                         const std::string& deviceID = "device-T") {
        auto made = CKSyncRecord::syncRecordWithItem(fnd::ArchiveValue(entry), owner, profileKey,
                                                     owner, profileKey, std::nullopt, deviceID);
        EXPECT_TRUE(made && made->record());
        auto record = made->record();
        record->setObject(icloud_record::kVersionKey, int64_t{0});
        if (restoreDate) {
            record->setObject(icloud_record::kProfileRestoreDateKey, *restoreDate);
        }
        return record;
    }
    // A "File" record of a profile-relative path, with its file record holding `file` when
    // given.
    std::vector<std::shared_ptr<ck::Record>> fileRecordsOf(const std::string& relative,
                                                           int64_t action, double seconds,
                                                           const std::optional<fs::path>& file) {
        namespace keys = icloud_record;
        auto record = std::make_shared<ck::Record>(
            keys::kSyncRecordType,
            ck::RecordID(std::string(keys::kSyncRecordType) + "." + profileKey + "." + owner +
                         "." + owner + "." + fnd::makeUUIDString()));
        record->setObject(keys::kProfileIDKey, profileID);
        record->setObject(keys::kSenderIDKey, owner);
        record->setObject(keys::kActionKey, action);
        record->setObject(keys::kActionDateKey, seconds);
        record->setObject(keys::kDataTypeKey, std::string(keys::kFileDataType));
        record->setObject(keys::kObjectKey, fnd::Data::fromString(relative));
        record->setObject(keys::kDeviceIDKey, std::string("device-T"));
        record->setObject(keys::kVersionKey, int64_t{0});
        std::vector<std::shared_ptr<ck::Record>> records{record};
        if (file) {
            auto fileRecord = CKRecordOrvane::recordWithRecordType(keys::kFileRecordType);
            fileRecord->setObject(keys::kProfileIDKey, profileID);
            fileRecord->setObject(keys::kPathKey,
                                  fnd::base64EncodedString(fnd::Data::fromString(relative)));
            fileRecord->setObject(keys::kDataKey, ck::Asset(*file));
            fileRecord->setObject(keys::kOwnerSyncKey,
                                  ck::Reference(record->recordID(), ck::Reference::Action::DeleteSelf));
            record->setObject(keys::kDataKey,
                              ck::Reference(fileRecord->recordID(), ck::Reference::Action::None));
            records.push_back(fileRecord);
        }
        return records;
    }

    void save(const std::vector<std::shared_ptr<ck::Record>>& records) {
        auto save = ModifyRecordsOperation::make(records);
        save->setSavePolicy(ck::RecordSavePolicy::AllKeys);
        tablet->addOperation(save);
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return save->isFinished(); }, 20));
        ASSERT_FALSE(save->modifyCompletionError());
    }
    void saveEntries(const std::vector<SyncPtr>& entries, const std::string& deviceID = "device-T") {
        std::vector<std::shared_ptr<ck::Record>> records;
        for (const auto& entry : entries) {
            records.push_back(recordOf(entry, deviceID));
        }
        save(records);
    }

    // Asks for a pass and waits until its operations are through; the state's number then.
    uint64_t runPass() {
        manager->privateSyncRecordsState()->setNeedsUpdate();
        EXPECT_TRUE(fnd::testing::runMainUntil(
            [&] { return manager->processPrivateOperationQueue()->operationCount() == 0; }, 20));
        fnd::testing::settleQueues();
        return manager->privateSyncRecordsState()->dataState();
    }
    // Turns the clock a second at a time (at most `limitSeconds`) until no pass is running:
    // a failed pass's state lands after its wait and the next pass runs. The state then.
    uint64_t passAfterFailure(double limitSeconds = 10) {
        for (double waited = 0; waited < limitSeconds; ++waited) {
            clock->advance(1);
            fnd::testing::drainMainQueue();
            EXPECT_TRUE(fnd::testing::runMainUntil(
                [&] { return manager->processPrivateOperationQueue()->operationCount() == 0; }, 20));
            fnd::testing::settleQueues();
            if (!manager->privateSyncRecordsState()->isUpdating()) {
                break;
            }
        }
        return manager->privateSyncRecordsState()->dataState();
    }
    // Reads only what is written from now on (the server keeps whole milliseconds).
    void markNow() {
        const double seconds = fnd::SystemClock().now().timeIntervalSince1970();
        manager->setLastProcessedPrivateSyncDate(fnd::Date(std::floor(seconds * 1000) / 1000 - 0.001),
                                                 profileID);
    }

    std::string payeeName(const std::string& key) {
        return text("SELECT name FROM payee WHERE primaryKey = '" + key + "'");
    }
    std::optional<fnd::Date> mark() {
        return manager->lastProcessedPrivateSyncDateForProfileID(profileID);
    }
    size_t heldBack() { return manager->oldPartlyObjectsForProfileID(profileID).size(); }

    std::unique_ptr<testing::LogCapture> debugLog;
    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<ReceiveRecordingInterface> ui;
    std::shared_ptr<ck::Database> tablet;
    std::shared_ptr<SyncLogic> journal;
    std::string owner;
    std::string profileID;
    int32_t version = 0;
    std::optional<fnd::Date> restoreDate;
};

// The tablet's payees reach the open profile through a pass: applied, journaled with the
// tablet's dates, nothing sent back. Their records are of the last ten minutes, so the mark
// stays; an hour later the next pass moves it to the newest record, and applies nothing twice.
TEST_F(ReceiveTest, ReceivedEntriesApplyAndTheMarkTrailsTheLastTenMinutes) {
    const std::string first = fnd::makeUUIDString();
    const std::string second = fnd::makeUUIDString();
    const double now = fnd::Date::now().timeIntervalSince1970();
    // Two writes, so the second record is the newer one: the server dates a write by its own
    // clock to the millisecond, so the second waits for the next one.
    saveEntries({payeeEntry(first, "Baker", now - 20)});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    saveEntries({payeeEntry(second, "Grocer", now - 10)});

    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_EQ(payeeName(first), "Baker");
    EXPECT_EQ(payeeName(second), "Grocer");
    EXPECT_EQ(Sync::wholeSeconds(journal->getSync(first)->systemDate()), std::floor(now - 20));
    EXPECT_TRUE(cloud->sentEntries().empty());
    EXPECT_FALSE(mark());
    EXPECT_TRUE(manager->lastSyncDateForProfileID(profileID));

    clock->advance(3600);
    testing::LogCapture log;
    const int64_t rows = journalRows();
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    ASSERT_TRUE(mark());
    EXPECT_GT(mark()->timeIntervalSince1970(), now - 60);
    EXPECT_EQ(journalRows(), rows);
    // Both were refused by the date rule: this device's journal holds them at their seconds.
    EXPECT_FALSE(log.contains("ignore old received object record"));
    // The next query starts at the mark.
    testing::LogCapture next;
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_TRUE(next.contains("Check private sync records. LastProcessedPrivateSyncDate: " +
                              Sync::dateDescription(*mark())));
    EXPECT_TRUE(next.contains("Processing SyncRecords: Start. (count = 1)"));
}

TEST(ReceiveOrder, RecordsAreAppliedByActionDateThenModificationDate) {
    struct Case {
        const char* name;
        double actionDate;
        double modified;
    };
    const std::vector<Case> cases = {
        {"late action, early write", 300.7, 10},
        {"early action", 100, 50},
        {"same second as the first, written later", 100.9, 60},
        {"same second, written earlier", 100.2, 40},
        {"middle", 200, 5},
    };
    std::vector<std::shared_ptr<ck::Record>> records;
    for (const auto& c : cases) {
        auto record = std::make_shared<ck::Record>("OrvaneSync", ck::RecordID(c.name));
        record->setObject("actionDate", c.actionDate);
        record->setSystemFields({"tag", fnd::Date(c.modified), fnd::Date(c.modified), {}, {}});
        records.push_back(record);
    }
    records.push_back(nullptr);
    std::vector<std::string> order;
    for (const auto& record : CloudKitSyncManager::sortedForProcessing(records)) {
        order.push_back(record->recordID().recordName());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"same second, written earlier", "early action",
                                               "same second as the first, written later", "middle",
                                               "late action, early write"}));
}

// The same item changed here and on the tablet: a later local second keeps the local one, a
// later received second wins; in the same second the device identifier that sorts after the
// other wins on both devices (this one is "device-M").
TEST_F(ReceiveTest, TheLocalEntryDecidesByWholeSecondsAndTheSameSecondByDeviceIdentifier) {
    struct Case {
        const char* name;
        double localSeconds;
        double receivedSeconds;
        const char* device;
        bool applied;
    };
    const std::vector<Case> cases = {
        {"older received", 1000.2, 999.9, "device-Z", false},
        {"newer received", 1000.9, 1001.0, "device-A", true},
        {"same second, greater device", 1000.9, 1000.1, "device-Z", true},
        {"same second, smaller device", 1000.1, 1000.9, "device-A", false},
        {"same second, this device's own record", 1000.1, 1000.9, "device-M", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = fnd::makeUUIDString();
        ASSERT_TRUE(journal->syncObject(payeeEntry(key, "local", c.localSeconds), nullptr, false,
                                        true));
        testing::LogCapture log;
        saveEntries({payeeEntry(key, "received", c.receivedSeconds)}, c.device);
        EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
        EXPECT_EQ(payeeName(key), c.applied ? "received" : "local");
        EXPECT_EQ(log.contains("CloudKitSyncManager: ignore old received object record"),
                  c.receivedSeconds < std::floor(c.localSeconds));
        markNow();
    }
}

// A transaction whose account is written after it: within one batch the held-back rounds apply
// it once the account is in; across batches it waits in ".profileInfos.plist", stored once,
// until the account's record comes.
TEST_F(ReceiveTest, AnEntryWaitsForItsDependencyInTheHeldBackList) {
    auto currencies = provider->getLogic<CurrencyLogic>();
    ASSERT_TRUE(currencies);
    const double now = fnd::Date::now().timeIntervalSince1970();
    const auto accountWithExpense = [&](const std::string& name, double amount) {
        auto account = Balance::create();
        account->setName(name);
        account->setBalanceType(0);
        account->setCurrency(currencies->getDefaultCurrency());
        auto expense = Transaction::create();
        expense->setTransactionTypeIdentifier(Transaction::kExpense);
        expense->setTransactionClassType(Transaction::kClassRegistered);
        expense->setCashFlow(account);
        expense->setDate(fnd::Date(now));
        expense->setSplitArray({});
        expense->addCategories(nullptr)->setSum(amount);
        expense->setSum(amount);
        return std::make_pair(account, expense);
    };
    const auto transactionRows = [&](const std::string& key) {
        return count("SELECT COUNT(*) FROM transactions WHERE primaryKey = '" + key + "'");
    };

    // One batch: the expense (earlier action date) comes before its account.
    auto [wallet, lunch] = accountWithExpense("Wallet", 12.5);
    saveEntries({entryOf(lunch, "transactions", now - 30), entryOf(wallet, "balance", now - 20)});
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_EQ(transactionRows(lunch->primaryKey()), 1);
    EXPECT_EQ(heldBack(), 0u);

    // Two batches: the account's record is not there yet.
    auto [purse, coffee] = accountWithExpense("Purse", 3.2);
    saveEntries({entryOf(coffee, "transactions", now - 10)});
    testing::LogCapture log;
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_EQ(transactionRows(coffee->primaryKey()), 0);
    EXPECT_EQ(heldBack(), 1u);
    EXPECT_TRUE(log.contains("Add oldPartlyPbjects3 for profile: " + profileID + ", count: 1"));
    // Read again unchanged, the list is not stored again.
    testing::LogCapture again;
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_TRUE(again.contains("OldPartlyObjects are not empty: 1"));
    EXPECT_FALSE(again.contains("Add oldPartlyPbjects3"));

    saveEntries({entryOf(purse, "balance", now - 5)});
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_EQ(transactionRows(coffee->primaryKey()), 1);
    EXPECT_EQ(heldBack(), 0u);

    // An account's opening transaction waits from an earlier batch; the account comes with a
    // transaction of its own. The opening goes in as soon as the account is there, so this
    // device makes no opening of its own for that transaction.
    markNow();
    auto [card, bus] = accountWithExpense("Card", 2.4);
    auto opening = Transaction::create();
    opening->setTransactionTypeIdentifier(Transaction::kOpeningBalance);
    opening->setTransactionClassType(Transaction::kClassRegistered);
    opening->setCashFlow(card);
    opening->setDate(fnd::Date(now - 3));
    opening->setSum(0);
    saveEntries({entryOf(opening, "transactions", now - 3)});
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_EQ(heldBack(), 1u);
    markNow();
    saveEntries({entryOf(card, "balance", now - 2), entryOf(bus, "transactions", now - 1)});
    const size_t sentBefore = cloud->sentEntries().size();
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_EQ(heldBack(), 0u);
    // No opening of this device's own was made for the account: what the transaction logic
    // sends is the received opening moved before the account's first transaction, as the
    // sender moved it too.
    const auto sent = cloud->sentEntries();
    for (size_t i = sentBefore; i < sent.size(); ++i) {
        ASSERT_TRUE(sent[i].entry);
        EXPECT_EQ(sent[i].entry->itemId(), opening->primaryKey());
        EXPECT_EQ(sent[i].entry->action(), Sync::kActionEdit);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE cashFlowPrimaryKey = '" +
                    card->primaryKey() + "'"),
              2);
    EXPECT_EQ(transactionRows(opening->primaryKey()), 1);
}

// A merge that fails (a write the database refuses) fails the batch: the pass fails, the mark
// stays where it was, and once the database takes the write the next pass applies it. The
// entries beside it are applied meanwhile.
TEST_F(ReceiveTest, AFailedMergeFailsTheBatchKeepsTheMarkAndIsReadAgain) {
    clock->advance(3600);
    const double now = fnd::SystemClock().now().timeIntervalSince1970();
    const std::string earlier = fnd::makeUUIDString();
    saveEntries({payeeEntry(earlier, "Before", now - 5)});
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    const auto before = mark();
    ASSERT_TRUE(before);

    const std::string refused = fnd::makeUUIDString();
    const std::string beside = fnd::makeUUIDString();
    saveEntries({payeeEntry(refused, "Refused", now - 2), payeeEntry(beside, "Beside", now - 1)});
    ASSERT_EQ(exec("CREATE TRIGGER refuse_one BEFORE INSERT ON payee WHEN NEW.name = 'Refused' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    testing::LogCapture log;
    EXPECT_EQ(runPass(), State::kUpdating) << "the failure lands 5 s later";
    EXPECT_TRUE(log.contains("Processing SyncRecords: End with result: Fail"));
    EXPECT_TRUE(log.contains("Check private sync records. Set update failed"));
    EXPECT_EQ(payeeName(refused), "");
    EXPECT_EQ(payeeName(beside), "Beside");
    EXPECT_EQ(mark(), before);

    exec("DROP TRIGGER refuse_one");
    EXPECT_EQ(passAfterFailure(), State::kSuccessfullyUpdated);
    EXPECT_EQ(payeeName(refused), "Refused");
    EXPECT_GT(*mark(), *before);
}

// A page whose commit the profile's database refuses leaves nothing of it: none of its
// records counts as merged, so the next pass merges each of them, not passing over one it read
// before.
TEST_F(ReceiveTest, APageTheDatabaseRefusedIsMergedWhenReadAgain) {
    const double now = fnd::Date::now().timeIntervalSince1970();
    const std::string first = fnd::makeUUIDString();
    const std::string doomed = fnd::makeUUIDString();
    saveEntries({payeeEntry(first, "First", now - 3), payeeEntry(doomed, "Doomed", now - 2)});
    // The doomed payee leaves a row whose reference is checked at the page's commit only.
    for (const char* sql :
         {"PRAGMA foreign_keys = ON", "CREATE TABLE guard_parent(id INTEGER PRIMARY KEY)",
          "CREATE TABLE guard_child(pid INTEGER REFERENCES guard_parent(id) DEFERRABLE INITIALLY "
          "DEFERRED)",
          "CREATE TRIGGER guard_doomed AFTER INSERT ON payee WHEN NEW.name = 'Doomed' BEGIN "
          "INSERT INTO guard_child VALUES (99); END"}) {
        ASSERT_EQ(exec(sql), SQLITE_DONE) << sql;
    }
    testing::LogCapture log;
    EXPECT_EQ(runPass(), State::kUpdating) << "the failure lands 5 s later";
    EXPECT_TRUE(log.contains("The profile's database refused the page"));
    EXPECT_EQ(payeeName(first), "");
    EXPECT_EQ(payeeName(doomed), "");
    EXPECT_EQ(manager->handledSyncRecords().count(), 0u);

    ASSERT_EQ(exec("DROP TRIGGER guard_doomed"), SQLITE_DONE);
    ASSERT_EQ(exec("PRAGMA foreign_keys = OFF"), SQLITE_DONE);
    EXPECT_EQ(passAfterFailure(), State::kSuccessfullyUpdated);
    EXPECT_EQ(payeeName(first), "First");
    EXPECT_EQ(payeeName(doomed), "Doomed");
    EXPECT_EQ(manager->handledSyncRecords().count(), 2u);
}

// A record of a newer format, or an entry of a newer database, stops the batch where it is
// (the records before it stay applied) and fails it; the update alert shows once per profile.
TEST_F(ReceiveTest, ANewerFormatStopsTheBatchAndTheAlertShowsOnce) {
    const double now = fnd::Date::now().timeIntervalSince1970();
    const std::string applied = fnd::makeUUIDString();
    const std::string newer = fnd::makeUUIDString();
    const std::string after = fnd::makeUUIDString();
    auto newerRecord = recordOf(payeeEntry(newer, "Newer", now - 20));
    newerRecord->setObject(icloud_record::kVersionKey, int64_t{1});
    auto newerDatabase = payeeEntry(fnd::makeUUIDString(), "Newer database", now - 15);
    newerDatabase->setVersionDatabase(version + 1);
    save({recordOf(payeeEntry(applied, "Applied", now - 30)), newerRecord,
          recordOf(payeeEntry(after, "After", now - 10))});
    auto settings = std::dynamic_pointer_cast<BaseSettingsHandler>(provider->settingsHandler());
    ASSERT_TRUE(settings);
    ASSERT_FALSE(settings->showiCloudVersionWarning());

    testing::LogCapture log;
    EXPECT_EQ(runPass(), State::kUpdating);
    EXPECT_EQ(payeeName(applied), "Applied");
    EXPECT_EQ(payeeName(newer), "");
    EXPECT_EQ(payeeName(after), "");
    EXPECT_TRUE(log.contains("Processing SyncRecords: Record/current version: 1 0"));
    EXPECT_TRUE(settings->showiCloudVersionWarning());
    fnd::testing::drainMainQueue();
    ASSERT_EQ(ui->shown().size(), 1u);
    EXPECT_EQ(ui->shown()[0],
              InterfaceLanguage::localizedString(CloudKitSyncManager::kUpdateVersionMessageKey));
    EXPECT_NE(ui->shown()[0], "UpdateVersionMessage") << "the English table has the text";

    // The next pass stops there again, without a second alert; an entry of a newer database
    // stops it the same way.
    newerRecord->setObject(icloud_record::kVersionKey, int64_t{0});
    save({newerRecord, recordOf(newerDatabase)});
    testing::LogCapture again;
    EXPECT_EQ(passAfterFailure(), State::kUpdating);
    EXPECT_EQ(payeeName(newer), "Newer");
    EXPECT_TRUE(again.contains("Processing SyncRecords: Sync/Database version: " +
                               std::to_string(version + 1) + " " + std::to_string(version)));
    fnd::testing::drainMainQueue();
    EXPECT_EQ(ui->shown().size(), 1u);
}

// "File" records: an added file is written from its file record's asset into the profile
// folder with the record's date, a removed one goes, and each is journaled as the attachment it
// is. A path that is absolute, climbs out, holds a backslash or NUL, or names the folder itself
// is passed over with a warning: no file anywhere, no journal row.
TEST_F(ReceiveTest, FileRecordsWriteAndRemoveFilesInsideTheProfileFolderOnly) {
    const fs::path profileFolder = *provider->accountPath();
    const fs::path picture = root() / "picture.jpg";
    std::ofstream(picture, std::ios::binary) << "jpeg bytes";
    const std::string owner = fnd::makeUUIDString();
    const std::string key = owner + "/images/receipt.jpg";
    const double date = 1'700'000'123;
    auto added = fileRecordsOf("ObjectsData/" + key, 1, date, picture);

    struct Unsafe {
        const char* name;
        std::string path;
    };
    const std::vector<Unsafe> unsafe = {
        {"absolute", (root() / "outside.jpg").string()},
        {"climbing", "ObjectsData/../../outside.jpg"},
        {"backslash", "ObjectsData\\..\\outside.jpg"},
        {"NUL", std::string("ObjectsData/a.jpg\0.png", 22)},
        {"the folder itself", "."},
        {"a folder", "ObjectsData/"},
    };
    std::vector<std::shared_ptr<ck::Record>> records = added;
    for (const auto& each : unsafe) {
        auto made = fileRecordsOf(each.path, 1, date, picture);
        records.insert(records.end(), made.begin(), made.end());
    }
    save(records);
    const int64_t rowsBefore = journalRows();
    testing::LogCapture log;
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);

    const fs::path written = profileFolder / "ObjectsData" / key;
    ASSERT_TRUE(fs::exists(written));
    std::ifstream in(written, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "jpeg bytes");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::file_clock::to_sys(fs::last_write_time(written)).time_since_epoch())
                  .count(),
              static_cast<long>(date));
    auto row = journal->getSync(key);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->tableName(), "custom_attachment");
    EXPECT_EQ(Sync::wholeSeconds(row->systemDate()), date);
    EXPECT_FALSE(fs::exists(root() / "outside.jpg"));
    EXPECT_FALSE(fs::exists(profileFolder.parent_path() / "outside.jpg"));
    size_t warnings = 0;
    for (const auto& message : log.messages()) {
        warnings += message.find("Skipped a file record whose path leaves the profile folder") !=
                    std::string::npos;
    }
    EXPECT_EQ(warnings, unsafe.size());
    EXPECT_EQ(journalRows(), rowsBefore + 1);

    // Removed on the tablet: the file goes, and its journal row says so.
    save(fileRecordsOf("ObjectsData/" + key, 3, date + 10, std::nullopt));
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_FALSE(fs::exists(written));
    EXPECT_EQ(journal->getSync(key)->action(), Sync::kActionDelete);
}

// The file records' fetch fails: the file whose record did not arrive is not passed over for
// good; the batch fails with its mark, and the next pass writes it.
TEST_F(ReceiveTest, AFileWhoseRecordCouldNotBeFetchedIsReadAgain) {
    const fs::path picture = root() / "picture.png";
    std::ofstream(picture, std::ios::binary) << "png bytes";
    const std::string name = fnd::makeUUIDString();
    save(fileRecordsOf("CustomGuideImages/" + name + ".png", 1, 1'700'000'000, picture));
    ASSERT_TRUE(server->armFault(
        R"({"kind": "ck-error", "serverErrorCode": "THROTTLED", "retryAfter": 2,)"
        R"( "call": "records/lookup", "count": 1})"));
    testing::LogCapture log;
    EXPECT_EQ(runPass(), State::kUpdating);
    EXPECT_TRUE(log.contains("Fetching file records error:"));
    const fs::path icon = *provider->getGuideImagesPath() / (name + ".png");
    EXPECT_FALSE(fs::exists(icon));
    EXPECT_FALSE(journal->getSync(name));

    EXPECT_EQ(passAfterFailure(), State::kSuccessfullyUpdated);
    EXPECT_TRUE(fs::exists(icon));
    auto row = journal->getSync(name);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->tableName(), "custom_guide_images");
}

// A failed query fails the pass after the wait the service asked for, then 5 s more.
TEST_F(ReceiveTest, AThrottledQueryFailsThePassAfterTheServersWait) {
    const std::string key = fnd::makeUUIDString();
    saveEntries({payeeEntry(key, "Later", fnd::Date::now().timeIntervalSince1970() - 5)});
    ASSERT_TRUE(server->armFault(
        R"({"kind": "ck-error", "serverErrorCode": "THROTTLED", "retryAfter": 30,)"
        R"( "call": "records/query", "count": 1})"));
    testing::LogCapture log;
    const int queries = server->callsTo("records/query");
    EXPECT_EQ(runPass(), State::kUpdating);
    EXPECT_TRUE(log.contains("Query private sync records error:"));
    EXPECT_EQ(passAfterFailure(25), State::kUpdating);
    EXPECT_EQ(server->callsTo("records/query"), queries + 1) << "asked again within the wait";
    EXPECT_EQ(payeeName(key), "");
    EXPECT_EQ(passAfterFailure(15), State::kSuccessfullyUpdated);
    EXPECT_EQ(server->callsTo("records/query"), queries + 2);
    EXPECT_EQ(payeeName(key), "Later");
}

// More records than a page holds: the pass follows the cursor, each page applied in turn.
TEST_F(ReceiveTest, PagesFollowTheCursor) {
    const double now = fnd::Date::now().timeIntervalSince1970();
    std::vector<SyncPtr> entries;
    for (int i = 0; i < 230; ++i) {
        entries.push_back(payeeEntry(fnd::makeUUIDString(), "Payee " + std::to_string(i),
                                     now - 300 + i));
    }
    saveEntries(entries);
    const int queries = server->callsTo("records/query");
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_EQ(server->callsTo("records/query") - queries, 2);
    for (const auto& entry : entries) {
        EXPECT_EQ(payeeName(entry->itemId()), std::dynamic_pointer_cast<Payee>(entry->object())->name());
    }
}

// The count of write transactions the profile's database file has taken (the header's change
// counter, which a rollback-journal database moves at each commit).
uint32_t committedWrites(const std::filesystem::path& database) {
    unsigned char header[28] = {};
    std::ifstream in(database, std::ios::binary);
    in.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(sizeof header)) << database;
    EXPECT_NE(header[18], 2) << "a WAL database does not keep the counter";
    return (uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) |
           (uint32_t{header[26]} << 8) | uint32_t{header[27]};
}

// A page's records are merged in one transaction of the profile's database: its 120 payees
// cost a commit or two, not one each (each commit syncs the file), and they are all there;
// a merge that fails still rolls back alone (AFailedMergeFailsTheBatchKeepsTheMarkAndIsReadAgain).
TEST_F(ReceiveTest, APageIsMergedInOneTransactionOfTheProfile) {
    const double now = fnd::Date::now().timeIntervalSince1970();
    std::vector<SyncPtr> entries;
    for (int i = 0; i < 120; ++i) {
        entries.push_back(payeeEntry(fnd::makeUUIDString(), "Payee " + std::to_string(i),
                                     now - 200 + i));
    }
    saveEntries(entries);
    const auto database = provider->databasePath();
    ASSERT_TRUE(database);
    const uint32_t before = committedWrites(*database);
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    const uint32_t after = committedWrites(*database);
    EXPECT_LE(after - before, 3u) << "commits for a page of " << entries.size();
    for (const auto& entry : entries) {
        EXPECT_EQ(payeeName(entry->itemId()), std::dynamic_pointer_cast<Payee>(entry->object())->name());
    }
    EXPECT_EQ(journalRows() >= static_cast<int64_t>(entries.size()), true);
}

// Ids that pushes announced: one whose record is gone, one of a file record and one of an
// older copy of the profile leave the list; the profile's record the mark had passed sets the
// mark back to its modification date and is applied. 401 ids make two chunks, run in order, and
// the pass ends once, with the last.
TEST_F(ReceiveTest, AnnouncedIdsTheQueryMissedAreRepairedInChunks) {
    restoreDate = fnd::Date(1'700'000'000);
    profile->setDateDownloadFile(*restoreDate);
    store->editAccount(profile, false, UserAccountSyncLogic::appSourceID());
    clock->advance(3600);
    const double now = fnd::SystemClock().now().timeIntervalSince1970();
    const std::string missed = fnd::makeUUIDString();
    auto missedRecord = recordOf(payeeEntry(missed, "Missed", now - 50));
    save({missedRecord});
    // The mark already passed it, as when a record became visible to queries late.
    manager->setLastProcessedPrivateSyncDate(fnd::Date(now + 60), profileID);

    restoreDate = fnd::Date(1'600'000'000);
    const std::string olderKey = fnd::makeUUIDString();
    auto olderCopy = recordOf(payeeEntry(olderKey, "Older copy", now - 40));
    restoreDate = fnd::Date(1'700'000'000);
    const fs::path picture = root() / "p.jpg";
    std::ofstream(picture) << "x";
    auto fileRecords = fileRecordsOf("ObjectsData/x/images/p.jpg", 1, now, picture);
    save({olderCopy, fileRecords[1]});
    std::vector<ck::RecordID> announced = {missedRecord->recordID(), olderCopy->recordID(),
                                           fileRecords[1]->recordID()};
    for (int i = 0; i < 398; ++i) {
        announced.emplace_back("OrvaneSync.gone." + std::to_string(i));
    }
    for (const auto& id : announced) {
        manager->privateSyncRecordIDs()->addObject(CloudKitSyncManager::archiveValueForRecordID(id));
    }
    ASSERT_EQ(manager->privateSyncRecordIDs()->count(), 401u);

    testing::LogCapture log;
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_EQ(payeeName(missed), "Missed");
    EXPECT_EQ(payeeName(olderKey), "");
    EXPECT_EQ(manager->privateSyncRecordIDs()->count(), 0u);
    ASSERT_TRUE(mark());
    EXPECT_LT(mark()->timeIntervalSince1970(), now + 60);
    EXPECT_TRUE(log.contains(
        "Start correcting LastProcessedPrivateSyncDate: privateSyncRecordIDs count = 401"));
    size_t starts = 0;
    for (const auto& message : log.messages()) {
        starts += message.find("CorrectLastProcessedPrivateSyncDate. Start.") != std::string::npos;
    }
    EXPECT_EQ(starts, 2u);
    // The last chunk held only a gone id: its check ends the pass, after the first chunk's
    // records were applied.
    EXPECT_TRUE(log.contains("ProcessFetchResultsOperation success updated."));
    EXPECT_FALSE(log.contains("Complete correcting LastProcessedPrivateSyncDate"));
}

// Every pass reads the records of the last ten minutes again. A record the profile took in
// comes back at the same version and is passed over (the merge, which lets a greater device's
// same second in again, would put the tablet's name back over this device's own row); a record
// changed since, by its date, its device or a rewrite in the same second, is merged, and its
// new version is then passed over in turn. A replaced database forgets what was merged before.
TEST_F(ReceiveTest, ARecordReadAgainIsNotMergedTwiceAndAChangedOneIs) {
    const std::string key = fnd::makeUUIDString();
    const double now = fnd::Date::now().timeIntervalSince1970();
    // "device-Z" sorts after this device: the same second is merged without the strict check.
    saveEntries({payeeEntry(key, "Baker", now - 30)}, "device-Z");
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    ASSERT_EQ(payeeName(key), "Baker");
    const auto overwriteHere = [&] {
        ASSERT_EQ(exec("UPDATE payee SET name = 'Mine' WHERE primaryKey = '" + key + "'"),
                  SQLITE_DONE);
    };

    struct Case {
        const char* name;
        // The tablet's new version of the record, none to read the same one again.
        std::optional<std::string> newName;
        double seconds;
        const char* device;
        bool replaceDatabase;
    };
    const std::vector<Case> cases = {
        {"read again", std::nullopt, 0, "", false},
        {"a later action date", "Baker & Co", now - 20, "device-Z", false},
        {"the same second from another device", "Baker Ltd", now - 20, "device-Y", false},
        {"rewritten in the same second by the same device", "Bakers", now - 20, "device-Y", false},
        {"the database replaced", std::nullopt, 0, "", true},
    };
    std::string expected = "Baker";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.newName) {
            saveEntries({payeeEntry(key, *c.newName, c.seconds)}, c.device);
            expected = *c.newName;
        }
        overwriteHere();
        if (c.replaceDatabase) {
            // The news of a replaced database runs the chain again, with a pass of its own.
            fnd::NotificationCenter::defaultCenter().post(DatabaseProvider::kRestoreBackupNotification);
            ASSERT_TRUE(testing::runUntilChainIsQuiet(*manager));
            ASSERT_TRUE(fnd::testing::runMainUntil(
                [&] {
                    auto state = manager->privateSyncRecordsState();
                    return state->isReady() && !state->isUpdating() && !state->needsUpdate();
                },
                20));
        }
        EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
        const bool merged = c.newName || c.replaceDatabase;
        EXPECT_EQ(payeeName(key), merged ? expected : "Mine");
        // The version just taken in is passed over on the next reading.
        overwriteHere();
        EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
        EXPECT_EQ(payeeName(key), "Mine");
    }
    EXPECT_FALSE(mark());
}

// The processed mark moves past the records modified before it; what was held of them goes,
// what stays within the look-back is kept.
TEST_F(ReceiveTest, RecordsBeforeTheMarkAreForgotten) {
    const double now = fnd::Date::now().timeIntervalSince1970();
    for (int i = 0; i < 3; ++i) {
        // One write each, in three of the server's milliseconds: the newest record alone is
        // the last one modified.
        const double before = std::floor(fnd::SystemClock().now().timeIntervalSince1970() * 1000);
        saveEntries({payeeEntry(fnd::makeUUIDString(), "Payee " + std::to_string(i), now - 60 + i)});
        while (std::floor(fnd::SystemClock().now().timeIntervalSince1970() * 1000) <= before + 1) {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    EXPECT_EQ(manager->handledSyncRecords().count(), 3u);
    clock->advance(3600);
    EXPECT_EQ(runPass(), State::kSuccessfullyUpdated);
    ASSERT_TRUE(mark());
    // The newest record sits at the mark and is read by the next query; the others are not.
    EXPECT_EQ(manager->handledSyncRecords().count(), 1u);
}

// A batch for a profile that is no longer the open and last one stops before its first record;
// one during whose pass a new pass was asked for stops too (that pass reads it again).
TEST_F(ReceiveTest, ABatchStopsForAnotherProfileOrANewPass) {
    const double now = fnd::Date::now().timeIntervalSince1970();
    const std::string key = fnd::makeUUIDString();
    auto other = UserAccount::create();
    other->setName("Other");
    ASSERT_TRUE(store->addAccount(other, false, false));
    profiles->setLastAccount(other);
    testing::LogCapture log;
    EXPECT_FALSE(manager->processSyncRecords({recordOf(payeeEntry(key, "Kept out", now))}, {},
                                             profileKey));
    profiles->setLastAccount(profile);
    EXPECT_TRUE(log.contains("Processing SyncRecords: Current profile has been changed. Stop."));
    EXPECT_EQ(payeeName(key), "");
    EXPECT_TRUE(manager->processSyncRecords({recordOf(payeeEntry(key, "Let in", now))}, {},
                                            profileKey));
    EXPECT_EQ(payeeName(key), "Let in");

    const std::string later = fnd::makeUUIDString();
    manager->privateSyncRecordsState()->setUpdating();
    manager->privateSyncRecordsState()->setNeedsUpdate();
    EXPECT_FALSE(manager->processSyncRecords({recordOf(payeeEntry(later, "Next pass", now))}, {},
                                             profileKey));
    EXPECT_EQ(payeeName(later), "");
}

}  // namespace sync_receive_test
}  // namespace orv
