/*
 * Drives the excess-transactions screen from end to end inside a fake shell: coordinator,
 * controller, view model and service work on ledger rows that the base fixture stores. A typical
 * test fills the ledger, calls open(), then taps the screen or calls its actions and checks the
 * table, the buttons, the stored rows and the backup requests. Loads and deletions run on a
 * worker, so the tests count the view model's change notices in ends and run the main run loop
 * until the expected count is reached. The last test leaves that flow out and checks the colours
 * of a single cell.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/ExcessAutoTransactionsService.h"
#include "app/features/excess/ExcessAutoTransactionCellView.h"
#include "app/features/excess/ExcessAutoTransactionCellViewModel.h"
#include "app/features/excess/ExcessAutoTransactionsCoordinator.h"
#include "app/features/excess/ExcessAutoTransactionsTableViewController.h"
#include "app/features/excess/ExcessAutoTransactionsTableViewModel.h"
#include "app/domain/ledger/transactions/testing/ExcessTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIKitViews.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// The UI environment of the kit's tests (fake shell, test theme, pictures of the bundle) for
// a fixture that stands on a real profile.
class ScreenEnvironment {
public:
    // The picture folders are saved in the initializer list, before registerAssetPictures() runs
    // in the body, so the destructor can put back the list as it was. The shell and the theme
    // become shared for the whole process and have to be withdrawn again at the end.
    ScreenEnvironment()
        : scope_(ui::Environment::phone(), ui::testing::EnvironmentScope::Measurer::Drawing),
          shell_(std::make_shared<testing::FakeShell>()),
          theme_(std::make_shared<testing::TestThemeSource>()),
          folders_(cg::Image::namedImageFolders()) {
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(theme_);
        UIKitViews::registerAssetPictures();
        UIImageOrvane::clearCache();
        auto& colors = theme_->current().colors;
        // The tint goes into namedColors, the others into the theme's colors map. The expectations
        // in the tests repeat these numbers, so a change here must be made there too: the income
        // text, for example, is 0.1, 0.5, 0.2 in both places.
        theme_->current().namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        colors["deleteButtonColor"] = cg::Color(0.85, 0.2, 0.18, 1);
        colors["popoverColor"] = cg::Color(0.96, 0.96, 0.97, 1);
        colors["positiveSumTextColor"] = cg::Color(0.1, 0.5, 0.2, 1);
        colors["positiveValueColor"] = cg::Color(0.85, 0.95, 0.87, 1);
        colors["negativeSumTextColor"] = cg::Color(0.7, 0.15, 0.1, 1);
        colors["negativeValueColor"] = cg::Color(0.98, 0.88, 0.86, 1);
        colors["neutralSumTextColor"] = cg::Color(0.3, 0.3, 0.35, 1);
        colors["neutralValueColor"] = cg::Color(0.9, 0.9, 0.92, 1);
        colors["transactionStateRegisteredColor"] = cg::Color(0.4, 0.4, 0.45, 1);
        colors["transactionStatePlannedColor"] = cg::Color(0.2, 0.4, 0.8, 1);
    }
    ~ScreenEnvironment() {
        // This body runs before any member is destroyed, and scope_, declared first, is destroyed
        // last. The shared theme and shell are therefore withdrawn while the UI environment still
        // stands.
        UIImageOrvane::clearCache();
        cg::Image::setNamedImageFolders(folders_);
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
    }
    testing::TestThemeSource& theme() { return *theme_; }
    testing::FakeShell& shell() { return *shell_; }

private:
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<testing::FakeShell> shell_;
    std::shared_ptr<testing::TestThemeSource> theme_;
    std::vector<std::filesystem::path> folders_;
};

// Adds a window, a navigation stack and the real service to the ledger fixture. The coordinator is
// not made in SetUp() but in open(), because the tests differ in what they store first and in the
// presentation style.
class ExcessScreenTest : public testing::ExcessTransactionsTest {
protected:
    void SetUp() override {
        // The base fixture supplies provider and accounts, which the service takes at the end of
        // this method, so it has to be set up first.
        ExcessTransactionsTest::SetUp();
        environment = std::make_unique<ScreenEnvironment>();
        // Reset here and again in TearDown(), so that a wait view left showing by one test cannot
        // upset the activityIsShown() checks of another.
        ActivityManager::resetSharedInstance();
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        // A plain view controller sits at the bottom of the stack. A pushed screen thus becomes
        // the second one, which is the condition for its back item, and a modal one has something
        // to be presented over.
        root = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        environment->shell().setWindow(window);
        service = std::make_shared<ExcessAutoTransactionsService>(provider, accounts);
    }
    void TearDown() override {
        // The order runs from the flow down to its surroundings: the coordinator goes first,
        // pending main-thread work is drained while the window still exists, then the views go,
        // and the theme and shell only after them.
        coordinator.reset();
        ui::testing::runUntilIdle();
        window.reset();
        root.reset();
        ActivityManager::resetSharedInstance();
        environment.reset();
        ExcessTransactionsTest::TearDown();
    }

    // Starts the flow and waits until the screen has its rows.
    std::shared_ptr<ExcessAutoTransactionsTableViewController> open(int64_t style) {
        coordinator = std::make_shared<ExcessAutoTransactionsCoordinator>(root, service);
        // The count starts afresh with each opening, so the numbers given to waitForEnds() are
        // relative to the latest open().
        ends = 0;
        coordinator->startWithPresentationStyle(style);
        auto screen = coordinator->tableViewController();
        // A style the coordinator does not accept leaves no screen; null is then returned without
        // waiting, since no load would ever raise the count.
        if (screen) {
            // The handler is in place before the run loop is run. Even if presenting has already
            // loaded the view and started the load, its end is reported on the main thread during
            // the wait below and is not missed.
            screen->viewModel()->setDidChangedHandler([this] { ++ends; });
            screen->loadViewIfNeeded();
            waitForEnds(1);
        }
        return screen;
    }
    // Until the view model's loads and deletions so far have ended.
    void waitForEnds(int count) {
        // The count is a running total: the first load makes it 1, a confirmed deletion after it
        // makes it 2, even one that removed nothing.
        waitFor([&] { return ends >= count; });
    }
    // The worker's answer reaches the main thread through the run loop.
    void waitFor(const std::function<bool()>& condition) {
        // A failed ASSERT leaves only this helper, not the test that called it, so after a timeout
        // the test goes on and its own checks may fail as well. The idle run afterwards lets
        // follow-up UI work settle before anything is checked.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil(condition, 10));
        ui::testing::runUntilIdle();
    }
    // Asks the table and not the view model, so a correct list that was never reloaded into the
    // table would still fail.
    static int64_t rowsOf(ExcessAutoTransactionsTableViewController& screen) {
        return screen.tableView()->numberOfRowsInSection(0);
    }
    // The keys come back sorted, so the comparisons do not depend on the order in which the
    // service returns the rows.
    static std::vector<std::string> keysOf(ExcessAutoTransactionsTableViewModel& viewModel) {
        TransactionLogic::TransactionList list;
        for (const auto& row : viewModel.transactionModelViews()) {
            list.push_back(row->transaction());
        }
        return sortedKeys(list);
    }

    std::unique_ptr<ScreenEnvironment> environment;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> root;
    std::shared_ptr<ExcessAutoTransactionsService> service;
    std::shared_ptr<ExcessAutoTransactionsCoordinator> coordinator;
    // Finished loads and deletions since the last open(), raised by the view model's change
    // handler on the main thread.
    int ends = 0;
};

TEST_F(ExcessScreenTest, PresentedScreenListsTheExcessRowsAndDeletesThemAfterABackup) {
    storeEndedPlans();
    // Taken before the flow starts, so that the balance check at the end measures only what the
    // deletion changed.
    const double before = cash->sum();
    auto screen = open(BaseCoordinatorImpl::kPresentationStyleModal);
    ASSERT_TRUE(screen);

    // Presented in the interface file's own navigation controller, themed.
    auto presented =
        std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->topViewController(), screen);
    EXPECT_EQ(presented->navigationBar()->tintColor(), cg::Color(0.12, 0.2, 0.35, 1));
    EXPECT_EQ(presented->view()->backgroundColor(), cg::Color(0.96, 0.96, 0.97, 1));
    // The title comes from the string key "DuplicatesHeaderTitle", whose name does not match its
    // text; this pins the text the user reads.
    EXPECT_EQ(screen->navigationItem()->title(), "Excess automatic transactions");
    EXPECT_EQ(screen->deleteBarButton()->title().value_or(""), "Delete");
    EXPECT_EQ(screen->selectAllBarButton()->title().value_or(""), "Select All");

    EXPECT_EQ(rowsOf(*screen), 2);
    EXPECT_EQ(keysOf(*screen->viewModel()), (std::vector<std::string>{"lateApril", "lateMay"}));
    // Rows load unselected, so there is something to select and nothing to delete.
    EXPECT_TRUE(screen->selectAllBarButton()->isEnabled());
    EXPECT_FALSE(screen->deleteBarButton()->isEnabled());

    // With both rows selected no unselected one is left: canSelectAll() turns false and
    // canDeleteSelected() true, and the two buttons swap states.
    ui::input::tap(screen->selectAllBarButton());
    EXPECT_FALSE(screen->selectAllBarButton()->isEnabled());
    EXPECT_TRUE(screen->deleteBarButton()->isEnabled());

    // The screen as the user sees it, with every row selected.
    window->layoutIfNeeded();
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "ExcessAutoTransactions.png";
    std::filesystem::create_directories(out.parent_path());
    // The picture is not compared with a reference; the test only demands that it can be written.
    // Layout has to come first, or the drawing could show stale frames.
    ASSERT_TRUE(ui::Renderer::writePNG(*window, out, 2));

    // The toolbar button merely brings up the action sheet. The deletion starts with the sheet's
    // own "Delete" button, and its end is the second one after the load.
    ui::input::tap(screen->deleteBarButton());
    ASSERT_TRUE(ui::testing::presentedAlert());
    ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
    waitForEnds(2);
    EXPECT_EQ(rowsOf(*screen), 0);

    // Two rows go in one deletion, so one backup is asked for, not one per row.
    EXPECT_EQ(backups->asked.size(), 1u);
    EXPECT_EQ(liveRows("lateApril"), 0);
    EXPECT_EQ(liveRows("lateMay"), 0);
    // Removing the two rows raises the account by 50, and the next line checks that the account's
    // own sum agrees with the one the balances object gives. The sums are doubles, hence the small
    // tolerance.
    EXPECT_NEAR(cash->sum(), before + 50, 1e-9);
    EXPECT_NEAR(cash->sum(), balances->getSumForObject(cash, false), 1e-9);
    EXPECT_FALSE(screen->selectAllBarButton()->isEnabled());
    EXPECT_FALSE(screen->deleteBarButton()->isEnabled());
    // The wait view raised at the start of the deletion has to be down again once the end is
    // reported.
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
}

TEST_F(ExcessScreenTest, AFailedBackupRemovesNothingAndKeepsTheSelection) {
    storeEndedPlans();
    // Has to be set before the deletion is confirmed; the load that open() waits for asks for no
    // backup in these tests.
    backups->succeeds = false;
    const double before = cash->sum();
    auto screen = open(BaseCoordinatorImpl::kPresentationStyleModal);
    ASSERT_TRUE(screen);
    ASSERT_EQ(rowsOf(*screen), 2);
    screen->selectAll();
    screen->deleteSelected();
    // The sheet is requested by a direct call and not by a tap, so the run loop gets a turn to
    // present it before its button is looked for.
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
    // The end is reported for a failed deletion too, which is why this wait returns instead of
    // timing out.
    waitForEnds(2);
    EXPECT_EQ(backups->asked.size(), 1u);
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());

    EXPECT_EQ(liveRows("lateApril"), 1);
    EXPECT_EQ(liveRows("lateMay"), 1);
    EXPECT_NEAR(cash->sum(), before, 1e-9);
    EXPECT_EQ(rowsOf(*screen), 2);
    // A reload would have produced new, unselected rows. Finding both still selected shows that
    // the old list was kept, so the user can try again at once.
    for (const auto& row : screen->viewModel()->transactionModelViews()) {
        EXPECT_TRUE(row->isSelected());
    }
    EXPECT_TRUE(screen->deleteBarButton()->isEnabled());
    EXPECT_FALSE(ui::testing::presentedAlert());  // the user sees no message
}

TEST_F(ExcessScreenTest, PresentationStyles) {
    storeEndedPlans();
    auto pushed = open(BaseCoordinatorImpl::kPresentationStylePush);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(root->topViewController(), pushed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Pushed as the second screen: the custom back item pops it.
    ASSERT_TRUE(pushed->navigationItem()->leftBarButtonItem());

    // The first coordinator is replaced, but its screen stays on the stack, so the checks below
    // can show that the second start left the stack alone.
    coordinator = std::make_shared<ExcessAutoTransactionsCoordinator>(root, service);
    // The value 2 is expected to match no style: no screen is made, nothing is presented and the
    // pushed screen stays on top.
    coordinator->startWithPresentationStyle(2);
    ui::testing::runUntilIdle();
    EXPECT_EQ(coordinator->tableViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(root->topViewController(), pushed);
}

TEST_F(ExcessScreenTest, SelectionFollowsTapsAndTheIndicator) {
    storeEndedPlans();
    auto screen = open(BaseCoordinatorImpl::kPresentationStylePush);
    ASSERT_TRUE(screen);
    ASSERT_EQ(rowsOf(*screen), 2);
    // Laying out the window first gives the table a cell to hand out for row 0; the cast below
    // would otherwise have nothing to work on.
    window->layoutIfNeeded();
    auto table = screen->tableView();
    auto cell = std::dynamic_pointer_cast<ExcessAutoTransactionCellView>(
        table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->selectIndicatorImageView->image(),
              ExcessAutoTransactionCellView::notSelectedImage());

    ui::input::tapRow(table, ui::IndexPath::forRow(0, 0));
    EXPECT_TRUE(cell->viewModel()->isSelected());
    // The mark changes without the row being reloaded.
    EXPECT_EQ(table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)), cell);
    EXPECT_EQ(cell->selectIndicatorImageView->image(),
              ExcessAutoTransactionCellView::selectedImage());
    EXPECT_TRUE(screen->deleteBarButton()->isEnabled());
    // Row 1 is still unselected, so with one of two rows marked both buttons are enabled.
    EXPECT_TRUE(screen->selectAllBarButton()->isEnabled());
    // The controller drops the table's own selection at once; the mark lives in the row's view
    // model alone.
    EXPECT_FALSE(table->indexPathForSelectedRow());

    ui::input::tapRow(table, ui::IndexPath::forRow(0, 0));
    EXPECT_FALSE(cell->viewModel()->isSelected());
    EXPECT_FALSE(screen->deleteBarButton()->isEnabled());

    // Confirming with nothing selected only shows and hides the wait view.
    screen->deleteSelected();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
    waitForEnds(2);
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    // An empty selection never reaches the service, so no backup is made, yet the end is still
    // counted and the wait above returns.
    EXPECT_TRUE(backups->asked.empty());
    EXPECT_EQ(rowsOf(*screen), 2);
}

TEST_F(ExcessScreenTest, AnEmptyListDisablesBothButtons) {
    // No plans are stored here, so the service finds nothing. The load of an empty list still
    // reports its end, and open() returns normally.
    auto screen = open(BaseCoordinatorImpl::kPresentationStyleModal);
    ASSERT_TRUE(screen);
    EXPECT_EQ(rowsOf(*screen), 0);
    // Both button rules look for at least one matching row, and an empty list has none, so even
    // select-all is off.
    EXPECT_FALSE(screen->selectAllBarButton()->isEnabled());
    EXPECT_FALSE(screen->deleteBarButton()->isEnabled());
}

TEST_F(ExcessScreenTest, AmountColoursByType) {
    // One row of the table: the transaction's type, whether its split line has a category, whether
    // it is a pending balance, and the text and plate colours expected.
    struct Case {
        const char* name;
        int32_t type;
        bool categoryLine;
        bool pendingBalance;
        cg::Color text;
        cg::Color plate;
    };
    // These repeat the theme colours set by ScreenEnvironment; the cell must arrive at them
    // through the theme.
    const cg::Color neutralText(0.3, 0.3, 0.35, 1), neutralPlate(0.9, 0.9, 0.92, 1);
    const cg::Color tint(0.12, 0.2, 0.35, 1);
    const std::vector<Case> cases{
        {"transfer", Transaction::kTransfer, false, false, neutralText, neutralPlate},
        {"adjustment", Transaction::kBalanceAdjustment, false, false, neutralText, neutralPlate},
        {"opening", Transaction::kOpeningBalance, false, false, neutralText, neutralPlate},
        {"asset purchase with a category", Transaction::kAssetIn, true, false, neutralText,
         neutralPlate},
        {"asset purchase without", Transaction::kAssetIn, false, false,
         cg::Color(0.7, 0.15, 0.1, 1), cg::Color(0.98, 0.88, 0.86, 1)},
        {"expense", Transaction::kExpense, false, false, cg::Color(0.7, 0.15, 0.1, 1),
         cg::Color(0.98, 0.88, 0.86, 1)},
        {"income", Transaction::kIncome, false, false, cg::Color(0.1, 0.5, 0.2, 1),
         cg::Color(0.85, 0.95, 0.87, 1)},
        {"pending balance", Transaction::kIncome, false, true, tint,
         tint.colorWithAlphaComponent(0.3)},
    };
    // The cell is built straight from its layout, without a table or screen, since only its own
    // configuration is tested.
    auto cell = ui::Layouts::firstOfClass<ExcessAutoTransactionCellView>(
        ExcessAutoTransactionCellView::nibName());
    ASSERT_TRUE(cell);
    auto food = Categories::create();
    food->setPrimaryKey("food");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = transaction(c.type, 12);
        // The split lines are cleared so that the one added next is the only one. It carries the
        // full 12, with food as its category or with none, which is what separates the two asset
        // purchases: neutral with a category, negative without.
        t->setSplitArray({});
        t->addCategories(c.categoryLine ? food : nullptr)->setSum(12);
        // This flag outranks the type: the last case is an income, yet it expects the tint and not
        // the green of the income before it.
        t->setIsPendingBalanceTransaction(c.pendingBalance);
        // The same cell serves all the cases in turn, as a reused table cell would, so a colour
        // left over from the previous case would be noticed.
        cell->configureForViewModel(std::make_shared<ExcessAutoTransactionCellViewModel>(t));
        EXPECT_EQ(cell->transactionAmountLabel->textColor(), c.text);
        EXPECT_EQ(cell->transactionAmountBackgroundView->backgroundColor(), c.plate);
    }
    // A pending bank line shows its date in the planned colour at half opacity.
    auto pending = transaction(Transaction::kExpense, 3);
    // A different flag from the pending balance above: this one is checked on the date label, not
    // on the amount.
    pending->setIsPending(true);
    cell->configureForViewModel(std::make_shared<ExcessAutoTransactionCellViewModel>(pending));
    EXPECT_EQ(cell->transactionDateLabel->textColor(),
              cg::Color(0.2, 0.4, 0.8, 1).colorWithAlphaComponent(0.5));
}

}  // namespace
}  // namespace orv
