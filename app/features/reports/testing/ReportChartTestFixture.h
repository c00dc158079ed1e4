/*
 * Builds a complete profile in SetUp, lets a test drive the report screens over it, and takes it
 * down again in TearDown. SetUp fixes the time zone, locale and clock first, then installs the
 * hooks the storage and settings code consults, opens the database, and writes the currency and
 * the ledger. Tests open a screen, call settle so that background loads land, and compare figures
 * with sqlSum, which reads the database without going through the screens. The settings
 * environment is shared state: it is registered before the profile opens and receives its handler
 * afterwards.
 */
#pragma once

// Test support for the pie and bar report screens (header only): a profile made from the
// application's template, opened as the open profile with its settings, holding the March 2025
// ledger the screens are checked on (clock on 20 March 2025, en_US, UTC):
// - income "Salary" 3,000.00 on 1 March;
// - expense "Food" 450.00 in three transactions (100.00, 150.00, 200.00 on 5, 10, 15 March);
// - expense "Rent" 1,200.00 on 2 March;
// - outside the period: "Rent" 999.00 on 28 February.
// The report period is March 2025 (a custom period). The real income and expense screen is
// registered under its identifier; the other reports stay stand-ins.

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/features/reports/ReportFactViewController.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/features/reports/testing/ReportsScreenTestFixture.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/Statement.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv::testing {

// Answers the settings code from plain fields, so a test can change the answers in the middle of a
// run. The fixture keeps its own pointer to the object it registers, which is how setProfileShared
// takes effect at once.
class ChartProfileEnvironment : public SettingsEnvironment {
public:
    // Null until SetUp has opened the profile, and null again before TearDown closes it, so
    // lookups during the closing no longer reach the handler.
    std::shared_ptr<BaseSettingsHandler> handler;
    // Whether the open profile counts as shared with other users.
    bool shared = false;
    bool isCurrentProfileShared() override { return shared; }
    std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() override { return handler; }
};

// A subclass that overrides SetUp must call this one before it touches the ledger, because
// provider, currency and account are null until then.
class ReportChartTest : public ReportsScreenTest {
protected:
    explicit ReportChartTest(Measurer measurer = Measurer::FixedWidth,
                             const ui::Environment& environment = ui::Environment::phone())
        : ReportsScreenTest(measurer, environment) {}

    void SetUp() override {
        ReportsScreenTest::SetUp();
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("UTC"));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        // The time moves only when a manual clock is installed; with another kind of clock the
        // cast gives null and the time is left alone.
        if (auto clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed())) {
            clock->setNow(fnd::testing::utc(2025, 3, 20, 12));
        }
        ControllerRegistry::add(ReportFactViewController::kClassName,
                                []() -> std::shared_ptr<ui::ViewController> {
                                    return ReportFactViewController::instantiate();
                                });
        // Taken before the storage hooks and the settings registration below, so that TearDown
        // puts back what was there before this test.
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        storageHooks_ = std::make_unique<ScopedStorageHooks>();
        SettingsHandler::registerWithProfileDatabases();
        SettingsEnvironment::setShared(environment_);
        // Installed before the profile opens, so that writes made while the ledger is built
        // already find the fake cloud.
        JournalHooks journalHooks;
        journalHooks.cloud = cloud_;
        JournalHooks::setCurrent(journalHooks);
        provider = openTemplateProfile(profileKey_);
        ASSERT_TRUE(provider);
        ASSERT_TRUE(provider->reopenDatabase());
        model_.environment->provider = provider;
        settings = std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler());
        ASSERT_TRUE(settings);
        // From here on the shared environment can hand out the open profile's settings; the
        // handler exists only once the database is open.
        environment_->handler = settings;
        // The profile's default currency: US dollars.
        ASSERT_EQ(provider->executeSQL("DELETE FROM `currency` WHERE `key` = 'USD'"), 101);
        // The delete above leaves no USD row, whether or not the template had one, so this insert
        // gives exactly one. 101 is SQLite's SQLITE_DONE: both statements must run to their end.
        ASSERT_EQ(provider->executeSQL(
                      "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                      "`isFavorite`) VALUES ('USD', 'US dollar', '$', 1, 1, 1)"),
                  101);
        // Read after the insert, so the default found is the dollar row just written. It must be
        // set before buildLedger, which gives it to the account.
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        currency = currencies->getDefaultCurrency();
        ASSERT_TRUE(currency);
        model_.environment->currency = currency;
        buildLedger();
        // Amounts always with their cents.
        AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(true);
        // Both dates are midnight UTC, so the end is the start of 31 March. The latest entry of
        // the built ledger is on 15 March, so none of its figures depends on how that last day is
        // counted.
        settings->setReportsPeriodType(0);
        settings->setReportsCustomBeginDate(fnd::testing::utc(2025, 3, 1));
        settings->setReportsCustomEndDate(fnd::testing::utc(2025, 3, 31));
    }

    void TearDown() override {
        // The base detaches the window's root first, so the screens leave the window while the
        // profile is still open. The idle run below then lets work they queued on the main loop
        // finish before the database closes.
        ReportsScreenTest::TearDown();
        ControllerRegistry::remove(ReportFactViewController::kClassName);
        ui::testing::runUntilIdle();
        environment_->handler.reset();
        // Null when SetUp stopped early: GoogleTest runs TearDown after a fatal failure in SetUp
        // too.
        if (provider) {
            closeProfileAndSettle(provider);
        }
        SettingsEnvironment::setShared(nullptr);
        // The scoped hooks end before the saved ones return; the other way round, their ending
        // could undo the restored value.
        storageHooks_.reset();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
        fnd::TimeZone::resetDefaultTimeZone();
        fnd::Locale::resetCurrentLocale();
    }

    std::shared_ptr<Categories> addCategory(const std::string& name, int64_t flow) {
        auto category = Categories::create();
        category->setName(name);
        category->setFlowType(flow);
        category->setImageName("107");
        EXPECT_TRUE(categoryLogic()->addObject(category).ok());
        return category;
    }

    // Posts on `account`, so buildLedger must have created it. The category is required here,
    // unlike in addOn of the derived fixture, which takes null.
    std::shared_ptr<Transaction> addTransaction(int32_t kind,
                                                const std::shared_ptr<Categories>& category,
                                                fnd::Date date, double sum) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(kind);
        t->setDate(date);
        t->setSum(sum);
        t->setCashFlow(account);
        t->setSplitArray({});
        // The single category gets the whole sum. sqlSum reads split lines, so an amount set only
        // on the transaction would not show up there.
        t->addCategories(category)->setSum(sum);
        TransactionChangeFlags flags;
        flags.sendICloud = false;
        flags.checkOpening = false;
        EXPECT_TRUE(transactionLogic()->addTransaction(t, flags).ok());
        return t;
    }

    std::shared_ptr<CategoryLogic> categoryLogic() { return provider->getLogic<CategoryLogic>(); }
    std::shared_ptr<TransactionLogic> transactionLogic() {
        return provider->getLogic<TransactionLogic>();
    }

    // The account and the categories come first because the transactions refer to them. March
    // comes to 3,000 of income and 1,200 + 450 = 1,650 of expenses, which leaves 1,350.
    void buildLedger() {
        auto balances = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(balances);
        account = Balance::create();
        account->setName("Cash");
        account->setBalanceType(0);
        account->setCurrency(currency);
        ASSERT_TRUE(balances->addObject(account, {.perform = false, .sendICloud = false}).ok());
        salary = addCategory("Salary", Categories::kIncome);
        food = addCategory("Food", Categories::kExpense);
        rent = addCategory("Rent", Categories::kExpense);
        addTransaction(Transaction::kIncome, salary, fnd::testing::utc(2025, 3, 1, 9), 3000);
        addTransaction(Transaction::kExpense, rent, fnd::testing::utc(2025, 3, 2, 9), 1200);
        addTransaction(Transaction::kExpense, food, fnd::testing::utc(2025, 3, 5, 9), 100);
        addTransaction(Transaction::kExpense, food, fnd::testing::utc(2025, 3, 10, 9), 150);
        addTransaction(Transaction::kExpense, food, fnd::testing::utc(2025, 3, 15, 9), 200);
        // Checks the lower edge of the period: counted by mistake, it would raise the March "Rent"
        // from 1,200 to 2,199.
        addTransaction(Transaction::kExpense, rent, fnd::testing::utc(2025, 2, 28, 9), 999);
    }

    // A figure of the ledger by plain SQL: the March sum of the category's split lines, without
    // deleted transactions.
    double sqlSum(const std::string& categoryKey) {
        // The range is half open, from 1740787200 up to but not including 1743465600, so all of 31
        // March counts. "Food" gives 100 + 150 + 200 = 450.
        const std::string sql =
            "SELECT TOTAL(s.sum) FROM `transactions` t JOIN `splitTransaction` s ON "
            "s.transactionsPrimaryKey = t.primaryKey WHERE t.isDeleted = 0 AND t.date >= " +
            std::to_string(int64_t(fnd::testing::utc(2025, 3, 1).timeIntervalSince1970())) +
            " AND t.date < " +
            std::to_string(int64_t(fnd::testing::utc(2025, 4, 1).timeIntervalSince1970())) +
            " AND s.categoryPrimaryKey = '" + categoryKey + "'";
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        // TOTAL answers 0.0 when no line matches, so -1 can only mean that the statement was not
        // prepared or gave no row, never an empty category.
        double value = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    // Lets the queued loads finish and their results reach the main thread.
    void settle(const std::shared_ptr<BarPieChartViewController>& screen = nullptr) {
        // One pass is not enough, because a result delivered on the main thread may queue another
        // load. Four rounds also move the test time on by 4 × 0.5 = 2.
        for (int round = 0; round < 4; ++round) {
            ui::testing::runUntilIdle();
            // Walks the whole stack, not just the top, so a report below a pushed level finishes
            // its loads too. Only income and expense reports are found this way; another chart
            // screen must be passed as `screen`.
            for (const auto& candidate : navigation
                                             ? navigation->viewControllers()
                                             : std::vector<std::shared_ptr<ui::ViewController>>{}) {
                if (auto fact = std::dynamic_pointer_cast<ReportFactViewController>(candidate)) {
                    if (fact->dataSource()) {
                        fact->dataSource()->loadDataQueue()->waitUntilAllOperationsAreFinished();
                    }
                    fact->loadQueue().waitUntilAllOperationsAreFinished();
                }
            }
            if (screen) {
                screen->loadQueue().waitUntilAllOperationsAreFinished();
            }
            // The waits above end when the workers do; their results still have to be run on the
            // main loop.
            ui::testing::runUntilIdle();
            ui::testing::advance(0.5);
        }
    }

    // Taps each legend row of the level on top in turn, going back after each, and checks that a
    // row shows the disclosure arrow exactly when its tap opens something (a screen pushed or
    // presented). Answers the first row that opened one, or -1.
    int64_t expectArrowsAgreeWithTaps(const std::function<void()>& settleLevel) {
        auto level =
            std::dynamic_pointer_cast<BarPieChartViewController>(navigation->topViewController());
        // EXPECT with an early return, since a GoogleTest ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(level);
        if (!level) {
            return -1;
        }
        int64_t first = -1;
        const auto count = static_cast<int64_t>(level->reportItems().size());
        for (int64_t row = 0; row < count; ++row) {
            SCOPED_TRACE("row " + std::to_string(row) + " " + level->itemAtIndex(row)->name());
            auto legend = level->pieChartLegend();
            auto cell = legend ? std::dynamic_pointer_cast<BaseTableCell>(
                                     legend->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)))
                               : nullptr;
            EXPECT_TRUE(cell);
            if (!cell) {
                continue;
            }
            // Both must hold: the accessory type, and the cell's own indicator as the view
            // actually shown.
            const bool arrow =
                cell->accessoryType() == ui::TableViewCellAccessoryType::DisclosureIndicator &&
                cell->accessoryView() == cell->accessoryDisclosureIndicatorView();
            // Taken before the tap to tell a push from no change: with the list and the report on
            // the stack it is 2, and a pushed level makes it 3.
            const size_t depth = navigation->viewControllers().size();
            tapAndSettle("report.legend." + std::to_string(row));
            settleLevel();
            const bool presented = level->presentedViewController() != nullptr;
            const bool opened = presented || navigation->viewControllers().size() > depth;
            EXPECT_EQ(arrow, opened);
            if (!opened) {
                continue;
            }
            // Keeps the earliest row: if rows 1 and 3 open something, the answer is 1.
            if (first < 0) {
                first = row;
            }
            // Returns to the same level either way, so the next row is tapped on it and not on the
            // screen just opened.
            if (presented) {
                level->dismissViewControllerAnimated(false, nullptr);
            } else {
                navigation->popToViewController(level, false);
            }
            settleLevel();
        }
        return first;
    }

    // The income and expense report opened from the report list's row, loaded.
    std::shared_ptr<ReportFactViewController> openFactReport() {
        // The result is null, with a failure recorded, when the tap did not bring up this report;
        // callers must check before using it.
        showList();
        tapAndSettle("reports.row.1");
        settle();
        auto screen =
            std::dynamic_pointer_cast<ReportFactViewController>(navigation->topViewController());
        EXPECT_TRUE(screen);
        return screen;
    }

    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<SettingsHandler> settings;
    std::shared_ptr<Currency> currency;
    std::shared_ptr<Balance> account;
    std::shared_ptr<Categories> salary;
    std::shared_ptr<Categories> food;
    std::shared_ptr<Categories> rent;

protected:
    void setProfileShared(bool shared) { environment_->shared = shared; }
    // Whether the model's environment has the profile open (it has from the set-up on).
    void setProfileOpen(bool open) { model_.environment->provider = open ? provider : nullptr; }

private:
    // GoogleTest makes a new fixture object for each test, so each gets a profile key of its own.
    std::string profileKey_ = fnd::makeUUIDString();
    std::shared_ptr<ChartProfileEnvironment> environment_ =
        std::make_shared<ChartProfileEnvironment>();
    ScopedModelEnvironment model_;
    ProfileDatabaseHooks savedDatabaseHooks_;
    // Held by pointer so that TearDown can end the hooks at a chosen point rather than when the
    // fixture is destroyed.
    std::unique_ptr<ScopedStorageHooks> storageHooks_;
    std::shared_ptr<FakeCloudSending> cloud_ = std::make_shared<FakeCloudSending>();
};

}  // namespace orv::testing
