#include "app/features/accounts/register/BalanceViewLogic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Currency.h"
#include "app/core/model/testing/ReleaseWatch.h"
#include "app/features/accounts/register/testing/RegisterTestFixture.h"
#include "app/features/accounts/views/BalanceStatusView.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using testing::ReleaseWatch;

constexpr double kDay = 86400;

// A bank account whose running-balance flags and pending amount the test sets.
class FlaggedBankAccount : public testing::TestBankAccount {
public:
    bool isCalculated() const override { return calculated; }
    bool showRunningBalance() const override { return running; }
    double pendingSum() const override { return pending; }
    bool calculated = false;
    bool running = false;
    double pending = 0;
};

class BalanceViewLogicTest : public testing::RegisterTest {
protected:
    void SetUp() override {
        RegisterTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        now = fnd::Date::now().timeIntervalSince1970();
        start = now - 60 * kDay;
    }

    // The day `n` of the fixture period, at noon-ish (distinct dates).
    double day(int n) const { return start + n * kDay + 3600 * 11 + n; }

    std::vector<std::shared_ptr<Transaction>> shown() {
        return logic().currentArray(*logic().transactionTableView, true);
    }
    // The rows without the account's opening balance (dated when the profile was made).
    std::vector<std::shared_ptr<Transaction>> shownMovements() {
        std::vector<std::shared_ptr<Transaction>> rows;
        for (const auto& row : shown()) {
            if (row->transactionTypeIdentifier() != Transaction::kOpeningBalance) {
                rows.push_back(row);
            }
        }
        return rows;
    }
    std::shared_ptr<ui::TableViewCell> cellAt(int64_t row) {
        auto& table = *logic().transactionTableView;
        return table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }

    double now = 0;
    double start = 0;
};

// What a row looks like by mode, account and bank flags: its cell, its height, whether running
// balances are computed, and the pending-total row in and out of the period.
TEST_F(BalanceViewLogicTest, RowsFollowModeAccountAndBankFlags) {
    auto bank = std::make_shared<FlaggedBankAccount>();
    add(Transaction::kExpense, 10, wallet, day(1));
    add(Transaction::kIncome, 40, wallet, day(2));
    struct Case {
        std::string name;
        bool account;
        int32_t mode;
        bool online, calculated, running;
        double pending;
        bool periodHasToday;
        std::string identifier;
        double height;
        bool balances;
        size_t rows;
    };
    const std::vector<Case> cases = {
        {"all accounts", false, 0, false, false, false, 0, true, "transactionCell", 60, false, 2},
        {"plain account", true, 0, false, false, false, 0, true, "balanceTransactionCell", 70, true, 2},
        {"bank, not calculated", true, 0, true, false, false, 0, true, "balanceTransactionCell", 60,
         false, 2},
        {"bank, calculated", true, 0, true, true, false, 0, true, "balanceTransactionCell", 70, true, 2},
        {"bank, running balance", true, 0, true, false, true, 0, true, "balanceTransactionCell", 70,
         true, 2},
        {"pending in period", true, 0, true, true, false, 7.5, true, "balanceTransactionCell", 70,
         true, 3},
        {"pending out of period", true, 0, true, true, false, 7.5, false, "balanceTransactionCell", 70,
         true, 2},
        {"last imported", true, 1, false, false, false, 0, true, "importedBalanceTransactionCell", 60,
         false, 1},
        {"duplicates", true, 2, false, false, false, 0, true, "importedBalanceTransactionCell", 60,
         false, 0},
    };
    auto imported = Transaction::create();
    imported->setTransactionTypeIdentifier(Transaction::kExpense);
    imported->setSum(3);
    imported->setCashFlow(wallet);
    imported->setDate(fnd::Date(day(3)));
    registerHooks->lastImported = {imported};
    showRegister(wallet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bank->calculated = c.calculated;
        bank->running = c.running;
        bank->pending = c.pending;
        wallet->setOnlineAccount(c.online ? bank : nullptr);
        logic().setContentType(c.mode);
        logic().reloadBalance(c.account ? wallet : nullptr);
        setRange(start, c.periodHasToday ? now + kDay : start + 30 * kDay);
        auto rows = c.mode == 0 ? shownMovements() : shown();
        ASSERT_EQ(rows.size(), c.rows);
        if (rows.empty()) {
            continue;
        }
        auto& table = *logic().transactionTableView;
        EXPECT_EQ(logic().cellIdentifierForRow(table, *rows.back()), c.identifier);
        EXPECT_EQ(table.delegate()->tableViewHeightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 0)),
                  c.height);
        EXPECT_EQ(rows.back()->calculateBalance(), c.balances);
        EXPECT_EQ(rows.front()->isPendingBalanceTransaction(), c.pending != 0 && c.periodHasToday);
        EXPECT_EQ(logic().tableViewHeightForHeaderInSection(table, 0), c.mode == 0 ? 0 : 1);
        EXPECT_EQ(logic().startEdgeInsets().top, c.mode == 0 ? -1 : 0);
        // The review modes hide the period and show their title bar.
        EXPECT_EQ(logic().dateRangeView->isHidden(), c.mode != 0);
        EXPECT_EQ(logic().textView->isHidden(), c.mode == 0);
    }
}

// Every running balance equals a recount in plain SQL, over transfers in both directions and
// an asset sale; the sold asset's register starts again from nothing.
TEST_F(BalanceViewLogicTest, RunningBalancesEqualRecountsOverTransfersAndAnAssetSale) {
    auto savings = addAccount("Savings", Balance::kCashFlow, 500);
    auto house = addAccount("House", Balance::kOtherAsset, 0);
    add(Transaction::kIncome, 1200, wallet, day(1));
    add(Transaction::kExpense, 45.5, wallet, day(2));
    add(Transaction::kTransfer, 300, wallet, day(3), savings);
    add(Transaction::kTransfer, 120, savings, day(4), wallet);
    add(Transaction::kAssetIn, 400, wallet, day(5), house);
    add(Transaction::kAssetOut, 650, wallet, day(6), house);
    add(Transaction::kAssetIn, 90, wallet, day(7), house);
    add(Transaction::kExpense, 12.25, wallet, day(8));
    showRegister(wallet);
    setRange(start, now + kDay);
    // The eight movements and the opening balance.
    auto rows = shown();
    ASSERT_EQ(rows.size(), 9u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row->sum());
        ASSERT_TRUE(row->calculateBalance());
        EXPECT_NEAR(row->balance(), recount(wallet, row->date()->timeIntervalSince1970()), 1e-9);
    }
    // Newest first: the first row carries the account's balance.
    EXPECT_NEAR(rows.front()->balance(), recount(wallet, now + kDay), 1e-9);

    logic().reloadBalance(house);
    settle();
    rows = shown();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[2]->balance(), 400);
    EXPECT_DOUBLE_EQ(rows[1]->balance(), 0);
    EXPECT_DOUBLE_EQ(rows[0]->balance(), 90);
}

// Three reloads in a row show one result: the superseded loads install nothing.
TEST_F(BalanceViewLogicTest, ThreeQuickReloadsInstallOneResult) {
    add(Transaction::kExpense, 10, wallet, day(1));
    showRegister(wallet);
    setRange(start, now + kDay);
    add(Transaction::kExpense, 20, wallet, day(2));
    // The ledger's own notices of the save (the change, then the recounts' light refresh)
    // reload first; the three reloads come after them.
    settle();
    ui::testing::advance(5);
    settle();
    const int64_t before = logic().installedLoads();
    logic().loadTransactionArray();
    logic().loadTransactionArray();
    logic().loadTransactionArray();
    settle();
    EXPECT_EQ(logic().installedLoads() - before, 1);
    EXPECT_EQ(shownMovements().size(), 2u);
}

// A load that already left the queue, its list on the way to the main queue, when a newer one
// starts installs nothing: only the newer one's list and running balances are installed.
TEST_F(BalanceViewLogicTest, ALoadOvertakenAfterLeavingTheQueueInstallsNothing) {
    add(Transaction::kExpense, 10, wallet, day(1));
    add(Transaction::kExpense, 20, wallet, day(2));
    showRegister(wallet);
    setRange(start, now + kDay);
    settle();
    ui::testing::advance(5);
    settle();
    const int64_t before = logic().installedLoads();
    logic().loadTransactionArray();
    logic().waitForLoads();  // finished on the queue; its install waits on the main queue
    logic().loadTransactionArray();
    settle();
    EXPECT_EQ(logic().installedLoads() - before, 1);
    auto rows = shownMovements();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_TRUE(row->calculateBalance());
        EXPECT_NEAR(row->balance(), recount(wallet, row->date()->timeIntervalSince1970()), 1e-9);
    }
}

// A load that is running when a newer one starts stops at its next checkpoint: the running
// one's result (held up in the import log) is never installed, the newer one's is.
TEST_F(BalanceViewLogicTest, ANewLoadCancelsTheRunningOneAtItsNextCheckpoint) {
    class BlockingLog : public testing::RegisterScreenHooks {
    public:
        std::vector<std::shared_ptr<Transaction>> lastImportedTransactionsArray(
            const std::shared_ptr<Balance>&) override {
            const int call = ++calls;
            if (call == 1) {
                entered.set_value();
                release.get_future().wait();
            }
            auto row = Transaction::create();
            row->setSum(call);
            return {row};
        }
        std::atomic<int> calls{0};
        std::promise<void> entered;
        std::promise<void> release;
    };
    auto log = std::make_shared<BlockingLog>();
    showRegister(wallet);
    AccountsScreenHooks::setShared(log);
    logic().setContentType(BalanceViewLogic::kContentLastImported);
    const int64_t before = logic().installedLoads();
    logic().loadTransactionArray();
    log->entered.get_future().wait();
    logic().loadTransactionArray();  // the first is inside its query now
    log->release.set_value();
    settle();
    EXPECT_EQ(log->calls.load(), 2);
    EXPECT_EQ(logic().installedLoads() - before, 1);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_DOUBLE_EQ(shown()[0]->sum(), 2);
    AccountsScreenHooks::setShared(registerHooks);
}

// A load whose rows are read but whose install still waits on the main queue is superseded by a
// newer load as well: only the newer list is installed.
TEST_F(BalanceViewLogicTest, ANewLoadCancelsOneWaitingToInstall) {
    auto log = std::make_shared<testing::RegisterScreenHooks>();
    showRegister(wallet);
    AccountsScreenHooks::setShared(log);
    logic().setContentType(BalanceViewLogic::kContentLastImported);
    auto older = Transaction::create();
    older->setSum(1);
    log->lastImported = {older};
    const int64_t before = logic().installedLoads();
    logic().loadTransactionArray();
    logic().waitForLoads();  // read and handed to the main queue, not yet installed
    auto newer = Transaction::create();
    newer->setSum(2);
    log->lastImported = {newer};
    logic().loadTransactionArray();
    settle();
    EXPECT_EQ(logic().installedLoads() - before, 1);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_DOUBLE_EQ(shown()[0]->sum(), 2);
    AccountsScreenHooks::setShared(registerHooks);
}

// The Clear button under the uncleared filter: the row leaves the list, its stored flag turns,
// and observation of the ledger is resumed.
TEST_F(BalanceViewLogicTest, ClearingARowUnderTheUnclearedFilterRemovesIt) {
    wallet->setUseReconcile(true);
    add(Transaction::kExpense, 10, wallet, day(1));
    auto target = add(Transaction::kExpense, 20, wallet, day(2));
    add(Transaction::kExpense, 30, wallet, day(3), nullptr, 0, true);
    showRegister(wallet);
    setRange(start, now - kDay);
    logic().segmentControll->setSelectedSegmentIndex(1);
    logic().segmentControlValueChaged();
    settle();
    ASSERT_EQ(shown().size(), 2u);
    auto row = shown()[0];
    EXPECT_EQ(row->primaryKey(), target->primaryKey());
    auto cell = std::dynamic_pointer_cast<NewSwipeTableViewCell>(cellAt(0));
    ASSERT_TRUE(cell);
    logic().swipeButtonClicked(*cell, ButtonsPanelButtonTypeClear);
    settle();
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_NE(shown()[0]->primaryKey(), target->primaryKey());
    EXPECT_TRUE(row->isCleared());
    EXPECT_EQ(count("SELECT `isCleared` FROM `transactions` WHERE `primaryKey` = '" +
                    target->primaryKey() + "'"),
              1);
    EXPECT_EQ(logic().countRemoveTarget(), 0);
    // Stored: a fresh load of all rows shows it cleared.
    logic().segmentControll->setSelectedSegmentIndex(0);
    logic().loadTransactionArray();
    settle();
    for (const auto& row : shown()) {
        if (row->primaryKey() == target->primaryKey()) {
            EXPECT_TRUE(row->isCleared());
        }
    }
}

// The Clear button works on the row that was pressed, even when the list changes while the
// panel closes.
TEST_F(BalanceViewLogicTest, ClearWorksOnThePressedRowWhenTheListChangesMeanwhile) {
    wallet->setUseReconcile(true);
    add(Transaction::kExpense, 10, wallet, day(1));
    add(Transaction::kExpense, 20, wallet, day(2));
    add(Transaction::kExpense, 30, wallet, day(3));
    showRegister(wallet);
    setRange(start, now - kDay);
    auto rows = shown();
    ASSERT_GE(rows.size(), 3u);
    ui::input::swipeRow(logic().transactionTableView, ui::IndexPath::forRow(1, 0));
    settle();
    auto pressed = rows[1];
    auto cell = std::dynamic_pointer_cast<NewSwipeTableViewCell>(cellAt(1));
    ASSERT_TRUE(cell);
    ASSERT_EQ(logic().swipedCellIndexPaths().size(), 1u);
    logic().swipeButtonClicked(*cell, ButtonsPanelButtonTypeClear);
    // Before the panel has closed, the editor reports the newest row deleted.
    logic().transactionViewControllerDidDeleteTransaction(*screen, rows[0]);
    settle();
    EXPECT_TRUE(pressed->isCleared());
    EXPECT_FALSE(rows[2]->isCleared());
}

// Copy opens the editor on a new unsaved copy, without the logic as its delegate; a tap opens
// the row itself with the logic as delegate; the pending-total row opens nothing.
TEST_F(BalanceViewLogicTest, CopyAndTapOpenTheEditorAsTheyShould) {
    auto original = add(Transaction::kExpense, 25, wallet, day(1));
    showRegister(wallet);
    setRange(start, now - kDay);
    auto cell = std::dynamic_pointer_cast<NewSwipeTableViewCell>(cellAt(0));
    ASSERT_TRUE(cell);
    logic().swipeButtonClicked(*cell, ButtonsPanelButtonTypeCopy);
    settle();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->editing);
    EXPECT_FALSE(editor->item);
    EXPECT_FALSE(editor->delegate.lock());
    EXPECT_NE(editor->editing->primaryKey(), original->primaryKey());
    EXPECT_EQ(editor->editing->transactionTypeIdentifier(), Transaction::kExpense);
    EXPECT_EQ(editor->editing->cashFlowPrimaryKey(), wallet->primaryKey());
    EXPECT_FALSE(logic().isCopy());
    navigation->popToViewController(screen, false);
    settle();
    editor.reset();
    logic().tableViewDidSelectRowAtIndexPath(*logic().transactionTableView, ui::IndexPath::forRow(0, 0));
    settle();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->item);
    EXPECT_EQ(editor->item->primaryKey(), original->primaryKey());
    EXPECT_EQ(editor->delegate.lock().get(),
              static_cast<TransactionViewControllerDelegate*>(&logic()));
}

// A delete that stores removes exactly that row (under the filter too) and the balance follows;
// a delete the ledger refuses leaves the row where it was after a reload.
TEST_F(BalanceViewLogicTest, DeletedRowsLeaveOnlyWhenTheLedgerDeleted) {
    add(Transaction::kExpense, 10, wallet, day(1));
    auto doomed = add(Transaction::kExpense, 20, wallet, day(2));
    auto kept = add(Transaction::kExpense, 30, wallet, day(3));
    showRegister(wallet);
    setRange(start, now - kDay);
    ASSERT_EQ(shownMovements().size(), 3u);
    // A refusing ledger: every change of the row is aborted.
    ASSERT_EQ(provider->executeSQL(
                  "CREATE TRIGGER refuse_delete BEFORE DELETE ON `transactions` WHEN "
                  "OLD.`primaryKey` = '" + kept->primaryKey() + "' BEGIN SELECT RAISE(ABORT, 'no'); END"),
              SQLITE_DONE);
    ASSERT_EQ(provider->executeSQL(
                  "CREATE TRIGGER refuse_update BEFORE UPDATE ON `transactions` WHEN "
                  "OLD.`primaryKey` = '" + kept->primaryKey() + "' BEGIN SELECT RAISE(ABORT, 'no'); END"),
              SQLITE_DONE);
    logic().deleteTransaction(shown()[0], ui::IndexPath::forRow(0, 0));
    settle();
    ASSERT_EQ(shownMovements().size(), 3u);
    EXPECT_EQ(shown()[0]->primaryKey(), kept->primaryKey());

    const double before = recount(wallet, now + kDay);
    auto doomedCell = std::dynamic_pointer_cast<NewSwipeTableViewCell>(cellAt(1));
    ASSERT_TRUE(doomedCell);
    logic().swipeButtonClicked(*doomedCell, ButtonsPanelButtonTypeDelete);
    settle();
    ASSERT_TRUE(screen->isMenuShowed());
    ASSERT_TRUE(ui::testing::tapAlertButton("DeleteShortButtonTitle") ||
                ui::testing::tapAlertButton("Delete"));
    settle();
    EXPECT_FALSE(screen->isMenuShowed());
    auto rows = shownMovements();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_NE(row->primaryKey(), doomed->primaryKey());
    }
    EXPECT_NEAR(recount(wallet, now + kDay), before + 20, 1e-9);
    EXPECT_NEAR(rows.front()->balance(),
                recount(wallet, rows.front()->date()->timeIntervalSince1970()), 1e-9);
}

// The missing side of a bank transfer takes the known side's amount converted through the
// default currency; a zero rate leaves the amount as it is.
TEST(BalanceViewLogicTransferTest, PickedSidesConvertTheKnownAmount) {
    struct Case {
        std::string name;
        bool hasSource;
        double knownRate, pickedRate, known, expected;
    };
    const std::vector<Case> cases = {
        {"destination in another currency", true, 1.0, 1.25, 100, 125},
        {"source from the destination's currency", false, 2.0, 1.0, 50, 25},
        {"zero rate", true, 0.0, 1.25, 80, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto knownCurrency = Currency::create();
        knownCurrency->setKey("AAA");
        knownCurrency->setRate(c.knownRate);
        auto pickedCurrency = Currency::create();
        pickedCurrency->setKey("BBB");
        pickedCurrency->setRate(c.pickedRate);
        auto known = Balance::create();
        known->setPrimaryKey("known");
        known->setCurrency(knownCurrency);
        auto picked = Balance::create();
        picked->setPrimaryKey("picked");
        picked->setCurrency(pickedCurrency);
        auto transfer = Transaction::create();
        transfer->setTransactionTypeIdentifier(Transaction::kTransfer);
        if (c.hasSource) {
            transfer->setCashFlow(known);
            transfer->setSum(c.known);
        } else {
            transfer->setSecondCashFlow(known);
            transfer->setSecondSum(c.known);
        }
        auto edited = BalanceViewLogic::transferWithPickedBalance(*transfer, picked);
        ASSERT_TRUE(edited);
        const double written = c.hasSource ? edited->secondSum() : edited->sum();
        EXPECT_TRUE(std::isfinite(written));
        EXPECT_NEAR(written, c.expected, 1e-9);
        EXPECT_EQ((c.hasSource ? edited->secondCashFlow() : edited->cashFlow()), picked);
        // The shown transfer is untouched until the save.
        EXPECT_FALSE(c.hasSource ? transfer->secondCashFlow() : transfer->cashFlow());
    }
}

// Search scopes: this account keeps results touching it in any role; all accounts keeps all;
// an empty text clears the results and takes the search table away.
TEST_F(BalanceViewLogicTest, SearchScopesFilterTheResults) {
    auto savings = addAccount("Savings", Balance::kCashFlow, 0);
    auto loan = addAccount("Loan", Balance::kOtherLiability, 0);
    auto mine = add(Transaction::kExpense, 5, wallet, day(1));
    auto incoming = add(Transaction::kTransfer, 6, savings, day(2), wallet);
    auto other = add(Transaction::kExpense, 7, savings, day(3));
    auto payment = Transaction::create();
    payment->setTransactionTypeIdentifier(Transaction::kLiabilityPayment);
    payment->setCashFlow(savings);
    payment->setLiabilities(wallet);
    showRegister(wallet);
    logic().searchButtonClick();
    settle();
    ASSERT_TRUE(logic().isSearch());
    EXPECT_EQ(logic().cashSegmentControll()->selectedSegmentIndex(), 1);
    logic().searchCompleted(std::vector<std::shared_ptr<Transaction>>{payment, other, incoming, mine});
    settle();
    auto& table = *logic().searchTableView();
    auto results = logic().currentArray(table, true);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], payment);
    EXPECT_EQ(results[1], incoming);
    EXPECT_EQ(results[2], mine);
    logic().cashSegmentControll()->setSelectedSegmentIndex(0);
    logic().searchSegmentControlValueChaged();
    settle();
    EXPECT_EQ(logic().currentArray(table, true).size(), 4u);
    logic().searchBarTextDidChange(*logic().searchBar(), "");
    settle();
    EXPECT_TRUE(logic().currentArray(table, true).empty());
    EXPECT_FALSE(table.superview());
    logic().cancelSearch();
    settle();
    EXPECT_FALSE(logic().isSearch());
    EXPECT_FALSE(logic().transactionTableView->isHidden());
    (void)loan;
}

// A watched expense of the account, held only by the lists it is put in.
std::shared_ptr<Transaction> watchedRecordOf(ReleaseWatch& watch,
                                             const std::shared_ptr<Balance>& account) {
    auto row = watch.watched();
    row->setTransactionTypeIdentifier(Transaction::kExpense);
    row->setCashFlow(account);
    return row;
}

// Results a newer search replaced are not freed on the main thread between the newer results'
// arrival and their table's reload, but on the search queue, where a search's records are made.
TEST_F(BalanceViewLogicTest, ReplacedSearchResultsAreFreedOnTheSearchQueueOffTheWayToTheTable) {
    auto mine = add(Transaction::kExpense, 5, wallet, day(1));
    showRegister(wallet);
    logic().searchButtonClick();
    settle();
    auto& table = *logic().searchTableView();
    auto queue = transactions->searchTransactionsQueue();
    ReleaseWatch watch(queue);
    queue->setSuspended(true);
    logic().searchCompleted(std::vector<std::shared_ptr<Transaction>>{watchedRecordOf(watch, wallet)});
    logic().searchCompleted(std::vector<std::shared_ptr<Transaction>>{mine});
    EXPECT_EQ(watch.onQueue() + watch.elsewhere(), 0);
    ASSERT_EQ(logic().currentArray(table, true).size(), 1u);
    EXPECT_EQ(logic().currentArray(table, true)[0], mine);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(watch.onQueue(), 1);
    EXPECT_EQ(watch.elsewhere(), 0);
    settle();
}

// With no search after them, replaced results are freed at rest, while the shown results stay;
// a search typed over them or ended lets go of the results it replaces on the search queue too.
TEST_F(BalanceViewLogicTest, ReplacedSearchResultsAreFreedAtRest) {
    auto mine = add(Transaction::kExpense, 5, wallet, day(1));
    showRegister(wallet);
    logic().searchButtonClick();
    settle();
    auto& table = *logic().searchTableView();
    ReleaseWatch watch(transactions->searchTransactionsQueue());
    logic().searchCompleted(std::vector<std::shared_ptr<Transaction>>{watchedRecordOf(watch, wallet)});
    logic().searchCompleted(std::vector<std::shared_ptr<Transaction>>{mine});
    settle();
    EXPECT_EQ(watch.onQueue(), 1);
    ASSERT_EQ(logic().currentArray(table, true).size(), 1u);
    EXPECT_EQ(logic().currentArray(table, true)[0], mine);

    logic().searchCompleted(std::vector<std::shared_ptr<Transaction>>{watchedRecordOf(watch, wallet)});
    logic().searchBarTextDidChange(*logic().searchBar(), "");
    settle();
    EXPECT_EQ(watch.onQueue(), 2);
    EXPECT_TRUE(logic().currentArray(table, true).empty());
    logic().searchCompleted(std::vector<std::shared_ptr<Transaction>>{watchedRecordOf(watch, wallet)});
    logic().cancelSearch();
    settle();
    EXPECT_FALSE(logic().isSearch());
    EXPECT_EQ(watch.onQueue(), 3);
    EXPECT_EQ(watch.elsewhere(), 0);
}

// The add button: the add flow for cash accounts (with the account as its guide value); for
// other assets and liabilities the editor on a new transaction of type 4 or 6 on the account.
TEST_F(BalanceViewLogicTest, TheAddButtonOpensWhatTheAccountKindNeeds) {
    struct Case {
        std::string name;
        int32_t kind;
        bool addFlowOpens;
        int32_t type;
    };
    const std::vector<Case> cases = {
        {"cash flow", Balance::kCashFlow, true, 0},
        {"credit card", Balance::kCreditCard, true, 0},
        {"other asset", Balance::kOtherAsset, false, Transaction::kAssetOut},
        {"other liability", Balance::kOtherLiability, false, Transaction::kLiabilityPayment},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto account = addAccount(c.name, c.kind, 0);
        editor.reset();
        addFlow.reset();
        showRegister(account);
        screen->addButtonClick();
        settle();
        if (c.addFlowOpens) {
            ASSERT_TRUE(addFlow);
            ASSERT_TRUE(addFlow->account);
            EXPECT_EQ(addFlow->account->primaryKey(), account->primaryKey());
            EXPECT_FALSE(editor);
            continue;
        }
        ASSERT_TRUE(editor && editor->editing);
        EXPECT_EQ(editor->editing->transactionTypeIdentifier(), c.type);
        const auto& side = c.kind == Balance::kOtherAsset ? editor->editing->assetsPrimaryKey()
                                                          : editor->editing->liabilitiesPrimaryKey();
        EXPECT_EQ(side, account->primaryKey());
        EXPECT_FALSE(addFlow);
    }
}

// The status popup's answers: show transactions and duplicates enter the review modes, an
// adjustment returns to the register, ignore and cancel change nothing.
TEST_F(BalanceViewLogicTest, StatusPopupResultsSwitchModes) {
    showRegister(wallet);
    struct Case {
        int code;
        int32_t before, after;
    };
    const std::vector<Case> cases = {
        {BalanceStatusView::kActionShowTransactions, 0, 1},
        {BalanceStatusView::kActionAdjusted, 2, 0},
        {BalanceStatusView::kActionIgnored, 1, 1},
        {BalanceStatusView::kActionShowDuplicates, 0, 2},
        {BalanceStatusView::kActionCancelled, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        logic().setContentType(c.before);
        const int64_t loads = logic().installedLoads();
        logic().applyStatusResult(c.code);
        settle();
        EXPECT_EQ(logic().contentType(), c.after);
        EXPECT_EQ(logic().installedLoads() > loads, c.before != c.after || c.code == 1);
        EXPECT_EQ(logic().clearButton->isHidden(), c.after == 0);
    }
    // The clear button returns to the register.
    logic().setContentType(2);
    logic().clearButtonClick();
    settle();
    EXPECT_EQ(logic().contentType(), 0);
}

// On a tablet the register tells the application whether its window shares the screen: below
// 700 points wide it does. A phone never says.
class PadRegisterTest : public testing::RegisterTest {
protected:
    PadRegisterTest() : RegisterTest(Measurer::FixedWidth, ui::Environment::pad()) {}
};

TEST_F(PadRegisterTest, TheWindowsWidthDecidesTheSplitScreenFlag) {
    showRegister(wallet);
    ASSERT_TRUE(screen);
    struct Case {
        double width;
        bool split;
    };
    for (const Case& c : {Case{699, true}, Case{1024, false}, Case{320, true}, Case{700, false}}) {
        window->setFrame(fnd::Rect(0, 0, c.width, 768));
        screen->view()->setFrame(fnd::Rect(0, 0, c.width, 768));
        screen->view()->setNeedsLayout();
        screen->view()->layoutIfNeeded();
        EXPECT_EQ(shell().showOnSplitScreen(), c.split) << c.width;
    }
}

TEST_F(BalanceViewLogicTest, APhoneLeavesTheSplitScreenFlagAlone) {
    shell().setShowOnSplitScreen(true);
    showRegister(wallet);
    window->setFrame(fnd::Rect(0, 0, 1024, 768));
    screen->view()->setNeedsLayout();
    screen->view()->layoutIfNeeded();
    EXPECT_TRUE(shell().showOnSplitScreen());
}

}  // namespace
}  // namespace orv
