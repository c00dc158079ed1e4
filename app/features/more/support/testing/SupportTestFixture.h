/*
 * Gives support tests a running slice of the application and ways to look at what a flow left
 * behind. SetUp builds on the ledger fixture, which has to come first, and swaps process-wide
 * services for test ones; TearDown hands them back once queued work has run out. Tests make
 * bank-bound accounts through boundAccount, which passes the two fakes to the real balance logic.
 * Results are then read from outside the flow: alerts from the recorder, file names from the disk,
 * and profile rows through a separate SQLite connection.
 */
#pragma once

// Test support (header only): a profile database made from the application's template, open
// on a real profile list that is the backups' list, in a phone window with the kit's fake shell
// and test theme, the general and online-banking logs configured in the sandbox, and a
// recording application delegate for the alerts.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/domain/backup/BackupFaultPoints.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/banking/core/OVOnlineBankingLoggerConfigurator.h"
#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/OVDefaultLoggerConfigurator.h"
#include "app/core/foundation/log/OVLogService.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/kit/services/AppAlerts.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::testing {

class SupportFakeBank : public OBBank {
public:
    SupportFakeBank(std::string code, int32_t source) : code_(std::move(code)), source_(source) {}
    std::string name() const override { return code_ + " Bank"; }
    std::string bankCode() const override { return code_; }
    int32_t source() const override { return source_; }
    std::string sourceName() const override {
        static const char* kNames[] = {"None", "Salt Edge", "Salt Edge Partners", "Plaid"};
        // The range check comes before the array is indexed, so a source outside 1 to 3 never
        // reads past it. Source 2 gives "Salt Edge Partners"; 0, 4 and -1 all give "None".
        return source_ >= 1 && source_ <= 3 ? kNames[source_] : "None";
    }

private:
    std::string code_;
    int32_t source_;
};

class SupportFakeBankAccount : public fnd::Object, public OBAccount {
public:
    SupportFakeBankAccount(std::string identifier, std::string name, std::string bankCode,
                           int32_t source)
        : identifier_(std::move(identifier)),
          name_(std::move(name)),
          bank_(std::make_shared<SupportFakeBank>(std::move(bankCode), source)) {}
    std::optional<std::string> identifier() const override { return identifier_; }
    std::optional<std::string> name() const override { return name_; }
    std::optional<std::string> accountName() const override { return name_; }
    std::optional<std::string> type() const override { return std::string("checking"); }
    std::shared_ptr<OBBank> bank() const override { return bank_; }
    // From here on the answers are fixed and describe an account with no history: no dates, login
    // or owner, zero sums and nothing in progress. A test that needs another value has to override
    // the method.
    std::optional<fnd::Date> createdDate() const override { return std::nullopt; }
    bool needEnterCode() const override { return false; }
    bool isFinished() const override { return false; }
    std::optional<std::string> customerHash() const override { return std::nullopt; }
    double loadedSum() const override { return 0; }
    std::optional<fnd::Date> loadDate() const override { return std::nullopt; }
    bool isCalculated() const override { return false; }
    double pendingSum() const override { return 0; }
    bool showRunningBalance() const override { return false; }
    std::optional<std::string> loginId() const override { return std::nullopt; }
    std::optional<std::string> accountOwnerUserId() const override { return std::nullopt; }
    bool isLoading() const override { return false; }
    // The value is dropped, so isLoading() stays false even after a caller sets it to true.
    void setIsLoading(bool) override {}

private:
    std::string identifier_;
    std::string name_;
    std::shared_ptr<SupportFakeBank> bank_;
};

// The application's alerts as the support flows see them: recorded, not shown.
struct RecordingAlerts {
    // Kept in the order they were presented. SetUp makes a new recorder for each test, so counts
    // start at zero.
    std::vector<std::shared_ptr<OVAlertModel>> alerts;
};

// Much of what SetUp installs is process-wide and would leak into the next test, so anything added
// there needs its reset in TearDown. A derived fixture that overrides either method must still
// call this one.
class SupportTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // A fixed zone and locale keep dates and number formats the same on every machine that
        // runs the tests.
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::Locale::setCurrentLocale(fnd::Locale("de_DE"));
        scope_ = std::make_unique<ui::testing::EnvironmentScope>(ui::Environment::phone());
        shell_ = std::make_shared<FakeShell>();
        theme_ = std::make_shared<TestThemeSource>();
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(theme_);
        ActivityManager::resetSharedInstance();
        ui::MailComposeViewController::setCanSendMail(true);

        accounts_ = AccountDataProvider::create();
        ASSERT_TRUE(accounts_);
        // The cast gives null if the logic is of another class; the assertion then ends SetUp and
        // the test body is not run.
        store_ = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts_->accountLogic());
        ASSERT_TRUE(store_);
        profile_ = UserAccount::create();
        profile_->setPrimaryKey(profileKey);
        profile_->setName("Home Budget");
        ASSERT_TRUE(store_->addAccount(profile_, false, false));
        accounts_->setLastAccount(profile_);
        // Saving comes after setLastAccount, so that the choice just made is the one saved.
        store_->saveLastAccount();
        accounts_->setDataProvider(provider);
        Backuper::setProfileList(accounts_);

        // Loggers left from earlier are removed first, so that only the two configured here are
        // set up for the test.
        LogFramework::sharedInstance().removeAllLoggers();
        OVLogService::sharedInstance().configureLoggers(
            {std::make_shared<OVDefaultLoggerConfigurator>(),
             std::make_shared<OVOnlineBankingLoggerConfigurator>()});

        alerts_ = std::make_shared<RecordingAlerts>();
        // The lambda holds its own reference to the recorder, so an alert presented late still has
        // somewhere to go even if the fixture's member is gone.
        AppAlerts::setPresenter([alerts = alerts_](const std::shared_ptr<OVAlertModel>& model) {
            alerts->alerts.push_back(model);
        });

        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        shell_->setWindow(window);
    }

    void TearDown() override {
        // Queued work is finished while the window, the fault handler and the alert presenter are
        // still in place, because it may still use them. The loop runs again after the window is
        // released, to let work caused by that end too.
        fnd::testing::settleQueues();
        ui::testing::runUntilIdle();
        BackupFaultPoints::setHandler({});
        navigation.reset();
        window.reset();
        ui::testing::runUntilIdle();
        AppAlerts::setPresenter(nullptr);
        LogFramework::sharedInstance().removeAllLoggers();
        // Backups let go of the profile list before its database is closed on the next line.
        Backuper::setProfileList(nullptr);
        accounts_->closeDatabase();
        ActivityManager::resetSharedInstance();
        ui::MailComposeViewController::setCanSendMail(false);
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
        scope_.reset();
        fnd::Locale::resetCurrentLocale();
        fnd::TimeZone::resetDefaultTimeZone();
        LedgerTest::TearDown();
    }

    // A new cash account bound to a bank account of `bankCode` and `source`.
    std::shared_ptr<Balance> boundAccount(const std::string& name, const std::string& bankCode,
                                          int32_t source, const std::string& identifier) {
        auto account = Balance::create();
        account->setName(name);
        auto balances = provider->getLogic<BalanceLogic>();
        EXPECT_TRUE(balances);
        const fnd::Status bound = balances->setOnlineAccount(
            std::make_shared<SupportFakeBankAccount>(identifier, name, bankCode, source), account);
        // The error is read only when the binding failed. A failure marks the test as failed but
        // the account is still returned, since gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(bound.ok()) << (bound.ok() ? "" : bound.error().localizedDescription() + " " + bound.error().domain + " " + std::to_string(bound.error().code));
        return account;
    }

    // Names at the top of a folder, sorted.
    static std::vector<std::string> namesIn(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code passed, a folder that is missing or cannot be opened gives an empty
        // list instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no set order, so sorting lets tests compare against a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The profile list's rows, read with plain SQL.
    std::vector<std::string> profileRows() const {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        const auto path = accounts_->databasePath().value_or(std::filesystem::path());
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, so it is closed on this
            // path as well.
            sqlite3_close(db);
            return rows;
        }
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT primaryKey, name FROM account ORDER BY primaryKey", -1,
                           &statement, nullptr);
        // The statement stays null when the query cannot be prepared, for example without an
        // account table; the loop is then skipped and the result is empty.
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            // Key and name are joined by a bar: key "k1" with name "Home Budget" reads "k1|Home
            // Budget".
            rows.push_back(std::string(reinterpret_cast<const char*>(
                               sqlite3_column_text(statement, 0))) +
                           "|" +
                           reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccountSyncLogic> store_;
    std::shared_ptr<UserAccount> profile_;
    std::shared_ptr<RecordingAlerts> alerts_;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;

private:
    // Held by pointer so that the phone environment begins and ends at chosen points in SetUp and
    // TearDown, not with the fixture's own lifetime.
    std::unique_ptr<ui::testing::EnvironmentScope> scope_;
    std::shared_ptr<FakeShell> shell_;
    std::shared_ptr<TestThemeSource> theme_;
};

}  // namespace orv::testing
