/*
 * Checks how environment flags become settings, and how a requested profile is made and opened.
 * The flag tests pass a small environment through handle and read the result from AppWideSettings,
 * the fixture's env() and the permission switch. The profile test goes further: it registers
 * AddingProfileStore as the list's store, backed by real `account` rows, posts the load
 * notification itself and then compares the rows, the list and the provider. That test must
 * unregister its store at the end, because the factory is shared.
 */
#include "app/shell/app/lock/TestsEnvironmentHandler.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/kit/services/NotificationPermissionHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Environment = fnd::Value::Dictionary;

class TestsEnvironmentHandlerTest : public testing::SettingsTest {
protected:
    // The permission switch is static and would carry over into the next test, so it is put back
    // to false before the base fixture is torn down.
    void TearDown() override {
        NotificationPermissionHandler::disableRequestPermissions(false);
        SettingsTest::TearDown();
    }
    // The arguments are fixed because they are only logged; the outcome depends on the environment
    // alone.
    static void handle(const Environment& environment) {
        TestsEnvironmentHandler::handleAppArgs({"orvane", "-flag"}, environment);
    }
};

// The platform's boolean reading of strings and numbers, seen through one flag.
TEST_F(TestsEnvironmentHandlerTest, ValuesReadAsTrueOrFalse) {
    struct Case {
        const char* name;
        std::optional<fnd::Value> value;
        bool truth;
    };
    // For \" +007\" the blank, the sign and both zeros are skipped and the 7 decides, giving true.
    // For \"0\" nothing is left after the zeros, giving false. The missing case puts no key into
    // the environment at all, which tests the lookup rather than the reading.
    const std::vector<Case> cases = {
        {"signed zeros", fnd::Value(" +007"), true},
        {"Yes", fnd::Value("Yes"), true},
        {"t", fnd::Value("t"), true},
        {"TRUE", fnd::Value("TRUE"), true},
        {"zero", fnd::Value("0"), false},
        {"no", fnd::Value("no"), false},
        {"empty", fnd::Value(""), false},
        {"missing", std::nullopt, false},
        {"number 2", fnd::Value(2), true},
        {"number -1", fnd::Value(-1), true},
        {"number 0", fnd::Value(0), false},
        {"false", fnd::Value("false"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment{{"TESTING", fnd::Value("YES")}};
        if (c.value) {
            environment["firstRunGuideShow"] = *c.value;
        }
        // Start from the opposite answer, so a flag left alone shows.
        AppWideSettings::setFirstRunGuideNeedShow(!c.truth);
        handle(environment);
        EXPECT_EQ(AppWideSettings::firstRunGuideNeedShow(), c.truth);
    }
}

// TESTING is tried as absent, \"0\" and \"no\"; each must stop the handler before its first write.
TEST_F(TestsEnvironmentHandlerTest, OutsideATestingEnvironmentNothingChanges) {
    for (const Environment& environment : {Environment{}, Environment{{"TESTING", fnd::Value("0")}},
                                           Environment{{"TESTING", fnd::Value("no")}}}) {
        Environment all = environment;
        // Each flag asks for the opposite of the value expected below, so a single write that
        // slips through fails the test.
        all["firstRunGuideShow"] = fnd::Value("NO");
        all["useiCloud"] = fnd::Value("YES");
        all["autoUpdateCurrency"] = fnd::Value("NO");
        all["requestLocalNotificationsDisabled"] = fnd::Value("YES");
        all["createTestAccount"] = fnd::Value("YES");
        handle(all);
        EXPECT_TRUE(AppWideSettings::firstRunGuideNeedShow());
        EXPECT_FALSE(env().systemiCloud);
        EXPECT_TRUE(env().systemRateUpdate);
        EXPECT_EQ(env().systemInfoWrites, 0);
        EXPECT_FALSE(NotificationPermissionHandler::isRequestPermissionsDisabled());
    }
}

TEST_F(TestsEnvironmentHandlerTest, ATestingEnvironmentSetsTheFlags) {
    handle({{"TESTING", fnd::Value("1")},
            {"firstRunGuideShow", fnd::Value("0")},
            {"useiCloud", fnd::Value("YES")},
            {"autoUpdateCurrency", fnd::Value("NO")},
            {"requestLocalNotificationsDisabled", fnd::Value("true")}});
    EXPECT_FALSE(AppWideSettings::firstRunGuideNeedShow());
    EXPECT_TRUE(env().systemiCloud);
    EXPECT_TRUE(AppWideSettings::askedUseiCloud());
    EXPECT_FALSE(env().systemRateUpdate);
    EXPECT_TRUE(NotificationPermissionHandler::isRequestPermissionsDisabled());

    // Missing keys read as false, except the rate update, which only a present key changes.
    env().systemRateUpdate = true;
    // The first call left useiCloud and the permission switch true, so this second call shows that
    // missing keys actively write false and do not merely leave a default in place.
    handle({{"TESTING", fnd::Value("1")}});
    EXPECT_FALSE(AppWideSettings::firstRunGuideNeedShow());
    EXPECT_FALSE(env().systemiCloud);
    EXPECT_TRUE(env().systemRateUpdate);
    EXPECT_FALSE(NotificationPermissionHandler::isRequestPermissionsDisabled());
}

// A profile of the profile list, as far as the list reads it.
class ListedProfile : public UserAccountRecord {
public:
    ListedProfile(std::string key, std::string name)
        : key_(std::move(key)), name_(std::move(name)) {}
    std::string primaryKey() const override { return key_; }
    std::string name() const override { return name_; }
    bool isLast() const override { return last_; }
    void setIsLast(bool last) override { last_ = last; }
    bool setPassword(const std::string&) override { return true; }

private:
    std::string key_;
    std::string name_;
    bool last_ = false;
};

// The least profile store that can add profiles, over the list's `account` rows.
class AddingProfileStore : public BaseLogic, public UserAccountStore, public UserAccountAdding {
public:
    AddingProfileStore(const std::shared_ptr<BaseProvider>& provider, std::string objectClass)
        : BaseLogic(provider, std::move(objectClass)) {}

    // Gives an empty list its first profile, already marked last, so that lastAccount has
    // something to return. With a row present it does nothing.
    void checkForAccount() override {
        if (rows("SELECT primaryKey FROM account").empty()) {
            provider()->executeSQL(
                "INSERT INTO account (primaryKey, name, isLast) VALUES (?, ?, 1)",
                {fnd::Value(fnd::makeUUIDString()), fnd::Value("Personal")});
        }
    }
    UserAccountRecordPtr getLastAccount() override {
        for (const auto& key : rows("SELECT primaryKey FROM account WHERE isLast=1")) {
            // The name column is not read here, so the key stands in as the name.
            auto profile = std::make_shared<ListedProfile>(key, key);
            profile->setIsLast(true);
            return profile;
        }
        return nullptr;
    }
    // Clears every mark before setting one, so the profile marked last before does not keep its
    // mark. If the list has no last profile, no row stays marked.
    void saveLastAccount() override {
        auto list = std::dynamic_pointer_cast<AccountDataProvider>(provider());
        provider()->executeSQL("UPDATE account SET isLast=0");
        if (auto last = list->lastAccount()) {
            provider()->executeSQL("UPDATE account SET isLast=1  WHERE primaryKey=?",
                                   {fnd::Value(last->primaryKey())});
        }
    }
    std::vector<UserAccountRecordPtr> allAccountForList() override { return {}; }
    void editAccount(const UserAccountRecordPtr&, bool) override {}
    void addAccount(const UserAccountRecordPtr& account, bool sendToiCloud) override {
        // Kept so that the test can check both how often a profile was added and whether syncing
        // was asked for.
        sentToSync.push_back(sendToiCloud);
        provider()->executeSQL("INSERT INTO account (primaryKey, name, isLast) VALUES (?, ?, ?)",
                               {fnd::Value(account->primaryKey()), fnd::Value(account->name()),
                                fnd::Value(account->isLast() ? 1 : 0)});
    }

    // The first column of every row of `sql`.
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> values;
        StatementPtr statement = provider()->prepareStatement(sql);
        // A second reference to the statement, used for reading the column and finalizing, so
        // neither depends on what `statement` holds after a step.
        const StatementPtr keep = statement;
        // 100 is SQLITE_ROW; any other result, the end of the rows or an error, ends the loop. A
        // statement that could not be prepared gives an empty list.
        while (statement && provider()->sqlite3_step(statement) == 100) {
            values.push_back(statementColumnString(keep, 0));
        }
        provider()->sqlite_finalize(keep);
        return values;
    }

    std::vector<bool> sentToSync;
};

// The one test of this program that opens the shared profile list, which lives for the process.
TEST_F(TestsEnvironmentHandlerTest, ACreatedProfileBecomesTheOpenAndLastOne) {
    testing::ScopedStorageHooks storage;
    // Registered before the list is opened, so that its logic object is an AddingProfileStore, as
    // the cast below requires.
    LogicFactory::shared().registerLogicClass<AddingProfileStore>(
        AccountDataProvider::kUserAccountClassName);
    auto accounts = AccountDataProvider::initSharedProvider();
    ASSERT_TRUE(accounts);
    auto& store = *std::dynamic_pointer_cast<AddingProfileStore>(accounts->accountLogic());
    const std::string firstKey = accounts->lastAccount()->primaryKey();
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(firstKey);
    ASSERT_TRUE(provider);
    // createNewAccount takes the provider from the list, so without this line it would add the
    // profile but open no database.
    accounts->setDataProvider(provider);

    // This call only sets up the observer, so the list still holds its one row until the
    // notification is posted.
    handle({{"TESTING", fnd::Value("YES")}, {"createTestAccount", fnd::Value("YES")}});
    EXPECT_EQ(store.rows("SELECT primaryKey FROM account").size(), 1u) << "made only when loaded";
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);

    // Exactly one marked row shows that the mark moved from the first profile to the new one and
    // was not just added.
    const auto keys = store.rows("SELECT primaryKey FROM account WHERE isLast=1");
    ASSERT_EQ(keys.size(), 1u);
    const std::string newKey = keys.front();
    EXPECT_NE(newKey, firstKey);
    EXPECT_EQ(store.rows("SELECT name FROM account WHERE primaryKey='" + newKey + "'"),
              std::vector<std::string>{newKey});
    // One entry means one addAccount call, and false means that it did not ask for syncing.
    EXPECT_EQ(store.sentToSync, std::vector<bool>{false});
    EXPECT_EQ(accounts->lastAccount()->primaryKey(), newKey);
    EXPECT_EQ(provider->accountPrimaryKey(), newKey);
    // The provider now works on the new profile's own database.
    EXPECT_TRUE(fs::exists(fnd::Sandbox::documents() / ("." + newKey) / "database.sql"));
    ASSERT_TRUE(provider->systemInfo());
    EXPECT_EQ(provider->databasePath(),
              fnd::Sandbox::documents() / ("." + newKey) / "database.sql");
    // The query can only run to its end if the new database already has its transactions table.
    EXPECT_EQ(provider->executeSQL("SELECT count(*) FROM transactions"), 101) << "SQLITE_DONE";

    // Asked once: a later load makes no further profile.
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    // Two rows are the first profile and the one made above; a third would mean that the observer
    // had survived its first call.
    EXPECT_EQ(store.rows("SELECT primaryKey FROM account").size(), 2u);

    // The list outlives this test, so the database is closed and the provider taken off the list
    // before the store class is unregistered.
    provider->closeDatabase();
    accounts->setDataProvider(nullptr);
    LogicFactory::shared().unregisterLogicClass(AccountDataProvider::kUserAccountClassName);
}

}  // namespace
}  // namespace orv
