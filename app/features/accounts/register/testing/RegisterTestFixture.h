/*
 * Gives a register test a profile database, a register on screen and a second reckoning of its
 * balances. The constructor puts the logics, hooks and segues in place; SetUp then opens the
 * profile and fills provider, balances, transactions and wallet. A test adds its rows, calls
 * showRegister and uses logic() only after that. Loads run on queues, so a change needs settle()
 * before its outcome is read. The segues leave the controllers they create in the fixture, where a
 * test finds what the register passed on, and recount sums the stored rows apart from the
 * register's own figures.
 */
#pragma once

// Test support for the account register (header only): the kit's test environment over a
// profile made from the application's template ("Wallet" its first account, EUR the default
// currency), the register screen in the second tab of a tab bar in a key window, recording
// online-banking hooks with an import log, and stand-ins for the editor and the add flow,
// registered under their segues, that save through the ledger as the real ones do.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/views/testing/AccountsViewsTestFixture.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The online-banking hooks with an import log the test fills.
class RegisterScreenHooks : public RecordingScreenHooks {
public:
    // Answers with the same list whichever account is asked about; the list is empty until a test
    // fills it.
    std::vector<std::shared_ptr<Transaction>> lastImportedTransactionsArray(
        const std::shared_ptr<Balance>&) override {
        return lastImported;
    }
    std::vector<std::shared_ptr<Transaction>> duplicateTransactionArray(
        const std::shared_ptr<Balance>&) override {
        return duplicates;
    }
    // Recorded as text, for example "manualSelectBalance Wallet". The account's name is read here,
    // so account must not be null; the transaction is not recorded.
    void manualSelectBalance(const std::shared_ptr<Balance>& account,
                             const std::shared_ptr<Transaction>&) override {
        calls.push_back("manualSelectBalance " + account->name());
    }
    std::vector<std::shared_ptr<Transaction>> lastImported;
    std::vector<std::shared_ptr<Transaction>> duplicates;
};

// The editor as the register opens it: records what it was given.
class FakeEditor : public ViewController, public TransactionEditing {
public:
    static constexpr const char* kClassName = "FakeEditor";
    // An object of another kind leaves item null, so a test that finds it set also knows that a
    // transaction was handed over.
    void setItem(const fnd::ObjectPtr& transaction) override {
        item = std::dynamic_pointer_cast<Transaction>(transaction);
    }
    // The register's Copy arrives here; a test compares this object's key and account with those
    // of the row it was copied from.
    void setItemEditing(const fnd::ObjectPtr& transaction) override {
        editing = std::dynamic_pointer_cast<Transaction>(transaction);
    }
    void setCategoryOrTransactionType(const fnd::ObjectPtr&) override {}
    void setRootViewController(std::weak_ptr<ui::ViewController>) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> value) override {
        delegate = std::move(value);
    }
    std::shared_ptr<Transaction> item;
    std::shared_ptr<Transaction> editing;
    std::weak_ptr<TransactionViewControllerDelegate> delegate;
};

// The add flow: the test picks a category and types an amount; the flow saves the new expense
// on the account it was opened from through the ledger's user save, as the real flow's editor
// does.
class FakeAddFlow : public ViewController, public TransactionAddFlow {
public:
    static constexpr const char* kClassName = "FakeAddFlow";
    // The empty setters only satisfy the interface: of all that the register hands over, save()
    // uses nothing but account.
    void setCashFlow(const fnd::ObjectPtr&) override {}
    void setOpenByBalance(bool) override {}
    void setOpenBalanceList(bool) override {}
    void setAsset(const fnd::ObjectPtr&) override {}
    void setLiability(const fnd::ObjectPtr&) override {}
    void setTransactionTypePreset(int32_t) override {}
    void setParentCategory(const fnd::ObjectPtr& category) override {
        parentCategory = std::dynamic_pointer_cast<Categories>(category);
    }
    // The account the flow was opened from comes in here. save() books on it, so this must have
    // run before.
    void setGuideValue(const fnd::ObjectPtr& value) override {
        account = std::dynamic_pointer_cast<Balance>(value);
    }
    void setSkipStepSelectCategory(bool) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate>) override {}

    // Builds one expense with a single line for the whole amount: 12.5 gives a sum of 12.5 and one
    // line of 12.5 under the category. The amount is passed without a minus, since the type makes
    // it an outflow. The ledger's answer is returned for the test to assert.
    bool save(TransactionLogic& logic, const std::shared_ptr<Categories>& category, double amount,
              fnd::Date date) {
        auto made = Transaction::create();
        made->setTransactionClassType(Transaction::kClassRegistered);
        made->setTransactionTypeIdentifier(Transaction::kExpense);
        made->setCashFlow(account);
        made->setSum(amount);
        made->setDate(date);
        made->setSplitArray({});
        made->addCategories(category)->setSum(amount);
        return logic.saveTransaction(made, nullptr);
    }
    std::shared_ptr<Balance> account;
    std::shared_ptr<Categories> parentCategory;
};

class RegisterTest : public AccountsViewsTest {
protected:
    // Text measuring and device are fixed at construction, so a subclass picks them in its
    // initializer list; the defaults are fixed-width text and a phone.
    explicit RegisterTest(Measurer measurer = Measurer::FixedWidth,
                          const ui::Environment& environment = ui::Environment::phone())
        : AccountsViewsTest(measurer, environment) {
        // The registration already held under Balance is removed first, so that getLogic in SetUp
        // yields a BalanceLogic.
        LogicFactory::shared().unregisterLogicClass("Balance");
        BalanceLogic::registerLogic();
        AccountsScreenHooks::setShared(registerHooks);
        ui::Segues::add(TransactionEditing::kEditSegue,
                        [this](const std::shared_ptr<ui::ViewController>& source) {
                            editor = ui::create<FakeEditor>();
                            return std::make_shared<ui::StoryboardSegue>(TransactionEditing::kEditSegue,
                                                                         source, editor);
                        });
        ui::Segues::add(TransactionAddFlow::kAddSegue,
                        [this](const std::shared_ptr<ui::ViewController>& source) {
                            addFlow = ui::create<FakeAddFlow>();
                            return std::make_shared<ui::StoryboardSegue>(TransactionAddFlow::kAddSegue,
                                                                         source, addFlow);
                        });
    }

    void SetUp() override {
        // Taken before the lines below can change the hooks, so that TearDown can put back what
        // was there before the test.
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        storageHooks_ = std::make_unique<ScopedStorageHooks>();
        JournalHooks journalHooks;
        journalHooks.cloud = cloud_;
        // The fake sender is in place before the profile is opened, so the opening already runs
        // with it.
        JournalHooks::setCurrent(journalHooks);
        // A failed assertion ends SetUp, and GoogleTest then skips the test body, so tests may
        // take provider and wallet as set. TearDown runs all the same, which is why it and
        // settle() check for null.
        ASSERT_TRUE(openTemplateProfile(profileKey));
        provider = DatabaseProvider::initWithAccountPrimaryKey(profileKey);
        model_.environment->provider = provider;
        ASSERT_TRUE(provider);
        // Replaces a row that already has the key EUR and makes it the default at rate 1.
        // SQLITE_DONE is the success code of a statement that yields no rows.
        ASSERT_EQ(provider->executeSQL(
                      "INSERT OR REPLACE INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                      "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
                  SQLITE_DONE);
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        // The row above was written past the currency logic, so its arrays are cleared before it
        // is asked for the default; otherwise it could answer from what it had loaded earlier.
        currencies->clearArrays();
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        model_.environment->currency = currencies->getDefaultCurrency();
        balances = provider->getLogic<BalanceLogic>();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(balances && transactions);
        ASSERT_TRUE(balances->fillNewDatabase().ok());
        auto cash = balances->activeAccounts(Balance::kCashFlow);
        ASSERT_FALSE(cash.empty());
        // front() is undefined on an empty vector, hence the assertion before it.
        wallet = cash.front();
    }
    // Takes things down from the outside in: the window lets go of its root, the screens and the
    // window are released, and settle() drains the ledger's queues while the profile is still
    // open. With screen already null, it skips the screen's loads. Only then is the profile
    // closed, and the database hooks are put back last, so the closing still runs under the test's
    // own.
    void TearDown() override {
        if (window) {
            window->setRootViewController(nullptr);
        }
        screen.reset();
        editor.reset();
        addFlow.reset();
        tabs.reset();
        window.reset();
        settle();
        closeProfileAndSettle(provider);
        storageHooks_.reset();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
    }

    std::shared_ptr<Balance> addAccount(const std::string& name, int32_t kind, double sum,
                                        const std::string& currencyKey = "EUR") {
        auto made = Balance::create();
        made->setBalanceType(kind);
        auto currency = provider->getLogic<CurrencyLogic>()->getDefaultCurrency();
        auto status = balances->saveObject(made, name, made->defaultImageName().value_or(""), "",
                                           currency, sum, 0, true, false, false);
        // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
        // After a failed save the account is still returned, and the test is marked as failed.
        EXPECT_TRUE(status.ok()) << name;
        (void)currencyKey;
        return made;
    }

    // A registered transaction saved as the user's save stores it (figures included).
    std::shared_ptr<Transaction> add(int32_t type, double sum, const std::shared_ptr<Balance>& source,
                                     double date, const std::shared_ptr<Balance>& other = nullptr,
                                     double secondSum = 0, bool cleared = false) {
        auto made = Transaction::create();
        made->setTransactionClassType(Transaction::kClassRegistered);
        made->setTransactionTypeIdentifier(type);
        made->setSum(sum);
        made->setCashFlow(source);
        if (type == Transaction::kTransfer) {
            made->setSecondCashFlow(other);
            // A second sum of 0 means "the same as the first": a transfer of 150 without one puts
            // 150 on the other account. An actual zero cannot be asked for.
            made->setSecondSum(secondSum == 0 ? sum : secondSum);
        } else if (type == Transaction::kAssetIn || type == Transaction::kAssetOut) {
            made->setAssets(other);
            // True for kAssetIn alone; kAssetOut stores false. The other account goes into assets
            // here, not into the second cash flow.
            made->setIsBalanceChange(type == Transaction::kAssetIn);
        }
        // The save takes the amount from the lines.
        made->setSplitArray({});
        // One line without a category carries the full amount, so an expense of 64.2 is saved with
        // one line of 64.2.
        made->addCategories(nullptr)->setSum(sum);
        made->setIsCleared(cleared);
        made->setDate(fnd::Date(date));
        EXPECT_TRUE(transactions->saveTransaction(made, nullptr)) << sum;
        return made;
    }

    // The register screen in the second tab of a tab bar in the key window, shown.
    void showRegister(const std::shared_ptr<Balance>& account, int32_t contentType = 0) {
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        screen = std::dynamic_pointer_cast<BalanceViewController>(
            ControllerRegistry::instantiate(BalanceViewController::kControllerID));
        ASSERT_TRUE(screen);
        // Account and content type are set before the window shows the screen, so that what it
        // first loads is already theirs.
        screen->viewLogic()->setBalance(account);
        screen->viewLogic()->setContentType(contentType);
        auto other = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        navigation = ui::create<ui::NavigationController>(screen);
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers({other, navigation}, false);
        tabs->setSelectedIndex(1);
        if (shellLook) {
            // The bars and the ground under them as the shell draws them.
            testing::setShellRoot(*window, tabs);
        } else {
            window->setRootViewController(tabs);
        }
        window->makeKeyAndVisible();
        // The shell is pointed at the window and tab bar just built; a second call to showRegister
        // makes new ones and points it at those.
        shell().setWindow(window);
        shell().setMainTabbarControllerView(tabs->view());
        settle();
    }

    // Dereferences screen, so call it only after showRegister has succeeded.
    BalanceViewLogic& logic() { return *screen->viewLogic(); }

    // Sets the register's period and reloads it.
    void setRange(double from, double to) {
        // Both ends are in place before loadTransactionArray runs, so it reads the new period;
        // settle() then waits until the rows have arrived.
        logic().dateRangeView->setStartDate(fnd::Date(from));
        logic().dateRangeView->setEndDate(fnd::Date(to));
        logic().loadTransactionArray();
        settle();
    }

    // Runs the loads, the searches, the sum recounts, the delayed reloads and the light
    // refreshes until quiet.
    void settle() {
        // Finished queue work can post to the main loop, and that can queue more, so one pass is
        // not enough. Six passes are a fixed bound, not a test for quiet: a longer chain of loads
        // would need more.
        for (int round = 0; round < 6; ++round) {
            // The logics are null if SetUp stopped early, and screen is null before showRegister
            // and during TearDown; the wait for a missing one is left out.
            if (balances) {
                balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
                balances->statusQueue()->waitUntilAllOperationsAreFinished();
            }
            if (transactions) {
                transactions->searchTransactionsQueue()->waitUntilAllOperationsAreFinished();
            }
            if (screen) {
                screen->viewLogic()->waitForLoads();
            }
            ui::testing::runUntilIdle();
        }
        // Delayed work does not come due in the passes above, so the clock is moved on by 0.5 and
        // the loop is run once more for whatever that released.
        ui::testing::advance(0.5);
        ui::testing::runUntilIdle();
    }

    // Returns the first column of the first row, as for a SELECT COUNT(*). -1 means that the
    // statement could not be prepared or gave no row, a value no real count can have.
    int64_t count(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        // A second handle on the statement: the column is read and the statement finalized through
        // it, not through the one passed to sqlite3_step.
        const StatementPtr keep = statement;
        int64_t value = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnInt64(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    // The account's balance after each row, counted again in plain SQL over the stored rows
    // (rows of distinct dates): the opening balance and every registered, live row up to it.
    double recount(const std::shared_ptr<Balance>& account, double date) {
        // The first matching WHEN decides a row's share, and the type gives the sign, as sums are
        // stored without one. A row of type 2 counts for both of its accounts: 150 moved is -150
        // for the one in cashFlowPrimaryKey and, where secondSum is 150 too, +150 for the one in
        // secondCashFlowPrimaryKey. Rows that match no WHEN add 0, and COALESCE turns the sum over
        // no rows at all into 0. A new transaction type must be added here, or it is counted as 0.
        StatementPtr statement = provider->prepareStatement(
            "SELECT COALESCE(SUM(CASE "
            "WHEN `transactionType` IN (1, 4, 5, 7, 8) AND `cashFlowPrimaryKey` = ?1 THEN `sum` "
            "WHEN `transactionType` IN (0, 2, 3, 6) AND `cashFlowPrimaryKey` = ?1 THEN -`sum` "
            "WHEN `transactionType` = 2 AND `secondCashFlowPrimaryKey` = ?1 THEN `secondSum` "
            "ELSE 0 END), 0) FROM `transactions` WHERE `isDeleted` = 0 "
            "AND `transactionClassType` IN (0, 3) AND `date` <= ?2");
        const StatementPtr keep = statement;
        // Stays NAN if the query cannot be prepared or stepped. NAN is near no number, so
        // EXPECT_NEAR then fails, where a 0 might have passed.
        double value = NAN;
        if (statement) {
            statementBindText(keep, 1, account->primaryKey().c_str(), -1);
            // The limit is inclusive, so a row's own amount belongs to its balance. Two rows of
            // one date would both be counted for either of them.
            statementBindDouble(keep, 2, date);
            if (provider->sqlite3_step(statement) == SQLITE_ROW) {
                value = statementColumnDouble(keep, 0);
            }
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    // A fresh key for each fixture, so that no two tests share a profile.
    const std::string profileKey = fnd::makeUUIDString();
    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<BalanceLogic> balances;
    std::shared_ptr<TransactionLogic> transactions;
    // The first cash-flow account of the profile, set at the end of SetUp.
    std::shared_ptr<Balance> wallet;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<BalanceViewController> screen;
    std::shared_ptr<FakeEditor> editor;
    std::shared_ptr<FakeAddFlow> addFlow;
    // Created ahead of the constructor's body, which installs it as the shared hooks; a test fills
    // its lists and reads its calls through this pointer.
    std::shared_ptr<RegisterScreenHooks> registerHooks = std::make_shared<RegisterScreenHooks>();
    // Set before showing: the window gets the shell's bar look (see-through bars over the
    // screen's ground) instead of the plain bars.
    bool shellLook = false;

private:
    ProfileDatabaseHooks savedDatabaseHooks_;
    std::unique_ptr<ScopedStorageHooks> storageHooks_;
    // Exists from construction, so SetUp can put it into the journal hooks before the profile is
    // opened.
    std::shared_ptr<FakeCloudSending> cloud_ = std::make_shared<FakeCloudSending>();
};

}  // namespace orv::testing
