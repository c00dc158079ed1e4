/*
 * Drives the goal editor, the goal report and the goals coordinator through a live window, then
 * checks what can be observed: table cells, view model state, the navigation stack, stored goal
 * rows and rendered pictures. The fixture puts a bare planner controller at the root, and its open
 * helpers push a screen and run the main loop until idle. Tests then act by tapping, typing or
 * calling the view model, and run the loop again before asserting, because screen changes are read
 * only after pending work is done. Database and journal checks compare counts taken around the
 * action.
 */
#include "app/features/goals/GoalViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/goals/GoalReportViewModel.h"
#include "app/domain/goals/OVGoalAnalyticsDataSource.h"
#include "app/core/model/Currency.h"
#include "app/kit/charts/LineChartView.h"
#include "app/features/accounts/editor/BalanceListViewController.h"
#include "app/features/accounts/views/BalanceCell.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/features/goals/GoalReportViewController.h"
#include "app/features/goals/GoalsCoordinator.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/features/goals/GoalsTypeSelectorViewModel.h"
#include "app/features/goals/OVAmountTextFieldWithPeriodViewCell.h"
#include "app/features/goals/OVGoalCategoryFilterDataSource.h"
#include "app/features/goals/testing/GoalScreensTestFixture.h"
#include "app/features/lists/guides/CurrencyListViewController.h"
#include "app/features/lists/guides/FilterCategoryViewController.h"
#include "app/features/lists/guides/OVGuideEditViewCell.h"
#include "app/kit/services/PlannerHooks.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/TypeSelectorTitleView.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/pickers/CustomPickerView.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using fnd::testing::utc;

// The editor and the report as the planner opens them: through the registered goals hook,
// pushed onto a phone's navigation stack in a key window.
class GoalScreenTest : public testing::GoalScreensTest {
protected:
    void SetUp() override {
        GoalScreensTest::SetUp();
        // A fatal assertion inside the base SetUp returns only from that function, so its failure
        // is tested here before a window is built on a half-made fixture.
        if (HasFatalFailure()) {
            return;
        }
        planner = ui::create<ui::ViewController>();
        navigation = ui::create<ui::NavigationController>(planner);
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Paired with the null in TearDown: the shell must let go of this window before the
        // fixture drops it.
        uiScope.shell().setWindow(window);
        ui::testing::runUntilIdle();
    }
    // The order matters. Queued work finishes while the screens still exist, then the shell
    // forgets the window, then the window, stack and planner are released from the outside in. The
    // base class is torn down last because the screens use the stores it provides.
    void TearDown() override {
        fnd::testing::settleQueues();
        uiScope.shell().setWindow(nullptr);
        window.reset();
        navigation.reset();
        planner.reset();
        GoalScreensTest::TearDown();
    }

    // The action is passed on unchanged: the tests use 0 for a new goal and 2 for editing a stored
    // one. A wrong or null screen is recorded with EXPECT, since ASSERT cannot be used in a
    // function that returns a value, so callers must check the result before using it.
    std::shared_ptr<GoalViewController> openEditor(const std::shared_ptr<Goal>& goal,
                                                   int32_t action) {
        auto screen = std::dynamic_pointer_cast<GoalViewController>(
            PlannerGoals::shared()->goalEditor(goal, action, *planner));
        EXPECT_TRUE(screen);
        if (screen) {
            navigation->pushViewController(screen, false);
            ui::testing::runUntilIdle();
        }
        return screen;
    }
    // Report data is loaded on the model's own queue. The first idle run lets the pushed screen
    // appear, the wait drains that queue, and the second idle run handles whatever the load handed
    // back to the main loop. Without the last two steps a test could read a report that is still
    // empty.
    std::shared_ptr<GoalReportViewController> openReport(const std::shared_ptr<Goal>& goal) {
        auto screen = std::dynamic_pointer_cast<GoalReportViewController>(
            PlannerGoals::shared()->goalReport(goal, *provider));
        EXPECT_TRUE(screen);
        if (screen) {
            navigation->pushViewController(screen, false);
            ui::testing::runUntilIdle();
            screen->viewModel()->loadDataQueue()->waitUntilAllOperationsAreFinished();
            ui::testing::runUntilIdle();
        }
        return screen;
    }
    // Takes the section first, while IndexPath::forRow takes the row first, so the two arguments
    // swap places here.
    ui::TableViewCellPtr cellAt(GoalViewController& screen, int64_t section, int64_t row) {
        return screen.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
    }
    // Gives the row as its columns joined by "|" in the order of the SELECT, such as
    // "2|3|1|300.0". If no goal has the key, at(0) throws and the test fails instead of comparing
    // with garbage.
    std::string goalRow(const std::string& key) {
        return rowsOf(
                   "SELECT type, periodicityType, isAllCategories, sum FROM goal WHERE "
                   "primaryKey = ?",
                   {fnd::Value(key)})
            .at(0);
    }
    // Layout and pending work are finished first so that the picture does not catch a screen
    // halfway through a change. The ASSERT leaves only this helper, so a missing image fails the
    // test but the caller carries on with its next step.
    void render(const char* name) {
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
        auto image = ui::Renderer::imageOfView(*window, 3);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath(std::string("app/features/goals/testing/goldens/") +
                                            name + ".png")));
    }

    // Members are destroyed in reverse order, so declaring the scope first keeps it alive longer
    // than the controllers and the window below it.
    testing::GoalScreensUIScope uiScope;
    std::shared_ptr<ui::ViewController> planner;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// Follows one goal from creation to report, so each stage depends on the one before: the key taken
// after saving is used to load the goal again, and that loaded goal feeds both the second editor
// and the report.
TEST_F(GoalScreenTest, ANewExpenseGoalIsTypedSavedReopenedAndReported) {
    auto editor = openEditor(goals->createGoalWithType(GoalTypeSavings), 0);
    ASSERT_TRUE(editor);
    auto title = editor->titleView();
    ASSERT_TRUE(title);
    // A new goal may still change its type, so the title accepts taps and shows its arrow. The
    // reopened goal further down is checked for the opposite.
    EXPECT_TRUE(title->isUserInteractionEnabled());
    EXPECT_FALSE(title->arrowView()->isHidden());
    EXPECT_EQ(editor->titleViewModel()->currentSelectedItem(), GoalTypeSavings);

    // Reduce expenses from the title's list.
    ui::testing::tap("goal.type");
    ASSERT_FALSE(title->isListHidden());
    ui::testing::tapRow(title->tableView(), ui::IndexPath::forRow(2, 0));
    ui::testing::advance(1);
    EXPECT_TRUE(title->isListHidden());
    EXPECT_EQ(editor->viewModel()->goalType(), GoalTypeReduceExpenses);
    // Choosing a type is not enough to save: the button stays off until a sum is entered.
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    // 300 typed into the amount row turns Save on without leaving the field.
    auto amount =
        std::dynamic_pointer_cast<OVAmountTextFieldWithPeriodViewCell>(cellAt(*editor, 0, 1));
    // The amount row must now be the variant with a period button, because the type has become
    // reduce expenses. A savings goal gets the plain amount cell in the same position.
    ASSERT_TRUE(amount);
    ui::testing::tap(amount->textFieldbutton());
    ASSERT_TRUE(ui::testing::type("300"));
    EXPECT_DOUBLE_EQ(editor->viewModel()->goalSum(), 300);
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    // The quarter from the period picker re-titles the period button at once.
    ASSERT_TRUE(ui::testing::tap("goal.period"));
    auto pickerRow = std::dynamic_pointer_cast<OVCustomPickerTableViewCell>(cellAt(*editor, 0, 2));
    // Tapping the period button inserts the picker directly under the amount, at row 2 of the
    // first section.
    ASSERT_TRUE(pickerRow);
    auto picker = pickerRow->picker();
    ASSERT_TRUE(picker);
    // Calls the picker's selection callback directly instead of spinning a wheel: row 3 of
    // component 0 is the quarter, and the same 3 turns up later as the stored periodicityType.
    picker->pickerViewDidSelectRow(*picker, 3, 0);
    ui::testing::runUntilIdle();
    // The cell is looked up again because choosing a period may reload the row, in which case the
    // earlier pointer could refer to a cell no longer in the table.
    amount = std::dynamic_pointer_cast<OVAmountTextFieldWithPeriodViewCell>(cellAt(*editor, 0, 1));
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->periodButton()->titleForState(ui::ControlStates::Normal), "/ quarter");

    // The count is taken just before saving, so the later check measures this save alone and not
    // the rows the fixture put there.
    const int64_t journal = journalRows();
    ui::testing::tap(editor->saveButton());
    ui::testing::advance(1);
    EXPECT_EQ(navigation->topViewController(), planner);
    const std::string key = editor->viewModel()->editingGoal()->primaryKey();
    // Reads as type 2 for reduce expenses, period 3 for the quarter, 1 for all categories because
    // none was picked, and the typed sum of 300.
    EXPECT_EQ(goalRow(key), "2|3|1|300.0");
    EXPECT_EQ(journalRows(), journal + 1);

    // Reopened for editing, its type cannot change.
    auto stored = goals->getGoal(key);
    ASSERT_TRUE(stored);
    auto edit = openEditor(stored, 2);
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->titleView()->isUserInteractionEnabled());
    EXPECT_TRUE(edit->titleView()->arrowView()->isHidden());
    // The result of this tap is not asserted, since the title ignores touches here. The proof is
    // that the list stays hidden and the type stays unchanged.
    ui::testing::tap("goal.type");
    EXPECT_TRUE(edit->titleView()->isListHidden());
    EXPECT_EQ(edit->titleViewModel()->currentSelectedItem(), GoalTypeReduceExpenses);
    // Cancelling takes the editor off the stack, so the report is pushed on top of the planner
    // again.
    ui::testing::tap("goal.cancel");
    ui::testing::advance(1);

    // Its report: the quarter holding 15 February, today's point masked from.
    auto report = openReport(stored);
    ASSERT_TRUE(report);
    auto model = report->viewModel();
    EXPECT_EQ(model->startDate(), utc(2024, 1, 1));
    EXPECT_EQ(model->endDate(), utc(2024, 3, 31, 23, 59, 59));
    ASSERT_FALSE(model->reportItems().empty());
    EXPECT_EQ(model->reportItems().front()->date(), utc(2024, 1, 1));
    // Only an upper bound is checked for the last point, so the test does not fix how far apart
    // the points are or that one falls exactly on the closing day.
    EXPECT_LE(model->reportItems().back()->date(), utc(2024, 3, 31));
    ASSERT_TRUE(model->todayIndexNumber());
    // Today's index must name the last point not later than 15 February: its date is at or before
    // that day and the next point's date is after it.
    const auto today = static_cast<size_t>(*model->todayIndexNumber());
    EXPECT_LE(model->reportItems()[today]->date(), utc(2024, 2, 15));
    // Today may be the last point, in which case there is no following one to compare.
    if (today + 1 < model->reportItems().size()) {
        EXPECT_GT(model->reportItems()[today + 1]->date(), utc(2024, 2, 15));
    }
    auto chart = report->lineChartView();
    EXPECT_EQ(chart->numberOfPoints(), static_cast<int64_t>(model->reportItems().size()));
    EXPECT_EQ(chart->maskIndexNumber(), model->todayIndexNumber());
    EXPECT_EQ(report->title(), "Reduce expenses");
}

// The sum is set through the view model, so no keyboard is involved, and writes are made to fail
// only once Save is known to be enabled. A refused save must leave no trace: no goal row, no
// journal row, and the same editor on top.
TEST_F(GoalScreenTest, ARefusedSaveKeepsTheEditorOpenUnderAnAlert) {
    auto editor = openEditor(goals->createGoalWithType(GoalTypeSavings), 0);
    ASSERT_TRUE(editor);
    editor->viewModel()->didChangeSum(500);
    ASSERT_TRUE(editor->saveButton()->isEnabled());
    failWritesTo("goal");
    const int64_t journal = journalRows();
    ui::testing::tap(editor->saveButton());
    ui::testing::advance(1);
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Error");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(count("SELECT COUNT(*) FROM goal"), 0);
    EXPECT_EQ(journalRows(), journal);
}

TEST_F(GoalScreenTest, RowsMapToTheirCellsAndHeights) {
    auto editor = openEditor(goals->createGoalWithType(GoalTypeSavings), 0);
    ASSERT_TRUE(editor);
    auto table = editor->tableView();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVGuideEditViewCell>(cellAt(*editor, 0, 0)));
    auto amount = cellAt(*editor, 0, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<AmountTextFieldCell>(amount));
    // The negative check is what pins the plain cell down, so a savings goal cannot slip through
    // with the period variant.
    EXPECT_FALSE(std::dynamic_pointer_cast<OVAmountTextFieldWithPeriodViewCell>(amount));
    auto currency = std::dynamic_pointer_cast<TitleTextCell>(cellAt(*editor, 0, 2));
    ASSERT_TRUE(currency);
    EXPECT_EQ(currency->detailLabel()->text(), "EUR");
    EXPECT_TRUE(std::dynamic_pointer_cast<BaseTableCell>(cellAt(*editor, 0, 3)));
    // The failing row number is streamed into the message, as the four checks would otherwise look
    // alike.
    for (int64_t row = 0; row < 4; ++row) {
        EXPECT_TRUE(std::dynamic_pointer_cast<BalanceCell>(cellAt(*editor, 1, row))) << row;
    }
    auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(
        editor->tableViewViewForHeaderInSection(*table, 1));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), "Accounts");
    // The first section has no header view, yet it still reports a height of 15 below, which
    // leaves an empty gap above the name row.
    EXPECT_FALSE(editor->tableViewViewForHeaderInSection(*table, 0));

    // Row 4 of section 1 is the one after the four accounts, the row that opens the account list.
    struct Height {
        int64_t section;
        int64_t row;
        double height;
    } heights[] = {{0, 0, 100}, {0, 1, 50}, {0, 2, 50}, {1, 0, 50}, {1, 4, 50}};
    for (const auto& h : heights) {
        // The height comes back as an optional, and an empty optional never equals a number, so a
        // row without an explicit height fails here too.
        EXPECT_EQ(editor->tableViewHeightForRowAtIndexPath(*table,
                                                           ui::IndexPath::forRow(h.row, h.section)),
                  h.height);
    }
    EXPECT_EQ(editor->tableViewHeightForHeaderInSection(*table, 0), 15.0);
    EXPECT_EQ(editor->tableViewHeightForHeaderInSection(*table, 1), 25.0);

    // A category goal: the hint sizes itself and the open picker is 160 points.
    auto spending = openEditor(goals->createGoalWithType(GoalTypeReduceExpenses), 0);
    ASSERT_TRUE(spending);
    auto spendingTable = spending->tableView();
    // The hint has to be measured before the picker opens. It sits at row 5 of six rows, and the
    // picker goes in at row 2, which moves the hint to row 6 and makes the count 7.
    EXPECT_EQ(
        spending->tableViewHeightForRowAtIndexPath(*spendingTable, ui::IndexPath::forRow(5, 0)),
        ui::TableView::kAutomaticDimension);
    spending->viewModel()->togglePeriodPicker();
    EXPECT_EQ(
        spending->tableViewHeightForRowAtIndexPath(*spendingTable, ui::IndexPath::forRow(2, 0)),
        160.0);
    EXPECT_EQ(spendingTable->numberOfRowsInSection(0), 7);
}

TEST_F(GoalScreenTest, PickersOpenForTheGoalsKind) {
    struct Case {
        GoalType type;
        int32_t selectType;
    } cases[] = {{GoalTypeSavings, 7}, {GoalTypeLiabilities, 8}};
    for (const auto& c : cases) {
        auto editor = openEditor(goals->createGoalWithType(c.type), 0);
        ASSERT_TRUE(editor);
        // The row that opens the account list is the last of its section, so its index is worked
        // out from the row count: with four accounts there are five rows and the index is 4.
        const int64_t editRow = editor->viewModel()->numberOfRowsInSection(1) - 1;
        ui::testing::tapRow(editor->tableView(), ui::IndexPath::forRow(editRow, 1));
        ui::testing::advance(1);
        auto list =
            std::dynamic_pointer_cast<BalanceListViewController>(navigation->topViewController());
        ASSERT_TRUE(list) << c.type;
        EXPECT_EQ(list->selectType(), c.selectType);
        EXPECT_TRUE(list->notCloseWhenSelect());
        // Drops both the list and the editor, so the next case starts from the planner alone.
        navigation->popToViewController(planner, false);
        ui::testing::runUntilIdle();
    }

    // Categories of an income goal: the income list, handing the choice back.
    auto income = openEditor(goals->createGoalWithType(GoalTypeIncreaseIncome), 0);
    ASSERT_TRUE(income);
    ui::testing::tapRow(income->tableView(), ui::IndexPath::forRow(4, 0));
    ui::testing::advance(1);
    auto categoriesList =
        std::dynamic_pointer_cast<FilterCategoryViewController>(navigation->topViewController());
    ASSERT_TRUE(categoriesList);
    auto source = std::dynamic_pointer_cast<OVGoalCategoryFilterDataSource>(
        categoriesList->categoryDataSource());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->flowType(), 1);
    // Called on the list's data source while the list is still on screen. The income editor's
    // model changes at once, so the choice reaches it without the list being closed.
    source->selectItem(category("salary"));
    EXPECT_FALSE(income->viewModel()->isAllCategoriesSelected());
    EXPECT_EQ(income->viewModel()->selectedCategories().size(), 2u);
}

TEST_F(GoalScreenTest, TheKeyboardsCurrencyKeyChangesOnlyTheInputCurrency) {
    auto editor = openEditor(goals->createGoalWithType(GoalTypeSavings), 0);
    ASSERT_TRUE(editor);
    auto amount = std::dynamic_pointer_cast<AmountTextFieldCell>(cellAt(*editor, 0, 1));
    ASSERT_TRUE(amount);
    ui::testing::tap(amount->textFieldbutton());
    // Sends the currency key's code straight to the cell, after the tap above has put the field
    // into editing.
    amount->handleKeyboardItem(19);
    ui::testing::advance(1);
    auto list =
        std::dynamic_pointer_cast<CurrencyListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->returnValueHandler());
    // Hands back a choice as the list would. The input currency becomes dollars while the goal
    // itself stays in euros, and the amount cell fetched earlier must show the change too.
    list->returnValueHandler()(currency("USD"));
    EXPECT_EQ(editor->viewModel()->currentCurrency(), currency("USD"));
    EXPECT_EQ(editor->viewModel()->goalCurrency(), euro);
    EXPECT_EQ(amount->currentCurrency(), currency("USD"));
}

TEST_F(GoalScreenTest, TheEditorsAndTheReportsLook) {
    // The accounts' balances as the account logic counts them.
    for (const char* key : {"cash", "bank", "savings", "car"}) {
        // The account rows show balances, so they are computed and the queues settled before an
        // editor is opened. Otherwise the pictures could differ from run to run.
        accounts->calcSum(account(key));
    }
    fnd::testing::settleQueues();
    auto savings = openEditor(goals->createGoalWithType(GoalTypeSavings), 0);
    ASSERT_TRUE(savings);
    render("GoalEditorNewSavings");
    navigation->popToViewController(planner, false);
    ui::testing::runUntilIdle();

    auto spending = openEditor(goals->createGoalWithType(GoalTypeReduceExpenses), 0);
    ASSERT_TRUE(spending);
    spending->viewModel()->didEndEditingSum(450);
    // The sum was set behind the table's back, so the rows are rebuilt before the picture is
    // taken.
    spending->viewModel()->reloadDataSource();
    render("GoalEditorMonthlyExpenses");
    navigation->popToViewController(planner, false);
    ui::testing::runUntilIdle();

    auto goal = goals->createGoalWithType(GoalTypeReduceExpenses);
    goal->setSum(400);
    // A fixed creation date keeps the report's picture from depending on the day the goal object
    // was made. This goal is never saved: the report works from the object itself.
    goal->setCreationDate(utc(2024, 1, 5));
    auto report = openReport(goal);
    ASSERT_TRUE(report);
    render("GoalReport");
}

// On a tablet the planner shows the editor in a popover of its own navigation controller.
TEST_F(GoalScreenTest, TheEditorOnATablet) {
    // The tablet environment is set before the editor is created, so anything the screen decides
    // while being built already follows it.
    uiScope.scope().setEnvironment(ui::Environment::pad());
    auto screen = PlannerGoals::shared()->goalEditor(
        goals->createGoalWithType(GoalTypeIncreaseIncome), 0, *planner);
    ASSERT_TRUE(screen);
    auto popover = ui::create<ui::NavigationController>(screen);
    // A window local to this test, separate from the fixture's. The render helper draws the
    // fixture's window, so the picture is taken by hand here.
    auto sheet = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 600));
    sheet->setRootViewController(popover);
    sheet->makeKeyAndVisible();
    ui::testing::runUntilIdle();
    auto editor = std::dynamic_pointer_cast<GoalViewController>(screen);
    ASSERT_TRUE(editor);
    editor->viewModel()->didEndEditingSum(1200);
    editor->viewModel()->togglePeriodPicker();
    sheet->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*sheet, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image,
        cg::testing::sourcePath("app/features/goals/testing/goldens/GoalEditorIncomeTablet.png")));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Counts what the goal screens report.
class CountingGoalAnalytics : public OVGoalAnalyticsDataSource {
public:
    // Only this event is counted. The other two are accepted and dropped, as the test below does
    // not look at them.
    void didSelectNewGoal() override { ++newGoals; }
    void didSelectBalanceForNewGoal() override {}
    void didSaveNewGoalWithType(GoalType) override {}
    int newGoals = 0;
};

// Starts with planner, second and third, and expects planner, second and the editor: the depth
// stays at 3 because the top screen is replaced, not covered. The editor's root is then the second
// screen, which is where Cancel must lead.
TEST_F(GoalScreenTest, TheCoordinatorPutsTheNewGoalEditorInPlaceOfTheTopScreen) {
    auto second = ui::create<ui::ViewController>();
    auto third = ui::create<ui::ViewController>();
    navigation->pushViewController(second, false);
    navigation->pushViewController(third, false);
    ui::testing::runUntilIdle();
    ASSERT_EQ(navigation->viewControllers().size(), 3u);

    auto analytics = std::make_shared<CountingGoalAnalytics>();
    auto coordinator = std::make_shared<GoalsCoordinator>(navigation);
    // Set before the start call, because that call is what reports the new goal.
    coordinator->setAnalyticsDataSource(analytics);
    coordinator->startGoalsViewController();
    ui::testing::runUntilIdle();

    const auto stack = navigation->viewControllers();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0], planner);
    EXPECT_EQ(stack[1], second);
    auto editor = std::dynamic_pointer_cast<GoalViewController>(stack[2]);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->rootViewController(), second);
    EXPECT_EQ(editor->viewModel()->action(), GoalViewModelActionNew);
    EXPECT_EQ(editor->viewModel()->goalType(), GoalTypeSavings);
    EXPECT_EQ(analytics->newGoals, 1);
    // Nothing is stored until the editor saves.
    EXPECT_EQ(count("SELECT COUNT(*) FROM goal"), 0);

    ASSERT_TRUE(ui::testing::tap("goal.cancel"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), second);
    EXPECT_EQ(count("SELECT COUNT(*) FROM goal"), 0);
}

// The transaction editor as the controller registry makes it, recording its preset and root.
class PresetRecordingEditor : public ui::ViewController, public TransactionEditing {
public:
    void setItem(const fnd::ObjectPtr&) override {}
    void setItemEditing(const fnd::ObjectPtr&) override {}
    // The parameter hides the field of the same name, so this-> is needed for the value to be
    // kept.
    void setCategoryOrTransactionType(const fnd::ObjectPtr& preset) override { this->preset = preset; }
    void setRootViewController(std::weak_ptr<ui::ViewController> root) override {
        this->root = std::move(root);
    }
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate>) override {}
    fnd::ObjectPtr preset;
    // Held weakly, so recording the root does not keep that controller alive. The test locks it to
    // compare.
    std::weak_ptr<ui::ViewController> root;
};

TEST_F(GoalScreenTest, TheCoordinatorOpensTheTransactionEditorPresetInPlaceOfTheTopScreen) {
    auto coordinator = std::make_shared<GoalsCoordinator>(navigation);
    // A plain object is enough, as the test only checks that the same pointer arrives in the
    // editor.
    auto category = std::make_shared<fnd::Object>();
    // Without a registered editor nothing changes.
    ControllerRegistry::remove(TransactionEditing::kControllerID);
    coordinator->startTransactionsViewControllerWithType(category);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    ControllerRegistry::add(TransactionEditing::kControllerID,
                            [] { return ui::create<PresetRecordingEditor>(); });
    auto second = ui::create<ui::ViewController>();
    navigation->pushViewController(second, false);
    ui::testing::runUntilIdle();
    coordinator->startTransactionsViewControllerWithType(category);
    ui::testing::runUntilIdle();
    // Removed before the assertions, because a failing ASSERT would return early and leave this
    // editor registered for later tests.
    ControllerRegistry::remove(TransactionEditing::kControllerID);

    const auto stack = navigation->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], planner);
    auto editor = std::dynamic_pointer_cast<PresetRecordingEditor>(stack[1]);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->preset, category);
    // The screen below the replaced one becomes the root: with planner and second on the stack,
    // that is the planner.
    EXPECT_EQ(editor->root.lock(), planner);
}

}  // namespace
}  // namespace orv
