// The tablet accounts screen's popovers, left to right and right to left: what each shows, its
// size, its anchor (view and rectangle), its arrows and the fade behind it; an anchor that is
// not on screen; the pickers' answers; and what a closed popover leaves behind.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/tab/testing/PadAccountsScreenTestFixture.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Pad = MainBalanceViewController_iPad;
namespace Arrows = ui::PopoverArrowDirections;

// One presentation as the screen asked for it.
struct Shown {
    std::shared_ptr<ui::ViewController> presented;
    std::shared_ptr<ui::ViewController> top;
    std::shared_ptr<ui::View> source;
    fnd::Rect rect;
    ui::PopoverArrowDirection arrows = 0;
    fnd::Size size;
    // 1 stands for no fade; close() expects this value again once the popover is gone.
    double fade = 1;
};

// Runs each test once per layout direction; the parameter is true for right to left. The expected
// rectangles and arrows come from the helpers below, so a test states one expectation for both
// directions.
class PadPopoverTest : public testing::PadAccountsScreenTest,
                       public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        PadAccountsScreenTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this one has to
        // check for it before it builds a screen on a broken fixture.
        if (HasFatalFailure()) {
            return;
        }
        // The environment must be in place before makePadScreen, so that the screen is built in
        // the direction under test.
        if (rtl()) {
            ui::Environment environment = ui::Environment::pad();
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
            setEnvironment(environment);
        }
        makePadScreen();
    }
    bool rtl() const { return GetParam(); }

    // Runs `open`, lets the popover come up, and reads it.
    Shown open(const std::function<void()>& openIt) {
        openIt();
        settlePad();
        Shown shown;
        shown.presented = shownPopover();
        // An empty record lets the calling test fail on its own assertion, rather than crash here
        // on a popover that is not there.
        if (!shown.presented) {
            return shown;
        }
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(shown.presented);
        shown.top = navigation ? navigation->topViewController() : shown.presented;
        auto popover = shown.presented->popoverPresentationController();
        // Read after the popover has settled, so the rectangle is the one left by any
        // repositioning and not merely the one first asked for.
        shown.source = popover->sourceView();
        shown.rect = popover->sourceRect();
        shown.arrows = popover->permittedArrowDirections();
        shown.size = shown.presented->preferredContentSize();
        shown.fade = fade();
        // The colour is set in the screen's will-present callback, so this also checks, for each
        // popover opened here, that the callback was reached.
        EXPECT_EQ(popover->backgroundColor(), UIColorOrvane::popoverColor());
        return shown;
    }
    // Closes by a tap outside, which takes the platform's own way of dismissing and so tests the
    // delegate callbacks that end the fade. Popovers that close themselves are not closed with
    // this.
    void close() {
        ASSERT_TRUE(ui::testing::tapOutsidePopover());
        settlePad();
        EXPECT_FALSE(shownPopover());
        EXPECT_DOUBLE_EQ(fade(), 1.0) << "the fade ends with the popover";
    }
    // The expected frame of a popover hung from a bar item: the item's own frame, moved by one
    // shift or the other depending on the direction.
    fnd::Rect shifted(const std::shared_ptr<ui::BarButtonItem>& item, double ltr, double rtlShift) {
        fnd::Rect frame = item->customFrame();
        frame.origin.x += rtl() ? rtlShift : ltr;
        return frame;
    }
    // Repeats the rule for sideways arrows independently of the code under test: side(false) is
    // Left left to right and Right right to left.
    ui::PopoverArrowDirection side(bool pointsRight) {
        return pointsRight != rtl() ? Arrows::Right : Arrows::Left;
    }
    // A negative width asks for a whole third at the row's leading edge, a positive one for a
    // strip of that width. For a 300-point row, thirdOf(cell, -1) is x 0, or x 200 right to left,
    // with width 100; thirdOf(cell, 10) starts at x 100 or x 200 with width 10.
    fnd::Rect thirdOf(const std::shared_ptr<ui::View>& cell, double width) {
        const fnd::Rect bounds = cell->bounds();
        const double x = bounds.width() * (rtl() ? 2.0 : 1.0) / 3;
        return fnd::Rect(width < 0 ? (rtl() ? x : 0) : x, 0, width < 0 ? bounds.width() / 3 : width,
                         bounds.height());
    }
    // Takes the section first, while forRow takes the row first, hence the swapped arguments.
    std::shared_ptr<ui::View> listCell(int64_t section, int64_t row) {
        return pad->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
    }
    // An expense of Wallet, so that the register has a row to open.
    void addExpense(double sum) {
        auto logic = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(logic);
        auto made = Transaction::create();
        made->setTransactionClassType(Transaction::kClassRegistered);
        made->setTransactionTypeIdentifier(Transaction::kExpense);
        made->setSum(sum);
        // The first row of the first section is Wallet, the account that the tests select with
        // selectPadRow(0, 0).
        made->setCashFlow(pad->viewLogic()->objectForIndexPath(ui::IndexPath::forRow(0, 0)));
        made->setSplitArray({});
        // A single part without a category carries the full sum, so the parts add up to the
        // transaction's total.
        made->addCategories(nullptr)->setSum(sum);
        made->setDate(fnd::Date::now());
        ASSERT_TRUE(logic->saveTransaction(made, nullptr));
    }
    // Opens the register's first row, which shows the editor from the row's cell.
    std::shared_ptr<ui::TableViewCell> openRegisterRow() {
        auto table = pad->detailViewLogic()->transactionTableView;
        const auto path = ui::IndexPath::forRow(0, 0);
        // The cell is taken before the row is selected, and the delegate method is then called
        // directly instead of tapping the table.
        auto cell = table->cellForRowAtIndexPath(path);
        pad->detailViewLogic()->tableViewDidSelectRowAtIndexPath(*table, path);
        ui::testing::advance(1);
        settlePad();
        return cell;
    }
};

TEST_P(PadPopoverTest, TheAccountEditorAndTheBankConnection) {
    // Edit mode makes a tap on a row open the account editor, which the second part of this test
    // relies on.
    pad->editButtonClick();
    auto account = Balance::create();
    auto shown = open([&] { pad->addBalance(account); });
    ASSERT_TRUE(shown.presented);
    EXPECT_EQ(shown.presented, pad->editNavigationController());
    auto editor = std::dynamic_pointer_cast<testing::PadAccountEditor>(shown.top);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->isNew, std::optional<bool>(true));
    // The very object passed in must reach the editor, and must not be replaced by the list's
    // selection.
    EXPECT_EQ(editor->account, account);
    EXPECT_EQ(editor->delegate(), pad);
    EXPECT_EQ(shown.source, pad->addBarButtonItem()->customSuperview());
    EXPECT_EQ(shown.rect, shifted(pad->addBarButtonItem(), -1, 1)) << "among the right items";
    EXPECT_EQ(shown.arrows, Arrows::Up);
    // The account editor's opener does not set the fade itself, so this value shows that the
    // will-present callback did.
    EXPECT_DOUBLE_EQ(shown.fade, 0.5);
    close();

    // An existing account, from its row: the row's first third (the last third right to left).
    auto cell = listCell(0, 0);
    shown = open([&] { selectPadRow(0, 0); });
    ASSERT_TRUE(shown.presented);
    editor = std::dynamic_pointer_cast<testing::PadAccountEditor>(shown.top);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->isNew, std::optional<bool>(false));
    ASSERT_TRUE(editor->account);
    EXPECT_EQ(editor->account->name(), "Wallet");
    EXPECT_EQ(shown.source, cell);
    EXPECT_EQ(shown.arrows, side(false));
    // The row's first third; right to left its last third, which the popover's placement (it
    // asks the reposition question whenever it lays out) narrows at once to ten points at two
    // thirds of the row, as a rotation would.
    const fnd::Rect bounds = cell->bounds();
    // For a 300-point row this is x 200 with width 10, compared with the x 200 and width 100 that
    // the editor first asks for right to left.
    const fnd::Rect repositioned(bounds.width() * 2 / 3, 0, 10, bounds.height());
    EXPECT_EQ(shown.rect, rtl() ? repositioned : thirdOf(cell, -1));
    fnd::Rect rect = thirdOf(cell, -1);
    std::shared_ptr<ui::View> source = shown.source;
    // Asks the question once more by hand, starting from the unnarrowed third. Left to right the
    // rectangle must come back unchanged; right to left it must be narrowed.
    pad->popoverPresentationControllerWillRepositionPopoverToRect(
        *shown.presented->popoverPresentationController(), rect, source);
    EXPECT_EQ(rect, rtl() ? repositioned : thirdOf(cell, -1));
    close();

    // The bank connection: from the add item, pointing up, the screen still taking touches.
    shown = open([&] { pad->addOnlineAccountsAfterCheckAvailability(); });
    ASSERT_TRUE(shown.presented);
    EXPECT_EQ(shown.presented, pad->editNavigationController());
    auto connect = std::dynamic_pointer_cast<testing::PadPlainScreen>(shown.top);
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->name, "connect");
    EXPECT_EQ(shown.source, pad->addBarButtonItem()->customSuperview());
    EXPECT_EQ(shown.rect, shifted(pad->addBarButtonItem(), -1, 1));
    EXPECT_EQ(shown.arrows, Arrows::Up);
    // Exactly one view lets touches through, and it is the whole screen's view.
    const auto& passing = shown.presented->popoverPresentationController()->passthroughViews();
    ASSERT_EQ(passing.size(), 1u);
    EXPECT_EQ(passing[0], pad->view());
    close();
}

TEST_P(PadPopoverTest, TheStatementImportAndItsHelp) {
    // Enters import mode, in which the right bar item is the help and a tap on a row starts an
    // import for that account.
    pad->ofxButtonClick();
    auto helpItem = std::dynamic_pointer_cast<ui::BarButtonItem>(
        pad->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(helpItem);
    auto shown = open([&] { pad->ofxInfoButtonClick(); });
    ASSERT_TRUE(shown.presented);
    EXPECT_EQ(shown.presented, pad->infoViewController());
    auto help = std::dynamic_pointer_cast<testing::PadPlainScreen>(shown.top);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->name, "help");
    EXPECT_TRUE(help->popoverMultitasking());
    // The size of the help's own controller, which is the presented one here. For the import
    // below, the size is read from the inner screen, since that is where it is set.
    EXPECT_EQ(shown.size, fnd::Size(375, 562));
    EXPECT_EQ(shown.source, helpItem->customSuperview());
    EXPECT_EQ(shown.rect, shifted(helpItem, -8, 8)) << "eight points inward";
    EXPECT_EQ(shown.arrows, Arrows::Up);
    EXPECT_DOUBLE_EQ(shown.fade, 0.5);
    close();

    auto cell = listCell(0, 0);
    shown = open([&] { selectPadRow(0, 0); });
    ASSERT_TRUE(shown.presented);
    EXPECT_EQ(shown.presented, pad->ofxBalanceNavController());
    EXPECT_EQ(shown.top->preferredContentSize(), fnd::Size(375, 562));
    EXPECT_EQ(padHooks->calls.back(), "import Wallet -");
    EXPECT_EQ(shown.source, cell);
    // Right to left the first strip and the repositioned one are the same, so one expectation
    // holds before and after the popover's layout.
    EXPECT_EQ(shown.rect, thirdOf(cell, 10));
    EXPECT_EQ(shown.arrows, side(false));
    EXPECT_DOUBLE_EQ(shown.fade, 0.5);
    // Ends the import as cancelled through the handler the screen supplied. The handler closes the
    // popover itself, so close() is not used here.
    padHooks->endImportHandler(false);
    settlePad();
    EXPECT_FALSE(shownPopover());
}

TEST_P(PadPopoverTest, NewTransactionsComeFromTheAddTransactionItem) {
    selectPadRow(0, 0);
    auto item = pad->addTransactionBarButtonItem();
    // Tapped outside open(), so the item can be seen disabled before the queued block has run. The
    // open([] {}) below then only lets the popover come up and reads it.
    pad->addTransactionButtonClick();
    EXPECT_FALSE(item->isEnabled()) << "disabled from the tap";
    auto shown = open([] {});
    ASSERT_TRUE(shown.presented);
    EXPECT_TRUE(item->isEnabled()) << "enabled once shown";
    EXPECT_EQ(shown.presented, pad->transactionNavigationController());
    auto add = std::dynamic_pointer_cast<testing::PadAddTransaction>(shown.top);
    ASSERT_TRUE(add);
    auto guide = std::dynamic_pointer_cast<Balance>(add->guideValue);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->name(), "Wallet");
    EXPECT_EQ(add->delegate(), pad);
    EXPECT_EQ(shown.source, item->customSuperview());
    EXPECT_EQ(shown.rect, shifted(item, -8, 8));
    EXPECT_EQ(shown.arrows, Arrows::Up);
    EXPECT_DOUBLE_EQ(shown.fade, 0.5);
    close();

    // No account: the add screen without one.
    selectPadRow(0, 0);
    ASSERT_FALSE(pad->detailViewLogic()->balance());
    shown = open([&] { pad->addTransactionButtonClick(); });
    add = std::dynamic_pointer_cast<testing::PadAddTransaction>(shown.top);
    ASSERT_TRUE(add);
    // Two separate facts: the screen was given a guide value, and that value was null. Checking
    // only for null would also pass if the call had been left out.
    EXPECT_TRUE(add->guideValueSet);
    EXPECT_FALSE(add->guideValue);
    close();

    // An other liability: the editor with a new transaction of type 6 on it.
    auto loan = addAccount("Loan", Balance::kOtherLiability, 100);
    settlePad();
    // The row is looked up, since the place of the new account in the list depends on how the list
    // is ordered.
    const auto loanRow = pad->viewLogic()->indexPathForBalance(loan);
    ASSERT_TRUE(loanRow);
    selectPadRow(loanRow->section, loanRow->row);
    ASSERT_TRUE(pad->detailViewLogic()->balance());
    EXPECT_EQ(pad->detailViewLogic()->balance()->primaryKey(), loan->primaryKey());
    shown = open([&] { pad->addTransactionButtonClick(); });
    auto editor = std::dynamic_pointer_cast<testing::PadTransactionEditor>(shown.top);
    ASSERT_TRUE(editor) << (shown.top ? shown.top->className() : std::string("nothing shown"));
    auto made = std::dynamic_pointer_cast<Transaction>(editor->editing);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->liabilities());
    // Compared by primary key, so the test does not require the register and the test to share one
    // account object.
    EXPECT_EQ(made->liabilities()->primaryKey(), loan->primaryKey());
    EXPECT_EQ(made->transactionTypeIdentifier(), Pad::kLiabilityTransactionType);
    EXPECT_EQ(shown.arrows, Arrows::Up);
    close();
}

TEST_P(PadPopoverTest, TheRegistersEditorAndPickersPointAtItsSelectedRow) {
    // Saved before the account is selected, so that the register already has a row when it opens.
    addExpense(12.5);
    selectPadRow(0, 0);
    ASSERT_FALSE(pad->detailViewLogic()->transactionArray().empty());
    auto shown = open([&] { openRegisterRow(); });
    ASSERT_TRUE(shown.presented);
    // Read after the editor has opened: the register still knows its selected cell although the
    // selected item has been handed over. The two pickers below anchor on this same cell.
    auto cell = pad->detailViewLogic()->selectedCell();
    ASSERT_TRUE(cell);
    auto editor = std::dynamic_pointer_cast<testing::PadTransactionEditor>(shown.top);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->item) << "edited in place";
    EXPECT_EQ(editor->transactionDelegate.lock(),
              std::static_pointer_cast<TransactionViewControllerDelegate>(pad->detailViewLogic()));
    EXPECT_FALSE(pad->detailViewLogic()->selectedItem()) << "handed over";
    EXPECT_EQ(shown.source, cell);
    // The whole cell in both directions: with a sideways arrow the reposition callback leaves this
    // popover's rectangle alone.
    EXPECT_EQ(shown.rect, cell->bounds());
    EXPECT_EQ(shown.arrows, side(true));
    EXPECT_DOUBLE_EQ(shown.fade, 0.5);
    close();

    shown = open([&] { pad->openCategoryForSelect(); });
    auto picker = std::dynamic_pointer_cast<testing::PadCategoryPicker>(shown.top);
    ASSERT_TRUE(picker);
    // The editor took the selected item, so none is left here, and without an income item the flow
    // type is 2.
    EXPECT_EQ(picker->flowType, 2);
    EXPECT_EQ(shown.size, fnd::Size(375, 562));
    EXPECT_EQ(shown.source, cell);
    EXPECT_EQ(shown.arrows, side(true));
    // A pick closes the picker and the fade.
    ASSERT_TRUE(picker->action);
    // A null pick clears the category and must still close the picker, lift the fade and stop the
    // loading once.
    picker->action(nullptr);
    settlePad();
    EXPECT_FALSE(shownPopover());
    EXPECT_DOUBLE_EQ(fade(), 1.0);
    EXPECT_EQ(picker->stops, 1);

    shown = open([&] { pad->openBalanceForSelect(); });
    auto accountPicker = std::dynamic_pointer_cast<testing::PadAccountPicker>(shown.top);
    ASSERT_TRUE(accountPicker);
    EXPECT_EQ(accountPicker->selectType, 3);
    // The account picker sits in the same member as the transaction editors, unlike the category
    // picker.
    EXPECT_EQ(shown.presented, pad->transactionNavigationController());
    EXPECT_EQ(shown.source, cell);
    EXPECT_EQ(shown.arrows, side(true));
    ASSERT_TRUE(accountPicker->handler);
    accountPicker->handler(nullptr);  // nothing picked: nothing happens
    close();
}

// An anchor that is not on screen gives way to the list pane: no row selected for the editor,
// and a register row scrolled away.
TEST_P(PadPopoverTest, AnAnchorOffScreenFallsBackToTheListPane) {
    pad->editButtonClick();
    // Makes sure that no row is selected, so the editor has no cell to point at and the fallback
    // is really what is tested.
    ASSERT_FALSE(pad->viewLogic()->selectedIndexPath());
    auto shown = open([&] { pad->selectBalanceForEdit(); });
    ASSERT_TRUE(shown.presented);
    EXPECT_EQ(shown.source, pad->leftView());
    EXPECT_EQ(shown.rect, pad->leftView()->bounds());
    close();
    // A row's view that has left the table (a reload reused it elsewhere, say).
    auto detached = ui::create<ui::View>(fnd::Rect(0, 0, 300, 50));
    shown = open([&] {
        pad->openBalancePopoverForBalance(nullptr, false, detached, ui::PopoverArrowDirections::Left);
    });
    ASSERT_TRUE(shown.presented);
    EXPECT_EQ(shown.source, pad->leftView());
    close();
    pad->doneButtonClick();
    settlePad();

    // The register never opened a row: its picker anchors on the list pane too.
    shown = open([&] { pad->openBalanceForSelect(); });
    ASSERT_TRUE(shown.presented);
    EXPECT_EQ(shown.source, pad->leftView());
    close();
}

// The picker's action holds its navigation controller weakly: a closed picker goes.
TEST_P(PadPopoverTest, AClosedCategoryPickerIsReleased) {
    std::weak_ptr<ui::ViewController> gone;
    {
        // The record holds strong pointers to the picker and its controller, so it has to go out
        // of scope before the weak pointer can show whether anything else keeps them.
        auto shown = open([&] { pad->openCategoryForSelect(); });
        ASSERT_TRUE(shown.presented);
        gone = shown.presented;
    }
    close();
    // Lets work still queued after the dismissal finish, since that may hold the controller for a
    // moment longer.
    ui::testing::runUntilIdle();
    EXPECT_TRUE(gone.expired());
}

// The name generator labels the two runs by direction, so a failing test shows at once which
// layout it ran in.
INSTANTIATE_TEST_SUITE_P(Directions, PadPopoverTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RightToLeft" : "LeftToRight"; });

}  // namespace
}  // namespace orv
