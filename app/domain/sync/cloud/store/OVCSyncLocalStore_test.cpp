/*
 * Exercises OVCSyncLocalStore against real SQLite files, checking results both through the store's
 * own methods and by reading the file apart from it. The layout tests start from an empty folder
 * or an older SQL layout, open the store, and compare the file's description with a table of
 * expected columns. One fixture takes its profiles from a real account database, while the other
 * tests fill the list by hand. Opening leaves the file without tables, and the first read through
 * the store creates them, so tests call a getter or setter before inspecting rows. The later tests
 * cover transactions, column-wise saves, reset, reconciliation with the profile list and
 * concurrent use.
 */
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCProfileSharedInfo.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/cloud/store/OVCUsersCache.h"
#include "app/domain/sync/cloud/store/SyncStoreStatements.h"
#include "app/domain/sync/cloud/store/testing/SyncStoreTesting.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::SyncStoreTest;

// The store's seven tables as they are specified, column by column: name, type, NOT NULL,
// default, place in the key.
struct SpecifiedColumn {
    const char* name;
    const char* type;
    // Compared as an integer, 1 for a NOT NULL column and 0 otherwise.
    int notNull;
    // Null means the column must have no default. Otherwise this is the default's text, so "1" is
    // matched as a string and not as the number 1.
    const char* defaultValue;
    // Position in the primary key counted from 1, and 0 for a column outside it. sharedInfo has a
    // two-column key: profileId is 1 and userId is 2.
    int key;
};

// Built once, on the first call, and shared by reference afterwards. The map iterates in name
// order whatever order the tables are written in, which matters to the name comparison in
// expectSpecifiedLayout, while the column vectors keep the order written here.
const std::map<std::string, std::vector<SpecifiedColumn>>& specifiedTables() {
    static const std::map<std::string, std::vector<SpecifiedColumn>> tables = {
        {"service",
         {{"id", "INTEGER", 1, nullptr, 1},
          {"lastSyncDate", "DOUBLE", 0, nullptr, 0},
          {"userID", "TEXT", 0, nullptr, 0}}},
        {"profile",
         {{"userId", "TEXT", 0, nullptr, 0},
          {"profileId", "TEXT", 1, nullptr, 1},
          {"syncAction", "INTEGER", 0, nullptr, 0},
          {"profile", "TEXT", 0, nullptr, 0},
          {"backupUID", "TEXT", 0, nullptr, 0},
          {"backupKeyId", "TEXT", 0, nullptr, 0},
          {"backupDownloadURL", "TEXT", 0, nullptr, 0},
          {"localRestoreDate", "INTEGER", 0, nullptr, 0},
          {"localModificationDate", "INTEGER", 0, nullptr, 0},
          {"serverModificationDate", "INTEGER", 0, nullptr, 0},
          {"sharedRoot", "TEXT", 0, nullptr, 0},
          {"version", "INTEGER", 0, nullptr, 0},
          {"lastReceivedObjectServerModificationDate", "INTEGER", 0, nullptr, 0},
          {"sourceID", "TEXT", 0, nullptr, 0},
          {"nextItemsPageIdentifier", "TEXT", 0, nullptr, 0},
          {"lastSentLocalModificationDate", "INTEGER", 0, nullptr, 0}}},
        {"user",
         {{"userId", "TEXT", 1, nullptr, 1},
          {"cognitoUserId", "TEXT", 0, nullptr, 0},
          {"name", "TEXT", 0, nullptr, 0},
          {"email", "TEXT", 0, nullptr, 0},
          {"emailVerified", "INTEGER", 0, nullptr, 0},
          {"phoneNumber", "TEXT", 0, nullptr, 0},
          {"phoneNumberVerified", "INTEGER", 0, nullptr, 0},
          {"authenticationType", "TEXT", 0, nullptr, 0},
          {"mfaEnabled", "INTEGER", 0, nullptr, 0},
          {"localModificationDate", "INTEGER", 0, nullptr, 0},
          {"loggedIn", "INTEGER", 0, nullptr, 0},
          {"loggedInDate", "DOUBLE", 0, nullptr, 0},
          {"lastSendLocalModificationDate", "DOUBLE", 0, "0", 0},
          {"tipsAndRecommendations", "INTEGER", 0, "1", 0},
          {"salesAndPromotions", "INTEGER", 0, "0", 0}}},
        {"sharedInfo",
         {{"profileId", "TEXT", 1, nullptr, 1},
          {"userId", "TEXT", 1, nullptr, 2},
          {"isOwner", "INTEGER", 0, nullptr, 0}}},
        {"object",
         {{"userId", "TEXT", 0, nullptr, 0},
          {"objectUID", "TEXT", 1, nullptr, 1},
          {"profileId", "TEXT", 0, nullptr, 0},
          {"objectId", "TEXT", 0, nullptr, 0},
          {"serverModificationDate", "INTEGER", 0, nullptr, 0},
          {"localRestoreDate", "INTEGER", 0, nullptr, 0},
          {"dataType", "TEXT", 0, nullptr, 0},
          {"syncAction", "INTEGER", 0, nullptr, 0},
          {"version", "INTEGER", 0, nullptr, 0},
          {"dataUID", "TEXT", 0, nullptr, 0},
          {"dataKeyId", "TEXT", 0, nullptr, 0},
          {"dataDownloadURL", "TEXT", 0, nullptr, 0},
          {"localModificationDate", "INTEGER", 0, nullptr, 0},
          {"object", "TEXT", 0, nullptr, 0},
          {"lastModifiedUserId", "TEXT", 0, nullptr, 0},
          {"lastModifiedUserName", "TEXT", 0, nullptr, 0},
          {"lastModifiedDeviceId", "TEXT", 0, nullptr, 0}}},
        {"objectDependency",
         {{"objectUID", "TEXT", 1, nullptr, 1}, {"dependencyUID", "TEXT", 1, nullptr, 2}}},
        {"device",
         {{"identifier", "TEXT", 1, nullptr, 1},
          {"name", "TEXT", 0, nullptr, 0},
          {"type", "TEXT", 0, nullptr, 0}}},
    };
    return tables;
}

// Compares the reader's description of the file with the specified tables: the same seven
// tables, the same columns in the same order, the device identifier unique, and the three
// indexes of the engine's look-ups.
void expectSpecifiedLayout(const fnd::Value& described) {
    const fnd::Value::Dictionary* tables = described["tables"].dictionary();
    ASSERT_NE(tables, nullptr) << described.description();
    std::vector<std::string> names;
    for (const auto& [name, table] : *tables) {
        names.push_back(name);
    }
    std::vector<std::string> specified;
    for (const auto& [name, columns] : specifiedTables()) {
        specified.push_back(name);
    }
    // Compares whole vectors, so an extra table in the file fails as well as a missing one. The
    // loop below goes through the specified names and would not notice an extra.
    EXPECT_EQ(names, specified);
    for (const auto& [name, columns] : specifiedTables()) {
        // The count check comes first because at() throws for a missing name; a null pointer lets
        // the assertion below report the table by name instead.
        const fnd::Value::Array* read =
            (*tables).count(name) != 0 ? tables->at(name)["columns"].array() : nullptr;
        ASSERT_NE(read, nullptr) << name;
        // The sizes must agree before the loop indexes the columns that were read by the position
        // of the specified ones.
        ASSERT_EQ(read->size(), columns.size()) << name;
        for (size_t i = 0; i < columns.size(); ++i) {
            const fnd::Value::Array& column = *(*read)[i].array();
            const SpecifiedColumn& expected = columns[i];
            EXPECT_EQ(column[0], fnd::Value(expected.name)) << name << " " << i;
            EXPECT_EQ(column[1], fnd::Value(expected.type)) << name << "." << expected.name;
            EXPECT_EQ(column[2], fnd::Value(expected.notNull)) << name << "." << expected.name;
            if (expected.defaultValue) {
                EXPECT_EQ(column[3], fnd::Value(expected.defaultValue))
                    << name << "." << expected.name;
            } else {
                EXPECT_TRUE(column[3].isNull()) << name << "." << expected.name;
            }
            EXPECT_EQ(column[4], fnd::Value(expected.key)) << name << "." << expected.name;
        }
    }
    // "identifier TEXT NOT NULL UNIQUE" (SQLite folds the unique index into the key's).
    const std::string* deviceSQL = tables->at("device")["sql"].string();
    ASSERT_NE(deviceSQL, nullptr);
    EXPECT_NE(deviceSQL->find("\"identifier\" TEXT NOT NULL UNIQUE"), std::string::npos)
        << *deviceSQL;
    std::vector<std::string> indexes;
    for (const fnd::Value& index : *described["indexes"].array()) {
        const fnd::Value::Array& entry = *index.array();
        // Renders an index as table and first column, such as "object(profileId)". The index's own
        // name is left out of the comparison, and so are further columns if it has them.
        indexes.push_back(*entry[1].string() + "(" + *(*entry[2].array())[0].string() + ")");
    }
    EXPECT_EQ(indexes, (std::vector<std::string>{"objectDependency(dependencyUID)",
                                                 "object(profileId)", "sharedInfo(userId)"}));
}

// Takes the row count from a description made earlier, so rows written after that description are
// not included.
int64_t rowsOfTable(const fnd::Value& described, const std::string& table) {
    return described["tables"][table]["rows"].integerValue();
}

// The real profile list in the sandbox: the first start's "Personal" and two more.
class SyncStoreOverProfileListTest : public SyncStoreTest {
protected:
    // The base set-up runs first. The two profiles are then added through the account logic, so
    // that the store is later opened over a list of three.
    void SetUp() override {
        SyncStoreTest::SetUp();
        accounts = AccountDataProvider::create();
        ASSERT_TRUE(accounts);
        // The test needs the concrete class for addAccount, so a different implementation behind
        // accountLogic() ends the set-up here.
        auto list = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic());
        ASSERT_TRUE(list);
        for (const char* name : {"Household", "Business"}) {
            auto profile = UserAccount::create();
            profile->setName(name);
            ASSERT_TRUE(list->addAccount(profile, false, false));
        }
        fnd::testing::settleQueues();
    }
    // Releases things in reverse order of dependence: the store goes before the account database
    // closes, because the store holds a callback that reads that database. The null check matters
    // because gtest runs TearDown even when an assertion in SetUp failed before accounts was set.
    void TearDown() override {
        fnd::testing::settleQueues();
        store.reset();
        if (accounts) {
            accounts->closeDatabase();
        }
        SyncStoreTest::TearDown();
    }
    // Keys of the listed profiles in byte order, which is also how SQLite sorts plain TEXT, so the
    // result can be compared directly with a query using ORDER BY profileId.
    std::vector<std::string> listedKeys() {
        std::vector<std::string> keys;
        for (const auto& record : accounts->accountStore()->allAccountForList()) {
            keys.push_back(record->primaryKey());
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Opens a store whose profile list is a callback and not a snapshot: each call reads the
    // account store afresh. The lambda captures the fixture, so the store must be released while
    // the fixture and its accounts are still alive.
    std::shared_ptr<OVCSyncLocalStore> openOverList() {
        fs::create_directories(folder());
        return OVCSyncLocalStore::initWithDatabasePath(databasePath(), avatarsPath(), [this] {
            std::vector<std::shared_ptr<UserAccount>> listed;
            for (const auto& record : accounts->accountStore()->allAccountForList()) {
                listed.push_back(std::dynamic_pointer_cast<UserAccount>(record));
            }
            return listed;
        });
    }
    // Owned by the fixture and read by the callback given to the store; it has to stay open until
    // the store is gone.
    std::shared_ptr<AccountDataProvider> accounts;
};

// Separates opening from initialising. Opening creates the database file and the avatars folder
// but no tables; the first getter creates the layout, the service row and the profile rows.
TEST_F(SyncStoreOverProfileListTest, FirstUseMakesTheSevenTablesServiceRowAndARowPerProfile) {
    store = openOverList();
    ASSERT_TRUE(store);
    EXPECT_TRUE(fs::is_regular_file(databasePath()));
    EXPECT_TRUE(fs::is_directory(avatarsPath()));
    // Opening alone touches no table.
    EXPECT_EQ(testing::describeSyncStore(databasePath())["tables"].count(), 0u);
    // Asking for the state does not trigger the initialisation, otherwise this would already be
    // true.
    EXPECT_FALSE(store->isDBInitialized());

    // This read is what creates the tables. A fresh store answers 0, and the flag checked next has
    // changed because of this call.
    EXPECT_EQ(store->lastSyncDate(), 0);
    EXPECT_TRUE(store->isDBInitialized());
    const fnd::Value described = testing::describeSyncStore(databasePath());
    expectSpecifiedLayout(described);

    // Read by the sqlite3 program: service row 0 with no date and no user, one profile row per
    // profile of the list, nothing else.
    const std::string serviceRow = fnd::testing::commandOutput(
        "sqlite3 " + testing::syncStoreShellQuoted(databasePath().string()) +
        " \"SELECT id, quote(lastSyncDate), quote(userID) FROM service\"");
    EXPECT_EQ(serviceRow, "0|0.0|NULL\n");
    const std::string profileRows = fnd::testing::commandOutput(
        "sqlite3 " + testing::syncStoreShellQuoted(databasePath().string()) +
        " \"SELECT profileId, syncAction, sourceID, version FROM profile ORDER BY profileId\"");
    std::string expected;
    for (const std::string& key : listedKeys()) {
        // One line per seeded profile in sqlite3's column format: key, syncAction 1, sourceID APP,
        // version 1.
        expected += key + "|1|APP|1\n";
    }
    // The first start's profile plus the two from SetUp. Without this check an empty list and an
    // empty table would compare equal below.
    EXPECT_EQ(listedKeys().size(), 3u);
    EXPECT_EQ(profileRows, expected);
    for (const char* table : {"user", "sharedInfo", "object", "objectDependency", "device"}) {
        EXPECT_EQ(rowsOfTable(described, table), 0) << table;
    }
}

// Covers an upgrade that treats tables differently: service and profile are dropped and made
// again, while user, object, objectDependency and sharedInfo keep their rows. The old file is put
// in place before the store opens, since the upgrade works on what it finds there.
TEST_F(SyncStoreOverProfileListTest, TheOldestLayoutOpensUpgradedWithItsUserRowsKept) {
    testing::makeSyncStoreFile(databasePath(), "layout-oldest.sql");
    store = openOverList();
    ASSERT_TRUE(store);
    // The service table had no sync date: dropped with its row, so the stored user is unknown.
    EXPECT_EQ(store->userID(), std::nullopt);
    EXPECT_EQ(store->lastSyncDate(), 0);
    expectSpecifiedLayout(testing::describeSyncStore(databasePath()));

    // The user rows stay, with the defaults of the columns they gained.
    EXPECT_EQ(rows("SELECT userId, name, loggedInDate, lastSendLocalModificationDate, "
                   "tipsAndRecommendations, salesAndPromotions FROM user ORDER BY userId"),
              (std::vector<fnd::Value::Array>{
                  {fnd::Value("user-friend"), fnd::Value("Friend"), fnd::Value(0.0),
                   fnd::Value(0.0), fnd::Value(1), fnd::Value(0)},
                  {fnd::Value("user-old"), fnd::Value("Dana Old"), fnd::Value(1500000000.5),
                   fnd::Value(0.0), fnd::Value(1), fnd::Value(0)}}));
    auto dana = store->fetchUserWithUserID(std::string("user-old"));
    ASSERT_TRUE(dana);
    EXPECT_EQ(dana->email(), "dana@example.com");
    // The last digits show that the 64-bit millisecond value survived the upgrade without being
    // rounded to seconds.
    EXPECT_EQ(dana->localModificationDate(), 1500000000123);
    EXPECT_TRUE(dana->isLoggedIn());
    EXPECT_TRUE(dana->tipsAndRecommendations());

    // The profile table lacked the server's date: dropped and seeded again from the list.
    std::vector<std::string> keys = texts("SELECT profileId FROM profile ORDER BY profileId");
    EXPECT_EQ(keys, listedKeys());
    // Objects and their waits stay, the objects with the columns they gained left empty.
    EXPECT_EQ(
        rows("SELECT objectUID, lastModifiedUserId FROM object"),
        (std::vector<fnd::Value::Array>{{fnd::Value("gone-profile.payee.P1"), fnd::Value()}}));
    EXPECT_EQ(number("SELECT COUNT(*) FROM objectDependency"), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM sharedInfo"), 1);
}

// Counterpart of the oldest-layout test: here the service and profile tables can be extended in
// place, so their values survive. The profile has to be in the list before opening, because a row
// whose profile is not listed is removed when the store reconciles with the list.
TEST_F(SyncStoreTest, ALaterLayoutKeepsItsServiceAndProfileRowsAndGainsTheMissingColumns) {
    testing::makeSyncStoreFile(databasePath(), "layout-middle.sql");
    addProfile("Household", "kept-profile");
    open();
    EXPECT_EQ(store->userID(), "user-kept");
    EXPECT_DOUBLE_EQ(store->lastSyncDate(), 1700000000.25);
    expectSpecifiedLayout(testing::describeSyncStore(databasePath()));
    auto kept = store->fetchProfileRecordWithProfileID(std::string("kept-profile"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->backupUID(), "backup-7");
    EXPECT_EQ(kept->serverModificationDate(), 1700000000500);
    EXPECT_EQ(kept->sharedRootUserId(), "user-kept");
    // The stored row has no value for this column, and that reads as an empty optional, not as an
    // empty string.
    EXPECT_EQ(kept->nextItemsPageIdentifier(), std::nullopt);
    EXPECT_EQ(number("SELECT lastSendLocalModificationDate FROM user"), 1699999999000);
    EXPECT_EQ(number("SELECT tipsAndRecommendations FROM user"), 1);
    ASSERT_EQ(store->fetchAllDevices().size(), 1u);
    EXPECT_EQ(store->fetchAllDevices()[0]->name(), "Tablet");

    // Opened again, nothing changes any more.
    const fnd::Value before = testing::describeSyncStore(databasePath());
    store.reset();
    open();
    // Called explicitly because opening alone does not run the initialisation, and without it the
    // comparison would prove nothing about a second run.
    store->initializeDBIfNeeded();
    EXPECT_EQ(testing::describeSyncStore(databasePath()), before);
}

TEST_F(SyncStoreTest, AStartAfterASyncReadsTheStoredUserAndDateBeforeAnythingElse) {
    open();
    store->setUserID(std::string("user-7"));
    store->setLastSyncDate(1712345678.5);
    // Dropping the store discards everything it held in memory, so the values read below must come
    // from the file.
    store.reset();
    open();
    EXPECT_EQ(store->userID(), "user-7");
    EXPECT_DOUBLE_EQ(store->lastSyncDate(), 1712345678.5);
    // An empty optional is written as SQL NULL. quote() turns that into the text NULL, which tells
    // it apart from an empty string.
    store->setUserID(std::nullopt);
    EXPECT_EQ(rows("SELECT quote(userID) FROM service WHERE id = 0"),
              (std::vector<fnd::Value::Array>{{fnd::Value("NULL")}}));
}

// A transaction whose commit does not wait for the disk is still whole: it commits or rolls
// back as a synced one does, for a block that refuses and for a statement that fails inside,
// and the store's commits after it wait for the disk again, whatever became of it.
TEST_F(SyncStoreTest, ADeferredTransactionIsWholeAndTheCommitsAfterItAreSyncedAgain) {
    using Durability = OVCSyncLocalStore::Durability;
    struct Case {
        const char* name;
        Durability durability;
        bool answer;         // what the block answers
        bool failsInside;    // a statement of the block fails first
        bool commits;
    };
    // The last case commits although a statement failed: the block's answer decides the outcome,
    // not the success of each statement inside it.
    const Case cases[] = {
        {"synced", Durability::Synced, true, false, true},
        {"deferred", Durability::Deferred, true, false, true},
        {"deferred, refused by the block", Durability::Deferred, false, false, false},
        {"deferred, a statement failing inside", Durability::Deferred, true, true, true},
    };
    open();
    // Makes sure the tables and service row 0 exist, so the UPDATE in the block has a row to
    // change, and sets the starting value that date tracks.
    store->setLastSyncDate(1.0);
    // Reads the setting on the connection it is given, since SQLite keeps "synchronous" per
    // connection. An unreadable value becomes -1, which matches neither expected level and so
    // fails the check.
    const auto synchronous = [](OVSQLiteConnection& connection) {
        auto rows = sync_store::rowsOf(connection, "PRAGMA synchronous");
        return rows && !rows->empty() && (*rows)[0].count("synchronous") != 0
                   ? (*rows)[0].at("synchronous").integerValue()
                   : int64_t{-1};
    };
    // Holds the last committed value, starting at 1. The cases write 2, 3, 4 and 4: the refused 4
    // is rolled back and leaves 3, then the last case writes 4 again and commits it.
    double date = 1.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double next = date + 1;
        int64_t inside = -1;
        auto committed = store->performInTransaction(
            [&](OVSQLiteConnection& connection) {
                inside = synchronous(connection);
                if (c.failsInside) {
                    // SQLite rejects this statement because the table does not exist, but the
                    // transaction stays open and the UPDATE after it still takes effect.
                    EXPECT_FALSE(connection.executeSQL("INSERT INTO no_such_table VALUES (1)"));
                }
                EXPECT_TRUE(connection.executeSQL(
                    "UPDATE service SET lastSyncDate = ? WHERE id = 0", fnd::Value::Array{next}));
                return c.answer;
            },
            c.durability);
        // A refusal by the block is not an error: the result is ok and carries false. An error
        // result would mean that no answer exists to compare.
        ASSERT_TRUE(committed.ok());
        EXPECT_EQ(*committed, c.commits);
        // NORMAL (1) while the deferred one runs, FULL (2) otherwise and after each.
        EXPECT_EQ(inside, c.durability == Durability::Deferred ? 1 : 2);
        int64_t after = -1;
        // Has to go through the store, because a separate connection would report its own setting
        // and not the one the transaction changed.
        store->performInDatabase([&](OVSQLiteConnection& connection) {
            after = synchronous(connection);
        });
        EXPECT_EQ(after, 2);
        if (c.commits) date = next;
        // Another connection on the file reads what the commit left.
        EXPECT_EQ(rows("SELECT lastSyncDate FROM service WHERE id = 0"),
                  (std::vector<fnd::Value::Array>{{fnd::Value(date)}}));
    }
}

TEST_F(SyncStoreTest, AFileInPlaceOfTheAvatarsFolderIsReplacedAndAnUnopenableDatabaseGivesNone) {
    fs::create_directories(folder());
    // The temporary stream closes at the end of this statement, so the plain file is fully in
    // place before the store opens.
    std::ofstream(avatarsPath()) << "not a folder";
    open();
    EXPECT_TRUE(fs::is_directory(avatarsPath()));

    // A folder where the database file should be: no store, and the error logged.
    testing::LogCapture log;
    fs::create_directories(root() / "blocked" / "syncStore.db");
    EXPECT_FALSE(OVCSyncLocalStore::initWithDatabasePath(root() / "blocked" / "syncStore.db",
                                                         root() / "blocked" / "avatars", {}));
    EXPECT_FALSE(log.messages().empty());
    // An avatars path under a file cannot become a folder: no store either.
    std::ofstream(root() / "plain") << "x";
    // The database path itself is usable here, so the refusal comes from the avatars path alone.
    EXPECT_FALSE(OVCSyncLocalStore::initWithDatabasePath(root() / "other.db",
                                                         root() / "plain" / "avatars", {}));
}

// Counts the statements that changed a user row, independently of the store: a trigger.
void countUserUpdates(OVCSyncLocalStore& store) {
    store.performInDatabase([](OVSQLiteConnection& connection) {
        ASSERT_TRUE(connection.executeSQL("CREATE TABLE writes (n INTEGER)"));
        ASSERT_TRUE(connection.executeSQL("INSERT INTO writes VALUES (0)"));
        // SQLite fires this for every updated row even when the new values equal the old ones, so
        // a count of 0 proves that no UPDATE reached a row, not merely that nothing changed.
        ASSERT_TRUE(connection.executeSQL(
            "CREATE TRIGGER user_written AFTER UPDATE ON user BEGIN UPDATE writes SET n = n + 1; "
            "END"));
    });
}

// Follows one row through four kinds of save: an equal record, a record with empty properties, a
// new row, and a save with a skipped column. The trigger's counter tells a skipped write from one
// that stores the same values.
TEST_F(SyncStoreTest, SavingAnEqualRowWritesNothingAndANilPropertyKeepsItsColumn) {
    open();
    auto user = std::make_shared<OVCUser>();
    user->setUserId(std::string("U1"));
    user->setName(std::string("Ann"));
    user->setLoggedInDate(1700000000.25);
    store->insertOrUpdateUser(user);
    countUserUpdates(*store);

    store->insertOrUpdateUser(user);
    EXPECT_EQ(number("SELECT n FROM writes"), 0);

    // A received user says nothing of its name: the stored one stays.
    auto received = OVCUser::emptyUser();
    received->setUserId(std::string("U1"));
    received->setEmail(std::string("ann@example.com"));
    store->insertOrUpdateUser(received);
    EXPECT_EQ(number("SELECT n FROM writes"), 1);
    EXPECT_EQ(rows("SELECT name, email, phoneNumber FROM user"),
              (std::vector<fnd::Value::Array>{
                  {fnd::Value("Ann"), fnd::Value("ann@example.com"), fnd::Value("+10000000000")}}));

    // A new row holds exactly the written columns: the rest NULL or their defaults.
    auto bare = OVCUser::emptyUser();
    bare->setUserId(std::string("U2"));
    store->insertOrUpdateUser(bare);
    // tipsAndRecommendations is 0 although the column's default is 1, so this value came from the
    // record and not from the table.
    EXPECT_EQ(rows("SELECT quote(name), quote(cognitoUserId), lastSendLocalModificationDate, "
                   "tipsAndRecommendations FROM user WHERE userId = 'U2'"),
              (std::vector<fnd::Value::Array>{
                  {fnd::Value("NULL"), fnd::Value("NULL"), fnd::Value(0.0), fnd::Value(0)}}));

    // Skipped columns are not updated.
    user->setName(std::string("Anna"));
    user->setEmail(std::string("anna@example.com"));
    store->performInDatabase([&](OVSQLiteConnection& connection) {
        EXPECT_TRUE(store->insertOrUpdateObject(user, {"name"}, connection));
    });
    EXPECT_EQ(
        rows("SELECT name, email FROM user WHERE userId = 'U1'"),
        (std::vector<fnd::Value::Array>{{fnd::Value("Ann"), fnd::Value("anna@example.com")}}));
}

TEST_F(SyncStoreTest, GenericReadsTakeMappedClassesOnlyAndTheFirstOfSeveralRows) {
    open();
    for (const char* id : {"A", "B"}) {
        auto user = std::make_shared<OVCUser>();
        user->setUserId(std::string(id));
        user->setLoggedIn(true);
        store->insertOrUpdateUser(user);
    }
    // Both rows match and SQL promises no order without ORDER BY, so the test asks SQLite which
    // one comes first instead of assuming "A".
    const std::string first = texts("SELECT userId FROM user WHERE loggedIn = 1").front();
    store->performInDatabase([&](OVSQLiteConnection& connection) {
        auto found = store->getObjectOfClass<OVCUser>({{"loggedIn", fnd::Value(1)}}, connection);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->userId(), first);
        // A class without the protocol, a column the table lacks, no class: none.
        EXPECT_FALSE(store->getObjectOfClass(&OVCUserLogin::registerClassInfo(),
                                             {{"KestrixUserId", fnd::Value("x")}}, connection));
        EXPECT_FALSE(store->getObjectOfClass<OVCUser>({{"nickname", fnd::Value("x")}}, connection));
        EXPECT_FALSE(store->getObjectOfClass(nullptr, {}, connection));
        // A write of a record without the protocol does nothing.
        EXPECT_FALSE(store->insertOrUpdateObject(std::make_shared<OVCUserLogin>(), connection));
    });
}

// Fills every table the reset must clear, then checks that only the current user's row remains and
// that the profile rows come back from the list with their sync state lost.
TEST_F(SyncStoreTest, ResetKeepsOnlyTheCurrentUserAndSeedsTheProfilesAgain) {
    addProfile("Household", "P1");
    addProfile("Business", "P2");
    open();
    for (const char* id : {"me", "friend"}) {
        auto user = std::make_shared<OVCUser>();
        user->setUserId(std::string(id));
        user->setCognitoUserId(fnd::makeUUIDString());
        user->setAvatar(
            cg::Image::imageWithPixels(2, 2, std::vector<cg::Pixel>(4, {1, 2, 3, 255})));
        store->insertOrUpdateUser(user);
    }
    // Gives P1 values a freshly seeded row does not have. After the reset the date must be 0
    // instead of 99 and the backup NULL instead of "B", which tells a new row from one left alone.
    auto record = store->fetchProfileRecordWithProfileID(std::string("P1"));
    record->setServerModificationDate(99);
    record->setBackupUID(std::string("B"));
    store->insertOrUpdateProfileRecord(record);
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>("D", "Phone", "iPhone"));
    auto parked = std::make_shared<OVCObjectSyncRecord>();
    parked->setObjectUID(std::string("P1.payee.X"));
    parked->setProfileId(std::string("P1"));
    // The second argument lists what the object waits for, so this fills objectDependency as well
    // as object.
    store->insertObjectRecord(parked, {"balance.Y"});
    store->insertOrUpdateProfileRecord(record);
    auto info = OVCProfileSharedInfo::newWithProfileID("P1", "friend", false);
    store->performInDatabase(
        [&](OVSQLiteConnection& connection) { store->insertOrUpdateObject(info, connection); });
    store->setUserID(std::string("me"));
    store->setLastSyncDate(5);
    // Shows that the friend can be fetched before the reset, so its absence from the row list and
    // the cache afterwards is the reset's doing.
    ASSERT_TRUE(store->fetchUserWithUserID(std::string("friend")));

    store->resetData();
    EXPECT_EQ(texts("SELECT userId FROM user"), (std::vector<std::string>{"me"}));
    EXPECT_EQ(store->lastSyncDate(), 0);
    EXPECT_EQ(store->userID(), "me");
    // The reset leaves NULL where first use writes 0.0; lastSyncDate() answers 0 for both.
    EXPECT_EQ(texts("SELECT quote(lastSyncDate) FROM service"), (std::vector<std::string>{"NULL"}));
    EXPECT_EQ(
        rows("SELECT profileId, quote(serverModificationDate), quote(backupUID) FROM "
             "profile ORDER BY profileId"),
        (std::vector<fnd::Value::Array>{{fnd::Value("P1"), fnd::Value("0"), fnd::Value("NULL")},
                                        {fnd::Value("P2"), fnd::Value("0"), fnd::Value("NULL")}}));
    for (const char* table : {"sharedInfo", "object", "objectDependency", "device"}) {
        EXPECT_EQ(number(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    // Every avatar file stays, and the cache forgot the users.
    EXPECT_EQ(std::distance(fs::directory_iterator(avatarsPath()), fs::directory_iterator()), 2);
    EXPECT_FALSE(store->usersCache()->objectForKey("friend"));

    // Without a current user every user row goes.
    store->setUserID(std::string(""));
    store->resetData();
    EXPECT_EQ(number("SELECT COUNT(*) FROM user"), 0);
}

// Changes the list in all three ways at once: P2 leaves, P3 arrives and P1 is altered. A single
// updateProfilesData call must then bring the table in line.
TEST_F(SyncStoreTest, ReconcilingWithTheProfileListAddsUpdatesAndRemovesRows) {
    auto kept = addProfile("Household", "P1");
    addProfile("Old", "P2");
    open();
    // Parks an object under P2, so that removing the profile can be seen to take its objects and
    // their dependencies along.
    store->insertObjectRecord(
        [] {
            auto parked = std::make_shared<OVCObjectSyncRecord>();
            parked->setObjectUID(std::string("P2.payee.X"));
            parked->setProfileId(std::string("P2"));
            return parked;
        }(),
        {"balance.Y"});
    // Index 1 is P2, the second profile added.
    profiles.erase(profiles.begin() + 1);
    addProfile("New", "P3");
    // The date is given in seconds and stored in milliseconds: 1,700,000,100 becomes
    // 1,700,000,100,000 in localModificationDate.
    kept->setDateLastChangeAccount(fnd::Date(1'700'000'100));
    kept->setAction(2);
    kept->setSourceID(std::string("OVCSync"));
    testing::StoreNotificationCounter notifications;

    store->updateProfilesData();
    // No notification has arrived when the call returns, so observers must not expect one during
    // updateProfilesData itself. The total is checked further down.
    EXPECT_EQ(notifications.countSoFar(OVCSyncLocalStore::kProfileSyncRecordChangedNotification),
              0);
    EXPECT_EQ(texts("SELECT profileId FROM profile ORDER BY profileId"),
              (std::vector<std::string>{"P1", "P3"}));
    EXPECT_EQ(rows("SELECT syncAction, localModificationDate, sourceID FROM profile WHERE "
                   "profileId = 'P1'"),
              (std::vector<fnd::Value::Array>{
                  {fnd::Value(2), fnd::Value::integer(1'700'000'100'000), fnd::Value("OVCSync")}}));
    EXPECT_EQ(number("SELECT COUNT(*) FROM object"), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM objectDependency"), 0);
    // One notification per write: the deletion, the addition and the update.
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kProfileSyncRecordChangedNotification), 3);
    for (const void* sender : notifications.senders()) {
        EXPECT_EQ(sender, store.get());
    }

    // Both date columns must be 0 in the rows of P1 and P3, so the count of matching rows is 2.
    store->resetReceivedServerModificationDates();
    EXPECT_EQ(number("SELECT COUNT(*) FROM profile WHERE serverModificationDate = 0 AND "
                     "lastReceivedObjectServerModificationDate = 0"),
              2);
}

// Two store objects on one file, each used by two threads, cover both sharing within a store and
// locking between connections. Neither store has been used before the threads start, so creating
// the tables is part of the race.
TEST_F(SyncStoreTest, ThreadsShareTheStoreAndASecondStoreOnTheFileWaitsForTheFirst) {
    open();
    auto second = openStore();
    ASSERT_TRUE(second);
    // Both start their initialisation at once; then each writes its own users.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // stores are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            OVCSyncLocalStore& target = t % 2 == 0 ? *store : *second;
            for (int i = 0; i < 40; ++i) {
                auto user = std::make_shared<OVCUser>();
                // Thread and loop number make each id distinct, such as "T1-0", so no write
                // replaces another and a lost one lowers the total.
                user->setUserId("T" + std::to_string(t) + "-" + std::to_string(i));
                target.insertOrUpdateUser(user);
                EXPECT_TRUE(target.fetchUserWithUserID(user->userId(), false));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads with 40 users each make 160 rows. The next line reads them through the first
    // store, which must also see the 80 written by the second.
    EXPECT_EQ(number("SELECT COUNT(*) FROM user"), 160);
    EXPECT_EQ(store->fetchAllUsers().size(), 160u);
}

}  // namespace
}  // namespace orv
