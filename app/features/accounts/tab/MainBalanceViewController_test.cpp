/*
 * Drives the accounts tab's screen with bar taps, row selections, posted notifications and direct
 * calls, then reads back what it did. The results come from two sides: the live screen (bar text,
 * mode flags and lists in its view logic) and the fixture's records, where performed holds segue
 * identifiers, tabHooks->calls holds strings for work handed to collaborators, and editor and
 * registerScreen hold destination screens. Tests begin with makeScreen, and passing false leaves
 * the screen not yet loaded. Much of the work is deferred, so settleScreen, runUntilIdle or
 * advance has to run between such an action and its check.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/tab/testing/AccountsScreenTestFixture.h"
#include "app/features/accounts/views/BalanceHelpView.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/ViewController.h"
#include "app/features/accounts/tab/BalanceHorizontalWidget.h"
#include "app/kit/uikit/views/UIViewSnapshots.h"

namespace orv {
namespace {

using testing::AccountsScreenTest;
using testing::FakeAddFlow;
using testing::FakeTransactionEditor;

// Looks the title up by key, so expectations follow whatever interface language the run uses
// instead of fixing one wording.
std::string text(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

TEST_F(AccountsScreenTest, MadeScreenRegistersWithTheHostAndShowsTheProfilesAccounts) {
    // Asserted before the screen is made, so a missing layout registration stops the test here and
    // not at the widget checks below.
    ASSERT_TRUE(ui::Layouts::contains(BalanceHorizontalWidget::kClassName));
    makeScreen();
    EXPECT_TRUE(accounts->viewLogic()->widgetView());
    EXPECT_TRUE(accounts->viewLogic()->horizontalWidget());
    // The host's record is locked before comparing, so it is a weak reference and does not keep
    // the screen alive.
    EXPECT_EQ(host->registered.lock(), accounts);
    EXPECT_TRUE(accounts->isLoadded());
    EXPECT_EQ(accountsTab->tabBarItem()->title(), text("BalancePageTitle"));
    // An assertion and not an expectation, because the next line indexes the first account.
    ASSERT_EQ(accounts->viewLogic()->sectionDataSources()[0].size(), 1u);
    EXPECT_EQ(accounts->viewLogic()->sectionDataSources()[0][0]->name(), "Wallet");
    // The text gives the left item, the right item and then the title, separated by spaces.
    EXPECT_EQ(bar(), "accounts.import accounts.edit " + text("BalancePageTitle"));
    // The background pass over the bank-linked accounts started once.
    EXPECT_EQ(std::count(tabHooks->calls.begin(), tabHooks->calls.end(), "automatic update"), 1);
}

TEST_F(AccountsScreenTest, BarFollowsTheModes) {
    makeScreen();
    struct Step {
        const char* tap;
        const char* expected;
        bool editing;
        bool importing;
    };
    const std::string title = text("BalancePageTitle");
    const std::string select = text("SelectBalanceTitle");
    // The rows are one continuous walk, not independent cases: each tap is possible only in the
    // mode the row before it left. From the normal bar, edit leads to done, which leads back to
    // import, which leads to cancel. Reordering the rows breaks the walk.
    const Step steps[] = {
        {"accounts.edit", "accounts.add accounts.done", true, false},
        {"accounts.done", "accounts.import accounts.edit", false, false},
        {"accounts.import", "accounts.cancel accounts.importHelp", false, true},
        {"accounts.cancel", "accounts.import accounts.edit", false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tap);
        // Edit and done sit on the right of the bar, import and cancel on the left. The normal bar
        // "accounts.import accounts.edit" therefore has import as left() and edit as right().
        auto item = std::string(step.tap) == "accounts.edit" || std::string(step.tap) == "accounts.done"
                        ? right()
                        : left();
        ASSERT_TRUE(item);
        // Confirms that the bar really offers this step's button before it is tapped, so a wrong
        // mode left by the previous step is reported under the right trace.
        EXPECT_EQ(item->accessibilityIdentifier(), step.tap);
        ui::input::tap(item);
        settleScreen();
        const std::string shownTitle = step.importing ? select : title;
        EXPECT_EQ(bar(), std::string(step.expected) + " " + shownTitle);
        EXPECT_EQ(accounts->viewLogic()->isEditing(), step.editing);
        EXPECT_EQ(accounts->viewLogic()->isOfxMode(), step.importing);
    }
    // The help button of the import mode opens its help.
    ui::input::tap(left());
    // The last step ended in the normal mode, so the tap on the left item has just entered import
    // mode; only now is the right item the help button.
    ui::input::tap(right());
    EXPECT_EQ(performed.back(), MainBalanceViewController::kOfxHelpSegue);
}

TEST_F(AccountsScreenTest, RowOpensTheRegisterOrInEditModeTheEditor) {
    makeScreen();
    selectRow(0, 0);
    settleScreen();
    // Compares the whole record, so it also proves that the row performed one segue and no other.
    ASSERT_EQ(performed, std::vector<std::string>{MainBalanceViewController::kRegisterSegue});
    ASSERT_TRUE(registerScreen);
    EXPECT_EQ(registerScreen->viewLogic()->balance()->name(), "Wallet");
    EXPECT_EQ(accounts->title(), "");

    accounts->editButtonClick();
    selectRow(0, 0);
    settleScreen();
    EXPECT_EQ(performed.back(), MainBalanceViewController::kEditSegue);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->isNew, false);
    EXPECT_EQ(editor->account->name(), "Wallet");
    // Editing an existing account carries no save handler. The new-account path further down does,
    // and that difference is what later decides whether a save can start loading transactions.
    EXPECT_FALSE(editor->saveHandler);

    // The delegate's service that opens one account: the editor for a new account in edit mode.
    auto wallet = accounts->viewLogic()->sectionDataSources()[0][0];
    accounts->openEditViewControllerForBalance(fnd::ObjectPtr(wallet), false);
    EXPECT_EQ(performed.back(), MainBalanceViewController::kAddSegue);
    EXPECT_EQ(editor->isNew, true);
    EXPECT_EQ(editor->account, wallet);
    EXPECT_TRUE(editor->saveHandler);
    // The same call with the same arguments now performs the register segue: the screen's mode at
    // the time of the call picks the destination, not the caller.
    accounts->doneButtonClick();
    accounts->openEditViewControllerForBalance(fnd::ObjectPtr(wallet), false);
    EXPECT_EQ(performed.back(), MainBalanceViewController::kRegisterSegue);
}

TEST_F(AccountsScreenTest, RegisterContentFollowsTheRowButtonAndTheIndexIsReset) {
    makeScreen();
    struct Case {
        int index;
        int32_t expected;
    };
    // -7 is a marker the test plants itself. Index 0 must overwrite it with the last-import
    // content, while indexes 2 and -1 must leave it, so finding -7 afterwards shows that the
    // screen wrote no content type.
    const Case cases[] = {
        {0, BalanceViewLogic::kContentLastImported},
        {1, BalanceViewLogic::kContentRegister},
        {3, BalanceViewLogic::kContentDuplicates},
        {2, -7},  // unchanged
        {-1, -7},
    };
    auto wallet = accounts->viewLogic()->sectionDataSources()[0][0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        accounts->viewLogic()->setBalanceButtonIndex(c.index);
        // A register whose content type is set beforehand, to see it left alone.
        ui::Segues::add(MainBalanceViewController::kRegisterSegue,
                        [this](const std::shared_ptr<ui::ViewController>& source) {
                            // Runs inside the open call below, when the segue is performed.
                            // Storing the new controller in the fixture's member lets the checks
                            // read the screen made in this pass and not the one from the pass
                            // before.
                            registerScreen = ui::create<BalanceViewController>();
                            registerScreen->viewLogic()->setContentType(-7);
                            return std::make_shared<ui::StoryboardSegue>(
                                MainBalanceViewController::kRegisterSegue, source, registerScreen,
                                ui::StoryboardSegue::Kind::Custom);
                        });
        accounts->openEditViewControllerForBalance(wallet, true);
        ASSERT_TRUE(registerScreen);
        EXPECT_EQ(registerScreen->viewLogic()->contentType(), c.expected);
        // The index is used up by one open, even when it changed nothing. Without the reset a
        // button tapped on one row would also decide the content of the next account opened.
        EXPECT_EQ(accounts->viewLogic()->balanceButtonIndex(), -1);
    }
}

TEST_F(AccountsScreenTest, StatementFileBeforeTheFirstLoadStartsTheModeWhenTheScreenLoads) {
    makeScreen(false);
    // The tab was never shown: the file waits and the accounts tab is selected.
    accounts->loadImportFile("/tmp/statement.ofx");
    // The tab is selected at once, but the mode starts only when the screen has loaded, hence the
    // settling before the next checks.
    EXPECT_EQ(tabs->selectedIndex(), 1);
    settleScreen();
    EXPECT_TRUE(accounts->isLoadded());
    EXPECT_TRUE(accounts->viewLogic()->isOfxMode());
    EXPECT_EQ(bar(), "accounts.cancel accounts.importHelp " + text("SelectBalanceTitle"));

    // A second file only replaces the waiting one.
    accounts->loadImportFile("/tmp/second.ofx");
    EXPECT_EQ(accounts->ofxfFileName(), "/tmp/second.ofx");
    EXPECT_TRUE(accounts->viewLogic()->isOfxMode());

    // Cancel keeps the file; importing again hands the same file to the import screen.
    ui::input::tap(left());
    EXPECT_FALSE(accounts->viewLogic()->isOfxMode());
    EXPECT_EQ(accounts->ofxfFileName(), "/tmp/second.ofx");
    // Cancelling put the import item back on the left, so the same position now enters the mode
    // again.
    ui::input::tap(left());
    selectRow(0, 0);
    settleScreen();
    EXPECT_EQ(performed.back(), MainBalanceViewController::kOfxSegue);
    ASSERT_FALSE(tabHooks->calls.empty());
    // The record reads segue, account name, then file path; a dash takes the path's place when no
    // file was waiting, as at the end of this test.
    EXPECT_EQ(tabHooks->calls.back(), "import OfxViewControllerSegue Wallet /tmp/second.ofx");
    // Both the file and the chosen account are cleared once handed over. A file left here would be
    // given to the next import as well, and the last check would not see a dash.
    EXPECT_FALSE(accounts->ofxfFileName());
    EXPECT_FALSE(accounts->ofxBalance());

    // The import screen's end leaves the mode whatever the result; its close asks for a load.
    ASSERT_TRUE(tabHooks->endImportHandler);
    tabHooks->endImportHandler(false);
    EXPECT_FALSE(accounts->viewLogic()->isOfxMode());
    EXPECT_EQ(bar(), "accounts.import accounts.edit " + text("BalancePageTitle"));
    // Without a waiting file the import screen lists the files itself.
    accounts->ofxButtonClick();
    accounts->selectBalanceForOfx(accounts->viewLogic()->sectionDataSources()[0][0]);
    EXPECT_EQ(tabHooks->calls.back(), "import OfxViewControllerSegue Wallet -");
}

TEST_F(AccountsScreenTest, BankingBadgeForcesEditModeAndDoneClearsTheTabBadge) {
    struct Case {
        const char* name;
        bool list;
        bool tab;
        bool editingBefore;
        const char* trigger;  // "appear", "activate" or "notice"
        bool editingAfter;
    };
    // The list flag is the badge on the cash cells, the tab flag the one on the tab. Appearing or
    // becoming active needs only the tab badge to force edit mode, and a list badge alone does not
    // do it on activation. A notice needs both: with the tab badge alone it expects normal mode,
    // with both it expects edit mode.
    const Case cases[] = {
        {"appear with the tab badge", false, true, false, "appear", true},
        {"appear without badges", false, false, false, "appear", false},
        {"activate with the tab badge", false, true, false, "activate", true},
        {"activate without badges", true, false, false, "activate", false},
        {"notice needs the list badge too", false, true, false, "notice", false},
        {"notice with both", true, true, false, "notice", true},
        {"already editing stays", true, true, true, "notice", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The badges are cleared before each new screen, so one left by the previous case cannot
        // put this screen into edit mode as it appears.
        setBankingBadges(false, false);
        makeScreen();
        if (c.editingBefore) {
            accounts->editButtonClick();
        }
        // Set once the screen is up and in its starting mode, so the trigger below meets the
        // badges on a loaded screen.
        setBankingBadges(c.list, c.tab);
        const std::string trigger = c.trigger;
        if (trigger == "appear") {
            // The accounts tab has index 1. Going to another tab and settling first makes the
            // return a real appearance.
            tabs->setSelectedIndex(0);
            settleScreen();
            tabs->setSelectedIndex(1);
        } else if (trigger == "activate") {
            accounts->applicationDidBecomeActive();
        } else {
            fnd::NotificationCenter::defaultCenter().post(
                BadgeManager::kBadgeManagerDidChangedNotification, nullptr);
        }
        settleScreen();
        EXPECT_EQ(accounts->viewLogic()->isEditing(), c.editingAfter);
        // The logic's flag and the bar's mode are separate states; both are checked so that they
        // cannot drift apart.
        EXPECT_EQ(accounts->barMode() == MainBalanceViewController::BarMode::Edit, c.editingAfter);
        // An activation only checks the mode; appearances and notices redo the badges.
        if (trigger != "activate") {
            EXPECT_EQ(accountsTab->tabBarItem()->badgeValue(),
                      c.tab ? std::optional<std::string>("1") : std::nullopt);
            EXPECT_EQ(accounts->viewLogic()->showBadgeOnCashCells(), c.list);
        }
        if (c.editingAfter) {
            // Done runs after activation cases too, so the clearing of the tab badge is checked
            // whichever trigger forced the mode.
            accounts->doneButtonClick();
            EXPECT_EQ(accountsTab->tabBarItem()->badgeValue(), std::nullopt);
        }
    }
}

TEST_F(AccountsScreenTest, ActivationBeforeTheFirstLoadDoesNothing) {
    setBankingBadges(true, true);
    makeScreen(false);
    EXPECT_FALSE(accounts->isLoadded());
    // Both badges are set, which would force edit mode on a loaded screen. Before the load the
    // call must leave the bar in its normal mode and the tab's badge in place.
    accounts->applicationDidBecomeActive();
    EXPECT_EQ(accounts->barMode(), MainBalanceViewController::BarMode::Normal);
    EXPECT_EQ(accountsTab->tabBarItem()->badgeValue(), std::optional<std::string>("1"));
}

TEST_F(AccountsScreenTest, NewProfileReloadsWithoutLoadingTheLogicAgain) {
    makeScreen();
    auto help = accounts->viewLogic()->helpView();
    ASSERT_TRUE(help);
    // Two notices, so that anything piling up per reload shows: a load that appended would leave
    // three accounts in the list instead of one.
    for (int i = 0; i < 2; ++i) {
        fnd::NotificationCenter::defaultCenter().post(
            DatabaseProvider::kDidLoadDataProviderNotification, nullptr);
        settleScreen();
    }
    // The logic's set-up ran once: the same help view, and still one account list.
    EXPECT_EQ(accounts->viewLogic()->helpView(), help);
    ASSERT_EQ(accounts->viewLogic()->sectionDataSources()[0].size(), 1u);
    EXPECT_EQ(accounts->viewLogic()->sectionDataSources()[0][0]->name(), "Wallet");
}

TEST_F(AccountsScreenTest, OnlineBankingRequestOpensTheConnectScreenOnceAfterADelay) {
    makeScreen(false);
    // Raised before the tab is first shown, because the appearance is what picks the request up.
    host->needOnlineBanking = true;
    tabs->setSelectedIndex(1);
    ui::testing::runUntilIdle();
    // The request is taken down before the connect screen opens, not after. An appearance during
    // the delay therefore finds nothing to start again.
    EXPECT_FALSE(host->needOnlineBanking);
    EXPECT_TRUE(std::find(performed.begin(), performed.end(),
                          MainBalanceViewController::kConnectSegue) == performed.end());
    ui::testing::advance(0.31);
    // Leaves and returns, then waits a further second, which gives a repeated opening time to
    // happen. The count of one would miss it otherwise.
    tabs->setSelectedIndex(0);
    ui::testing::runUntilIdle();
    tabs->setSelectedIndex(1);
    ui::testing::advance(1);
    EXPECT_EQ(std::count(performed.begin(), performed.end(),
                         std::string(MainBalanceViewController::kConnectSegue)),
              1);
    EXPECT_EQ(tabHooks->calls.back(), "banking OBConnectSegue");
}

TEST_F(AccountsScreenTest, PreviewsOfARowAndTheirActions) {
    addAccount("House", Balance::kOtherAsset, 1000);
    addAccount("Loan", Balance::kOtherLiability, 500);
    makeScreen();
    auto table = accounts->tableView();
    auto context = std::make_shared<ui::PreviewingContext>(
        std::weak_ptr<ui::PreviewingDelegate>(accounts), table);
    // A table returns a cell only for a row it has laid out, so layout is forced before the cell
    // is asked for.
    table->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(cell);
    const fnd::Point inside{cell->frame().origin.x + 10, cell->frame().origin.y + 10};
    auto previewed = std::dynamic_pointer_cast<BalanceViewController>(
        accounts->previewingContextViewControllerForLocation(*context, inside));
    ASSERT_TRUE(previewed);
    EXPECT_EQ(previewed->viewLogic()->balance()->name(), "Wallet");
    EXPECT_TRUE(previewed->isPreviewing());
    EXPECT_EQ(previewed->delegate(), accounts);
    const fnd::Rect frame = cell->frame();
    // The source rectangle drops the top point of the row and keeps its bottom edge. A cell at y
    // 100 with height 60 gives y 101 and height 59, still ending at 160.
    EXPECT_EQ(context->sourceRect(),
              fnd::Rect(frame.origin.x, frame.origin.y + 1, frame.width(), frame.height() - 1));
    // Nothing in edit mode, nor below the rows.
    EXPECT_FALSE(accounts->previewingContextViewControllerForLocation(*context, {10, 5000}));
    accounts->editButtonClick();
    EXPECT_FALSE(accounts->previewingContextViewControllerForLocation(*context, inside));
    accounts->doneButtonClick();

    // Committing pushes the very controller that was previewed, with its account already set, and
    // only clears its previewing flag.
    accounts->previewingContextCommitViewController(*context, *previewed);
    ui::testing::advance(1);
    EXPECT_EQ(accountsTab->topViewController(), previewed);
    EXPECT_FALSE(previewed->isPreviewing());
    accountsTab->popToRootViewControllerAnimated(false);
    ui::testing::advance(1);

    // Adding a transaction: the add flow for a cash account, else the editor with a new
    // transaction of the account's side.
    const auto& lists = accounts->viewLogic()->sectionDataSources();
    // The logic groups accounts by kind: list 0 holds the cash account, list 2 the other asset and
    // list 3 the other liability. The indexes here and in the cases below rely on that.
    accounts->handleAddTransactionActionForBalance(lists[0][0]);
    ui::testing::advance(1);
    auto flow = std::dynamic_pointer_cast<FakeAddFlow>(accountsTab->topViewController());
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->guideValue, lists[0][0]);
    struct Case {
        std::shared_ptr<Balance> account;
        bool asset;
        int32_t type;
    };
    // The account goes on its own side of the new transaction and the other side stays null. House
    // becomes assets() with type identifier 4; Loan becomes liabilities() with identifier 6.
    const Case cases[] = {{lists[2][0], true, 4}, {lists[3][0], false, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account->name());
        // Returns to the list without animation, so the top controller checked below is the one
        // pushed for this case.
        accountsTab->popToRootViewControllerAnimated(false);
        ui::testing::advance(1);
        accounts->handleAddTransactionActionForBalance(c.account);
        ui::testing::advance(1);
        auto transactionEditor =
            std::dynamic_pointer_cast<FakeTransactionEditor>(accountsTab->topViewController());
        ASSERT_TRUE(transactionEditor);
        EXPECT_EQ(transactionEditor->preferredContentSize(), fnd::Size(540, 620));
        auto transaction = std::dynamic_pointer_cast<Transaction>(transactionEditor->editing);
        ASSERT_TRUE(transaction);
        EXPECT_EQ(transaction->assets(), c.asset ? c.account : nullptr);
        EXPECT_EQ(transaction->liabilities(), c.asset ? nullptr : c.account);
        ASSERT_TRUE(transaction->transactionType());
        EXPECT_EQ(transaction->transactionType()->identifier(), c.type);
    }
    // Edit and import from a preview.
    accounts->handleEditActionForBalance(lists[2][0]);
    EXPECT_EQ(performed.back(), MainBalanceViewController::kEditSegue);
    EXPECT_EQ(editor->account, lists[2][0]);
    // Goes straight to the import segue with the given account; import mode need not be on and no
    // row is selected.
    accounts->handleImportActionForBalance(lists[0][0]);
    EXPECT_EQ(performed.back(), MainBalanceViewController::kOfxSegue);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(AccountsScreenTest, NewAccountSavedWithABankLinkLoadsItsTransactions) {
    makeScreen();
    auto wallet = accounts->viewLogic()->sectionDataSources()[0][0];
    // Edit mode is required here: outside it the next call would open the register and no save
    // handler would be made.
    accounts->editButtonClick();
    accounts->openEditViewControllerForBalance(wallet, false);
    ASSERT_TRUE(editor && editor->saveHandler);
    // Without a link the save changes nothing here.
    editor->saveHandler();
    EXPECT_TRUE(std::none_of(tabHooks->calls.begin(), tabHooks->calls.end(),
                             [](const std::string& call) {
                                 // Searching backwards from position 0 can match only at the start
                                 // of the string, so this is a prefix test that ignores the
                                 // account name and the rest.
                                 return call.rfind("checkRequirements", 0) == 0;
                             }));
    // The link is added to the account after the handler was made, and the same handler is run
    // again. It has to look at the account when it is called, not when it was created.
    bind(wallet);
    editor->saveHandler();
    EXPECT_NE(std::find(tabHooks->calls.begin(), tabHooks->calls.end(),
                        "checkRequirements Wallet 1"),
              tabHooks->calls.end());
}

TEST_F(AccountsScreenTest, ReportBackgroundIsTheTabBarBlurredByTheThemeWithoutTheBars) {
    makeScreen();
    auto widget = accounts->viewLogic()->horizontalWidget();
    ASSERT_TRUE(widget);
    // Makes the reference picture by hand: the whole tab view with the widget hidden and no blur.
    // The widget is shown again before the cases start, so that hiding it is left to the code
    // under test.
    widget->setHidden(true);
    auto plain = UIViewSnapshots::makeImage(*tabs->view(), false);
    widget->setHidden(false);
    ASSERT_TRUE(plain);
    struct Case {
        int64_t style;
        bool blurred;
    };
    // Styles 0, 1 and 2 give a blurred picture. Style 7 gives none, and its picture must then
    // match the reference byte for byte, which also proves that the widget was hidden while it was
    // taken.
    const Case cases[] = {{2, true}, {1, true}, {0, true}, {7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // Written to the current theme before the picture is made, since the style is read from
        // there on each call.
        theme().current().blurEffectStyle = c.style;
        auto picture = accounts->createBackgroundChartView();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), tabs->view()->bounds().size);
        EXPECT_EQ(picture->pngData() == plain->pngData(), !c.blurred);
        // The bars are shown again.
        EXPECT_FALSE(widget->isHidden());
    }
    // The tab controller is the root for charts, and its view is also the one pictured above, so
    // the background matches that root in size.
    EXPECT_EQ(accounts->rootChartViewController(), tabs);
}

}  // namespace
}  // namespace orv
