/*
 * Drives the account picker through its table, sheets and navigation stack and checks what a user
 * would see: titles, rows, check marks, the add sheet and the screen left on top. A test usually
 * pushes a configured list onto the fixture's tab, waits for it to settle, acts on it and reads
 * the rows back from the table. Lists are read on a background queue and installed on the main
 * one, so rows checked before settling would race with the load. Two tests leave that pattern: one
 * holds a load open while a second picker loads, the other puts a list at the root of its own
 * navigation stack.
 */
#include "app/features/accounts/editor/BalanceListViewController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/features/accounts/editor/testing/AccountsEditorTestFixture.h"
#include "app/features/accounts/views/BalanceCell.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A profile with one account of each kind ("Wallet" is the template's), a hidden loan and a
// cash account bound to a bank account.
class BalancePickerTest : public testing::AccountsEditorTest {
protected:
    // The accounts are chosen so that each filter has something to drop: the two hidden ones
    // appear only in edit mode, and the two bound to a bank account disappear when online accounts
    // are excepted. "Old cash" is both, so excepting online accounts removes it even from the
    // editing rows.
    void SetUp() override {
        AccountsEditorTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the accounts would be added to a profile that failed to open.
        if (HasFatalFailure()) {
            return;
        }
        card = addAccount("Visa", Balance::kCreditCard, -50);
        asset = addAccount("House", Balance::kOtherAsset, 1000);
        loan = addAccount("Loan", Balance::kOtherLiability, 300, true);
        linked = addAccount("Linked", Balance::kCashFlow, 10);
        linked->setOnlineAccount(std::make_shared<testing::TestBankAccount>("ob-linked"));
        oldCash = addAccount("Old cash", Balance::kCashFlow, 5, true);
        oldCash->setOnlineAccount(std::make_shared<testing::TestBankAccount>("ob-old"));
    }

    // Taps the add button and returns the button titles of the sheet it raises, or an empty list
    // when none appears. The sheet is left open, so the caller has to dismiss it before going on.
    std::vector<std::string> addSheetTitles(BalanceListViewController& picker) {
        ui::testing::tap(picker.addBarButtonItem());
        std::vector<std::string> titles;
        if (auto sheet = ui::testing::presentedAlert()) {
            for (const auto& action : sheet->actions()) {
                titles.push_back(action->title());
            }
        }
        return titles;
    }

    // A tap on a row; its action runs after the deselection's pause.
    void tapPickerRow(BalanceListViewController& picker, const ui::IndexPath& path) {
        ui::testing::tapRow(picker.tableView(), path);
        ui::testing::advance(0.2);
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<Balance> card, asset, loan, linked, oldCash;
};

TEST_F(BalancePickerTest, SelectTypesListTheirKindsAndOfferTheirAddSheets) {
    // One setting of the picker with what it should show: `rows` outside edit mode, `editingRows`
    // inside it, and `sheet` as the add button's titles. A section without rows is still listed,
    // as an empty inner vector.
    struct Case {
        int32_t type;
        bool exceptOnline;
        std::vector<std::string> titles;
        Rows rows;
        Rows editingRows;
        std::vector<std::string> sheet;
    };
    // Type 0 shows the effect of the online filter: without it the cash section holds Linked and
    // Wallet, plus Old cash while editing; with it only Wallet remains in both modes, because the
    // other two have bank accounts.
    const std::vector<Case> cases = {
        {0,
         false,
         {"CASH & BANK ACCOUNTS", "CREDIT CARDS"},
         {{"Linked", "Wallet"}, {"Visa"}},
         {{"Linked", "Wallet", "Old cash"}, {"Visa"}},
         {"Cash & bank account", "Credit card", "Cancel"}},
        {0,
         true,
         {"CASH & BANK ACCOUNTS", "CREDIT CARDS"},
         {{"Wallet"}, {"Visa"}},
         {{"Wallet"}, {"Visa"}},
         {"Cash & bank account", "Credit card", "Cancel"}},
        {1, false, {"OTHER ASSETS"}, {{"House"}}, {{"House"}}, {}},
        {2,
         false,
         {"CREDIT CARDS", "OTHER LIABILITIES"},
         {{"Visa"}, {}},
         {{"Visa"}, {"Loan"}},
         {"Credit card", "Other liability", "Cancel"}},
        {3,
         true,
         {"CASH & BANK ACCOUNTS", "CREDIT CARDS", "OTHER ASSETS", "OTHER LIABILITIES"},
         {{"Wallet"}, {"Visa"}, {"House"}, {}},
         {{"Wallet"}, {"Visa"}, {"House"}, {"Loan"}},
         {"Cash & bank account", "Credit card", "Other asset", "Other liability", "Cancel"}},
        {4, false, {}, {}, {}, {}},
        {5,
         false,
         {"CASH & BANK ACCOUNTS"},
         {{"Linked", "Wallet"}},
         {{"Linked", "Wallet", "Old cash"}},
         {"Cash & bank account", "Cancel"}},
        {6, false, {"CREDIT CARDS"}, {{"Visa"}}, {{"Visa"}}, {"Credit card", "Cancel"}},
        {7,
         false,
         {"CASH & BANK ACCOUNTS", "OTHER ASSETS"},
         {{"Linked", "Wallet"}, {"House"}},
         {{"Linked", "Wallet", "Old cash"}, {"House"}},
         {"Cash & bank account", "Other asset", "Cancel"}},
        {8,
         false,
         {"CREDIT CARDS", "OTHER LIABILITIES"},
         {{"Visa"}, {}},
         {{"Visa"}, {"Loan"}},
         {"Credit card", "Other liability", "Cancel"}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since all of them share the same assertions.
        SCOPED_TRACE("select type " + std::to_string(c.type) +
                     (c.exceptOnline ? " without online accounts" : ""));
        auto picker = showPicker(c.type, [&](BalanceListViewController& list) {
            list.setExceptOnlineAccounts(c.exceptOnline);
        });
        EXPECT_EQ(picker->sectionTitles(), c.titles);
        EXPECT_EQ(pickerRows(*picker), c.rows);
        // Headers only over sections with rows.
        for (size_t section = 0; section < c.rows.size(); ++section) {
            // An empty section keeps its place and title but gets no header height. For type 2 the
            // only liability is hidden, so the heights are 25 for Visa's section and 0 for the
            // next.
            EXPECT_EQ(
                *picker->tableViewHeightForHeaderInSection(*picker->tableView(), int64_t(section)),
                c.rows[section].empty() ? 0 : 25);
        }
        picker->editButtonClick();
        EXPECT_EQ(pickerRows(*picker), c.editingRows);
        picker->doneButtonClick();
        // With type 1 the add button opens the editor directly, which would leave another screen
        // on the stack instead of a sheet to read.
        if (c.type != 1) {
            EXPECT_EQ(addSheetTitles(*picker), c.sheet);
            // Type 4 lists no kinds, so no sheet comes up: its expected titles are empty and there
            // is nothing to cancel.
            if (ui::testing::presentedAlert()) {
                ASSERT_TRUE(ui::testing::tapAlertButton("Cancel"));
            }
        }
        // Returns to the tab's root so that pickers do not pile up under the next case.
        screenTab->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

TEST_F(BalancePickerTest, AddingFromTheSheetOrForOtherAssetsOpensTheEditorWithANewAccount) {
    auto picker = showPicker(0);
    ui::testing::tap(picker->addBarButtonItem());
    ASSERT_TRUE(ui::testing::tapAlertButton("Credit card"));
    auto editor =
        std::dynamic_pointer_cast<BalanceEditViewController>(screenTab->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isNew());
    EXPECT_EQ(editor->balance()->balanceType(), Balance::kCreditCard);
    EXPECT_EQ(editor->balance()->imageName(), "470");

    screenTab->popToRootViewControllerAnimated(false);
    // Type 1 offers a single kind, so there is nothing to choose from and the tap goes straight to
    // the editor.
    auto assets = showPicker(1);
    ui::testing::tap(assets->addBarButtonItem());
    EXPECT_FALSE(ui::testing::presentedAlert());
    editor = std::dynamic_pointer_cast<BalanceEditViewController>(screenTab->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isNew());
    EXPECT_EQ(editor->balance()->balanceType(), Balance::kOtherAsset);
    EXPECT_EQ(editor->balance()->imageName(), "");

    screenTab->popToRootViewControllerAnimated(false);
    // With no kinds to offer, the add button does nothing: neither a sheet nor an editor appears
    // and the picker stays on top.
    auto none = showPicker(4);
    ui::testing::tap(none->addBarButtonItem());
    EXPECT_FALSE(ui::testing::presentedAlert());
    EXPECT_EQ(screenTab->topViewController(), none);
}

TEST_F(BalancePickerTest, TwoPickersLoadingAtOnceBothFill) {
    // The first picker's load is held inside its read until the second picker has loaded.
    auto first = ui::create<BalanceListViewController>();
    first->setSelectType(0);
    auto second = ui::create<BalanceListViewController>();
    second->setSelectType(3);
    std::mutex mutex;
    std::condition_variable changed;
    bool firstInside = false;
    bool release = false;
    std::atomic<int> reads{0};
    // Runs on the first picker's load queue, so holding it here does not block the main thread.
    // The flags it shares with the test are guarded by `mutex`.
    first->setWillReadHandler([&] {
        // Only the first read is held: it sees 0 and goes on to wait, while a rerun sees 1 or more
        // and returns at once.
        if (reads++ > 0) {
            return;
        }
        std::unique_lock lock(mutex);
        firstInside = true;
        changed.notify_all();
        // The wait gives up the mutex, which lets the test thread see `firstInside` and later set
        // `release`. The predicate covers spurious wakeups.
        changed.wait(lock, [&] { return release; });
    });
    screenTab->pushViewController(first, false);
    ui::testing::runUntilIdle();
    {
        std::unique_lock lock(mutex);
        // Going on before the first load is inside its read would not prove that the two overlap.
        // The limit of 10 seconds turns a load that never starts into a failure instead of a hang.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return firstInside; }));
    }
    screenTab->pushViewController(second, false);
    ui::testing::runUntilIdle();
    // This is the heart of the test: it returns while the first load is still held. If the pickers
    // shared one queue, the second load would wait behind the first, and `release` is set only
    // after this line.
    second->waitForLoads();
    {
        // Setting the flag under the mutex keeps the waiting load from missing it between testing
        // its predicate and going to sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    settlePicker(first);
    settlePicker(second);
    EXPECT_EQ(pickerRows(*second), (Rows{{"Linked", "Wallet"}, {"Visa"}, {"House"}, {}}));
    // Uncovers the first picker and settles it again, so that a load started by its return has
    // also ended before its rows are compared.
    screenTab->popViewControllerAnimated(false);
    settlePicker(first);
    EXPECT_EQ(pickerRows(*first), (Rows{{"Linked", "Wallet"}, {"Visa"}}));
}

TEST_F(BalancePickerTest, ChoosingMarksCallsTheHandlersAndCloses) {
    std::vector<std::string> events;
    auto picker = showPicker(0, [&](BalanceListViewController& list) {
        // Preselects Visa, so the first tap below is on an account that is already chosen.
        list.setSelectedBalances({card});
        list.setSelectBalanceHandler([&](const std::shared_ptr<Balance>& account) {
            events.push_back("select " + account->name());
        });
        list.setDeselectBalanceHandler([&](const std::shared_ptr<Balance>& account) {
            events.push_back("deselect " + account->name());
        });
    });
    auto table = picker->tableView();
    // The chosen account carries the check mark, by key (another copy of the record counts).
    auto cardRow = table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1));
    ASSERT_TRUE(cardRow);
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::ImageView>(cardRow->accessoryView()));
    // `forRow` takes the row first and the section second: (1, 0) is Wallet, after Linked in the
    // cash section. The accessibility identifier puts them the other way round, section 0 and then
    // row 1.
    auto walletRow = table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0));
    EXPECT_FALSE(walletRow->accessoryView());
    EXPECT_TRUE(std::dynamic_pointer_cast<BalanceCell>(walletRow)->hideStatus());
    EXPECT_EQ(walletRow->accessibilityIdentifier(), "accountPicker.row.0.1");

    // Tapping the chosen card unchooses it and still closes the list.
    tapPickerRow(*picker, ui::IndexPath::forRow(0, 1));
    // A tap on a chosen account calls only the deselect handler; the select handler stays silent.
    EXPECT_EQ(events, (std::vector<std::string>{"deselect Visa"}));
    EXPECT_TRUE(picker->selectedBalances().empty());
    EXPECT_NE(screenTab->topViewController(), picker);

    // A list that stays open collects several choices.
    events.clear();
    // The first picker has closed, so this one starts with no selection of its own and reports
    // into the same, now empty, event list.
    auto many = showPicker(0, [&](BalanceListViewController& list) {
        list.setNotCloseWhenSelect(true);
        list.setSelectBalanceHandler([&](const std::shared_ptr<Balance>& account) {
            events.push_back("select " + account->name());
        });
    });
    tapPickerRow(*many, ui::IndexPath::forRow(1, 0));
    tapPickerRow(*many, ui::IndexPath::forRow(0, 1));
    // Choices add up rather than replace each other, and the handler runs once for each tap, in
    // tap order.
    EXPECT_EQ(events, (std::vector<std::string>{"select Wallet", "select Visa"}));
    EXPECT_EQ(many->selectedBalances().size(), 2u);
    EXPECT_EQ(screenTab->topViewController(), many);
}

TEST_F(BalancePickerTest, HiddenRowsShowOnlyWhileEditingDimmedFixedAndOpenTheEditor) {
    auto picker = showPicker(3);
    auto table = picker->tableView();
    // Swiping back is allowed outside edit mode and refused within it.
    EXPECT_TRUE(UIViewControllerOrvane::canPopBySwipe(*picker));
    picker->editButtonClick();
    EXPECT_FALSE(UIViewControllerOrvane::canPopBySwipe(*picker));
    // The liabilities section has no visible account, so the hidden loan, listed after the visible
    // ones, takes row 0 of section 3.
    const auto loanPath = ui::IndexPath::forRow(0, 3);
    auto loanRow = table->cellForRowAtIndexPath(loanPath);
    ASSERT_TRUE(loanRow);
    EXPECT_DOUBLE_EQ(loanRow->contentView()->alpha(), 0.6);
    EXPECT_FALSE(picker->tableViewCanMoveRowAtIndexPath(*table, loanPath));
    // A hidden row has no delete control, while the visible Wallet row further down offers one.
    EXPECT_EQ(picker->tableViewEditingStyleForRowAtIndexPath(*table, loanPath),
              ui::TableViewCellEditingStyle::None);
    auto walletPath = ui::IndexPath::forRow(1, 0);
    EXPECT_DOUBLE_EQ(table->cellForRowAtIndexPath(walletPath)->contentView()->alpha(), 1.0);
    EXPECT_EQ(picker->tableViewEditingStyleForRowAtIndexPath(*table, walletPath),
              ui::TableViewCellEditingStyle::Delete);
    // A move never lands on a hidden row or in another section.
    EXPECT_EQ(picker->tableViewTargetIndexPathForMoveFromRowAtIndexPath(
                  *table, walletPath, ui::IndexPath::forRow(2, 0)),
              walletPath);
    EXPECT_EQ(picker->tableViewTargetIndexPathForMoveFromRowAtIndexPath(
                  *table, walletPath, ui::IndexPath::forRow(0, 1)),
              walletPath);

    // In edit mode a tap opens the editor on the existing account instead of choosing it, hence
    // the check that it is not new.
    tapPickerRow(*picker, loanPath);
    auto editor =
        std::dynamic_pointer_cast<BalanceEditViewController>(screenTab->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->balance()->name(), "Loan");
    EXPECT_FALSE(editor->isNew());
}

TEST_F(BalancePickerTest, HidingOrDeletingAChosenAccountUnchoosesIt) {
    std::vector<std::string> events;
    auto picker = showPicker(0, [&](BalanceListViewController& list) {
        list.setSelectedBalances({card, linked});
        list.setDeselectBalanceHandler([&](const std::shared_ptr<Balance>& account) {
            events.push_back("deselect " + account->name());
        });
    });
    auto table = picker->tableView();
    picker->editButtonClick();
    // Committing the delete style changes nothing yet: it raises a sheet in which the user picks
    // between hiding and deleting.
    picker->tableViewCommitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete,
                                        ui::IndexPath::forRow(0, 1));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton("Hide"));
    settlePicker(picker);
    EXPECT_TRUE(card->isHidden());
    // Hiding Visa did not touch the cash section, so row 0 there is still Linked.
    picker->tableViewCommitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete,
                                        ui::IndexPath::forRow(0, 0));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
    ui::testing::advance(0.05);
    settlePicker(picker);
    EXPECT_EQ(events, (std::vector<std::string>{"deselect Visa", "deselect Linked"}));
    // The list is still in edit mode, so the hidden Visa stays visible in its section, while the
    // deleted Linked is gone. Both have left the selection, each with one deselect call.
    EXPECT_EQ(pickerRows(*picker), (Rows{{"Wallet", "Old cash"}, {"Visa"}}));
    EXPECT_TRUE(picker->selectedBalances().empty());
}

// The ledger's light notices reload the list at most once every 3 s: a notice inside the
// interval waits for its end, and further notices meanwhile add nothing.
TEST_F(BalancePickerTest, LightReloadsComeAtMostOnceEveryThreeSeconds) {
    auto picker = showPicker(0);
    // Past the interval of the reloads its own loading caused (and of a delayed one).
    for (int round = 0; round < 2; ++round) {
        // Each round outlasts the interval of 3 s. The first lets a postponed reload run, and as
        // that begins an interval of its own, the second waits for it to pass too.
        ui::testing::advance(4);
        ui::testing::runUntilIdle();
    }
    // The flag serves as the probe: the test raises it, and a reload that really takes place
    // clears it.
    picker->setNeedReloadInterface(true);
    picker->liteSelectorPerformLogic();
    EXPECT_FALSE(picker->needReloadInterface());

    // Counting from the reload just made, notices arrive at 1 s and 2 s and the flag must still be
    // up. At 3.1 s the single postponed reload has run and cleared it.
    picker->setNeedReloadInterface(true);
    ui::testing::advance(1);
    picker->liteSelectorPerformLogic();
    ui::testing::advance(1);
    picker->liteSelectorPerformLogic();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(picker->needReloadInterface());
    ui::testing::advance(1.1);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(picker->needReloadInterface());

    // A picker under another screen only notes the reload for its next appearance.
    picker->setNeedReloadInterface(false);
    screenTab->pushViewController(ui::create<ui::ViewController>(), false);
    ui::testing::runUntilIdle();
    // Lets the interval run out, so that only being covered by another screen can hold the reload
    // back.
    ui::testing::advance(4);
    picker->liteSelectorPerformLogic();
    EXPECT_TRUE(picker->needReloadInterface());
}

TEST_F(BalancePickerTest, DoneOnARootListLeavesAddOnTheLeft) {
    auto picker = ui::create<BalanceListViewController>();
    // Here the list is the root of its own stack rather than pushed onto the tab, and nothing puts
    // it on screen, so both views are loaded by hand.
    auto navigation = ui::create<ui::NavigationController>(picker);
    navigation->loadViewIfNeeded();
    picker->loadViewIfNeeded();
    picker->editButtonClick();
    // The navigation item and the picker hold the same button through different static types. Both
    // lambdas reduce it to the address of its `BarItemViewProvider` part, because with several
    // bases the raw pointers could differ for one object.
    auto item = [](const ui::BarItemPtr& shown) { return static_cast<const void*>(shown.get()); };
    auto same = [](const std::shared_ptr<ui::BarButtonItem>& expected) {
        return static_cast<const void*>(static_cast<ui::BarItemViewProvider*>(expected.get()));
    };
    EXPECT_EQ(item(picker->navigationItem()->leftBarButtonItem()),
              same(picker->addBarButtonItem()));
    picker->doneButtonClick();
    // Leaving edit mode must not clear the left side on a root list: add stays there, and edit
    // comes back on the right.
    EXPECT_EQ(item(picker->navigationItem()->leftBarButtonItem()),
              same(picker->addBarButtonItem()));
    EXPECT_EQ(item(picker->navigationItem()->rightBarButtonItem()),
              same(picker->editBarButtonItem()));
}

}  // namespace
}  // namespace orv
