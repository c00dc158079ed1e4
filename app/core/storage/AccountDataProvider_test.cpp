/*
 * Runs the profile-list provider on real SQLite files in a sandboxed documents folder, from the
 * first start through migration, the forgotten-password check and the update lock. A typical test
 * writes a list, ledgers and loose files through connections of its own, calls create(), which
 * opens and migrates the list, and then compares rows, folder trees and keychain items with what
 * it expects. The provider works with a small fake profile store that the fixture registers, so
 * that registration must come before create(). Several settings belong to the process and not to a
 * test: the registered store, the digest cost, the random source, the reload handler and the user
 * interface. They have to be put back, or the next test would start with them.
 */
#include "app/core/storage/AccountDataProvider.h"

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/storage/AccountDatabaseUpdater.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/KeychainItemWrapper.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/OVKeychain.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Both keys have UUID shape, which matters because a key of another shape names no folder and the
// provider would leave its files alone.
const std::string kKey1 = "11111111-2222-4333-8444-555555555555";
const std::string kKey2 = "66666666-7777-4888-9999-AAAAAAAAAAAA";
// Names an attachment folder. The migration can tell whose folder it is because the tests also
// store this key as a row in the ledger of kKey1.
const std::string kTransactionKey = "ABCDEF01-2345-4678-9ABC-DEF012345678";

// Joins the two bases because the store's array holds fnd::Object pointers while the provider
// works with UserAccountRecord. Casting across from one to the other works only on an object that
// is both.
class FakeAccount : public fnd::Object, public UserAccountRecord {
public:
    FakeAccount(std::string key, std::string name, bool last)
        : key_(std::move(key)), name_(std::move(name)), last_(last) {}
    std::string primaryKey() const override { return key_; }
    std::string name() const override { return name_; }
    bool isLast() const override { return last_; }
    void setIsLast(bool last) override { last_ = last; }
    // Records the password instead of storing it, and reports success, so the caller goes on to
    // save the profile.
    bool setPassword(const std::string& password) override {
        password_ = password;
        return true;
    }

    // Stays without a value until setPassword is called. That keeps "not touched" (nullopt) apart
    // from "cleared" (an empty string), a difference the password tests depend on.
    std::optional<std::string> password_;

private:
    std::string key_;
    std::string name_;
    bool last_;
};

// The least profile store: profiles read from the list's rows.
class FakeAccountStore : public BaseLogic, public UserAccountStore {
public:
    FakeAccountStore(const std::shared_ptr<BaseProvider>& provider, std::string objectClass)
        : BaseLogic(provider, std::move(objectClass)) {}

    // Loads the rows in the order SQLite returns them, since the query has no ORDER BY. The test
    // without a marked profile counts on the row inserted last ending up last here.
    void fillArrayFromDatabase() override {
        StatementPtr s =
            provider()->prepareStatement("SELECT primaryKey, name, isLast FROM account");
        // 100 is SQLITE_ROW. A statement that could not be prepared is null and leaves the array
        // as it was.
        while (s != nullptr && provider()->sqlite3_step(s) == 100) {
            checkContainsObject(std::make_shared<FakeAccount>(statementColumnString(s, 0),
                                                              statementColumnString(s, 1),
                                                              statementColumnInt(s, 2) != 0));
        }
        provider()->sqlite_finalize(s);
    }
    std::vector<UserAccountRecordPtr> accounts() {
        std::vector<UserAccountRecordPtr> list;
        for (const auto& object : arrayObject()->snapshot()) {
            // A cross-cast from the array's object type to the record interface; it would give
            // null for an object that is no profile.
            list.push_back(std::dynamic_pointer_cast<UserAccountRecord>(object));
        }
        return list;
    }
    // Makes the default profile only when the store is empty, so a second start adds nothing. The
    // row and the in-memory object get the same key; with different keys, a lookup by primary key
    // in the table would miss the profile that the store hands out.
    void checkForAccount() override {
        if (!accounts().empty()) {
            return;
        }
        std::string key = fnd::makeUUIDString();
        provider()->executeSQL("INSERT INTO account (primaryKey, name, isLast) VALUES (?, ?, 1)",
                               {fnd::Value(key), fnd::Value("Personal")});
        checkContainsObject(std::make_shared<FakeAccount>(key, "Personal", true));
    }
    // Null means that no loaded profile carries the mark. The provider then falls back to the last
    // profile of the store, which a test below checks.
    UserAccountRecordPtr getLastAccount() override {
        for (const auto& account : accounts()) {
            if (account->isLast()) {
                return account;
            }
        }
        return nullptr;
    }
    // Clears the mark on the whole table before setting it for one key, so at most one row is
    // marked afterwards. A last profile that has no row in the list leaves the table without a
    // mark, because the second UPDATE then matches nothing.
    void saveLastAccount() override {
        auto owner = std::dynamic_pointer_cast<AccountDataProvider>(provider());
        UserAccountRecordPtr last = owner->lastAccount();
        for (const auto& account : accounts()) {
            // Compares pointers, not keys: a second object with the same key would not count as
            // the last profile.
            account->setIsLast(account == last);
        }
        provider()->executeSQL("UPDATE account SET isLast=0");
        if (last != nullptr) {
            provider()->executeSQL("UPDATE account SET isLast=1  WHERE primaryKey=?",
                                   {fnd::Value(last->primaryKey())});
        }
    }
    std::vector<UserAccountRecordPtr> allAccountForList() override { return accounts(); }
    // Saves nothing and only notes the call, so a test can count how often the provider asked for
    // a profile to be saved.
    void editAccount(const UserAccountRecordPtr& account, bool) override {
        edited.push_back(account);
    }

    std::vector<UserAccountRecordPtr> edited;
};

// Runs SQL on a database file of its own, outside any provider.
void execute(const fs::path& path, const std::string& sql) {
    // sqlite3_open creates a missing file, so this helper also serves to make new databases. The
    // connection is closed before returning and leaves no lock behind for the provider to run
    // into.
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs the statements of the string one after another and stops at the first that
    // fails, so one call can hold a whole setup.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << " in " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// Gives the column names in table order, so comparing two lists also checks the order. A missing
// table yields no rows and therefore an empty list.
std::vector<std::string> columnsOf(AccountDataProvider& provider, const std::string& table) {
    std::vector<std::string> columns;
    StatementPtr s = provider.prepareStatement("PRAGMA table_info('" + table + "')");
    while (s != nullptr && provider.sqlite3_step(s) == 100) {
        // In the rows of table_info, column 0 is the position and column 1 the name.
        columns.push_back(statementColumnString(s, 1));
    }
    provider.sqlite_finalize(s);
    return columns;
}

std::string text(AccountDataProvider& provider, const std::string& sql) {
    StatementPtr s = provider.prepareStatement(sql);
    std::string value = "<none>";
    if (s != nullptr && provider.sqlite3_step(s) == 100) {
        value = statementColumnString(s, 0);
    }
    provider.sqlite_finalize(s);
    return value;
}

// Makes the parent folders first and replaces the content of an existing file. Empty content gives
// a file of zero bytes, which one test uses as an unreadable list.
void writeFile(const fs::path& path, const std::string& content = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

// Reads bytes unchanged. A missing file reads as an empty string, so a check against non-empty
// content also proves that the file exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Every entry below `folder` (relative, sorted) with the content of each file, except the
// profile list and its journal: what a test compares before and after, to see that nothing
// moved, vanished or changed.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // rfind with position 0 tests for a prefix. It skips the list and also names that extend
        // it, such as the journal SQLite puts beside it, which may come and go while nothing else
        // changes.
        if (name.rfind(AccountDataProvider::kDatabaseFileName, 0) == 0) {
            continue;
        }
        // Folders get an entry too, so a vanished or newly made empty folder shows up in the
        // comparison.
        tree[name] = entry.is_directory() ? std::string("<folder>") : readFile(entry.path());
    }
    return tree;
}

// Gives each test an empty sandbox with the fake store registered, plus helpers that write lists
// and old file layouts. It does not create a provider itself, because most tests must prepare the
// documents folder before the first create().
class AccountDataProviderTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Fewer rounds make the password digests quick to compute. The setting holds for the whole
        // process, so TearDown restores the default.
        OVKeychain::setDigestIterations(1000);
        // Must happen before create(): the provider gets its profile store from this registration
        // and has none when the class name is not registered.
        LogicFactory::shared().registerLogicClass<FakeAccountStore>(
            AccountDataProvider::kUserAccountClassName);
    }
    // Undoes the process-wide settings before the sandbox goes away. The reload handler matters in
    // particular, since a test installs one that refers to a local variable of its own.
    void TearDown() override {
        LogicFactory::shared().unregisterLogicClass(AccountDataProvider::kUserAccountClassName);
        DatabaseUserInterface::setShared(nullptr);
        AccountDataProvider::setReloadAccountHandler(nullptr);
        OVKeychain::setDigestIterations(OVKeychain::kDefaultDigestIterations);
        SandboxTest::TearDown();
    }

    fs::path listPath() const {
        return fnd::Sandbox::documents() / AccountDataProvider::kDatabaseFileName;
    }
    // For use when the registered store is the fake one; the cast result is dereferenced without a
    // check.
    static FakeAccountStore& store(AccountDataProvider& provider) {
        return *std::dynamic_pointer_cast<FakeAccountStore>(provider.accountLogic());
    }

    // A list of the final layout with two profiles, stored at `version`.
    void makeList(int version) {
        // Removes a list that an earlier step or loop round left, so the template copy starts from
        // nothing.
        fs::remove(listPath());
        ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("accounts", listPath()).ok());
        // Only the version number is lowered; the tables keep their final layout. makeList(6), for
        // example, gives a list that says 6 but already has the columns of version 23, so the
        // steps run over tables that are further along than their number says.
        execute(listPath(), "INSERT INTO account (primaryKey, name, isLast) VALUES ('" + kKey1 +
                                "', 'Home', 1), ('" + kKey2 +
                                "', 'Work', 0); UPDATE service SET "
                                "versionNumber = " +
                                std::to_string(version));
    }

    // Reads the file through a separate read-only connection, because the tests need the stored
    // number just when create() returned null and there is no provider to ask. Read-only also
    // means that a missing list is not created by looking at it.
    std::string storedVersion() {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(listPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        std::string version = "<none>";
        if (sqlite3_prepare_v2(db, "SELECT versionNumber FROM service", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // The text belongs to the statement, so it is copied into the string before
            // sqlite3_finalize frees it.
            version = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return version;
    }

    // Files of an older layout that the early steps would move: a profile folder with its
    // database and statement files, an attachment folder, custom icons, a backup folder and
    // an item of nobody.
    void writeOldLayout() {
        // The ledger row with kTransactionKey is what ties the loose attachment folder of that
        // name to profile kKey1. Without the row it would look like a folder that belongs to
        // nobody.
        fs::path documents = fnd::Sandbox::documents();
        fs::create_directories(documents / kKey1);
        execute(documents / kKey1 / "database.sql",
                "CREATE TABLE `transaction` (primaryKey TEXT); INSERT INTO `transaction` VALUES "
                "('" +
                    kTransactionKey + "');");
        writeFile(documents / kKey1 / "OfxFiles" / "statement.ofx", "statement");
        writeFile(documents / kTransactionKey / "photo.png", "photo");
        writeFile(documents / "CustomGuideImages" / kKey1 / "icon.png", "icon");
        writeFile(documents / "Backup" / "backup.zip", "backup");
        writeFile(documents / "stranger.txt", "nobody's");
    }
};

TEST_F(AccountDataProviderTest, FirstStartMakesTheListAndItsDefaultProfile) {
    // The observer is added before create(), since the notification is posted while the provider
    // is being set up.
    fnd::ObjectPtr announced;
    int announcements = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        AccountDataProvider::kLastUserAccountLoadedNotification,
        [&](const fnd::Notification& notification) {
            ++announcements;
            announced = notification.object;
        });

    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    // Taken off at once, because the callback writes to locals of this test and the second
    // create() below would raise the count.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_NE(provider, nullptr);
    EXPECT_TRUE(provider->createdDatabase());
    EXPECT_TRUE(fs::exists(listPath()));
    EXPECT_EQ(provider->systemInfo()->versionNumber(), 23);
    EXPECT_FALSE(provider->systemInfo()->useiCloud());
    EXPECT_EQ(text(*provider, "SELECT versionNumber FROM service"), "23");

    UserAccountRecordPtr last = provider->lastAccount();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->name(), "Personal");
    EXPECT_EQ(announcements, 1);
    // Compares identity: the notification must carry the very object that lastAccount() returns,
    // not a copy with the same key.
    EXPECT_EQ(announced, std::dynamic_pointer_cast<fnd::Object>(last));
    EXPECT_EQ(provider->getStatisticProfileCount(), 1);
    EXPECT_TRUE(provider->accountExistsByPrimaryKey(last->primaryKey()));
    EXPECT_FALSE(provider->accountExistsByPrimaryKey(kKey1));
    // Nothing of the documents folder was moved aside.
    EXPECT_FALSE(
        fs::exists(fnd::Sandbox::documents() / AccountDatabaseUpdater::kQuarantineFolderName));

    // A second start opens the same list without making anything new.
    provider.reset();
    // The file exists now, so createdDatabase() is false, and the default profile is found in its
    // row instead of being made again. The count of 1 shows that no second one was added.
    std::shared_ptr<AccountDataProvider> again = AccountDataProvider::create();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->createdDatabase());
    EXPECT_EQ(again->lastAccount()->primaryKey(), last->primaryKey());
    EXPECT_EQ(again->getStatisticProfileCount(), 1);
}

TEST_F(AccountDataProviderTest, WithoutMarkedProfileTheLastOfTheStoreBecomesLast) {
    ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("accounts", listPath()).ok());
    // Neither row is marked. The fake store lists kKey1 and then kKey2, so the fallback picks
    // kKey2.
    execute(listPath(), "INSERT INTO account (primaryKey, name, isLast) VALUES ('" + kKey1 +
                            "', 'A', 0), ('" + kKey2 + "', 'B', 0)");
    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    ASSERT_NE(provider, nullptr);
    ASSERT_NE(provider->lastAccount(), nullptr);
    EXPECT_EQ(provider->lastAccount()->primaryKey(), kKey2);
    // The choice is written back to the table as well, so the next start finds a marked profile.
    EXPECT_EQ(text(*provider, "SELECT primaryKey FROM account WHERE isLast = 1"), kKey2);
}

TEST_F(AccountDataProviderTest, ServiceRowIsReadAsFarAsItsVersionHasColumns) {
    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    ASSERT_NE(provider, nullptr);
    // The flags are the values expected after reading, not the values stored in the row.
    struct Case {
        const char* name;
        std::string sql;
        int version;
        bool autoUpdate, useiCloud, showMac;
    };
    // The cases build on each other and must keep this order: drop the table, recreate it empty,
    // insert a row, change its version. The row (10, 0, 0, 0, 1) shows the rule. At version 10
    // autoUpdateCurrency is read as false, but useiCloud stays at its default true and
    // showMacMessage at false, although the columns hold 0 and 1. With the same row at version 13
    // both are read, giving false and true.
    const Case cases[] = {
        {"no table", "DROP TABLE service", 1, true, true, false},
        {"no row",
         "CREATE TABLE service (versionNumber INTEGER, showIPadInfo INTEGER, "
         "autoUpdateCurrency INTEGER, useiCloud INTEGER, showMacMessage INTEGER)",
         1, true, true, false},
        {"version 10", "INSERT INTO service VALUES (10, 0, 0, 0, 1)", 10, false, true, false},
        {"version 13", "UPDATE service SET versionNumber = 13", 13, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider->executeSQL(c.sql);
        provider->getSystemInfo();
        AccountSystemInfoPtr info = provider->systemInfo();
        EXPECT_EQ(info->versionNumber(), c.version);
        EXPECT_EQ(info->autoUpdateCurrency(), c.autoUpdate);
        EXPECT_EQ(info->useiCloud(), c.useiCloud);
        EXPECT_EQ(info->showMacMessage(), c.showMac);
    }
}

TEST_F(AccountDataProviderTest, MigratesAVersionOneListWithItsFilesAndPasswords) {
    fs::path documents = fnd::Sandbox::documents();
    // There is no `service` table, so the list reads as version 1 and the steps run from the
    // start. The third profile's key is a path that leads out of the folder; its row must survive
    // while its key is not used as a path.
    execute(listPath(),
            "CREATE TABLE account (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
            "isLast INTEGER NOT NULL DEFAULT 0, password TEXT);"
            "INSERT INTO account VALUES ('" +
                kKey1 + "', 'Home', 1, '1234'), ('" + kKey2 +
                "', 'Work', 0, NULL), ('../escape', 'Bad', 0, NULL);");
    // The early layout keeps a ledger as "<key>.sql" directly in the documents folder. Its second
    // row is again a path instead of a key.
    execute(documents / (kKey1 + ".sql"),
            "CREATE TABLE `transaction` (primaryKey TEXT); INSERT INTO `transaction` VALUES ('" +
                kTransactionKey + "'), ('../../outside');");
    writeFile(documents / kTransactionKey / "photo.png");
    writeFile(documents / kTransactionKey / "photo.ppng");
    writeFile(documents / kTransactionKey / "voice.caf");
    writeFile(documents / "CustomGuideImages" / kKey1 / "icon.png");
    writeFile(documents / "junk.txt", "keep me");
    writeFile(documents / ".themes" / "theme.zip");
    // The item is filed under an identifier ending in the profile's name together with the
    // profile's key, the older form that the migration has to find and empty.
    KeychainItemWrapper("KestrixTesmarPassword: Work", kKey2).setPassword(std::string("9999"));

    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    ASSERT_NE(provider, nullptr);
    EXPECT_FALSE(provider->createdDatabase());

    // The schema the template carries.
    std::ifstream layout(fnd::Bundle::mainBundle().bundlePath() / "schema" /
                         "accounts-columns.txt");
    std::string line;
    int tables = 0;
    while (std::getline(layout, line)) {
        // A line holds the table name, one word that is read and skipped, and then the columns in
        // order.
        std::istringstream words(line);
        std::string table, owner, column;
        words >> table >> owner;
        std::vector<std::string> expected;
        while (words >> column) {
            expected.push_back(column);
        }
        EXPECT_EQ(columnsOf(*provider, table), expected) << table;
        ++tables;
    }
    // Guards the loop above: if the layout file could not be opened, the loop would compare
    // nothing and still pass.
    EXPECT_EQ(tables, 5);
    EXPECT_EQ(text(*provider, "SELECT versionNumber FROM service"), "23");
    EXPECT_EQ(text(*provider, "SELECT count(*) FROM service"), "1");
    // All three rows are still there, including the one whose key cannot name a folder, and the
    // added column has its default in each.
    EXPECT_EQ(text(*provider, "SELECT count(*) FROM account WHERE isSimplePassword = 0"), "3");
    EXPECT_FALSE(provider->systemInfo()->useiCloud());

    // Files: one hidden folder per profile; foreign items moved aside, not deleted.
    fs::path home = documents / ("." + kKey1);
    EXPECT_TRUE(fs::exists(home / "database.sql"));
    EXPECT_TRUE(fs::exists(home / "ObjectsData" / kTransactionKey / "images" / "photo.png"));
    EXPECT_TRUE(fs::exists(home / "ObjectsData" / kTransactionKey / "images" / "photo.ppng"));
    EXPECT_TRUE(fs::exists(home / "ObjectsData" / kTransactionKey / "sounds" / "voice.caf"));
    EXPECT_TRUE(fs::exists(home / "CustomGuideImages" / "icon.png"));
    EXPECT_TRUE(fs::is_directory(documents / ("." + kKey2)));
    EXPECT_FALSE(fs::exists(documents / kKey1));
    EXPECT_FALSE(fs::exists(documents / kTransactionKey));
    EXPECT_FALSE(fs::exists(documents / "CustomGuideImages"));
    EXPECT_TRUE(fs::exists(documents / ".themes" / "theme.zip"));
    EXPECT_FALSE(fs::exists(documents / "junk.txt"));
    fs::path quarantined = documents / AccountDatabaseUpdater::kQuarantineFolderName / "junk.txt";
    ASSERT_TRUE(fs::exists(quarantined));
    std::ifstream junk(quarantined);
    std::getline(junk, line);
    EXPECT_EQ(line, "keep me");
    EXPECT_FALSE(fs::exists(documents.parent_path() / "escape"));

    // Passwords: the older items are emptied; only salted digests remain.
    std::optional<std::string> work = OVKeychain::passwordHashForProfileID(kKey2);
    ASSERT_TRUE(work);
    EXPECT_EQ(OVKeychain::verifyPassword("9999", *work), OVKeychain::PasswordCheck::Match);
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(kKey1), "");
    // Looks under the identifiers with and without the profile name, so a password that was only
    // copied from one item to another would be noticed.
    for (const auto& [identifier, key] :
         std::vector<std::pair<std::string, std::string>>{{"KestrixTesmarPassword: Work", kKey2},
                                                          {"Orvane: Work", kKey2},
                                                          {"Orvane", kKey1},
                                                          {"Orvane", kKey2}}) {
        EXPECT_EQ(KeychainItemWrapper(identifier, key).password(), std::nullopt)
            << identifier << " " << key;
    }
}

TEST_F(AccountDataProviderTest, StartsAtTheStoredVersion) {
    struct Case {
        const char* name;
        std::string setup;
        std::string expectedVersion;
        std::vector<std::string> syncRequestColumns;
    };
    // The table as it was before its last column, `code`, was added.
    const std::string syncRequestWithoutCode =
        "CREATE TABLE SyncRequest (userIdOwner TEXT NOT NULL, userIdReceiver TEXT NOT NULL, "
        "profileName TEXT NOT NULL, profileOwnerPK TEXT NOT NULL, profileReceiverPK TEXT "
        "PRIMARY KEY NOT NULL, encryptedProfileName BLOB, lastModifiedDate DOUBLE NOT NULL "
        "DEFAULT 0);";
    const std::vector<std::string> withCode{
        "userIdOwner",       "userIdReceiver",       "profileName",      "profileOwnerPK",
        "profileReceiverPK", "encryptedProfileName", "lastModifiedDate", "code"};
    // Both lists lack `code`. At version 19 the step that adds it is still due, so all eight
    // columns are expected and the number ends at 23. At version 0 no step runs: the number stays
    // 0 and the table keeps seven columns, which is the list above without its last entry.
    // create() still returns a provider in that case.
    const Case cases[] = {
        {"version 0 runs nothing",
         "UPDATE service SET versionNumber = 0; " + syncRequestWithoutCode, "0",
         std::vector<std::string>(withCode.begin(), withCode.end() - 1)},
        {"version 19 gets the code column first",
         "UPDATE service SET versionNumber = 19; " + syncRequestWithoutCode, "23", withCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(listPath());
        ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("accounts", listPath()).ok());
        execute(listPath(), "DROP TABLE SyncRequest; " + c.setup);
        std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(text(*provider, "SELECT versionNumber FROM service"), c.expectedVersion);
        EXPECT_EQ(columnsOf(*provider, "SyncRequest"), c.syncRequestColumns);
    }
}

// A list that cannot be read is not a list of version 1 with no profiles: nothing is migrated
// and nothing of the documents folder moves. The profile folders stay where they were.
TEST_F(AccountDataProviderTest, UnreadableListIsLeftAloneWithEveryFolder) {
    // `write` puts a broken list in place; the rest of the documents folder is the same in each
    // case.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
    };
    // The three cases fail at different points: a file with no bytes, 8192 bytes without the
    // header an SQLite file starts with, and a proper database that lacks the `account` table.
    const Case cases[] = {
        {"an empty file", [](const fs::path& path) { writeFile(path, ""); }},
        {"not a database",
         [](const fs::path& path) { writeFile(path, std::string(8192, '\x5a')); }},
        {"a database without profiles",
         [](const fs::path& path) { execute(path, "CREATE TABLE notes (text TEXT)"); }},
    };
    fs::path documents = fnd::Sandbox::documents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(documents);
        fs::create_directories(documents);
        c.write(listPath());
        writeOldLayout();
        writeFile(documents / ("." + kKey2) / "database.sql", "hidden profile");
        // The tree leaves out the list itself, so its bytes are read separately below. Together
        // they show that neither the folders nor the list changed.
        const auto before = treeOf(documents);
        const std::string list = readFile(listPath());

        EXPECT_EQ(AccountDataProvider::create(), nullptr);
        EXPECT_EQ(treeOf(documents), before);
        EXPECT_EQ(readFile(listPath()), list);
        EXPECT_FALSE(fs::exists(documents / AccountDatabaseUpdater::kQuarantineFolderName));
    }
}

// The file moves of steps 3 and 7 need the profiles: when their query fails, or the step's
// savepoint cannot even begin, the migration stops before anything moves.
TEST_F(AccountDataProviderTest, StepsThatCannotReadTheProfilesMoveNothing) {
    fs::path documents = fnd::Sandbox::documents();
    for (int version : {3, 7}) {
        // Both ways of failing are tried for each step: refusing the query for the profiles, and
        // refusing the savepoint that the step opens before it.
        for (bool refuseSavepoint : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (refuseSavepoint ? " savepoint" : " query"));
            fs::remove_all(documents);
            fs::create_directories(documents);
            makeList(23);
            std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
            ASSERT_NE(provider, nullptr);
            // Written after create(), so the old layout is first met by the step under test and
            // not by an earlier start.
            writeOldLayout();
            const auto before = treeOf(documents);
            // Sets a finished list back to the version under test. The provider keeps the version
            // in memory, so getSystemInfo() has to read the row again before the migration starts
            // from it.
            provider->executeSQL("UPDATE service SET versionNumber = ?", {fnd::Value(version)});
            provider->getSystemInfo();
            ASSERT_EQ(provider->systemInfo()->versionNumber(), version);
            // An SQLite authorizer, asked while statements are being prepared; SQLITE_DENY makes
            // the preparation fail. The function is a plain callback without captures, so its user
            // pointer serves as the switch: non-null refuses savepoints, null refuses reads of the
            // `account` table. Reads of `service` pass in both modes.
            auto refuse = [](void* savepoint, int action, const char* table, const char*,
                             const char*, const char*) {
                if (savepoint != nullptr) {
                    return action == SQLITE_SAVEPOINT ? SQLITE_DENY : SQLITE_OK;
                }
                return action == SQLITE_READ && table != nullptr &&
                               std::string_view(table) == "account"
                           ? SQLITE_DENY
                           : SQLITE_OK;
            };
            // The provider's address is used just as a non-null value; the callback does not look
            // at what it points to.
            sqlite3_set_authorizer(provider->connection()->pDb(), refuse,
                                   refuseSavepoint ? provider.get() : nullptr);

            EXPECT_FALSE(provider->updateDatabaseVersion());
            // Removed before the checks, so that they run without the refusal.
            sqlite3_set_authorizer(provider->connection()->pDb(), nullptr, nullptr);
            // The number in memory must stay back as well as the stored one. Otherwise a later
            // write of the `service` row would record a step that did not finish.
            EXPECT_EQ(provider->systemInfo()->versionNumber(), version);
            EXPECT_EQ(text(*provider, "SELECT versionNumber FROM service"),
                      std::to_string(version));
            EXPECT_EQ(treeOf(documents), before);
        }
    }
}

// A commit the file refuses (another connection is reading it) stops the migration at that
// step: no later step runs on a version that was never stored. The next start goes on.
TEST_F(AccountDataProviderTest, RefusedCommitStopsTheMigrationUntilTheNextStart) {
    fs::path documents = fnd::Sandbox::documents();
    makeList(6);
    writeFile(documents / kKey1 / "database.sql", "profile");
    // BEGIN alone takes no lock in SQLite. The SELECT takes the shared lock, and the open
    // transaction keeps it after the query has finished, so another connection cannot complete a
    // commit to the file.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(listPath().c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM account;", nullptr, nullptr, nullptr),
        SQLITE_OK);

    EXPECT_EQ(AccountDataProvider::create(), nullptr);
    // Gives the lock back. The second create() can then store its steps.
    ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);
    EXPECT_EQ(storedVersion(), "6");
    // Step 7 would have hidden the profile folder.
    EXPECT_TRUE(fs::exists(documents / kKey1 / "database.sql"));
    EXPECT_FALSE(fs::exists(documents / ("." + kKey1)));

    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(storedVersion(), "23");
    // The file holds plain text and no ledger, so finding it unchanged shows that the folder was
    // moved as it stood.
    EXPECT_EQ(readFile(documents / ("." + kKey1) / "database.sql"), "profile");
}

// Step 21 runs again after a crash or a refused commit. A profile whose password has moved
// already keeps its digest; a password that cannot be hashed (no random bytes) stays in its
// item, nothing is stored for it and the step fails, to run again at the next start.
TEST_F(AccountDataProviderTest, PasswordStepRunsAgainWithoutLosingAPassword) {
    const std::string oldItem = "Orvane: Work";
    // The first three flags set up the state that an earlier run left and whether hashing can work
    // now; the last two are what the step must return and leave behind.
    struct Case {
        const char* name;
        bool itemHoldsPassword;
        bool digestStoredBefore;
        bool randomFails;
        bool stepSucceeds;
        bool itemHoldsPasswordAfter;
    };
    // The third case is the delicate one: a run that stopped between storing the digest and
    // emptying the item leaves both. The step must then finish the move and still end with a
    // digest that fits "9999". In the last two cases hashing fails, so the item must keep its
    // password.
    const Case cases[] = {
        {"first run", true, false, false, true, false},
        {"run again after the move", false, true, false, true, false},
        {"crash after the digest was stored", true, true, false, true, false},
        {"no random bytes", true, false, true, false, true},
        {"no random bytes, digest of an earlier run", true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fnd::Sandbox::documents());
        fs::create_directories(fnd::Sandbox::documents());
        // The list is at its last version, so create() has no step to run and the password step
        // below is called on its own.
        makeList(23);
        std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
        ASSERT_NE(provider, nullptr);
        // Digest and old item are reset explicitly, so nothing left by the case before can decide
        // this one.
        ASSERT_TRUE(OVKeychain::setPasswordHash("", kKey2, "Work"));
        KeychainItemWrapper(oldItem, kKey2).setPassword(std::string());
        std::string earlierDigest;
        if (c.digestStoredBefore) {
            // Computed while random bytes are still available. After the source is replaced below,
            // no new digest could be made here.
            earlierDigest = OVKeychain::passwordDigest("9999");
            ASSERT_TRUE(OVKeychain::setPasswordHash(earlierDigest, kKey2, "Work"));
        }
        if (c.itemHoldsPassword) {
            KeychainItemWrapper(oldItem, kKey2).setPassword(std::string("9999"));
        }
        if (c.randomFails) {
            OVKeychain::setRandomBytesSource([](unsigned char*, size_t) { return false; });
        }

        // The second argument says whether the list was just made by this provider; here it stands
        // for an existing one.
        const bool succeeded =
            AccountDatabaseUpdater(*provider, false).updateDatabaseFromVersion_21();
        // Restored right after the step, before the checks, since the source is shared by the
        // whole process.
        OVKeychain::setRandomBytesSource(nullptr);
        EXPECT_EQ(succeeded, c.stepSucceeds);

        std::optional<std::string> digest = OVKeychain::passwordHashForProfileID(kKey2);
        // In the last case the step fails, yet a digest exists because an earlier run stored it.
        // Without a stored digest and without random bytes, the value must still be the empty
        // string set above.
        if (c.stepSucceeds || c.digestStoredBefore) {
            ASSERT_TRUE(digest);
            EXPECT_EQ(OVKeychain::verifyPassword("9999", *digest),
                      OVKeychain::PasswordCheck::Match);
        } else {
            EXPECT_EQ(digest, "");
        }
        if (c.randomFails && c.digestStoredBefore) {
            // Compared as text: hashing the same password again would use a new salt and give
            // another string, so equality proves that the stored digest was not replaced.
            EXPECT_EQ(digest, earlierDigest);
        }
        EXPECT_EQ(KeychainItemWrapper(oldItem, kKey2).password(),
                  c.itemHoldsPasswordAfter ? std::optional<std::string>("9999") : std::nullopt);
        // The profile without a password has no digest either way.
        EXPECT_EQ(OVKeychain::passwordHashForProfileID(kKey1), "");
    }
}

// The same through the driver: a list stopped at step 21 by a failing generator stays at 21,
// and the next start finishes it with the password intact.
TEST_F(AccountDataProviderTest, ListStoppedAtThePasswordStepFinishesLater) {
    makeList(21);
    KeychainItemWrapper("Orvane: Work", kKey2).setPassword(std::string("9999"));
    // Makes hashing fail, so create() gets no further than step 21 and returns null.
    OVKeychain::setRandomBytesSource([](unsigned char*, size_t) { return false; });
    EXPECT_EQ(AccountDataProvider::create(), nullptr);
    OVKeychain::setRandomBytesSource(nullptr);
    EXPECT_EQ(storedVersion(), "21");
    // The entry stays empty instead of receiving a half-made digest, while the password waits in
    // its old item for the next start.
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(kKey2), "");

    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(storedVersion(), "23");
    std::optional<std::string> digest = OVKeychain::passwordHashForProfileID(kKey2);
    ASSERT_TRUE(digest);
    EXPECT_EQ(OVKeychain::verifyPassword("9999", *digest), OVKeychain::PasswordCheck::Match);
    EXPECT_EQ(KeychainItemWrapper("Orvane: Work", kKey2).password(), std::nullopt);
}

// Folders of the older layout are cleared only of what moved; what could not move (a kind of
// file without a place, a name that is taken) goes to the quarantine, never away.
TEST_F(AccountDataProviderTest, LeftoversOfOldFoldersAreQuarantinedNotDeleted) {
    fs::path documents = fnd::Sandbox::documents();
    const fs::path quarantine = documents / AccountDatabaseUpdater::kQuarantineFolderName;
    // Starts from a finished list, so create() moves nothing and the old layout written next is
    // handled only by the two steps called below.
    makeList(23);
    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    ASSERT_NE(provider, nullptr);
    writeOldLayout();
    // Taken names and files with no place in the new layout.
    writeFile(documents / kKey1 / "CustomGuideImages" / "icon.png", "icon already there");
    // The list has no profile with this key, so there is no home folder for the icon to go to.
    writeFile(documents / "CustomGuideImages" / "66666666-0000-4000-8000-000000000000" / "x.png",
              "icon of a profile that is gone");
    writeFile(documents / kTransactionKey / "note.txt", "note");
    writeFile(documents / "statement.ofx", "statement already there");
    writeFile(documents / "backup.zip", "backup already there");
    writeFile(documents / "Backup" / "other.zip", "other");
    // The quarantine holds a folder of one of those names already.
    writeFile(quarantine / "Backup" / "earlier.zip", "earlier");

    // The two steps that move folders of the older layout; a list made just now leaves the
    // other items of the documents folder alone, so only the leftovers are set aside.
    AccountDatabaseUpdater updater(*provider, true);
    ASSERT_TRUE(updater.updateDatabaseFromVersion_3());
    ASSERT_TRUE(updater.updateDatabaseFromVersion_7());

    const fs::path home = documents / ("." + kKey1);
    // The Backup folder shows both rules at work. "other.zip" moves up into the documents folder
    // because the name is free there. "backup.zip" is taken, so it stays in its folder, and that
    // folder is set aside. The quarantine already has a "Backup", so the second one becomes
    // "Backup.1" and the earlier content is kept.
    const std::map<std::string, std::string> expected = {
        // Moved where they belong.
        {(home / "ObjectsData" / kTransactionKey / "images" / "photo.png").string(), "photo"},
        {(home / "CustomGuideImages" / "icon.png").string(), "icon already there"},
        {(documents / "other.zip").string(), "other"},
        // Kept where they were, since their names were taken.
        {(documents / "statement.ofx").string(), "statement already there"},
        {(documents / "backup.zip").string(), "backup already there"},
        // Set aside with the folders they were left in.
        {(quarantine / "CustomGuideImages" / kKey1 / "icon.png").string(), "icon"},
        {(quarantine / "CustomGuideImages" / "66666666-0000-4000-8000-000000000000" / "x.png")
             .string(),
         "icon of a profile that is gone"},
        {(quarantine / kTransactionKey / "note.txt").string(), "note"},
        {(quarantine / "OfxFiles" / "statement.ofx").string(), "statement"},
        {(quarantine / "Backup" / "earlier.zip").string(), "earlier"},
        {(quarantine / "Backup.1" / "backup.zip").string(), "backup"},
        {(documents / "stranger.txt").string(), "nobody's"},
    };
    // No expected content is empty, so a missing file, which reads as an empty string, fails here
    // too.
    for (const auto& [path, content] : expected) {
        EXPECT_EQ(readFile(path), content) << path;
    }
    for (const char* gone : {"CustomGuideImages", "Backup"}) {
        EXPECT_FALSE(fs::exists(documents / gone)) << gone;
    }
    EXPECT_FALSE(fs::exists(documents / kTransactionKey));
    EXPECT_FALSE(fs::exists(home / "OfxFiles"));
}

TEST_F(AccountDataProviderTest, CloudSwitchMovesFromProfilesToTheList) {
    // Runs with the profile's switch on and off. The `service` row starts with 0 in both rounds,
    // so a 1 at the end can only have come from the profile.
    for (int iCloud : {1, 0}) {
        SCOPED_TRACE(iCloud);
        // The statements below create the tables anew and would fail on the list of the round
        // before.
        fs::remove(listPath());
        execute(
            listPath(),
            "CREATE TABLE account (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
            "isLast INTEGER NOT NULL DEFAULT 0, email TEXT DEFAULT '', iCloud INTEGER DEFAULT 0, "
            "dateLastSendiCloud DOUBLE NOT NULL DEFAULT 0, dateLastChangeAccount DOUBLE NOT "
            "NULL DEFAULT 0, allDataSendToiCloud DOUBLE NOT NULL DEFAULT 1);"
            "CREATE TABLE service (versionNumber INTEGER DEFAULT 0, showIPadInfo INTEGER "
            "DEFAULT 1, autoUpdateCurrency INTEGER DEFAULT 1, useiCloud INTEGER DEFAULT 0);"
            "INSERT INTO service VALUES (11, 1, 1, 0);"
            "INSERT INTO account (primaryKey, name, isLast, iCloud) VALUES ('" +
                kKey1 + "', 'A', 1, " + std::to_string(iCloud) + ");");
        std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(provider->systemInfo()->useiCloud(), iCloud == 1);
        EXPECT_EQ(text(*provider, "SELECT useiCloud FROM service"), std::to_string(iCloud));
        // The column is gone from the profiles after the move, so the switch is kept in one place.
        EXPECT_FALSE(provider->existColumn("iCloud", "account"));
    }
}

TEST_F(AccountDataProviderTest, FolderClearingSparesAJustMadeList) {
    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    ASSERT_NE(provider, nullptr);
    fs::path documents = fnd::Sandbox::documents();
    // With true, the list counts as just made and the foreign file stays where it is. With false,
    // the same file goes to the quarantine. The file is written again in each round, so one round
    // does not depend on the other.
    for (bool created : {true, false}) {
        SCOPED_TRACE(created);
        writeFile(documents / "stranger.txt");
        // Changes the version in memory only; the step is called directly and the stored row is
        // left alone.
        provider->systemInfo()->setVersionNumber(3);
        AccountDatabaseUpdater(*provider, created).updateDatabaseFromVersion_3();
        EXPECT_EQ(fs::exists(documents / "stranger.txt"), created);
        EXPECT_TRUE(fs::exists(listPath()));
    }
    EXPECT_TRUE(
        fs::exists(documents / AccountDatabaseUpdater::kQuarantineFolderName / "stranger.txt"));
}

TEST_F(AccountDataProviderTest, HidesOnlyExistingProfileFolders) {
    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    ASSERT_NE(provider, nullptr);
    fs::path documents = fnd::Sandbox::documents();
    // This folder covers both parts of the move: the statement file must end up in the documents
    // folder itself, the ledger in the hidden folder.
    writeFile(documents / kKey1 / "OfxFiles" / "statement.ofx");
    writeFile(documents / kKey1 / "database.sql");
    writeFile(documents.parent_path() / "outside" / "file");

    provider->hideAccountPKFolder(kKey2);         // no folder: nothing happens
    provider->hideAccountPKFolder("../outside");  // not a key: never a path
    provider->hideAccountPKFolder(kKey1);

    EXPECT_FALSE(fs::exists(documents / ("." + kKey2)));
    EXPECT_TRUE(fs::exists(documents.parent_path() / "outside" / "file"));
    // Putting a point before "../outside" would give ".../outside", so this is where the folder
    // would have gone if the key had been used as a path.
    EXPECT_FALSE(fs::exists(documents / ".../outside"));
    EXPECT_TRUE(fs::exists(documents / "statement.ofx"));
    EXPECT_TRUE(fs::exists(documents / ("." + kKey1) / "database.sql"));
    EXPECT_FALSE(fs::exists(documents / ("." + kKey1) / "OfxFiles"));
    EXPECT_FALSE(fs::exists(documents / kKey1));
}

TEST_F(AccountDataProviderTest, PasswordCheckNeedsAMatchingLedgerEntry) {
    const fnd::Date day = OVDateBounds::startOfDay(fnd::Date(1700000000));
    const double dayStart = day.timeIntervalSince1970();
    // The end of the day is computed from the calendar. Adding 86400 seconds would be wrong on a
    // day when the clocks change.
    const double nextDay = OVDateBounds::startOfNextDay(day).timeIntervalSince1970();
    // `cash` and `sum` are the answers given by the user; `date`, `type` and `plan` describe the
    // ledger entry. The entry's amount is 10.0 in the account "My Card" in each case.
    struct Case {
        const char* name;
        std::string cash;
        double sum;
        double date;
        int type;
        std::string plan;
        bool expected;
    };
    // The amounts mark the edges of the tolerance: 10.004 is accepted, 9.995 and 10.005 still
    // count, 10.006 does not. The date range includes the first moment of the day and leaves out
    // the next midnight. Types 0 and 1 match, while type 2, a transfer, and an entry with a plan
    // key do not. The name must match as a whole once case and blanks are ignored: "mycard" fits
    // "My Card", but "card" does not.
    const Case cases[] = {
        {"amount within half a cent", "My Card", 10.004, dayStart + 3600, 0, "", true},
        {"income counts too", "mycard", 10.0, dayStart, 1, "", true},
        {"next day's midnight", "My Card", 10.0, nextDay, 0, "", false},
        {"the last minute of the day", "My Card", 10.0, nextDay - 60, 0, "", true},
        {"0.005 above, the end included", "My Card", 10.005, dayStart + 60, 0, "", true},
        {"0.005 below, the end included", "My Card", 9.995, dayStart + 60, 0, "", true},
        {"planned occurrence", "My Card", 10.0, dayStart + 60, 0, "PLAN", false},
        {"transfer", "My Card", 10.0, dayStart + 60, 2, "", false},
        {"other account", "Cash", 10.0, dayStart + 60, 0, "", false},
        {"a part of the name is not the name", "card", 10.0, dayStart + 60, 0, "", false},
        {"a longer name is not the name", "My Card Savings", 10.0, dayStart + 60, 0, "", false},
        {"case and blanks aside", "  MY CARD ", 10.0, dayStart + 60, 0, "", true},
        {"amount off", "My Card", 10.006, dayStart + 60, 0, "", false},
        {"wildcard is a plain letter", "%", 10.0, dayStart + 60, 0, "", false},
        {"wildcards match nothing", "My%", 10.0, dayStart + 60, 0, "", false},
        {"empty name", "", 10.0, dayStart + 60, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with an empty folder, so it gets a new default profile and a ledger
        // with just one entry.
        fs::remove_all(fnd::Sandbox::documents());
        fs::create_directories(fnd::Sandbox::documents());
        std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
        ASSERT_NE(provider, nullptr);
        UserAccountRecordPtr last = provider->lastAccount();
        ASSERT_NE(last, nullptr);
        // The check opens the ledger of the profile itself, so the file must lie in the hidden
        // folder named after the key.
        fs::path database = fnd::Sandbox::documents() / ("." + last->primaryKey()) / "database.sql";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", database).ok());
        std::ostringstream sql;
        // The default of 6 digits would write 1700003600 as 1.7e+09 and shift the entry to another
        // time. 17 digits bring a double back exactly.
        sql.precision(17);
        sql << "INSERT INTO balance (primaryKey, name) VALUES ('B1', 'My Card');"
            << "INSERT INTO transactions (primaryKey, sum, date, transactionType, "
               "cashFlowPrimaryKey, planPrimaryKey) VALUES ('T1', 10.0, "
            << (c.date == nextDay ? nextDay : c.date) << ", " << c.type << ", 'B1', '" << c.plan
            << "');";
        execute(database, sql.str());

        bool answer = provider->resetLastAccountPassword(c.cash, c.sum, day);
        EXPECT_EQ(answer, c.expected);
        // The recorded password is a member of the fake and not part of the record interface,
        // hence the cast.
        auto* account = dynamic_cast<FakeAccount*>(last.get());
        EXPECT_EQ(account->password_.has_value(), c.expected);
        // A success saves the profile exactly once; a refusal must not save it at all.
        EXPECT_EQ(store(*provider).edited.size(), c.expected ? 1u : 0u);
    }
}

TEST_F(AccountDataProviderTest, PasswordCheckOfAnotherProfileMakesItLast) {
    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    ASSERT_NE(provider, nullptr);
    // This profile has no row in the list and is not in the store, so it differs from the default
    // profile that is last at this point.
    auto other = std::make_shared<FakeAccount>(kKey1, "Other", false);
    fs::path database = fnd::Sandbox::documents() / ("." + kKey1) / "database.sql";
    fs::create_directories(database.parent_path());
    ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", database).ok());
    execute(database,
            "INSERT INTO balance (primaryKey, name) VALUES ('B1', 'Wallet');"
            "INSERT INTO transactions (primaryKey, sum, date, transactionType, "
            "cashFlowPrimaryKey, planPrimaryKey) VALUES ('T1', 5, 1700000000, 0, 'B1', '');");
    int reloads = 0;
    // The handler counts through a reference to a local, which is valid only until the test ends;
    // TearDown removes it.
    AccountDataProvider::setReloadAccountHandler([&] { ++reloads; });

    // The three refusals lack the date, the profile and the account name in turn. They come first,
    // so the single reload counted at the end also shows that none of them caused one.
    EXPECT_FALSE(provider->resetAccountPassword(other, "Wallet", 5, std::nullopt));
    EXPECT_FALSE(provider->resetAccountPassword(nullptr, "Wallet", 5, fnd::Date(1700000000)));
    EXPECT_FALSE(provider->resetAccountPassword(other, std::nullopt, 5, fnd::Date(1700000000)));
    EXPECT_TRUE(provider->resetAccountPassword(other, "Wallet", 5, fnd::Date(1700000000)));
    // An empty string, not a missing value: the password was cleared through setPassword.
    EXPECT_EQ(other->password_, "");
    EXPECT_TRUE(other->isLast());
    EXPECT_EQ(provider->lastAccount(), other);
    EXPECT_EQ(reloads, 1);
}

TEST_F(AccountDataProviderTest, UpdateLockShowsTheWaitViewOnlyWhenACallerMustWait) {
    std::shared_ptr<AccountDataProvider> provider = AccountDataProvider::create();
    ASSERT_NE(provider, nullptr);
    auto userInterface = std::make_shared<testing::FakeUserInterface>();
    DatabaseUserInterface::setShared(userInterface);
    auto calls = [&] { return userInterface->waitViewCalls(); };
    using Calls = std::vector<std::string>;

    // The lock is free, so nobody waits and no wait view appears. The second begin comes from the
    // same thread and passes because the lock is recursive.
    provider->beginUpdatesWithWaitView(true);
    provider->beginUpdatesWithWaitView(false);  // the holder takes it again
    EXPECT_EQ(calls(), Calls{});
    provider->endUpdatesWithWaitView(false);
    EXPECT_EQ(calls(), Calls{});
    provider->endUpdatesWithWaitView(true);
    // The end hides the view although it was never shown, so hiding must be harmless when no view
    // is up.
    EXPECT_EQ(calls(), Calls{"hide"});

    // Still held once after two begins and one end.
    provider->beginUpdatesWithWaitView(false);
    provider->beginUpdatesWithWaitView(false);
    provider->endUpdatesWithWaitView(false);
    std::atomic<bool> otherGotIt{false};
    // The attempt has to come from another thread. The thread that holds a recursive mutex would
    // get it again, and the check would prove nothing.
    std::thread other([&] {
        otherGotIt = provider->lockUpdates().try_lock();
        if (otherGotIt) {
            // If the attempt succeeds, the lock is given back by the thread that took it, so a
            // failing test does not block the final end.
            provider->lockUpdates().unlock();
        }
    });
    other.join();
    EXPECT_FALSE(otherGotIt);
    provider->endUpdatesWithWaitView(false);

    // Held by another thread: the wait view comes first, then the caller waits.
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        provider->beginUpdatesWithWaitView(false);
        holding = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        provider->endUpdatesWithWaitView(false);
    });
    // Without this wait the main part could take the lock before the holder does, and there would
    // be nothing to wait for.
    while (!holding) {
        std::this_thread::yield();
    }
    // The recorded calls already hold one "hide", so a second entry means that the wait view has
    // come up. Only then may the holder let go. If the caller waited first and showed the view
    // later, the lock would not be released and the test would hang.
    std::thread releaser([&] {
        while (calls().size() < 2) {
            std::this_thread::yield();
        }
        release = true;
    });
    provider->beginUpdatesWithWaitView(true);
    // The view is still up when begin returns: taking the lock does not hide it, the matching end
    // does.
    EXPECT_EQ(calls(), (Calls{"hide", "show 0"}));
    provider->endUpdatesWithWaitView(true);
    holder.join();
    releaser.join();
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A holder that needs the main thread before it lets go (a sync iteration closing the open
// database) does not wait for ever on a main thread that waits for the lock: the wait serves
// the main queue. Both forms of the wait, and the caller gets the lock afterwards.
TEST_F(AccountDataProviderTest, TheUpdateLockWaitOnTheMainThreadServesTheHolder) {
    // Makes the test's thread the main thread, so the wait below takes the form that turns the
    // main run loop.
    fnd::RunLoop::main().bindCurrentThread();
    auto provider = AccountDataProvider::create();
    for (const bool waitView : {false, true}) {
        SCOPED_TRACE(waitView ? "with the wait view" : "without the wait view");
        std::atomic<bool> holding{false};
        std::atomic<bool> servedOnMain{false};
        std::thread holder([&] {
            provider->beginUpdatesWithWaitView(false);
            holding = true;
            // sync() blocks the holder until the main thread has run the block, while the main
            // thread is waiting for the holder's lock. If the wait did not serve the main queue,
            // the two would block each other for good.
            fnd::DispatchQueue::main().sync([&] { servedOnMain = fnd::isMainThread(); });
            provider->endUpdatesWithWaitView(false);
        });
        // Makes sure the lock is taken before the main thread asks for it, so that the wait really
        // happens.
        while (!holding) {
            std::this_thread::yield();
        }
        provider->beginUpdatesWithWaitView(waitView);
        // The holder releases the lock only after sync() has returned, so once begin returns here
        // the block must have run.
        EXPECT_TRUE(servedOnMain);
        // Starts as true, so the check passes only if the other thread tried and was refused.
        std::atomic<bool> otherGotIt{true};
        std::thread other([&] { otherGotIt = provider->lockUpdates().try_lock(); });
        other.join();
        EXPECT_FALSE(otherGotIt) << "the main thread holds the lock";
        provider->endUpdatesWithWaitView(waitView);
        holder.join();
    }
}

}  // namespace
}  // namespace orv
