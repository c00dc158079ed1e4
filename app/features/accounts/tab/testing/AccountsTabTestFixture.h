#pragma once

// Test support for the accounts tab (header only): the kit's test environment over a profile
// made from the application's template and opened as the open profile (its settings store, EUR
// the default currency, "Wallet" its first account), a screen hosting the tab's logic in the
// second tab of a tab bar in a key window, and recording online-banking and statement hooks.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/features/accounts/tab/MainBalanceViewLogic.h"
#include "app/features/accounts/tab/MainBalanceViewLogicDelegate.h"
#include "app/features/accounts/views/testing/AccountsViewsTestFixture.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The screen the tests host the logic in: a table filling its view; it records what the logic
// tells it.
class AccountsTestScreen : public ViewController, public MainBalanceViewLogicDelegate {
public:
    static constexpr const char* kClassName = "AccountsTestScreen";

    void viewDidLoad() override {
        ViewController::viewDidLoad();
        table = ui::create<ui::TableView>(view()->bounds());
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
        view()->addSubview(table);
        logic->setViewController(std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
        logic->setTableView(table);
        logic->setDelegate(
            std::dynamic_pointer_cast<MainBalanceViewLogicDelegate>(shared_from_this()));
        logic->didLoad();
        logic->localize();
    }
    void viewDidLayoutSubviews() override {
        ViewController::viewDidLayoutSubviews();
        if (logic) {
            logic->didLayoutSubviews();
        }
    }
    void viewDidAppear(bool animated) override {
        ViewController::viewDidAppear(animated);
        if (logic) {
            logic->didAppear();
        }
    }
    void viewDidDisappear(bool animated) override {
        ViewController::viewDidDisappear(animated);
        if (logic) {
            logic->didDisappear();
        }
    }

    void selectBalanceForOfx(const std::shared_ptr<Balance>& account) override {
        events.push_back("ofx " + (account ? account->name() : std::string("-")));
    }
    bool canDeselectBalance() override { return true; }
    std::shared_ptr<cg::Image> createBackgroundChartView() override { return nullptr; }
    std::shared_ptr<ui::ViewController> rootChartViewController() override { return nullptr; }
    void openEditViewControllerForBalance(const std::shared_ptr<Balance>& account,
                                          bool isEditing) override {
        opened.push_back(account);
        events.push_back(std::string(isEditing ? "edit " : "new ") +
                         (account ? account->name() : std::string("-")));
    }
    void addOnlineAccounts() override { events.push_back("online"); }
    void showBalanceTransactions(const std::shared_ptr<Balance>& account) override {
        events.push_back("show " + (account ? account->name() : std::string("-")));
    }
    void dataDidChanged() override { ++loads; }
    void clearData() override { events.push_back("clear"); }
    void setEditState() override { events.push_back("editState"); }
    void setEditButtonEnabled(bool enabled) override {
        events.push_back(enabled ? "editEnabled" : "editDisabled");
    }
    void balanceCountChange(int64_t count) override { counts.push_back(count); }

    std::shared_ptr<MainBalanceViewLogic> logic = std::make_shared<MainBalanceViewLogic>();
    std::shared_ptr<ui::TableView> table;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<Balance>> opened;
    std::vector<int64_t> counts;
    int loads = 0;
};

class AccountsTabTest : public AccountsViewsTest {
protected:
    explicit AccountsTabTest(Measurer measurer = Measurer::FixedWidth,
                             const ui::Environment& environment = ui::Environment::phone())
        : AccountsViewsTest(measurer, environment) {
        // The profile's own account logic replaces the views' fake.
        LogicFactory::shared().unregisterLogicClass("Balance");
        registerAccountLogicsAgain();
    }

    void SetUp() override {
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        storageHooks_ = std::make_unique<ScopedStorageHooks>();
        JournalHooks journalHooks;
        journalHooks.cloud = cloud_;
        JournalHooks::setCurrent(journalHooks);
        ASSERT_TRUE(openTemplateProfile(profileKey));
        openProfile();
        ASSERT_TRUE(provider);
        ASSERT_EQ(provider->executeSQL(
                      "INSERT OR REPLACE INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                      "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
                  SQLITE_DONE);
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        currencies->clearArrays();
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        model_.environment->currency = currencies->getDefaultCurrency();
        balances = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(balances);
        // A new profile's first account.
        ASSERT_TRUE(balances->fillNewDatabase().ok());
    }
    void TearDown() override {
        if (window) {
            window->setRootViewController(nullptr);
        }
        screen.reset();
        tabs.reset();
        window.reset();
        settle();
        closeProfileAndSettle(provider);
        storageHooks_.reset();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
    }

    void openProfile() {
        provider = DatabaseProvider::initWithAccountPrimaryKey(profileKey);
        model_.environment->provider = provider;
    }

    static void registerAccountLogicsAgain() { BalanceLogic::registerLogic(); }

    // An account saved as the editor saves it, with its opening balance.
    std::shared_ptr<Balance> addAccount(const std::string& name, int32_t kind, double sum,
                                        bool hidden = false) {
        auto made = Balance::create();
        made->setBalanceType(kind);
        auto status = balances->saveObject(
            made, name, made->defaultImageName().value_or(""), "",
            provider->getLogic<CurrencyLogic>()->getDefaultCurrency(), sum, 0, true, false, false);
        EXPECT_TRUE(status.ok()) << name;
        if (hidden) {
            EXPECT_TRUE(balances->hideObject(made).ok()) << name;
        }
        return made;
    }

    // The screen in the second tab of a tab bar in the key window, shown.
    void showScreen(bool settleAfter = true) {
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        screen = ui::create<AccountsTestScreen>();
        auto other = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        screenTab = ui::create<ui::NavigationController>(screen);
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers({other, screenTab}, false);
        tabs->setSelectedIndex(1);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        shell().setWindow(window);
        shell().setMainTabbarControllerView(tabs->view());
        if (settleAfter) {
            settle();
        } else {
            ui::testing::runUntilIdle();
        }
    }

    // Runs the loads, the sum recounts and the light refreshes they cause until quiet.
    void settle() {
        for (int round = 0; round < 6; ++round) {
            if (balances) {
                balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
                balances->statusQueue()->waitUntilAllOperationsAreFinished();
            }
            if (screen && screen->logic) {
                screen->logic->waitForLoads();
            }
            ui::testing::runUntilIdle();
        }
    }

    // The names of the rows of each table section, as the table shows them.
    std::vector<std::vector<std::string>> tableRows() {
        std::vector<std::vector<std::string>> out;
        auto& table = *screen->table;
        table.reloadData();
        for (int64_t section = 0; section < table.numberOfSections(); ++section) {
            std::vector<std::string> names;
            for (int64_t row = 0; row < table.numberOfRowsInSection(section); ++row) {
                auto account =
                    screen->logic->objectForIndexPath(ui::IndexPath::forRow(row, section));
                names.push_back(account ? account->name() : "-");
            }
            out.push_back(names);
        }
        return out;
    }

    int64_t count(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        int64_t value = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnInt64(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    double number(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        double value = 0;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    const std::string profileKey = fnd::makeUUIDString();
    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<BalanceLogic> balances;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ui::NavigationController> screenTab;
    std::shared_ptr<AccountsTestScreen> screen;

private:
    ProfileDatabaseHooks savedDatabaseHooks_;
    std::unique_ptr<ScopedStorageHooks> storageHooks_;
    std::shared_ptr<FakeCloudSending> cloud_ = std::make_shared<FakeCloudSending>();
};

}  // namespace orv::testing
