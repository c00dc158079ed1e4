/*
 * Runs the profile list against its real store in a sandbox and checks what a change leaves behind
 * in the table, the keychain, the profile folders, the sync facade and the observers. The fixture
 * installs its recording hooks first, then opens the list, waits for the first start's own work
 * and clears the record, so a test sees just its own calls. Tests act through the store and look
 * at the result by another way, such as SQL on the same database or the file system. Sync calls
 * and observer calls posted from another thread arrive later, so settle() has to run before their
 * effects can be judged. The hooks are static state, which is why TearDown puts them back after
 * the database is closed.
 */
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Payee.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/OVKeychain.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Keeps every call as text, a verb and the profile's key, so that one comparison checks the kind
// of call, the profile, the order and the number of calls.
class RecordingSyncFacade : public ProfileSyncFacade {
public:
    void addAccount(const std::shared_ptr<UserAccount>& account) override {
        record("add " + account->primaryKey());
    }
    void editAccount(const std::shared_ptr<UserAccount>& account) override {
        record("edit " + account->primaryKey());
    }
    void deleteAccount(const std::shared_ptr<UserAccount>& account) override {
        record("delete " + account->primaryKey());
    }
    // Returns a copy made under the lock, so the caller can compare it while a queued call is
    // still adding to the record.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex);
        return recorded;
    }
    void clear() {
        std::lock_guard lock(mutex);
        recorded.clear();
    }

private:
    void record(std::string call) {
        std::lock_guard lock(mutex);
        recorded.push_back(std::move(call));
    }
    // Guards the record, because the store's calls come in on the global queue while the test
    // thread reads or clears it.
    std::mutex mutex;
    std::vector<std::string> recorded;
};

// Notes the key before it answers, so a backup told to fail is still counted as asked for.
class CountingBackups : public ProfileBackupServices {
public:
    bool createBackupSilentMode(const std::string& key) override {
        backedUp.push_back(key);
        return succeed;
    }
    std::vector<std::string> backedUp;
    bool succeed = true;
};

// A profile list in the sandbox, its store the real one, with recording sync and backup hooks.
class ProfileStoreTest : public testing::LedgerTest {
protected:
    // The order matters: both sets of hooks must be in place before the list is created, because
    // creating it adds the first profile and that already calls the sync facade. An ASSERT that
    // fails here ends SetUp early, so later fields may still be null when TearDown runs.
    void SetUp() override {
        LedgerTest::SetUp();
        savedHooks = ProfileDatabaseHooks::current();
        // Starts from the current hooks and replaces just the backup service, so the other
        // database hooks stay as the base fixture left them.
        ProfileDatabaseHooks hooks = savedHooks;
        hooks.backups = backups;
        ProfileDatabaseHooks::setCurrent(hooks);
        ProfileStoreHooks storeHooks;
        storeHooks.syncFacade = facade;
        // The lambda reads the field at the time of each call, so a test can switch iCloud on
        // midway without installing the hooks again.
        storeHooks.useiCloud = [this] { return iCloudOn; };
        ProfileStoreHooks::setCurrent(storeHooks);
        accounts = AccountDataProvider::create();
        ASSERT_TRUE(accounts);
        store = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic());
        ASSERT_TRUE(store);
        // The first start's own profile went to the sync facade; the tests start after it.
        settle();
        // Has to follow the settle above: a call still queued at this point would otherwise land
        // in the test's own record.
        facade->clear();
    }
    // Waits for queued work first, while the database is open and the recording hooks are still
    // installed, and only then closes the list and removes the hooks. The null check covers a
    // SetUp that stopped before the list was created.
    void TearDown() override {
        settle();
        if (accounts) {
            accounts->closeDatabase();
        }
        ProfileStoreHooks::setCurrent({});
        ProfileDatabaseHooks::setCurrent(savedHooks);
        LedgerTest::TearDown();
    }
    // The store hands the sync facade its calls on the global queue.
    void settle() { EXPECT_TRUE(fnd::testing::settleQueues()); }
    // Builds a profile in memory only; nothing is written until a test adds it. Without a key
    // argument it keeps the key it was created with. The digest follows from the name, so \"Home\"
    // gets \"digest-of-Home\", which tests later look for in the keychain.
    UserAccountPtr makeProfile(const std::string& name, const std::string& key = "") {
        auto account = UserAccount::create();
        if (!key.empty()) {
            account->setPrimaryKey(key);
        }
        account->setName(name);
        account->setPasswordHash("digest-of-" + name);
        return account;
    }
    // Returns the first column of the first row, or -1 when the statement can't be prepared or
    // gives no row. A query that fails is thus told apart from a count of 0.
    int64_t listCount(const std::string& sql) {
        StatementPtr statement = accounts->prepareStatement(sql);
        const StatementPtr keep = statement;
        int64_t value = -1;
        if (statement && accounts->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnInt64(keep, 0);
        }
        accounts->sqlite_finalize(keep);
        return value;
    }
    // Reads in binary mode so that no byte is translated. A file that can't be opened gives an
    // empty string, in which no search text is found.
    static std::string fileBytes(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    }
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (const auto& each : store->allAccountForList()) {
            names.push_back(each->name());
        }
        return names;
    }

    ProfileDatabaseHooks savedHooks;
    // Shared with the installed hooks, so the tests can read and steer the same object the store
    // calls.
    std::shared_ptr<CountingBackups> backups = std::make_shared<CountingBackups>();
    std::shared_ptr<RecordingSyncFacade> facade = std::make_shared<RecordingSyncFacade>();
    bool iCloudOn = false;
    std::shared_ptr<AccountDataProvider> accounts;
    std::shared_ptr<UserAccountSyncLogic> store;
};

TEST_F(ProfileStoreTest, FirstStartMakesThePersonalProfileMarkedLast) {
    ASSERT_EQ(store->arrayObject()->size(), 1u);
    auto first = store->getAccount(UserAccountSyncLogic::kDefaultAccountPrimaryKey);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "Personal");
    EXPECT_TRUE(first->isLast());
    EXPECT_FALSE(first->hasPassword());
    EXPECT_EQ(listCount("SELECT COUNT(*) FROM account WHERE isLast = 1 AND primaryKey = "
                        "'00000000-0000-0000-0000-000000000001'"),
              1);
    EXPECT_EQ(accounts->lastAccount()->primaryKey(),
              UserAccountSyncLogic::kDefaultAccountPrimaryKey);
    // With a profile already present the check must add nothing, so the count stays at 1.
    store->checkForAccount();
    EXPECT_EQ(listCount("SELECT COUNT(*) FROM account"), 1);
}

TEST_F(ProfileStoreTest, TimesAreWholeSecondsAndDigestsLiveInTheKeychain) {
    auto home = makeProfile("Home");
    // The value lies above 2'147'483'647, the largest signed 32-bit number, and has a fraction.
    // The column must hold 4'102'444'800: the .75 is dropped and the rest is not cut to 32 bits.
    home->setDateLastSendiCloud(fnd::Date(4'102'444'800.75));  // after 2038
    ASSERT_TRUE(store->addAccount(home, false, false));
    ASSERT_TRUE(home->dateLastChangeAccount());
    EXPECT_EQ(listCount("SELECT dateLastSendiCloud FROM account WHERE name = 'Home'"),
              4'102'444'800);
    EXPECT_EQ(listCount("SELECT dateDownloadFile FROM account WHERE name = 'Home'"), 0);
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(home->primaryKey()), "digest-of-Home");
    // Two rows carry the source: the first start's profile and Home, which was added without
    // naming one.
    EXPECT_EQ(listCount("SELECT COUNT(*) FROM account WHERE sourceID = 'APP'"), 2);

    // Read anew: none for 0, the whole seconds otherwise, the digest from the keychain.
    auto fresh = UserAccount::create();
    // Only the key is set, so whatever else the profile holds after the reload must have come from
    // its row or the keychain.
    fresh->setPrimaryKey(home->primaryKey());
    ASSERT_TRUE(store->reloadFromDataBase(fresh));
    EXPECT_FALSE(fresh->dateDownloadFile());
    EXPECT_EQ(fresh->dateLastSendiCloud()->timeIntervalSince1970(), 4'102'444'800);
    EXPECT_EQ(fresh->passwordHash(), "digest-of-Home");

    home->setName("House");
    // Cleared so that the date found after the edit can only be one the edit set itself.
    home->setDateLastChangeAccount(std::nullopt);
    home->setPasswordHash("new-digest");
    ASSERT_TRUE(store->editAccount(home, true, "OVCSync"));
    EXPECT_TRUE(home->dateLastChangeAccount());
    EXPECT_EQ(listCount("SELECT COUNT(*) FROM account WHERE name = 'House' AND sourceID = "
                        "'OVCSync' AND dateLastChangeAccount > 0"),
              1);
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(home->primaryKey()), "new-digest");
    settle();
    // The earlier add passed false for sending, so the edit is the single call. It reaches the
    // facade although iCloudOn is false here.
    EXPECT_EQ(facade->calls(), (std::vector<std::string>{"edit " + home->primaryKey()}));
}

// Uses SQL triggers to make the insert, the update and the delete fail in turn, and after each
// failure checks that the steps which follow the row write did not happen.
TEST_F(ProfileStoreTest, AFailedRowWriteStopsBeforeKeychainFolderSyncAndList) {
    auto home = makeProfile("Home");
    // Created without the leading dot. The failed add must leave it under this name, since the
    // folder is touched only after the row is written.
    fs::create_directories(fnd::Sandbox::documents() / home->primaryKey());
    ASSERT_EQ(accounts->executeSQL("CREATE TRIGGER refuse BEFORE INSERT ON account BEGIN SELECT "
                                   "RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    EXPECT_FALSE(store->addAccount(home, true, false));
    // Needed before checking that nothing was recorded; a notice still in the queue would
    // otherwise go unseen.
    settle();
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(home->primaryKey()), "");
    EXPECT_TRUE(fs::exists(fnd::Sandbox::documents() / home->primaryKey()));  // not hidden
    EXPECT_TRUE(facade->calls().empty());
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Personal"}));
    // Lets the next add succeed and frees the trigger name, which is used again for updates below.
    accounts->executeSQL("DROP TRIGGER refuse");

    ASSERT_TRUE(store->addAccount(home, false, false));
    ASSERT_EQ(accounts->executeSQL("CREATE TRIGGER refuse BEFORE UPDATE ON account BEGIN SELECT "
                                   "RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    // Changes the object alone. The keychain must still hold the digest from the successful add,
    // because the edit's row is refused.
    home->setPasswordHash("changed");
    EXPECT_FALSE(store->editAccount(home, true, "APP"));
    settle();
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(home->primaryKey()), "digest-of-Home");
    EXPECT_TRUE(facade->calls().empty());

    // Has its own name because the update trigger is still in place.
    ASSERT_EQ(accounts->executeSQL("CREATE TRIGGER refuseDelete BEFORE DELETE ON account BEGIN "
                                   "SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    const fs::path folder = fnd::Sandbox::documents() / ("." + home->primaryKey());
    fs::create_directories(folder);
    EXPECT_FALSE(store->deleteAccount(home, true, true));
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(home->primaryKey()), "digest-of-Home");
}

TEST_F(ProfileStoreTest, NamesAreFoundIgnoringCaseAndMatchedLiterally) {
    auto home = makeProfile("Home");
    auto sale = makeProfile("50% off_now");
    ASSERT_TRUE(store->addAccount(home, false, false));
    ASSERT_TRUE(store->addAccount(sale, false, false));
    struct Case {
        const char* name;
        std::string excluding;
        bool found;
    };
    // The wildcard rows would match if the name were used as a LIKE pattern: \"H%\" and \"_ome\"
    // both fit \"Home\", and \"50_ off%now\" fits \"50% off_now\", with _ standing for the percent
    // sign and % for the underscore. They must not be found, while the same name with its real
    // signs must be.
    const Case cases[] = {
        {"home", "", true},
        {"HOME", "", true},
        {"Home", home->primaryKey(), false},  // the excluded profile itself
        {"H%", "", false},
        {"_ome", "", false},
        {"50% off_now", "", true},
        {"50_ off%now", "", false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(store->existProfileWithName(each.name, each.excluding), each.found);
    }
}

TEST_F(ProfileStoreTest, DeletingTheLastProfileRemovesRowFolderAndWhenAskedItsDigest) {
    auto home = makeProfile("Home");
    auto work = makeProfile("Work");
    ASSERT_TRUE(store->addAccount(home, false, false));
    ASSERT_TRUE(store->addAccount(work, false, false));
    const fs::path homeFolder = fnd::Sandbox::documents() / ("." + home->primaryKey());
    // The subfolder makes sure that a folder with contents is removed, not just an empty one.
    fs::create_directories(homeFolder / "ObjectsData");
    // Home has to be the last profile both in memory and in the table, so that the deletion has
    // something to forget.
    accounts->setLastAccount(home);
    store->saveLastAccount();

    ASSERT_TRUE(store->deleteAccount(home, false, "APP", true, true));
    EXPECT_FALSE(accounts->lastAccount());
    EXPECT_FALSE(store->accountExistsByPrimaryKey(home->primaryKey()));
    EXPECT_FALSE(fs::exists(homeFolder));
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(home->primaryKey()), "");
    EXPECT_EQ(backups->backedUp, (std::vector<std::string>{home->primaryKey()}));

    // Without removeSecrets the digest stays; a failed backup does not stop the deletion.
    backups->succeed = false;
    // Switched on to show that the sending argument decides: with it false, neither the action nor
    // the facade is touched even under iCloud.
    iCloudOn = true;
    ASSERT_TRUE(store->deleteAccount(work, false, false));
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(work->primaryKey()), "digest-of-Work");
    EXPECT_FALSE(store->accountExistsByPrimaryKey(work->primaryKey()));
    // Sending off: the sync facade is not told and the action is left as it was.
    EXPECT_EQ(work->action(), 1u);
    EXPECT_TRUE(facade->calls().empty());
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Personal"}));
}

TEST_F(ProfileStoreTest, DeletingWithSendingTellsTheFacadeAndMarksTheActionUnderICloud) {
    auto home = makeProfile("Home");
    ASSERT_TRUE(store->addAccount(home, false, false));
    iCloudOn = true;
    ASSERT_TRUE(store->deleteAccount(home, "APP", false));
    // The same switch with sending off leaves the action at 1, as the test above shows.
    EXPECT_EQ(home->action(), 3u);
    EXPECT_EQ(facade->calls(), (std::vector<std::string>{"delete " + home->primaryKey()}));
}

// Work is rewritten first and is not the last profile, so no reload follows. Home is the last one,
// so its rewrite clears the mark and reloads once. Each rewrite asks for two backups of its
// profile, which gives the four keys in order.
TEST_F(ProfileStoreTest, RewriteFromICloudBacksUpTwiceAndForgetsTheLastProfile) {
    int reloads = 0;
    // Extends the hooks the fixture installed, so the recording facade and the iCloud switch stay
    // in use.
    ProfileStoreHooks storeHooks = ProfileStoreHooks::current();
    storeHooks.reloadAccount = [&reloads] { ++reloads; };
    ProfileStoreHooks::setCurrent(storeHooks);
    auto work = makeProfile("Work");
    auto home = makeProfile("Home");
    ASSERT_TRUE(store->addAccount(work, false, false));
    ASSERT_TRUE(store->addAccount(home, false, false));
    accounts->setLastAccount(home);
    store->saveLastAccount();

    store->rewriteAccountFromiCloud(work);
    EXPECT_FALSE(store->accountExistsByPrimaryKey(work->primaryKey()));
    EXPECT_EQ(reloads, 0);
    store->rewriteAccountFromiCloud(home);
    EXPECT_FALSE(store->accountExistsByPrimaryKey(home->primaryKey()));
    EXPECT_FALSE(accounts->lastAccount());
    // A result of 0, not -1, also shows that the profile list itself can still be queried after
    // the last profile was closed.
    EXPECT_EQ(listCount("SELECT COUNT(*) FROM account WHERE isLast = 1"), 0);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(backups->backedUp,
              (std::vector<std::string>{work->primaryKey(), work->primaryKey(), home->primaryKey(),
                                        home->primaryKey()}));
    EXPECT_TRUE(facade->calls().empty());
}

// Turning iCloud on readies every profile for a first send: a profile looked up before is not
// answered from its stale copy afterwards.
TEST_F(ProfileStoreTest, TurningICloudOnReachesProfilesLookedUpBefore) {
    auto travel = makeProfile("Travel");
    // Any value other than 0 would do; it has to differ from what setiCloudOn writes, or the reset
    // could not be seen.
    travel->setTypeDownloadDatabase(2);
    ASSERT_TRUE(store->addAccount(travel, false, false));
    const std::string key = travel->primaryKey();
    ASSERT_TRUE(store->editAccount(store->getAccount(key), false, "APP"));
    auto lookedUp = store->getAccount(key);
    ASSERT_TRUE(lookedUp);
    // Makes sure the looked-up profile really holds 2 beforehand; otherwise the 0 expected later
    // would prove nothing.
    ASSERT_EQ(lookedUp->typeDownloadDatabase(), 2);
    store->setiCloudOn();
    for (const auto& each : {store->getAccount(key), store->getAccount(UserAccountSyncLogic::kDefaultAccountPrimaryKey)}) {
        ASSERT_TRUE(each);
        EXPECT_EQ(each->typeDownloadDatabase(), 0) << each->name();
    }
    // Checks the rows as well, since the loop sees only what the lookups return.
    EXPECT_EQ(listCount("SELECT COUNT(*) FROM account WHERE typeDownloadDatabase <> 0"), 0);
}

TEST_F(ProfileStoreTest, OnlyAUUIDKeyNamesAFolderThatIsRemoved) {
    // This is the path a dot plus the key would give. The row is deleted as usual, but the folder
    // must survive because the key has no UUID shape.
    const fs::path outside = fnd::Sandbox::documents() / ".not-a-uuid";
    fs::create_directories(outside);
    auto odd = makeProfile("Odd", "not-a-uuid");
    ASSERT_TRUE(store->addAccount(odd, false, false));
    ASSERT_TRUE(store->deleteAccount(odd, false, false));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(ProfileStoreTest, ListShowsLocalProfilesByNameThenCloudOnlyOnes) {
    // Removes the first start's profile so that the list holds only the names made here.
    ASSERT_TRUE(store->deleteAccount(
        store->getAccount(UserAccountSyncLogic::kDefaultAccountPrimaryKey), false, false));
    auto beta = makeProfile("beta");
    ASSERT_TRUE(store->addAccount(beta, false, false));
    ASSERT_TRUE(store->addAccount(makeProfile("Alpha"), false, false));
    // A separate instance with the key of a local profile. It must drop out of the cloud-only
    // list, leaving Gamma alone there and beta listed once.
    auto copyOfBeta = makeProfile("beta", beta->primaryKey());
    store->setArrayOnlyCloudAccount({makeProfile("Gamma"), copyOfBeta});
    // Alpha was added after beta, so this order comes from the names and not from the order of
    // adding.
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
    EXPECT_EQ(store->arrayOnlyCloudAccount().size(), 1u);
}

TEST_F(ProfileStoreTest, ObserversRunOnTheMainThreadOncePerChange) {
    // A plain int is enough, because the observer that raises it runs on the main thread, also for
    // the change made by the other thread.
    int notices = 0;
    auto target = std::make_shared<fnd::Object>();
    auto other = makeProfile("Other");
    ASSERT_TRUE(store->addAccount(other, false, false));
    store->addTarget(target, [&] {
        ++notices;
        // A change made by an observer is not announced again.
        (void)store->editAccount(other, false, "APP");
    });
    // The observer runs within this call and edits a profile in turn. If that edit were announced
    // too, the observer would call itself again without end; the count must stop at 1.
    ASSERT_TRUE(store->addAccount(makeProfile("Home"), false, false));
    EXPECT_EQ(notices, 1);

    // Off the main thread the change does not wait for the observers.
    std::thread background(
        [&] { EXPECT_TRUE(store->addAccount(makeProfile("Far"), false, false)); });
    // After the join the add is complete and its notice posted, yet the count is still 1. The main
    // thread gets to the notice only in settle(), which brings it to 2.
    background.join();
    EXPECT_EQ(notices, 1);
    settle();
    EXPECT_EQ(notices, 2);
}

TEST_F(ProfileStoreTest, ImpersonalCopyHoldsNoOldTextsAndOnlyTwoFiles) {
    // Without the last profile's folder there is no copy and no new folder.
    const size_t foldersBefore =
        std::distance(fs::directory_iterator(fnd::Sandbox::documents()), fs::directory_iterator());
    // The last profile has no folder at this point, so the result is null, and the entry count
    // taken before must be unchanged.
    EXPECT_FALSE(store->impersonalProfileForCurrentAccount());
    EXPECT_EQ(
        std::distance(fs::directory_iterator(fnd::Sandbox::documents()), fs::directory_iterator()),
        static_cast<std::ptrdiff_t>(foldersBefore));

    // The fixture's open profile becomes the last one, with a payee whose text was replaced.
    auto current = makeProfile("Current", profileKey);
    ASSERT_TRUE(store->addAccount(current, false, false));
    accounts->setLastAccount(current);
    store->saveLastAccount();
    // A deleted transaction's description is left in the file's free space, as SQLite builds
    // without secure deletion leave it; nothing here rewrites that page of the copy.
    exec("PRAGMA secure_delete = OFF");
    ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `description`) VALUES "
                   "('t-gone', 'SECRET-DESCRIPTION-4711'), ('t-kept', 'groceries')"),
              SQLITE_DONE);
    ASSERT_EQ(exec("DELETE FROM `transactions` WHERE `primaryKey` = 't-gone'"), SQLITE_DONE);
    auto payees = provider->getLogic<PayeeLogic>();
    auto payee = Payee::create();
    payee->setName("Baker");
    payee->setDescriptionPayee("pays on Fridays");
    ASSERT_TRUE(payees->addObject(payee).ok());
    const fs::path source = fnd::Sandbox::documents() / ("." + profileKey);
    // Puts a picture folder beside the settings and the database. The copy may take the last two
    // only, which the checks on the target folder confirm.
    fs::create_directories(source / "ObjectsData");
    std::ofstream(source / "ObjectsData" / "picture.jpg") << "picture";
    std::ofstream(source / "SettingsData.plist") << "<plist/>";

    // Proves that the deleted text is still in the source file. Without this, not finding it in
    // the copy would say nothing about how the copy was made.
    ASSERT_NE(fileBytes(source / "database.sql").find("SECRET-DESCRIPTION-4711"),
              std::string::npos);

    UserAccountPtr copy = store->impersonalProfileForCurrentAccount();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name().rfind("Profile_", 0), 0u);
    // Only the length is compared, as the time can't be foreseen: 8 characters of prefix and 14
    // for the time make 22.
    EXPECT_EQ(copy->name().size(), std::string("Profile_yyyyMMddHHmmss").size());
    EXPECT_FALSE(store->accountExistsByPrimaryKey(copy->primaryKey()));
    const fs::path target = fnd::Sandbox::documents() / ("." + copy->primaryKey());
    EXPECT_TRUE(fs::exists(target / "SettingsData.plist"));
    EXPECT_FALSE(fs::exists(target / "ObjectsData"));
    std::ifstream file(target / "database.sql", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // An empty file would pass the searches below without holding any copy, so it is ruled out
    // first.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("SECRET-DESCRIPTION-4711"), std::string::npos);
    EXPECT_EQ(bytes.find("Corner shop"), std::string::npos);
}

}  // namespace
}  // namespace orv
