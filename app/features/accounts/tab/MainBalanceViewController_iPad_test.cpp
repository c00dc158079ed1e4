// The tablet's accounts screen: its two panes and the line between them, its bar, opening an
// account in the register pane, the modes that dim the pane, the switch to and from a split
// screen, and the statement import's end.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/tab/testing/PadAccountsScreenTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Pad = MainBalanceViewController_iPad;

class PadScreenTest : public testing::PadAccountsScreenTest {
protected:
    std::shared_ptr<Balance> registerAccount() { return pad->detailViewLogic()->balance(); }
    std::shared_ptr<Balance> wallet() {
        return pad->viewLogic()->objectForIndexPath(ui::IndexPath::forRow(0, 0));
    }
    std::string bar() {
        auto item = pad->navigationItem();
        return ids(item->leftBarButtonItems()) + " | " + ids(item->rightBarButtonItems());
    }
    void setSplitScreen(bool split) {
        shell().setShowOnSplitScreen(split);
        pad->configureForSplitScreen();
        settlePad();
    }
};

// The line between the panes: its constant by orientation, device and split screen, and the
// panes the live screen lays out from it.
TEST(PadCenterLineTest, TheConstantFollowsOrientationDeviceAndSplitScreen) {
    struct Case {
        bool split;
        bool landscape;
        bool largePad;
        double width;
        double expected;
    };
    const Case cases[] = {
        {false, false, false, 768, -2},   {false, false, true, 1024, -2},
        {false, true, false, 1024, -130}, {false, true, true, 1366, -37},
        {true, false, false, 320, -160},  {true, true, false, 507, -253.5},
        {true, true, true, 678, -339},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Pad::centerLineConstant(c.split, c.landscape, c.largePad, c.width),
                         c.expected)
            << c.split << c.landscape << c.largePad << c.width;
    }
}

TEST_F(PadScreenTest, ThePanesSitEitherSideOfTheCenterLine) {
    makePadScreen();
    ASSERT_FALSE(HasFatalFailure());
    const double width = pad->view()->bounds().width();
    EXPECT_DOUBLE_EQ(pad->centerLineContraint()->constant(), -2);
    EXPECT_DOUBLE_EQ(pad->leftView()->frame().width(), width / 2 + 2);
    EXPECT_DOUBLE_EQ(pad->dataView()->frame().origin.x, width / 2 + 3);
    EXPECT_EQ(pad->rightView()->superview(), pad->dataView());

    // Landscape on a 1024-point-wide screen.
    ui::Environment landscape = ui::Environment::pad();
    landscape.screenSize = {1024, 768};
    setEnvironment(landscape);
    ui::Application::sharedApplication()->setStatusBarOrientation(
        cg::InterfaceOrientation::LandscapeLeft);
    window->setFrame(landscape.screenBounds());
    settlePad();
    EXPECT_DOUBLE_EQ(pad->centerLineContraint()->constant(), -130);
    EXPECT_DOUBLE_EQ(pad->leftView()->frame().width(), pad->view()->bounds().width() / 2 + 130);

    // A split screen gives the list all of the width and hides the register.
    setSplitScreen(true);
    EXPECT_DOUBLE_EQ(pad->centerLineContraint()->constant(), -0.5 * pad->view()->bounds().width());
    EXPECT_DOUBLE_EQ(pad->leftView()->frame().width(), pad->view()->bounds().width());
    EXPECT_TRUE(pad->rightView()->isHidden());
    setSplitScreen(false);
    EXPECT_FALSE(pad->rightView()->isHidden());
    EXPECT_EQ(pad->rightView()->superview(), pad->dataView());
}

// The bar in each mode, items listed from the outer edge in.
TEST_F(PadScreenTest, TheBarFollowsTheModeAndTheSplitScreen) {
    makePadScreen();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        bool split;
        bool editing;
        const char* expected;
    };
    const Case cases[] = {
        {false, false,
         "- accounts.edit | - accounts.addTransaction accounts.search accounts.import"},
        {false, true, "- accounts.done | - accounts.add"},
        {true, false, "accounts.import | accounts.edit"},
        {true, true, "accounts.add | accounts.done"},
    };
    for (const auto& c : cases) {
        shell().setShowOnSplitScreen(c.split);
        if (c.editing) {
            pad->editButtonClick();
        } else {
            pad->viewLogic()->setEditing(false);
            pad->configureNavigationItem();
        }
        EXPECT_EQ(bar(), c.expected) << c.split << c.editing;
    }
    // The spacers take no room.
    EXPECT_DOUBLE_EQ(pad->leftBarButtonItem()->width(), 0);
    EXPECT_DOUBLE_EQ(pad->rightBarButtonItem()->width(), 0);
}

// A row opens its account in the register pane; the same row again empties it; the status
// popup's codes pick the register's content.
TEST_F(PadScreenTest, ARowOpensItsAccountAndTheSameRowAgainEmptiesThePane) {
    makePadScreen();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(registerAccount());
    selectPadRow(0, 0);
    ASSERT_TRUE(registerAccount());
    EXPECT_EQ(registerAccount()->name(), "Wallet");
    EXPECT_EQ(pad->detailViewLogic()->contentType(), BalanceViewLogic::kContentRegister);
    EXPECT_FALSE(pad->presentedViewController()) << "nothing is pushed or presented";
    selectPadRow(0, 0);
    EXPECT_FALSE(registerAccount());

    struct Case {
        int index;
        int32_t contentType;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{3, 2}, Case{2, 0}, Case{-1, 0}}) {
        pad->viewLogic()->setBalanceButtonIndex(c.index);
        pad->openBalance(wallet(), false);
        settlePad();
        EXPECT_EQ(pad->detailViewLogic()->contentType(), c.contentType) << c.index;
        EXPECT_EQ(pad->viewLogic()->balanceButtonIndex(), -1) << c.index;
    }
    // No account is always the plain register.
    pad->viewLogic()->setBalanceButtonIndex(0);
    pad->openBalance(nullptr, false);
    settlePad();
    EXPECT_EQ(pad->detailViewLogic()->contentType(), BalanceViewLogic::kContentRegister);
    EXPECT_FALSE(registerAccount());
}

// Edit mode dims the register pane and takes its touches; a popover's fade shows it whole
// inside the faded screen; once the popover goes it dims again until the mode ends.
TEST_F(PadScreenTest, ModesDimTheRegisterPaneAndAPopoversFadeLiftsIt) {
    makePadScreen();
    ASSERT_FALSE(HasFatalFailure());
    selectPadRow(0, 0);
    auto pane = pad->rightView();
    EXPECT_DOUBLE_EQ(pane->alpha(), 1.0);
    pad->editButtonClick();
    EXPECT_DOUBLE_EQ(pane->alpha(), 0.5);
    EXPECT_FALSE(pane->isUserInteractionEnabled());

    pad->selectBalanceForEdit();
    settlePad();
    ASSERT_TRUE(shownPopover());
    EXPECT_DOUBLE_EQ(fade(), 0.5);
    EXPECT_DOUBLE_EQ(pane->alpha(), 1.0);
    ASSERT_TRUE(ui::testing::tapOutsidePopover());
    settlePad();
    EXPECT_FALSE(shownPopover());
    EXPECT_DOUBLE_EQ(fade(), 1.0);
    EXPECT_DOUBLE_EQ(pane->alpha(), 0.5);

    pad->doneButtonClick();
    settlePad();
    EXPECT_DOUBLE_EQ(pane->alpha(), 1.0);
    EXPECT_TRUE(pane->isUserInteractionEnabled());

    // The statement-import selection dims it the same way, and leaving it restores it.
    pad->ofxButtonClick();
    EXPECT_DOUBLE_EQ(pane->alpha(), 0.5);
    EXPECT_FALSE(pane->isUserInteractionEnabled());
    EXPECT_EQ(pad->navigationItem()->title(), InterfaceLanguage::localizedString("SelectBalanceTitle"));
    pad->doneOfxMode();
    EXPECT_DOUBLE_EQ(pane->alpha(), 1.0);
    EXPECT_TRUE(pane->isUserInteractionEnabled());
}

// Done with the register still showing an account empties the pane on the next turn when the
// selected row is hidden or nothing is selected.
TEST_F(PadScreenTest, DoneWithNothingSelectedEmptiesThePaneOnTheNextTurn) {
    makePadScreen();
    ASSERT_FALSE(HasFatalFailure());
    selectPadRow(0, 0);
    ASSERT_TRUE(registerAccount());
    pad->editButtonClick();
    pad->viewLogic()->setSelectedIndexPath(std::nullopt);
    pad->doneButtonClick();
    EXPECT_TRUE(registerAccount()) << "not before the next turn";
    settlePad();
    EXPECT_FALSE(registerAccount());
}

// After each load of the list the pane keeps its account when the selected row still holds it.
TEST_F(PadScreenTest, ALoadOfTheListKeepsTheRegistersAccount) {
    makePadScreen();
    ASSERT_FALSE(HasFatalFailure());
    selectPadRow(0, 0);
    auto shown = registerAccount();
    ASSERT_TRUE(shown);
    const int64_t before = pad->detailViewLogic()->installedLoads();
    pad->viewLogic()->loadData();
    settlePad();
    ASSERT_TRUE(registerAccount());
    EXPECT_EQ(registerAccount()->primaryKey(), shown->primaryKey());
    EXPECT_GT(pad->detailViewLogic()->installedLoads(), before) << "the register reloads it";
}

// Split screen, both ways: going split cancels a running search and closes the transaction
// popover; going back closes the register popover (its menu first) and shows the same
// account in the pane with the matching content.
TEST_F(PadScreenTest, SplitScreenSwitchesCarryTheOpenRegisterOver) {
    makePadScreen();
    ASSERT_FALSE(HasFatalFailure());
    selectPadRow(0, 0);
    pad->detailViewLogic()->searchButtonClick();
    settlePad();
    ASSERT_TRUE(pad->detailViewLogic()->isSearch());
    pad->addTransactionButtonClick();
    settlePad();
    ASSERT_TRUE(shownPopover());
    ASSERT_EQ(shownPopover(), pad->transactionNavigationController());

    setSplitScreen(true);
    EXPECT_FALSE(pad->detailViewLogic()->isSearch());
    EXPECT_FALSE(shownPopover());
    EXPECT_DOUBLE_EQ(fade(), 1.0);
    EXPECT_TRUE(pad->rightView()->isHidden());
    EXPECT_FALSE(pad->searchAnimationViews().listShade);

    // On a split screen a row opens its register as a popover from the row.
    pad->viewLogic()->setBalanceButtonIndex(0);
    selectPadRow(0, 0);
    auto split = pad->balanceControllerForSplit();
    ASSERT_TRUE(split);
    ASSERT_TRUE(shownPopover());
    EXPECT_EQ(split->viewLogic()->contentType(), BalanceViewLogic::kContentLastImported);
    auto popover = shownPopover()->popoverPresentationController();
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Left);
    EXPECT_EQ(shownPopover()->preferredContentSize(), fnd::Size(375, 562));
    split->setIsMenuShowed(true);

    setSplitScreen(false);
    EXPECT_FALSE(shownPopover());
    EXPECT_FALSE(pad->balanceControllerForSplit());
    EXPECT_FALSE(split->isMenuShowed());
    EXPECT_FALSE(pad->rightView()->isHidden());
    ASSERT_TRUE(registerAccount());
    EXPECT_EQ(registerAccount()->name(), "Wallet");
    EXPECT_EQ(pad->detailViewLogic()->contentType(), BalanceViewLogic::kContentLastImported);
}

// The statement import's end: YES selects the imported row, shows it in the review of the last
// import and reports the action done; NO only leaves the mode and reports it cancelled.
TEST_F(PadScreenTest, AStatementImportEndsWithItsRowSelectedOrOnlyLeavesTheMode) {
    makePadScreen();
    ASSERT_FALSE(HasFatalFailure());
    for (const bool imported : {true, false}) {
        shell().clearUserActions();
        pad->ofxButtonClick();
        selectPadRow(0, 0);
        ASSERT_TRUE(shownPopover()) << imported;
        EXPECT_EQ(shownPopover(), pad->ofxBalanceNavController());
        EXPECT_EQ(padHooks->importRoot.lock(), pad);
        ASSERT_TRUE(padHooks->endImportHandler);
        EXPECT_DOUBLE_EQ(fade(), 0.5);

        std::weak_ptr<ui::ViewController> importScreen = padHooks->importScreen;
        padHooks->endImportHandler(imported);
        settlePad();
        EXPECT_FALSE(shownPopover());
        EXPECT_DOUBLE_EQ(fade(), 1.0);
        EXPECT_FALSE(pad->viewLogic()->isOfxMode());
        EXPECT_EQ(pad->barMode(), Pad::BarMode::Normal);
        if (imported) {
            ASSERT_TRUE(registerAccount());
            EXPECT_EQ(registerAccount()->name(), "Wallet");
            EXPECT_EQ(pad->detailViewLogic()->contentType(), BalanceViewLogic::kContentLastImported);
            EXPECT_EQ(pad->viewLogic()->selectedIndexPath(), ui::IndexPath::forRow(0, 0));
            EXPECT_EQ(shell().userActions(), std::vector<std::string>{"done 6"});
        } else {
            EXPECT_EQ(shell().userActions(), std::vector<std::string>{"cancel 6"});
        }
    }
}

// Asked by the application to connect a bank: edit mode, then the connect popover (0.3 s
// apart, after the screen appeared); the request is used up.
TEST_F(PadScreenTest, AnAskedBankConnectionOpensEditModeAndTheConnectPopover) {
    host->needOnlineBanking = true;
    makePadScreen();
    ASSERT_FALSE(HasFatalFailure());
    ui::testing::advance(0.3);
    settlePad();
    EXPECT_FALSE(host->needOnlineBanking);
    EXPECT_TRUE(pad->viewLogic()->isEditing());
    EXPECT_EQ(pad->barMode(), MainBalanceViewController_iPad::BarMode::Edit);
    ASSERT_TRUE(shownPopover());
    EXPECT_EQ(padHooks->calls.back(), "connect");
}

}  // namespace
}  // namespace orv
