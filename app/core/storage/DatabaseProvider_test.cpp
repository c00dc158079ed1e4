/*
 * Runs DatabaseProvider against real SQLite files in a sandbox folder, with the layers above
 * storage replaced by fakes that write down each recorded request as a string. SetUp registers one
 * FakeLayers object for eight hook roles and a maker that hands out one FakeSettings for a
 * settings path. A test prepares or damages a database file, opens it through the provider and
 * compares the recorded calls, the alerts, the wait view calls and the file itself. Work the
 * provider queues is finished by draining the main queue or running it until a condition holds.
 * Call lists pile up during a test, so they are cleared before the step to be compared.
 */
#include "app/core/storage/DatabaseProvider.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/storage/DatabaseBackupServices.h"
#include "app/core/storage/DatabaseLayout.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/DatabaseUpdater.h"
#include "app/core/storage/OpenProfileServices.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// An ordered list of call strings behind a mutex. The lock is needed because the maintenance calls
// its collaborators from the load queue while the test thread polls the same list for the end of
// the run.
class Recorder {
public:
    void record(const std::string& call) {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back(call);
    }
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }
    bool contains(const std::string& call) const {
        // Works on the copy that calls() makes under the lock. std::mutex is not recursive, so
        // holding mutex_ here while calling calls() would deadlock.
        auto all = calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }
    // The recorded calls that are among `names`, in order.
    std::vector<std::string> among(const std::set<std::string>& names) const {
        std::vector<std::string> result;
        // The copy returned by calls() lives until the loop ends, so a record() from another
        // thread during the loop cannot invalidate the iteration.
        for (const auto& call : calls()) {
            if (names.count(call)) {
                result.push_back(call);
            }
        }
        return result;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A currency with a fixed key and rate. Tests tell the records apart by pointer, so the provider
// has to hand back the very object a fake gave it, not an equal one.
class FakeCurrency : public CurrencyRecord {
public:
    FakeCurrency(std::string key, double rate) : key_(std::move(key)), rate_(rate) {}
    std::string key() const override { return key_; }
    double rate() const override { return rate_; }

private:
    std::string key_;
    double rate_;
};

// In-memory settings of one profile. Just three setters record: the last version, the first-run
// guide and the language. A test that compares the whole call list therefore sees those three
// kinds of call, and a setter that starts recording would change the expected lists of several
// tests.
class FakeSettings : public ProfileSettingsStore, public Recorder {
public:
    std::optional<std::string> lastVersionNumber() override { return lastVersion; }
    void setLastVersionNumber(const std::string& version) override {
        // Kept as well as recorded. The fixture hands the same object to the next opening of the
        // profile, so the version stored by the second opening is found by the third, which then
        // neither writes it nor backs up again.
        lastVersion = version;
        record("setLastVersionNumber " + version);
    }
    void setFirstRunGuideNeedShow(bool show) override {
        record(std::string("setFirstRunGuideNeedShow ") + (show ? "1" : "0"));
    }
    void setShowiCloudVersionWarning(bool) override {}
    void setShowiCloudLabelTitle(bool) override {}
    int64_t countOfAppLoads() override { return 0; }
    void incCountOfAppLoads() override {}
    bool autoUpdateCurrency() override { return autoUpdate; }
    void setAutoUpdateCurrency(bool value) override { autoUpdate = value; }
    // Deliberately unlike the provider's own start value of 0: the first-opening test expects 12
    // from the provider, which shows that the opening took the count over from the settings.
    int32_t repeatTransactionsCount() override { return 12; }
    void setLanguage(const std::string& code) override { record("setLanguage " + code); }
    std::string currentLocaleIdentifier() override { return localeIdentifier; }
    std::string incomeCategoryPrimaryKey() override { return {}; }
    void setIncomeCategoryPrimaryKey(const std::string&) override {}
    std::string outcomeCategoryPrimaryKey() override { return {}; }
    void setOutcomeCategoryPrimaryKey(const std::string&) override {}

    // None until a setter runs, as for a profile whose settings were never written.
    std::optional<std::string> lastVersion;
    bool autoUpdate = false;
    std::string localeIdentifier = "de_DE";
};

// Every later layer at once, recording what the provider asks of it.
class FakeLayers : public ProfileJournalServices,
                   public ProfileReferenceListServices,
                   public ProfileCategoryServices,
                   public ProfileTransactionServices,
                   public ProfileBackupServices,
                   public ProfileIndexingServices,
                   public ProfileStatementServices,
                   public ProfileWidgetServices,
                   public GlobalExecutionManaging,
                   public Recorder {
public:
    // The icon writes answer a failure while set.
    bool failIconWrites = false;
    void checkNotSyncedItemsByAccountPK(const std::string&) override { record("checkNotSynced"); }
    void waitUntilSyncObjects(DatabaseProvider&) override { record("waitUntilSyncObjects"); }

    void fillNewClassTypes(DatabaseProvider&) override { record("fillNewClassTypes"); }
    void getDefaultClassType(DatabaseProvider&) override { record("getDefaultClassType"); }
    void updateDefaultClassTypeName(DatabaseProvider&) override {
        record("updateDefaultClassTypeName");
    }
    void fillNewCurrencies(DatabaseProvider&) override { record("fillNewCurrencies"); }
    CurrencyRecordPtr getDefaultCurrency(DatabaseProvider&) override {
        record("getDefaultCurrency");
        // Hands out the member as it stands at the time of the call, so a test can swap in a
        // currency with another rate after the opening and have the next request see it.
        return defaultCurrency;
    }
    CurrencyRecordPtr getCurrency(DatabaseProvider&, const std::string& code) override {
        // Knows one code and answers null for the rest. The lookup is not recorded, so it is
        // absent from the expected call lists even where the provider has fetched the euro through
        // it.
        return code == "EUR" ? euro : nullptr;
    }
    void makeDefaultCurrency(DatabaseProvider&, const CurrencyRecordPtr& currency) override {
        // Needs a currency that is not null, since the key goes into the recorded text. The same
        // holds for the other calls here that print a currency key.
        record("makeDefaultCurrency " + currency->key());
    }
    void checkUnknownCurrency(DatabaseProvider&) override { record("checkUnknownCurrency"); }
    std::shared_ptr<CurrencyLogicDelegate> currencyDelegate(DatabaseProvider&) override {
        // Null when no delegate was set, when it was taken off or when its provider is gone. This
        // fake never reports back to the delegate, so a test ends a rate update itself by calling
        // one of the provider's two delegate methods.
        return delegate.lock();
    }
    void setCurrencyDelegate(DatabaseProvider&,
                             std::weak_ptr<CurrencyLogicDelegate> newDelegate) override {
        delegate = std::move(newDelegate);
    }
    void updateCurrencyRatesIfNeed(DatabaseProvider&) override { record("updateCurrencyRates"); }
    void fillNewBalances(DatabaseProvider&) override { record("fillNewBalances"); }
    bool offReconcilationForAllBalanceNotUseReconcilation(DatabaseProvider&) override {
        record("offReconcilation");
        // False stands for a clean-up that was rolled back. The request is recorded either way, so
        // the maintenance test can count the attempts apart from their success.
        return reconciliationClearingSucceeds;
    }
    int64_t getStatisticBalanceCount(DatabaseProvider&, int32_t type) override {
        // The type is used directly as an index into four counts with no bounds check, so it must
        // lie between 0 and 3.
        return balanceCounts[static_cast<size_t>(type)];
    }
    void updateBalanceName(DatabaseProvider&, const std::vector<std::string>& oldNames,
                           const std::vector<std::string>& newNames) override {
        // Kept as two lists instead of one recorded string, because the old and the new names
        // belong together by index. The rename therefore does not show in calls().
        renamedFrom = oldNames;
        renamedTo = newNames;
    }
    void updateBalanceCurrency(DatabaseProvider&, const CurrencyRecordPtr& currency,
                               double rate) override {
        // std::to_string prints a double with six decimals, so a rate of 0.5 is recorded as
        // "0.500000". The expected strings have to be written in that form.
        record("updateBalanceCurrency " + currency->key() + " " + std::to_string(rate));
    }
    fnd::Status addCustomGuideImage(DatabaseProvider&, const std::string& key,
                                    const fnd::Data&) override {
        // Recorded before the failure is decided, so a write that fails still leaves its key in
        // the list. The icon test counts on that when it looks for the attempts that failed.
        record("addCustomGuideImage " + key);
        if (failIconWrites) {
            return fnd::Error("test", 1);
        }
        return fnd::Status();
    }
    void deleteCustomGuideImage(DatabaseProvider&, const std::string& key,
                                const fs::path&) override {
        record("deleteCustomGuideImage " + key);
    }

    // Recorded under the name "fillNewCategories", not under the method's own name. kFillCalls and
    // the expected order of the first opening use that label.
    void fillNewDatabase(DatabaseProvider&) override { record("fillNewCategories"); }
    void saveDefaultCategories(DatabaseProvider&) override { record("saveDefaultCategories"); }
    void updatePlanItemsByCurrency(DatabaseProvider&, const CurrencyRecordPtr& currency,
                                   double rate) override {
        record("updatePlanItemsByCurrency " + currency->key() + " " + std::to_string(rate));
    }

    void fillNewTransactionTypes(DatabaseProvider&) override { record("fillNewTransactionTypes"); }
    void setNeedReloadNotification(DatabaseProvider&, bool) override {
        record("setNeedReloadNotification");
    }
    void removeDuplicateTransactionSummerTime(DatabaseProvider& provider) override {
        // Appends the fix-up counter as it is during the call. A recorded
        // "removeDuplicateTransactionSummerTime 1" proves that the repair ran before the counter
        // moved on to 2. It needs a provider whose systemInfo() is set.
        record("removeDuplicateTransactionSummerTime " +
               std::to_string(provider.systemInfo()->versionNumberNotRelativeiCloud()));
    }
    void registerAutomaticTransactions(DatabaseProvider&) override {
        record("registerAutomaticTransactions");
    }
    void recalculateOverdueTransactionArray(DatabaseProvider&) override {
        record("recalculateOverdueTransactionArray");
    }
    int64_t getTransactionsCount(DatabaseProvider&) override { return transactionCount; }
    void updateAmountByCurrencyRate(DatabaseProvider&, double rate) override {
        record("updateAmountByCurrencyRate " + std::to_string(rate));
    }

    bool createBackupSilentMode(const std::string& key) override {
        record("backup " + key);
        return backupSucceeds;
    }
    void cancelAllOperations() override { record("cancelIndexing"); }
    void firstLoadOfOfxFiles(DatabaseProvider&) override { record("firstLoadOfOfxFiles"); }
    void performChangesFromTodayWidget() override { record("performChangesFromTodayWidget"); }

    // The operation is dropped and not run; the record is its one trace.
    void addOperation(std::shared_ptr<fnd::Operation>) override { record("addOperation"); }
    void lockExecution() override { record("lockExecution"); }
    void unlockExecution() override { record("unlockExecution"); }
    void cancelOperationsWithClass(const std::string& name) override { record("cancel " + name); }

    CurrencyRecordPtr defaultCurrency = std::make_shared<FakeCurrency>("USD", 1.0);
    CurrencyRecordPtr euro = std::make_shared<FakeCurrency>("EUR", 0.9);
    std::weak_ptr<CurrencyLogicDelegate> delegate;
    // One account of type 1 and, with transactionCount at 0, no transactions: together the state
    // that isInitialDatabase() accepts.
    std::array<int64_t, 4> balanceCounts{0, 1, 0, 0};
    int64_t transactionCount = 0;
    bool backupSucceeds = true;
    bool reconciliationClearingSucceeds = true;
    std::vector<std::string> renamedFrom;
    std::vector<std::string> renamedTo;
};

std::string localized(const std::string& key) {
    // Expected alerts are looked up by key through the text service and compared as finished
    // titles, so the tests hold in whatever language the service answers.
    return OVTextServices::shared()->localizedStringForKey(key);
}

// Gives each test its own sandbox, storage hooks, fakes and profile key. The shared layout and the
// hooks outlive a single test, so what SetUp changes there, TearDown has to put back.
class DatabaseProviderTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Made after the sandbox exists and released before the sandbox is taken down, so the
        // storage hooks never outlive the folder the test works in.
        storage_ = std::make_unique<testing::ScopedStorageHooks>();
        registerHooks();
        // As at start-up: a current database is held against the template's layout.
        previousLayout_ = DatabaseUpdater::sharedSteps()->finalLayout();
        // The shared steps serve later tests too. The layout found before is kept in
        // previousLayout_ and restored in TearDown; without that, the next test would inherit this
        // one.
        DatabaseUpdater::sharedSteps()->setFinalLayout(DatabaseLayout::profileDatabase());
    }
    void TearDown() override {
        DatabaseUpdater::sharedSteps()->setFinalLayout(previousLayout_);
        // The settings maker captures the fixture by pointer. Clearing the hooks here keeps a
        // provider made after this test from calling into a destroyed fixture.
        ProfileDatabaseHooks::setCurrent({});
        storage_.reset();
        SandboxTest::TearDown();
    }

    // Puts the same FakeLayers object into eight roles, so calls from different roles land in one
    // list and their order across roles can be compared. The shell and the formatters are left
    // unset here; the tests that need them add them to a copy of the current hooks.
    void registerHooks() {
        ProfileDatabaseHooks hooks;
        hooks.makeSettingsHandler = [this](const fs::path& path) {
            std::lock_guard<std::mutex> guard(settingsMutex_);
            // operator[] inserts an empty entry for a new path, which the next step fills. An
            // entry left empty by settingsOf() for a profile not opened yet is filled in the same
            // way, so asking too early does no lasting harm.
            auto& settings = settings_[path];
            if (!settings) {
                settings = std::make_shared<FakeSettings>();
            }
            return settings;
        };
        hooks.journal = layers_;
        hooks.referenceLists = layers_;
        hooks.categories = layers_;
        hooks.transactions = layers_;
        hooks.backups = layers_;
        hooks.indexing = layers_;
        hooks.statements = layers_;
        hooks.widgets = layers_;
        ProfileDatabaseHooks::setCurrent(hooks);
    }

    fs::path folder(const std::string& key) const {
        // Spells the folder rule out a second time instead of asking the provider, so a change of
        // the provider's naming fails the tests rather than moving both sides together.
        return fnd::Sandbox::documents() / ("." + key);
    }
    std::shared_ptr<FakeSettings> settingsOf(const std::string& key) {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        // Null when no opening has asked for this profile's settings yet, so it is to be called
        // after the opening.
        return settings_[folder(key) / "SettingsData.plist"];
    }

    // Makes the profile's database, then runs `sql` on the closed file.
    void makeProfile(const std::string& key, const std::string& sql = {}) {
        // This maker skips the later steps of the opening, so the file is a fresh database that
        // has not been through the fills. It is closed before the raw handle below writes to it,
        // which leaves one writer at a time.
        auto provider = DatabaseProvider::initWithAccountPrimaryKeyForCreateDatabase(key);
        provider->closeDatabase();
        if (sql.empty()) {
            return;
        }
        sqlite3* db = nullptr;
        // In a helper, a failing ASSERT returns from the helper alone and the calling test goes
        // on. Both the database file and its folder must exist by now; sqlite3_open would create a
        // missing file but not a missing folder.
        ASSERT_EQ(sqlite3_open((folder(key) / "database.sql").c_str(), &db), SQLITE_OK);
        // sqlite3_exec runs several statements separated by semicolons and stops at the first that
        // fails. The callers use this to set the fix-up counter and do the damage in one string.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }

    // The first column of every row.
    static std::vector<std::string> column(DatabaseProvider& provider, const std::string& sql,
                                           int index = 0) {
        std::vector<std::string> values;
        StatementPtr statement = provider.prepareStatement(sql);
        // A second reference, used to read the columns and to finalize. The loop tests `statement`
        // anew before each step, while `keep` stays the same whatever the step does to the
        // variable it is given.
        const StatementPtr keep = statement;
        // A statement that could not be prepared skips the loop, so bad SQL or a missing table
        // gives an empty list and no failure of its own. The index counts from 0: 1 is the second
        // column of the result.
        while (statement && provider.sqlite3_step(statement) == SQLITE_ROW) {
            values.push_back(statementColumnString(keep, index));
        }
        provider.sqlite_finalize(keep);
        return values;
    }

    // The alerts shown since `before` of them.
    std::vector<std::string> alertsSince(size_t before) {
        auto alerts = storage_->userInterface->alertTitles();
        // The titles pile up for as long as the storage hooks live, and the first `before` of them
        // are cut off. The count must come from the same hooks object: one larger than the present
        // list would run past its end.
        alerts.erase(alerts.begin(), alerts.begin() + static_cast<std::ptrdiff_t>(before));
        return alerts;
    }

    static std::string fileBytes(const fs::path& path) {
        // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an
        // empty string, so two missing files would compare equal; the callers read a file they
        // have just made.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::unique_ptr<testing::ScopedStorageHooks> storage_;
    std::shared_ptr<const DatabaseLayout> previousLayout_;
    // Shared, since the hooks hold the object in several roles and some tests also pass it to a
    // provider as its execution manager.
    std::shared_ptr<FakeLayers> layers_ = std::make_shared<FakeLayers>();
    std::mutex settingsMutex_;
    // Keyed by the full settings path, and kept here beyond the life of a provider. That is how
    // settings written in one opening are still there in the next.
    std::map<fs::path, std::shared_ptr<FakeSettings>> settings_;
    const std::string key_ = fnd::makeUUIDString();
};

// The calls by which an opening fills or checks the reference lists. "getDefaultCurrency" belongs
// to both kinds of opening: it comes fifth among the fills of a new profile and is the one call
// left when the profile already existed.
const std::set<std::string> kFillCalls = {"fillNewTransactionTypes", "fillNewClassTypes",
                                          "fillNewCategories",       "fillNewCurrencies",
                                          "getDefaultCurrency",      "fillNewBalances"};

TEST_F(DatabaseProviderTest, FirstOpeningCreatesTheProfileAndLaterOpeningsKnowItExists) {
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(provider);
    EXPECT_TRUE(fs::is_directory(folder(key_)));
    EXPECT_TRUE(fs::exists(folder(key_) / "database.sql"));
    ASSERT_TRUE(provider->systemInfo());
    EXPECT_EQ(provider->systemInfo()->versionNumber(), DatabaseUpdater::kCurrentVersion);
    // A new profile starts with the fix-up counter at 1, so its first maintenance still has both
    // one-time repairs ahead of it.
    EXPECT_EQ(provider->systemInfo()->versionNumberNotRelativeiCloud(), 1);
    EXPECT_EQ(layers_->among(kFillCalls),
              (std::vector<std::string>{"fillNewTransactionTypes", "fillNewClassTypes",
                                        "fillNewCategories", "fillNewCurrencies",
                                        "getDefaultCurrency", "fillNewBalances"}));
    EXPECT_TRUE(layers_->contains("getDefaultClassType"));
    EXPECT_EQ(provider->defaultCurrency(), layers_->defaultCurrency);
    EXPECT_EQ(provider->repeatTransactionsCount(), 12);
    EXPECT_EQ(provider->getVersionName(), DatabaseProvider::applicationVersion());
    // A new ledger keeps the first-run guide and needs no backup.
    EXPECT_TRUE(settingsOf(key_)->calls().empty());
    EXPECT_FALSE(layers_->contains("backup " + key_));
    // Closed and released before the loop, so the openings below get a new provider and must learn
    // from the file and the settings that the profile is not new.
    provider->closeDatabase();
    provider.reset();

    // Two later openings are needed to show "once": the second finds no stored version, stores it
    // and backs up; the third finds it and does neither. Both turn the first-run guide off.
    for (int opening = 2; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        layers_->clear();
        settingsOf(key_)->clear();
        auto again = DatabaseProvider::initWithAccountPrimaryKey(key_);
        ASSERT_TRUE(again);
        EXPECT_TRUE(layers_->among(kFillCalls) == std::vector<std::string>{"getDefaultCurrency"});
        std::vector<std::string> expected = {"setFirstRunGuideNeedShow 0"};
        if (opening == 2) {
            // The first opening under this application version backs the profile up once.
            expected.push_back("setLastVersionNumber " + DatabaseProvider::applicationVersion());
        }
        EXPECT_EQ(settingsOf(key_)->calls(), expected);
        EXPECT_EQ(layers_->contains("backup " + key_), opening == 2);
        again->closeDatabase();
    }
}

// The database as the provider makes it has every table of the layout file with its columns in
// stored order: the stores read whole rows by position.
TEST_F(DatabaseProviderTest, CreatedDatabaseHasEveryTableWithItsColumnsInOrder) {
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(provider);
    std::ifstream layout(fnd::Bundle::mainBundle().bundlePath() / "schema" /
                         "database-columns.txt");
    ASSERT_TRUE(layout.good());
    std::set<std::string> expectedTables;
    std::string line;
    // A line holds a table name, a second word that is read but not checked, and then the column
    // names in order. Lines with fewer than two words, such as blank ones, are skipped.
    while (std::getline(layout, line)) {
        std::istringstream words(line);
        std::string table;
        std::string reader;
        if (!(words >> table >> reader)) {
            continue;
        }
        std::vector<std::string> columns;
        for (std::string word; words >> word;) {
            columns.push_back(word);
        }
        expectedTables.insert(table);
        EXPECT_EQ(column(*provider, "PRAGMA table_info('" + table + "')", 1), columns) << table;
    }
    // An empty or unreadable list would let the loop above pass with nothing compared.
    ASSERT_FALSE(expectedTables.empty());
    auto tables = column(*provider, "SELECT name FROM sqlite_master WHERE type='table'");
    // Compared as sets because the order of creation does not matter. The comparison works both
    // ways: a table that is in the database but not in the layout file fails as well.
    EXPECT_EQ(std::set<std::string>(tables.begin(), tables.end()), expectedTables);
    provider->closeDatabase();
}

TEST_F(DatabaseProviderTest, StoredVersionDecidesWhetherTheProfileOpens) {
    struct Case {
        int version;
        const char* alertKey;  // none: the profile opens
    };
    const Case cases[] = {
        {81, nullptr},
        {82, "NewDatabaseVersionMessage"},
        // Older than the first migration step this build has: refused, not half-migrated.
        {30, "ErrorWorkDatabaseMessage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string key = fnd::makeUUIDString();
        makeProfile(key, "UPDATE `service` SET versionNumber = " + std::to_string(c.version));
        // The alerts of the earlier rounds are still in the list, so this round's are found by
        // cutting off the count taken here.
        const size_t alertsBefore = storage_->userInterface->alertTitles().size();

        auto provider = DatabaseProvider::initWithAccountPrimaryKey(key);
        auto alerts = storage_->userInterface->alertTitles();
        alerts.erase(alerts.begin(), alerts.begin() + static_cast<std::ptrdiff_t>(alertsBefore));
        if (!c.alertKey) {
            ASSERT_TRUE(provider);
            EXPECT_TRUE(alerts.empty());
            provider->closeDatabase();
            continue;
        }
        EXPECT_FALSE(provider);
        EXPECT_EQ(alerts, std::vector<std::string>{localized(c.alertKey)});
        // The refused file keeps its version.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder(key) / "database.sql").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // Read through a raw handle, since a refused opening leaves no provider to ask. Had the
        // statement failed to prepare, sqlite3_step on the null pointer would not answer
        // SQLITE_ROW and the ASSERT below would stop the test.
        sqlite3_prepare_v2(db, "SELECT versionNumber FROM `service`", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(statement, 0), c.version);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
}

// A profile whose file is readable but not a database of this application (a table or column
// gone, a version no edition writes) is refused as damaged, as an unreadable file is, and left
// exactly as it is; a newer edition's is refused as such. A missing index is no damage: the
// opening makes it again.
TEST_F(DatabaseProviderTest, DamagedProfileIsRefusedAndItsFileLeftAsItIs) {
    const std::string damaged = localized("CantRepearedDatabaseMessage");
    const std::string newer = localized("NewDatabaseVersionMessage");
    // Built from kCurrentVersion so that the case still means "one newer" after the next migration
    // raises it.
    const std::string aboveCurrent = std::to_string(DatabaseUpdater::kCurrentVersion + 1);
    struct Case {
        const char* name;
        std::string damage;
        std::string alert;  // empty: the profile opens
    };
    // Text cases matter because SQLite converts on reading: '80abc' stays text in the row, yet
    // sqlite3_column_int gives 80 for it, which looks like the previous version. 'eighty' and NULL
    // both read as 0. A check of the converted number alone could not tell these rows from real
    // versions.
    const Case cases[] = {
        {"a table missing", "DROP TABLE `payee`", damaged},
        {"a column missing", "ALTER TABLE `classType` DROP COLUMN `isDeleted`", damaged},
        {"the version table missing", "DROP TABLE `service`", damaged},
        {"version -1", "UPDATE `service` SET versionNumber = -1", damaged},
        {"version 0", "UPDATE `service` SET versionNumber = 0", damaged},
        {"version as text", "UPDATE `service` SET versionNumber = 'eighty'", damaged},
        {"version as a number and text", "UPDATE `service` SET versionNumber = '80abc'", damaged},
        {"no version", "UPDATE `service` SET versionNumber = NULL", damaged},
        // 2^32 + 81: no edition's version, whatever its lower 32 bits say.
        {"version beyond 32 bits", "UPDATE `service` SET versionNumber = 4294967377", damaged},
        {"a newer edition's", "UPDATE `service` SET versionNumber = " + aboveCurrent, newer},
        {"a much newer edition's", "UPDATE `service` SET versionNumber = 100000", newer},
        {"an index missing", "DROP INDEX `orvaneIndex_transactions_date_desc`", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = fnd::makeUUIDString();
        // The fix-up counter at 0 would be written by an opening that went on.
        makeProfile(key, "UPDATE `service` SET versionNumberNotRelativeiCloud = 0;" + c.damage);
        const fs::path path = folder(key) / "database.sql";
        // Taken after makeProfile() has closed the file, so the damage itself is part of the bytes
        // and what is compared later is the opening's own doing.
        const std::string before = fileBytes(path);
        const size_t alertsBefore = storage_->userInterface->alertTitles().size();

        auto provider = DatabaseProvider::initWithAccountPrimaryKey(key);
        if (c.alert.empty()) {
            ASSERT_TRUE(provider);
            EXPECT_TRUE(alertsSince(alertsBefore).empty());
            sqlite3* db = provider->connection()->pDb();
            // No difference from the full layout means that the dropped index is there again, not
            // merely that the opening put up with its absence.
            EXPECT_EQ(DatabaseLayout::profileDatabase()->differenceIn(db), std::nullopt);
            provider->closeDatabase();
            continue;
        }
        EXPECT_FALSE(provider);
        EXPECT_EQ(alertsSince(alertsBefore), std::vector<std::string>{c.alert});
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes
        // of two database files.
        EXPECT_TRUE(fileBytes(path) == before) << "the refused file was changed";
        // SQLite keeps a rollback journal beside the file while a write transaction is open. One
        // left here would mean that the refused opening had begun to write.
        EXPECT_FALSE(fs::exists(path.string() + "-journal"));
    }
}

// Another writer damages the file while the profile is open; reopening it (a restore, a profile
// switch) refuses it the same way and leaves it as the other writer left it.
TEST_F(DatabaseProviderTest, ReopeningAFileAnotherWriterDamagedRefusesIt) {
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(provider);
    const fs::path path = folder(key_) / "database.sql";
    // With the counter back at 0, a reopening that went on past the refusal would have something
    // to write, and the byte comparison at the end would catch it.
    ASSERT_EQ(provider->executeSQL("UPDATE `service` SET versionNumberNotRelativeiCloud = 0"),
              SQLITE_DONE);
    // A second connection to the same file while the provider's own stays open, as another writer
    // would have it. The bytes are read after it has closed, so they include its change.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE `csv`", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const std::string before = fileBytes(path);
    const size_t alertsBefore = storage_->userInterface->alertTitles().size();

    EXPECT_FALSE(provider->reopenDatabase());
    EXPECT_EQ(alertsSince(alertsBefore),
              std::vector<std::string>{localized("CantRepearedDatabaseMessage")});
    // A refused reopening leaves the provider without a connection; it does not go back to the one
    // it had before the call.
    EXPECT_FALSE(provider->connection());
    EXPECT_TRUE(fileBytes(path) == before) << "the refused file was changed";
}

// Rows of `csv` whose index was made on one column and is declared on another: the file's
// structure is sound (the quick test passes), its index no longer matches its table (the full
// test fails).
const char* const kIndexOutOfStepWithItsTable =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 50) "
    "INSERT INTO `csv` SELECT i, 'description ' || i, 'payee ' || i FROM n;"
    "CREATE INDEX `checkIndex_csv` ON `csv` (`description`);"
    "PRAGMA writable_schema = ON;"
    "UPDATE sqlite_master SET sql = 'CREATE INDEX `checkIndex_csv` ON `csv` (`payee`)' "
    "WHERE name = 'checkIndex_csv';"
    "PRAGMA writable_schema = OFF;";

// The opening runs only the quick test, so a large profile shows at once; the full test runs
// afterwards on the load queue and a failure there brings the same repair and alert as a file
// that failed at the opening.
TEST_F(DatabaseProviderTest, FullIntegrityTestRunsAfterTheOpeningAndStartsTheRepair) {
    struct Case {
        const char* name;
        bool damaged;
        bool repairs;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {"sound", false, true, {}},
        {"repaired", true, true, {}},
        {"not repairable", true, false, {localized("CantRepearedDatabaseMessage")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Released first because a plain assignment would construct the new hooks before
        // destroying the old ones. A fresh object also starts this round with no repairs, alerts
        // or wait view calls, so the counts below need no subtraction.
        storage_.reset();
        storage_ = std::make_unique<testing::ScopedStorageHooks>();
        storage_->backup->repair = [&c](const fs::path& path) {
            if (!c.repairs) {
                return false;
            }
            // Stands in for a rebuild by putting an empty database from the template in place of
            // the damaged file. Its `csv` table has no rows, which is how the end of the test
            // recognises a rebuilt file.
            fs::remove(path);
            return DatabaseTemplate::createDatabaseFromResource("database", path).ok();
        };
        const std::string key = fnd::makeUUIDString();
        makeProfile(key, c.damaged ? kIndexOutOfStepWithItsTable : "");
        const fs::path path = folder(key) / "database.sql";
        // Checks the prepared file itself: the quick test must pass and the full one must fail for
        // the damaged cases. Otherwise the opening would meet the damage and the test would prove
        // nothing about the later check.
        ASSERT_TRUE(DatabaseBackupServices::testQuickIntegrityAtPath(path));
        ASSERT_EQ(DatabaseBackupServices::testIntegrityAtPath(path), !c.damaged);

        auto provider = DatabaseProvider::initWithAccountPrimaryKey(key);
        ASSERT_TRUE(provider);
        // The opening may have recorded calls of its own. After this, a "backup" in the list can
        // come from the repair alone.
        layers_->clear();
        // Nothing of the repair at the opening.
        EXPECT_EQ(storage_->backup->repairs.load(), 0);
        EXPECT_TRUE(storage_->userInterface->waitViewCalls().empty());

        provider->checkDatabaseIntegrity();
        // A marker queued on the load queue after the check. Without it the sound case, which
        // expects no wait view calls, would pass at once, before the check had run. It is shared
        // so that the block may outlive a wait that timed out.
        auto checked = std::make_shared<std::atomic<bool>>(false);
        provider->q_loadData()->async([checked] { checked->store(true); });
        // A full repair makes four wait view calls: disable and show at its start, enable and hide
        // at its end. Waiting for all four and for the repair flag to drop keeps the checks below
        // from looking at a half-finished repair.
        ASSERT_TRUE(fnd::testing::runMainUntil([&] {
            return checked->load() && !provider->startRepearedDatabase() &&
                   storage_->userInterface->waitViewCalls().size() == (c.damaged ? 4u : 0u);
        }));
        fnd::testing::drainMainQueue();
        EXPECT_EQ(storage_->backup->repairs.load(), c.damaged ? 1 : 0);
        EXPECT_EQ(layers_->contains("backup " + key), c.damaged);
        EXPECT_EQ(storage_->userInterface->alertTitles(), c.alerts);
        // The profile is open again: rebuilt, or as it was when the rebuild failed.
        ASSERT_TRUE(provider->connection());
        // The damage comes with 50 inserted rows. A sound file never had them and a rebuilt one
        // lost them, so both give 0; 50 is left when the rebuild failed and the old file was
        // opened again.
        EXPECT_EQ(column(*provider, "SELECT count(*) FROM `csv`"),
                  std::vector<std::string>{c.damaged && c.repairs ? "0"
                                           : c.damaged            ? "50"
                                                                  : "0"});
        provider->closeDatabase();
    }
}

// The shell reopens a profile after its repair and asks for the full test after every reopening;
// the one of the repair's own reopening is not run, so a file the repair could not mend is not
// repaired, and its alert shown, over and over.
class ReopeningShell : public ProfileShellServices {
public:
    void checkPermissions() override {}
    bool restoreBackup() override {
        auto open = provider.lock();
        // False both when the provider is gone and when the reopening was refused; the check is
        // asked for in neither case.
        if (!open || !open->reopenDatabase()) {
            return false;
        }
        // Asked for after the repair's own reopening too, when the provider is expected to ignore
        // it. That is the loop this class sets up: check, repair, reopening, check again.
        open->checkDatabaseIntegrity();
        return true;
    }
    // Weak, since the hooks own the shell and a strong pointer would keep the provider alive
    // through them.
    std::weak_ptr<DatabaseProvider> provider;
};

TEST_F(DatabaseProviderTest, AFileTheRepairCannotMendIsNotRepairedAgainAndAgain) {
    auto shell = std::make_shared<ReopeningShell>();
    // A changed copy of the current hooks, so the roles set by the fixture stay registered beside
    // the shell.
    auto hooks = ProfileDatabaseHooks::current();
    hooks.shell = shell;
    ProfileDatabaseHooks::setCurrent(hooks);
    makeProfile(key_, kIndexOutOfStepWithItsTable);
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(provider);
    // Set after the opening. Until then the shell has no provider and restoreBackup() answers
    // false.
    shell->provider = provider;

    provider->checkDatabaseIntegrity();
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [&] { return storage_->userInterface->waitViewCalls().size() == 4; }));
    // Whatever the load queue and the main queue still hold runs out.
    for (int round = 0; round < 3; ++round) {
        // The two queues feed each other: a check on the load queue posts the repair to the main
        // queue, whose reopening could queue another check. Each round empties both once, so a
        // repair wrongly started again has three rounds in which to show itself in the count
        // below.
        auto idle = std::make_shared<std::atomic<bool>>(false);
        provider->q_loadData()->async([idle] { idle->store(true); });
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return idle->load(); }));
        fnd::testing::drainMainQueue();
    }
    EXPECT_EQ(storage_->backup->repairs.load(), 1);
    EXPECT_EQ(storage_->userInterface->alertTitles(),
              std::vector<std::string>{localized("CantRepearedDatabaseMessage")});
    ASSERT_TRUE(provider->connection());

    // A later reopening (a restore, a profile switch) is tested again.
    ASSERT_TRUE(shell->restoreBackup());
    // The hooks are still those of the first repair, so its four calls count as well: 4 + 4 = 8
    // marks the end of the second.
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [&] { return storage_->userInterface->waitViewCalls().size() == 8; }));
    EXPECT_EQ(storage_->backup->repairs.load(), 2);
    provider->closeDatabase();
}

// A profile of the previous version opens migrated: the index of the planned masters is made and
// the version written with it, and the file carries both after it is closed.
TEST_F(DatabaseProviderTest, AProfileOfThePreviousVersionOpensMigrated) {
    // The fixture does not register the migration steps, so the test does it before the opening
    // that needs them.
    DatabaseMigrations49to79::registerSteps();
    DatabaseMigrationsFrom80::registerSteps();
    const char* index = "orvaneIndex_transactions_planned_date_asc";
    // Turns a fresh database of version 81 into one of version 80: the index that the migration
    // makes is dropped and the number set back. The row 'T' is there to show that the migration
    // keeps existing data.
    makeProfile(key_, std::string("DROP INDEX `") + index +
                          "`; UPDATE `service` SET versionNumber = 80; INSERT INTO `transactions` "
                          "(`primaryKey`, `transactionClassType`, `date`) VALUES ('T', 1, 5)");

    auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(provider);
    EXPECT_TRUE(storage_->userInterface->alertTitles().empty());
    EXPECT_EQ(provider->systemInfo()->versionNumber(), DatabaseUpdater::kCurrentVersion);
    provider->closeDatabase();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder(key_) / "database.sql").c_str(), &db), SQLITE_OK);
    auto first = [db](const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        std::string value = statement && sqlite3_step(statement) == SQLITE_ROW
                                ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                                : "<none>";
        sqlite3_finalize(statement);
        return value;
    };
    EXPECT_EQ(first("SELECT versionNumber FROM `service`"), "81");
    EXPECT_EQ(first(std::string("SELECT name FROM pragma_index_info('") + index + "')"), "date");
    // SQLite reports 1 in `partial` for an index that has a WHERE clause, so an index over all
    // rows of the table would fail here even with the right name and column.
    EXPECT_EQ(first(std::string("SELECT partial FROM pragma_index_list('transactions') WHERE "
                                "name = '") +
                    index + "'"),
              "1");
    EXPECT_EQ(first("SELECT primaryKey FROM `transactions`"), "T");
    sqlite3_close(db);
}

TEST_F(DatabaseProviderTest, OnlyKeysOfUuidShapeNameAFolder) {
    // The empty key and the dots would name the documents folder or its surroundings, the others a
    // place outside it or a nested one. "abc" is harmless as a path and still refused, because the
    // rule is the shape of a UUID and not the absence of path signs.
    for (const std::string key : {"", ".", "..", "../outside", "/tmp/x", "abc", "A/B"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(DatabaseProvider::accountPathByAccountPrimaryKey(key));
        EXPECT_FALSE(DatabaseProvider::getObjectsDataPathByAccountPrimaryKey(key));
        EXPECT_FALSE(DatabaseProvider::initWithAccountPrimaryKey(key));
    }
    // Nothing was made anywhere in the data folder.
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
        // Looks at regular files alone, since the sandbox has folders of its own. A database or
        // settings file made for one of the refused keys would appear here.
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
    EXPECT_EQ(DatabaseProvider::accountPathByAccountPrimaryKey(key_), folder(key_));
}

TEST_F(DatabaseProviderTest, MaintenanceRunsTheFixUpsOnceAndInOrder) {
    struct Case {
        const char* name;
        bool transactionsRegistered;
        int counterAfter;
        // The reconciliation clean-up is rolled back in the first run.
        bool clearingFailsFirst = false;
    };
    // The counter starts at 1, and each repair that succeeds raises it by one: 1 to 2 for the
    // duplicates, 2 to 3 for the reconciliation clean-up. Without the transaction logic the first
    // repair cannot run, and the second does not overtake it, so the counter stays at 1.
    const Case cases[] = {
        {"both repairs", true, 3},
        // A repair whose logic is missing stays due.
        {"no transaction logic", false, 1},
        // So does one that was rolled back: the next run does it again.
        {"clean-up rolled back once", true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layers_->reconciliationClearingSucceeds = !c.clearingFailsFirst;
        auto hooks = ProfileDatabaseHooks::current();
        // Set before the provider is made, and set in both directions, because the hooks changed
        // in one round are still current in the next.
        hooks.transactions = c.transactionsRegistered ? layers_ : nullptr;
        ProfileDatabaseHooks::setCurrent(hooks);
        const std::string key = fnd::makeUUIDString();
        auto provider = DatabaseProvider::initWithAccountPrimaryKey(key);
        ASSERT_TRUE(provider);
        // The execution manager is a field of the provider and not a hook. Without it there would
        // be no "lockExecution" and "unlockExecution" in the list, and the wait below would not
        // end well.
        provider->setGlobalExecutionManager(layers_);

        for (int run = 1; run <= 2; ++run) {
            layers_->clear();
            provider->updateDataAfterBackground();
            // "unlockExecution" is the last call of a run, so once it is recorded the list for
            // this run is complete.
            ASSERT_TRUE(
                fnd::testing::runMainUntil([&] { return layers_->contains("unlockExecution"); }));
            std::vector<std::string> expected = {"lockExecution"};
            if (c.transactionsRegistered) {
                expected.push_back("setNeedReloadNotification");
                // Traced for a clean-up that is rolled back once: run 1 asks for both repairs and
                // leaves the counter at 2; run 2 asks for the clean-up alone and reaches 3. When
                // both succeed in run 1, run 2 asks for neither.
                if (run == 1) {
                    expected.push_back("removeDuplicateTransactionSummerTime 1");
                    expected.push_back("offReconcilation");
                } else if (c.clearingFailsFirst) {
                    expected.push_back("offReconcilation");
                }
            }
            expected.push_back("performChangesFromTodayWidget");
            if (c.transactionsRegistered) {
                expected.push_back("registerAutomaticTransactions");
                expected.push_back("recalculateOverdueTransactionArray");
            }
            expected.insert(expected.end(),
                            {"checkUnknownCurrency", "firstLoadOfOfxFiles", "unlockExecution"});
            EXPECT_EQ(layers_->calls(), expected) << "run " << run;
            if (run == 1 && c.clearingFailsFirst) {
                // Read from the table, which shows that the first repair was written on its own
                // and did not get lost with the rolled-back second one.
                EXPECT_EQ(column(*provider, "SELECT versionNumberNotRelativeiCloud FROM `service`"),
                          std::vector<std::string>{"2"});
                layers_->reconciliationClearingSucceeds = true;
            }
        }
        // The counter is compared in memory here and in the row next. The two must agree, or the
        // next opening would repeat or skip a repair.
        EXPECT_EQ(provider->systemInfo()->versionNumberNotRelativeiCloud(), c.counterAfter);
        EXPECT_EQ(column(*provider, "SELECT versionNumberNotRelativeiCloud FROM `service`"),
                  std::vector<std::string>{std::to_string(c.counterAfter)});
        provider->closeDatabase();
    }
}

TEST_F(DatabaseProviderTest, ExchangeRateUpdateRunsOneAtATime) {
    // Has to be set before the opening, which carries the application-wide preference over into
    // the profile's settings; the fake itself starts with false.
    OVUserDefaults::standardUserDefaults().setBool(true, "autoUpdateCurrency");
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(provider);
    EXPECT_TRUE(settingsOf(key_)->autoUpdateCurrency());

    // The second call comes while the first update is still unanswered and must not reach the rate
    // service. Either outcome, finished or failed, ends the update; after the finish a third call
    // gets through.
    provider->updateCurrency();
    provider->updateCurrency();
    EXPECT_EQ(layers_->among({"updateCurrencyRates"}).size(), 1u);
    provider->currencyRatesUpdateDidDidFinish();
    provider->updateCurrency();
    EXPECT_EQ(layers_->among({"updateCurrencyRates"}).size(), 2u);
    provider->currencyRatesUpdateDidFailWithError("offline");
    // The provider is still alive at this point, so an empty weak pointer means that the delegate
    // was taken off, not that it expired.
    EXPECT_FALSE(layers_->delegate.lock());
    // The preference belongs to the application and not to this profile, so it is set back for
    // whatever opens next.
    OVUserDefaults::standardUserDefaults().setBool(false, "autoUpdateCurrency");
    provider->closeDatabase();
}

TEST_F(DatabaseProviderTest, RepairBacksUpRebuildsAndReopens) {
    struct Case {
        bool repairs;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {true, {}},
        {false, {localized("CantRepearedDatabaseMessage")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repairs);
        storage_.reset();
        storage_ = std::make_unique<testing::ScopedStorageHooks>();
        std::vector<fs::path> repaired;
        // Notes the path and gives the answer without touching the file. The database is therefore
        // sound in both rounds and can be opened again even when the repair is said to have
        // failed.
        storage_->backup->repair = [&](const fs::path& path) {
            repaired.push_back(path);
            return c.repairs;
        };
        // Both rounds use the same key, so the second one opens the profile that the first left
        // behind.
        auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
        ASSERT_TRUE(provider);
        layers_->clear();

        provider->repearedDatabase();
        // The flag is up and the connection gone as soon as the call returns, while the rebuild
        // still waits for a later turn of the main queue. Code that runs in between must expect a
        // provider without a connection.
        EXPECT_TRUE(provider->startRepearedDatabase());
        EXPECT_FALSE(provider->connection());
        // A second report while the repair runs is ignored.
        provider->repearedDatabase();
        // One pair of calls after two reports: had the second report been taken, "disable" and
        // "show 17" would stand here twice.
        EXPECT_EQ(storage_->userInterface->waitViewCalls(),
                  (std::vector<std::string>{"disable", "show 17"}));

        // Runs the queued rebuild, the reopening and the end of the wait view. `repaired` holds
        // one path afterwards, so the ignored report did not queue a rebuild either.
        fnd::testing::drainMainQueue();
        EXPECT_EQ(repaired, std::vector<fs::path>{folder(key_) / "database.sql"});
        EXPECT_TRUE(layers_->contains("backup " + key_));
        EXPECT_EQ(storage_->userInterface->alertTitles(), c.alerts);
        EXPECT_EQ(storage_->userInterface->waitViewCalls(),
                  (std::vector<std::string>{"disable", "show 17", "enable", "hide"}));
        EXPECT_FALSE(provider->startRepearedDatabase());
        // Without the shell the provider reopens its profile itself.
        ASSERT_TRUE(provider->connection());
        EXPECT_TRUE(provider->connection()->isOpen());

        provider->closeDatabase();
        // A report for a closed database starts nothing.
        provider->repearedDatabase();
        // With no open connection there is nothing to repair. The flag must stay down, since a
        // flag left up would make the provider ignore later reports.
        EXPECT_FALSE(provider->startRepearedDatabase());
        EXPECT_EQ(repaired.size(), 1u);
    }
}

// Answers the storage layer's corruption report with the repair of one provider.
class RepairingOpenProfile : public OpenProfileServices {
public:
    std::shared_ptr<BaseProvider> openProfileProvider() override { return provider.lock(); }
    void repairOpenProfileDatabase() override {
        if (auto open = provider.lock()) {
            open->repearedDatabase();
        }
    }
    void forgetLastProfile() override {}
    // Weak, so the object may stay registered as the shared service after the provider is gone; a
    // report then finds nothing to lock and does nothing.
    std::weak_ptr<DatabaseProvider> provider;
};

TEST_F(DatabaseProviderTest, CorruptionMetByAStatementEndsInARepairedOpenDatabase) {
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(provider);
    // 300 rows of 200 characters make at least 60,000 bytes, more than the 40 * 1024 = 40,960
    // bytes overwritten below. The damage is thus meant to fall on rows of `csv`, which the later
    // SELECT has to read.
    ASSERT_EQ(provider->executeSQL(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 300) "
                  "INSERT INTO `csv` SELECT i, printf('%.200c', 'x'), '' FROM n"),
              SQLITE_DONE);
    const fs::path path = *provider->databasePath();
    auto openProfile = std::make_shared<RepairingOpenProfile>();
    openProfile->provider = provider;
    OpenProfileServices::setShared(openProfile);
    storage_->backup->repair = [](const fs::path& damaged) {
        fs::remove(damaged);
        return DatabaseTemplate::createDatabaseFromResource("database", damaged).ok();
    };

    // The rows at the end of the file are damaged under a fresh connection.
    provider->closeDatabase();
    const auto size = static_cast<std::streamoff>(fs::file_size(path));
    testing::scribble(path, size - 40 * 1024, 40 * 1024);
    // Sets a raw connection instead of reopening the profile. The opening's own quick test could
    // meet the damage first, and then no statement would be the one to report it.
    provider->setConnection(SQLiteConnection::openConnectionForWriteAtPath(path));
    StatementPtr statement = provider->prepareStatement("SELECT description FROM `csv`");
    int rc = SQLITE_ROW;
    // Reads on until a step gives something other than a row. The result code is not compared:
    // what counts is that the step reported the corruption and so started the repair awaited
    // below.
    while (statement && rc == SQLITE_ROW) {
        rc = provider->sqlite3_step(statement);
    }

    ASSERT_TRUE(fnd::testing::runMainUntil([&] {
        return storage_->userInterface->waitViewCalls().size() == 4 &&
               !provider->startRepearedDatabase();
    }));
    EXPECT_EQ(storage_->backup->repairs.load(), 1);
    EXPECT_TRUE(layers_->contains("backup " + key_));
    ASSERT_TRUE(provider->connection());
    EXPECT_EQ(column(*provider, "SELECT count(*) FROM `csv`"), std::vector<std::string>{"0"});
    EXPECT_EQ(provider->systemInfo()->versionNumber(), DatabaseUpdater::kCurrentVersion);
    provider->closeDatabase();
}

TEST_F(DatabaseProviderTest, ClosingStopsTheProfilesWork) {
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(provider);
    // Needed for the second expected call: the cancelling of the plan operations goes through the
    // execution manager, while the indexing is cancelled through the hooks.
    provider->setGlobalExecutionManager(layers_);
    layers_->clear();
    provider->closeDatabase();
    EXPECT_EQ(
        layers_->calls(),
        (std::vector<std::string>{
            "cancelIndexing", std::string("cancel ") +
                                  ProfileTransactionServices::kDeleteFinishedPlanOperationClass}));
    EXPECT_FALSE(provider->connection());

    // Closing keeps the profile's key, so the same provider can open its file again without being
    // told which one.
    ASSERT_TRUE(provider->reopenDatabase());
    EXPECT_EQ(column(*provider, "SELECT versionNumber FROM `service`"),
              std::vector<std::string>{"81"});
    provider->closeDatabase();
}

TEST_F(DatabaseProviderTest, VersionTextFileOfTheEarlierVersionIsRemovedOnce) {
    struct Case {
        std::string earlier;
        fs::path file;  // relative to the profile folder
        bool removed;
    };
    const Case cases[] = {
        {"0.9", "0.9.txt", true},
        // A name from a restored database never reaches outside the profile folder.
        {"../outside", "../outside.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.earlier);
        const std::string key = fnd::makeUUIDString();
        makeProfile(key, "UPDATE `service` SET versionName = '" + c.earlier + "'");
        // For the second case this path leads one level up, to a file beside the profile folder.
        // It is really written, so a provider that joined the stored name unchecked would delete
        // it and the test would see that.
        const fs::path file = folder(key) / c.file;
        std::ofstream(file) << "notes";

        auto provider = DatabaseProvider::initWithAccountPrimaryKey(key);
        ASSERT_TRUE(provider);
        EXPECT_EQ(fs::exists(file), !c.removed);
        // Holds for both cases: a stored name that is not usable as a file name is still replaced
        // by the current version, after which checkVersion() sees no change.
        EXPECT_EQ(provider->getVersionName(), DatabaseProvider::applicationVersion());
        EXPECT_FALSE(provider->checkVersion());
        provider->closeDatabase();
    }
}

TEST_F(DatabaseProviderTest, CustomIconFiles) {
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(provider);
    const fs::path icons = *provider->getGuideImagesPath();
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(icons / name) << content;
    };
    // "%20" is a percent-encoded space, so "AAA%201" reads as "AAA 1", a numbered copy. With a
    // clean "AAA.png" present the copy is removed and the original kept; "BBB%201.png" has no
    // clean twin and is renamed to "BBB.png".
    write("AAA%201.png", "duplicate");
    write("AAA.png", "original");
    write("BBB%201.png", "moved");
    write("CCC.png", "clean");
    write("notes.txt", "not an icon");

    // The listing changes the folder, since it cleans the names first; the file checks below
    // therefore have to come after it. The text file is left out because it is no PNG.
    EXPECT_EQ(provider->getGuideImageNameArray(), (std::vector<std::string>{"AAA", "BBB", "CCC"}));
    auto read = [&](const std::string& name) {
        std::ifstream in(icons / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read("AAA.png"), "original");
    EXPECT_EQ(read("BBB.png"), "moved");
    EXPECT_FALSE(fs::exists(icons / "AAA%201.png"));

    // Both files exist, so the different answers for them come from the length of the name: five
    // characters do not reach the profile's folder, six do.
    write("ABCDE.png", "custom five");
    write("ABCDEF.png", "custom six");
    struct Case {
        std::string name;
        std::optional<std::string> data;
        bool isStandard;
    };
    const Case cases[] = {
        // Up to five characters a name is one of the application's own images only.
        {"ABCDE", std::nullopt, false},
        {"ABCDEF", "custom six", false},
        {"../ABCDEF", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so the check fails if the call leaves the
        // flag alone.
        bool isStandard = !c.isStandard;
        auto image = provider->getImageByName(c.name, &isStandard);
        EXPECT_EQ(image ? std::optional<std::string>(
                              std::string(image->vector().begin(), image->vector().end()))
                        : std::nullopt,
                  c.data);
        EXPECT_EQ(isStandard, c.isStandard);
    }
    // An empty name returns before the flag is written, so the caller's value survives. This
    // differs from the cases above, where the flag is set even though no image was found.
    bool untouched = true;
    EXPECT_FALSE(provider->getImageByName("", &untouched));
    EXPECT_TRUE(untouched);

    layers_->clear();
    const fnd::Data png = fnd::Data::fromString("png");
    // The key has 10 characters, one short of the 11 needed. "ABCDEF" below is too short as well
    // and already has a file; "NEW-ICON-KEY" has 12 and no file, so it is the one that gets
    // stored.
    provider->addGuideImageIfNotExists(png, "0123456789");             // too short a key
    provider->addGuideImageIfNotExists(std::nullopt, "0123456789AB");  // no image
    provider->addGuideImageIfNotExists(png, "ABCDEF");
    provider->addGuideImageIfNotExists(png, "NEW-ICON-KEY");
    (void)provider->addGuideImage(png, "../escape");
    provider->deleteGuideImage("../escape");
    provider->deleteGuideImage("CCC");
    const std::string newKey = provider->addGuideImage(png).value_or("");
    EXPECT_TRUE(fnd::isUUIDString(newKey));
    // A write that fails hands out no key.
    layers_->failIconWrites = true;
    // The write is tried under a new key and fails, so the caller gets none. The attempt still
    // stands in the recorded calls.
    EXPECT_FALSE(provider->addGuideImage(png));
    EXPECT_FALSE(provider->addGuideImage(png, "FAILING-KEY"));
    layers_->failIconWrites = false;
    EXPECT_FALSE(provider->addGuideImage(png, "../escape"));
    const std::vector<std::string> calls = layers_->calls();
    // The five are the new icon, the deletion, the generated key and the two failed writes; names
    // with "../" are turned away before they reach the store. ASSERT, because the lines below
    // index up to entry 4. Entry 3 is not compared: its generated key was never handed out.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"addCustomGuideImage NEW-ICON-KEY",
                                        "deleteCustomGuideImage CCC",
                                        "addCustomGuideImage " + newKey}));
    EXPECT_EQ(calls[4], "addCustomGuideImage FAILING-KEY");
    provider->closeDatabase();
}

TEST_F(DatabaseProviderTest, InitialDatabaseHasAtMostOneAccountAndNoTransactions) {
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(provider);
    struct Case {
        std::array<int64_t, 4> balances;
        int64_t transactions;
        bool initial;
    };
    // Accounts are added up over the four types: {1, 0, 0, 1} is two and no longer initial, while
    // one account of any single type is allowed. One transaction is enough to end the initial
    // state; a count of -1 is expected to pass as none.
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, true},  {{0, 1, 0, 0}, 0, true},  {{1, 0, 0, 1}, 0, false},
        {{0, 0, 0, 1}, 1, false}, {{0, 0, 0, 0}, -1, true},
    };
    for (const Case& c : cases) {
        layers_->balanceCounts = c.balances;
        layers_->transactionCount = c.transactions;
        EXPECT_EQ(provider->isInitialDatabase(), c.initial) << c.transactions;
    }
    provider->closeDatabase();
}

TEST_F(DatabaseProviderTest, TranslationRelabelsAndConvertsOnlyAtAUsableRate) {
    struct Case {
        double oldRate;
        bool converts;
    };
    for (const Case& c : {Case{2.0, true}, Case{0.0, false}, Case{-1.0, false}}) {
        SCOPED_TRACE(c.oldRate);
        const std::string key = fnd::makeUUIDString();
        auto provider = DatabaseProvider::initWithAccountPrimaryKey(key);
        ASSERT_TRUE(provider);
        // Swapped after the opening, so the provider still holds the currency it opened with. The
        // translation is expected to ask for the default again, which is why "getDefaultCurrency"
        // comes first in the expected calls.
        layers_->defaultCurrency = std::make_shared<FakeCurrency>("USD", c.oldRate);
        layers_->clear();

        provider->translateDataFromEnToLanguage("de");
        EXPECT_EQ(settingsOf(key)->calls(), std::vector<std::string>{"setLanguage de"});
        EXPECT_EQ(provider->defaultCurrency(), layers_->euro);
        std::vector<std::string> expected = {"getDefaultCurrency", "makeDefaultCurrency EUR",
                                             "saveDefaultCategories", "updateDefaultClassTypeName",
                                             "getDefaultClassType"};
        // The factor is 1 / old rate: 1 / 2.0 = 0.5. The euro's own rate of 0.9 does not enter, or
        // the factor would be 0.45. With an old rate of 0 or below there is no usable factor, so
        // names and currency change but the amounts stay.
        if (c.converts) {
            expected.insert(expected.end(), {"updateBalanceCurrency EUR 0.500000",
                                             "updateAmountByCurrencyRate 0.500000",
                                             "updatePlanItemsByCurrency EUR 0.500000"});
        }
        EXPECT_EQ(layers_->calls(), expected);
        // Both lists must have the same length, as a name is replaced by the one at the same
        // index. ASSERT, because the entries at 4 and 5 are read next.
        ASSERT_EQ(layers_->renamedFrom.size(), 7u);
        ASSERT_EQ(layers_->renamedTo.size(), 7u);
        EXPECT_EQ(layers_->renamedFrom[4], "House");
        EXPECT_EQ(layers_->renamedFrom[5], "Checking");
        EXPECT_EQ(layers_->renamedTo[5], "Citibank");
        provider->closeDatabase();
    }
}

TEST_F(DatabaseProviderTest, EachProviderOwnsTheFormattersItWasMadeWith) {
    struct Texts : ProfileFormatters {};
    int made = 0;
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.makeFormatters = [&made] {
        ++made;
        return std::make_shared<Texts>();
    };
    ProfileDatabaseHooks::setCurrent(hooks);

    auto first = DatabaseProvider::initWithAccountPrimaryKey(key_);
    ASSERT_TRUE(first);
    // Weak, so that the test does not itself keep the formatters alive and spoil the check for
    // their release.
    std::weak_ptr<ProfileFormatters> firstTexts = first->formatters();
    ASSERT_TRUE(firstTexts.lock());
    first->closeDatabase();
    // Made without opening a profile: the count reaches 2 all the same, so the formatters come
    // with the construction of the provider and not with the opening.
    auto second = std::make_shared<DatabaseProvider>();
    EXPECT_EQ(made, 2);
    EXPECT_NE(second->formatters(), firstTexts.lock());
    first.reset();
    EXPECT_TRUE(firstTexts.expired());  // released with its profile

    // A missing maker is allowed and leaves the field null, so users of formatters() have to
    // expect that. Replacing the hooks also drops the maker that refers to the local counter.
    hooks.makeFormatters = nullptr;
    ProfileDatabaseHooks::setCurrent(hooks);
    EXPECT_EQ(std::make_shared<DatabaseProvider>()->formatters(), nullptr);
}

// A plain TEST without the fixture, as the three functions are static and need neither a sandbox
// nor hooks.
TEST(DatabaseProviderStatisticsTest, CountsFallIntoTheirBuckets) {
    struct Case {
        int64_t count;
        const char* transactions;
        const char* balances;
    };
    // Transactions share one bucket from 1 to 10. Accounts are named singly up to 5 and then fall
    // into 6-7 and 8-10; from 11 on both scales are the same. A negative count, -3 here, lands in
    // "1-10" for transactions but is printed as it is for accounts.
    const Case cases[] = {
        {-3, "1-10", "-3"},        {0, "0", "0"},
        {1, "1-10", "1"},          {5, "1-10", "5"},
        {6, "1-10", "6-7"},        {8, "1-10", "8-10"},
        {10, "1-10", "8-10"},      {11, "11-20", "11-20"},
        {40, "31-40", "31-40"},    {41, "41-70", "41-70"},
        {100, "71-100", "71-100"}, {1000, "501-1000", "501-1000"},
        {1001, ">1000", ">1000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DatabaseProvider::transactionFlurryString(c.count), c.transactions) << c.count;
        EXPECT_EQ(DatabaseProvider::balanceFlurryString(c.count), c.balances) << c.count;
        // Planned transactions use the fine scale of the accounts, not the coarse one of the
        // transactions: 6 gives "6-7" and not "1-10".
        EXPECT_EQ(DatabaseProvider::plannedTransactionFlurryString(c.count), c.balances);
    }
}

}  // namespace
}  // namespace orv
