#include "app/features/planner/TransactionListViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/kit/services/BadgeManager.h"
#include "app/kit/services/PlannerHooks.h"
#include "app/core/storage/BaseLogic.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/DelayedPerform.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableViewCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::berlin;
using ObjectList = TransactionListViewController::ObjectList;
namespace Arrows = ui::PopoverArrowDirections;

// The editor as the controller registry makes it: records what it was given.
class RecordingEditor : public ViewController, public TransactionEditing {
public:
    // An existing transaction arrives here, while a copy made for a new entry arrives in
    // setItemEditing. Keeping the two apart lets a test tell which way the list opened the editor.
    void setItem(const fnd::ObjectPtr& transaction) override { item = transaction; }
    void setItemEditing(const fnd::ObjectPtr& transaction) override { copy = transaction; }
    void setCategoryOrTransactionType(const fnd::ObjectPtr&) override {}
    void setRootViewController(std::weak_ptr<ui::ViewController>) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate>) override {}
    void setNeedsActivateAmountField(bool activate) override { amountActive = activate; }
    void setIsRepeat(bool repeat) override { isRepeat = repeat; }
    fnd::ObjectPtr item, copy;
    bool amountActive = false;
    bool isRepeat = false;
};

// The screen around the list: answers the paid date and hears the search animations.
class ScreenStandIn : public ViewController,
                      public ViewControllerDelegate,
                      public TransactionListViewControllerDelegate {
public:
    // The default is no date, which makes the list keep the plan's own date when a plan is paid.
    std::optional<fnd::Date> paidDate() override { return paid; }
    void viewControllerDidDismiss(ViewController&) override {}
    void transactionListViewControllerWillStartSearchBeginAnimationWithDuration(
        TransactionListViewController&, double duration) override {
        // The duration is recorded as its first three characters: 0.3 becomes "0.300000" and then
        // "0.3". Order and duration can thus be checked by comparing plain strings.
        events.push_back("willBegin " + std::to_string(duration).substr(0, 3));
    }
    void transactionListViewControllerDidEndSearchBeginAnimation(TransactionListViewController&) override {
        events.push_back("didBegin");
    }
    void transactionListViewControllerWillStartSearchEndAnimationWithDuration(
        TransactionListViewController&, double duration) override {
        events.push_back("willEnd " + std::to_string(duration).substr(0, 3));
    }
    void transactionListViewControllerDidEndSearchEndAnimation(TransactionListViewController&) override {
        events.push_back("didEnd");
    }
    std::optional<fnd::Date> paid;
    std::vector<std::string> events;
};

// Goals as the goals library would serve them, recording what the list asks.
class FakeGoals : public PlannerGoals {
public:
    std::vector<fnd::ObjectPtr> fetchUncompletedGoals(BaseProvider&) override { return {}; }
    // Null unless a test sets it, in which case showReportWithGoalId finds no goal and stops.
    std::shared_ptr<BaseLogic> goalLogic(BaseProvider&) override { return logic; }
    std::string goalCellClassName() const override { return "BaseTableCell"; }
    std::string hintCellClassName() const override { return "BaseTableCell"; }
    std::string headerClassName() const override { return "SectionHeaderView"; }
    void configureGoalCell(ui::TableViewCell&, const fnd::ObjectPtr&, ui::ViewController&) override {}
    void configureHintCell(ui::TableViewCell&,
                           const std::shared_ptr<GoalsSectionHintViewModel>&) override {}
    void configureHeader(ui::HeaderFooterView&, const GoalsSectionHeaderForm& form) override {
        // Each configured header is added, so after a reload the last entry is the current one.
        headers.push_back(form);
    }
    bool markGoalAsCompleted(BaseProvider&, const fnd::ObjectPtr& goal) override {
        // Recorded at the moment the ledger would be changed, so an empty list proves that a
        // cancelled sheet did nothing.
        completed.push_back(goal);
        return true;
    }
    fnd::ObjectPtr makeCopyOfGoal(BaseProvider&, const fnd::ObjectPtr&) override { return copy; }
    bool deleteGoal(BaseProvider&, const fnd::ObjectPtr& goal) override {
        deleted.push_back(goal);
        return true;
    }
    // Returns the same object each time, so a test can compare it by pointer with what the editor
    // received.
    fnd::ObjectPtr createGoal(BaseProvider&) override { return created; }
    // While incomplete is unset it is null and matches no real goal, so goals open their report by
    // default.
    bool needsToSelectItems(const fnd::ObjectPtr& goal) const override { return goal == incomplete; }
    std::shared_ptr<ui::ViewController> goalEditor(const fnd::ObjectPtr& goal, int32_t action,
                                                   ui::ViewController&) override {
        // Keeps the goal with its action, since adding, editing and copying all open the same
        // editor and differ in that number.
        edited.emplace_back(goal, action);
        // A ViewController, so that the list can also make itself its delegate, as it would for
        // the real editor.
        return ui::create<ViewController>();
    }
    std::shared_ptr<ui::ViewController> goalReport(const fnd::ObjectPtr& goal, BaseProvider&) override {
        reported.push_back(goal);
        return ui::create<ViewController>();
    }

    std::shared_ptr<BaseLogic> logic;
    fnd::ObjectPtr copy = std::make_shared<fnd::Object>();
    fnd::ObjectPtr created = std::make_shared<fnd::Object>();
    fnd::ObjectPtr incomplete;
    std::vector<fnd::ObjectPtr> completed, deleted, reported;
    std::vector<std::pair<fnd::ObjectPtr, int32_t>> edited;
    std::vector<GoalsSectionHeaderForm> headers;
};

// Holds the ledger, the window and the list for one test. The list is not opened in SetUp: tests
// first store transactions or install goals and then call openList themselves.
class PadListTest : public testing::RowsLedgerTest {
protected:
    // The list's tablet behaviour depends on this environment, for example the least width of the
    // amount column and the popovers.
    ui::Environment screenEnvironment() const override { return ui::Environment::pad(); }
    void SetUp() override {
        RowsLedgerTest::SetUp();
        // The tests move time by hand, so a clock of another type would make the delays and dates
        // unpredictable. SetUp stops there in that case.
        clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
        ASSERT_TRUE(clock);
        // Every relative date in the tests is measured from this moment: 10 March 2025, 10:00 in
        // Berlin. A plan for 12 March lies ahead and one from 10 February is overdue.
        clock->setNow(berlin(2025, 3, 10, 10));
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        groceries = category("Groceries", Categories::kExpense);
        // Each opening makes a new editor and keeps it, so the size of editors counts the openings
        // and its last entry is the latest one.
        ControllerRegistry::add(TransactionEditing::kControllerID, [this] {
            auto editor = ui::create<RecordingEditor>();
            editors.push_back(editor);
            return std::static_pointer_cast<ui::ViewController>(editor);
        });
        // Saved before a test can install its FakeGoals, so that TearDown can put it back.
        previousGoals = PlannerGoals::shared();
    }
    void TearDown() override {
        PlannerGoals::setShared(previousGoals);
        // The registered factory captures this fixture, so it must be gone before the fixture is.
        ControllerRegistry::remove(TransactionEditing::kControllerID);
        // The controllers are released first and the queue is run while the window and the ledger
        // still exist. Work they left behind can then finish before the base class takes the
        // ledger down.
        list.reset();
        screen.reset();
        tabs.reset();
        ui::testing::runUntilIdle();
        window.reset();
        fnd::RunLoop::main().runUntilIdle();
        RowsLedgerTest::TearDown();
    }

    // The list as the child of a screen standing in for the planner, in the first tab.
    void openList(fnd::Rect frame = fnd::Rect(0, 0, 1024, 768)) {
        window = ui::create<ui::Window>(frame);
        screen = ui::create<ScreenStandIn>();
        list = ui::create<TransactionListViewController>();
        screen->addChildViewController(list);
        screen->loadViewIfNeeded();
        // The list takes the right part of the screen: 482 + 542 = 1024, the width of the default
        // window. The width of 542 is also the row width in the placement cases.
        list->view()->setFrame(fnd::Rect(482, 0, 542, 700));
        screen->view()->addSubview(list->view());
        // Called by hand, because adding a child controller and its view does not complete the
        // move to the parent.
        list->didMoveToParentViewController(screen.get());
        list->setTransactionListViewControllerDelegate(
            std::static_pointer_cast<TransactionListViewControllerDelegate>(screen));
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers({ui::create<ui::NavigationController>(screen)}, false);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        environment->shell().setWindow(window);
        // Presenting and anchoring need a window with laid-out cells, so the queue is emptied and
        // the layout forced before a test goes on.
        ui::testing::runUntilIdle();
        list->view()->layoutIfNeeded();
    }
    // Types and sections run in parallel: the first type describes the first section, and so on.
    // The paid index is a position in the same arrays, or kNotFound for none. All three are set
    // before the reload, which reads them together.
    void show(std::vector<uint64_t> types, std::vector<ObjectList> sections, int64_t paid) {
        list->setPaidSectionIndex(paid);
        list->setSectionTypes(std::move(types));
        list->setSectionsData(sections);
        list->reloadDataInDirection(0);
        list->view()->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    std::shared_ptr<Transaction> store(int32_t classType, fnd::Date date, double sum) {
        auto transaction = make(Transaction::kExpense, classType, date, sum, groceries);
        // A failed save is reported here, at its cause, and not later as a missing row.
        EXPECT_TRUE(transactions->addObject(transaction).ok());
        return transaction;
    }
    std::shared_ptr<Transaction> storeNamed(const std::string& description, fnd::Date date, double sum) {
        auto transaction = make(Transaction::kExpense, 0, date, sum, groceries);
        transaction->setDescription(description);
        EXPECT_TRUE(transactions->addObject(transaction).ok());
        return transaction;
    }
    // Stores a planned expense with a repetition rule. With the default rule a plan from 10
    // February gives occurrences on 10 February and 10 March by the end of March, as the opening
    // test confirms.
    std::shared_ptr<Transaction> storePlan(fnd::Date first, double sum, int64_t periodicity = 4) {
        auto plan = make(Transaction::kExpense, Transaction::kClassPlanned, first, sum, groceries);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(periodicity);
        plan->setPeriodicity(rule);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }
    // The planned occurrences from the distant past to the end of the day `day`.
    std::vector<std::shared_ptr<Transaction>> occurrencesUntil(fnd::Date day) {
        std::vector<std::shared_ptr<Transaction>> out;
        for (const auto& t : transactions->fetchAllFromDate(berlin(2025, 3, 1), day, 7)) {
            // The range also returns transactions that are already registered. They are left out,
            // so that the result holds planned occurrences alone.
            if (!t->isRegistered()) {
                out.push_back(t);
            }
        }
        return out;
    }
    std::shared_ptr<ui::AlertController> presentedSheet() const {
        // Null both when nothing is presented and when something other than a sheet is, so an
        // assertion on it covers both.
        return std::dynamic_pointer_cast<ui::AlertController>(list->presentedViewController());
    }
    std::shared_ptr<ui::PopoverPresentationController> presentedPopover() const {
        auto shown = list->presentedViewController();
        return shown ? shown->popoverPresentationController() : nullptr;
    }
    // Closes what the list presented, as a tap outside or the screen's own close would.
    void closePresented() {
        auto shown = list->presentedViewController();
        ASSERT_TRUE(shown);
        // The dismissal goes to the controller that really presents, which need not be the list
        // itself.
        auto presenter = shown->presentingViewController();
        ASSERT_TRUE(presenter);
        presenter->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        // Confirms that the list is free to present again. A leftover popover would make the next
        // step of a test fail for the wrong reason.
        EXPECT_FALSE(list->presentedViewController());
    }
    void type(const std::string& text) {
        auto bar = list->searchBar();
        // The text is put into the bar as well as passed to the handler, because the search key
        // and the ledger's observer later read it from the bar.
        bar->setText(text);
        list->searchBarTextDidChange(*bar, text);
        ui::testing::runUntilIdle();
    }
    // Runs the main queue until the ledger's search has answered.
    void awaitResults(size_t count) {
        // The ledger answers through the main queue, so the loop runs until the count is reached
        // or the limit of 10 passes. Waiting for 0 would succeed at once, since typing has already
        // cleared the results; the test for no matches waits for the label instead.
        EXPECT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return list->searchResultItems().size() == count; }, 10));
        ui::testing::runUntilIdle();
    }
    static std::shared_ptr<SettingsHandler> settings() {
        // The same lookup as the list's own, so a test reads the very flag that the list writes.
        return std::dynamic_pointer_cast<SettingsHandler>(
            BaseSettingsHandler::defaultBaseSettingHandler());
    }

    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<Categories> groceries;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ScreenStandIn> screen;
    std::shared_ptr<TransactionListViewController> list;
    std::vector<std::shared_ptr<RecordingEditor>> editors;
    std::shared_ptr<PlannerGoals> previousGoals;
};

// MARK: Placement and width (no screen needed)

TEST(TransactionListPlacement, ThePopoverPointsAtTheWholeRowOrAtAStripAtItsLeadingEdge) {
    // The width of 542 is the number the expected strips below are worked out from.
    const fnd::Rect row(0, 0, 542, 70);
    struct Case {
        const char* name;
        bool landscape, fullScreen, rtl;
        double editorWidth;
        fnd::Rect rect;
        ui::PopoverArrowDirection arrows;
    };
    // In full-screen landscape the whole row is the source. Otherwise it is a strip at the leading
    // edge, as wide as the room left beside the editor, between 0 and 180: 542 - 375 = 167, 542 -
    // 100 = 442 cut to 180, and 542 - 600 raised to 0. Right to left, the strip ends at the right
    // edge, so it starts at 542 - 167 = 375, or at 542 when it is empty.
    const Case cases[] = {
        {"landscape full screen", true, true, false, 375, row, Arrows::Right},
        {"landscape full screen, right to left", true, true, true, 375, row, Arrows::Left},
        {"portrait", false, true, false, 375, fnd::Rect(0, 0, 167, 70), Arrows::Left},
        {"split view in landscape", true, false, false, 375, fnd::Rect(0, 0, 167, 70), Arrows::Left},
        {"portrait right to left", false, true, true, 375, fnd::Rect(375, 0, 167, 70), Arrows::Right},
        {"narrow editor: at most 180", false, false, false, 100, fnd::Rect(0, 0, 180, 70), Arrows::Left},
        {"no editor held", false, true, false, 0, fnd::Rect(0, 0, 180, 70), Arrows::Left},
        {"editor wider than the row", false, true, false, 600, fnd::Rect(0, 0, 0, 70), Arrows::Left},
        {"editor wider, right to left", false, true, true, 600, fnd::Rect(542, 0, 0, 70), Arrows::Right},
    };
    for (const auto& c : cases) {
        const auto placement = TransactionListViewController::popoverPlacementForCell(
            row, c.landscape, c.fullScreen, c.rtl, c.editorWidth);
        // The case name is added to the message, since the loop would otherwise not show which row
        // of the table failed.
        EXPECT_EQ(placement.sourceRect, c.rect) << c.name;
        EXPECT_EQ(placement.arrows, c.arrows) << c.name;
    }
}

TEST_F(PadListTest, TheAmountColumnTakesTheLargestSumAtLeast100OnATabletAndIsKeptWithoutTransactions) {
    // A short sum that is narrower than the minimum, and a long one that can exceed it.
    const auto small = make(Transaction::kExpense, 0, at(3, 10), 12.5);
    const auto large = make(Transaction::kExpense, 0, at(3, 10), 123456.75);
    const auto goal = std::make_shared<fnd::Object>();
    // A section that starts with a goal does not count, even with a transaction further down.
    EXPECT_FALSE(TransactionListViewController::sumLabelWidthForSections({{goal, large}}, true));
    // No sections give no width, which is different from a width of 0: the list then keeps what it
    // had.
    EXPECT_FALSE(TransactionListViewController::sumLabelWidthForSections({}, true));
    EXPECT_EQ(TransactionListViewController::sumLabelWidthForSections({{small}}, true), 100.0);
    // The large sum stands in the second section and the small one in both, so the result must
    // come from comparing all rows, not from the first one.
    const auto wide = TransactionListViewController::sumLabelWidthForSections({{small}, {large, small}}, true);
    ASSERT_TRUE(wide);
    // The width is rounded up to a whole point after being narrowed to float. The narrowing
    // removes tiny excesses of the double: 87.00000000001 becomes 87 and stays 87, where the
    // double would have been rounded up to 88.
    const double expected = std::ceil(float(fnd::TextMeasurer::shared()->widthOfString(
        "€123,456.75", BillsTableViewCell::transactionAmountFont())));
    // The maximum keeps the check valid even with a font in which the long sum is narrower than
    // 100.
    EXPECT_EQ(*wide, std::max(expected, 100.0));
    // No minimum on a phone.
    const auto phone = TransactionListViewController::sumLabelWidthForSections({{small}}, false);
    ASSERT_TRUE(phone);
    EXPECT_LT(*phone, 100.0);
    // Without the minimum, the width is still a whole number of points.
    EXPECT_EQ(*phone, std::ceil(*phone));

    openList();
    show({2}, {{large}}, TransactionListViewController::kNotFound);
    const double width = list->maxSumLabelWidth();
    EXPECT_GE(width, 100.0);
    // A goals section without transactions yields no width, and the column must stay as the
    // previous content left it.
    show({1}, {{}}, TransactionListViewController::kNotFound);
    EXPECT_EQ(list->maxSumLabelWidth(), width);
}

// MARK: Layout

TEST_F(PadListTest, SectionsRowsHeadersAndTheTotalFooterFollowWhatTheScreenHandsOver) {
    openList();
    auto table = list->tableView();
    // Nothing at all: one section with one blank row that does nothing when tapped.
    show({}, {}, TransactionListViewController::kNotFound);
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(list->tableViewHeightForFooterInSection(*table, 0), 0.0);
    list->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath::forRow(0, 0));
    // Opening after a tap may be delayed, so time is moved on before checking that nothing opened.
    // Checking at once would prove nothing.
    ui::testing::advance(0.2);
    EXPECT_FALSE(list->presentedViewController());
    EXPECT_TRUE(editors.empty());

    // One planned and two paid transactions, the latter an expense and an income, so that the
    // total has to combine both directions.
    const auto plan = make(Transaction::kExpense, 1, at(3, 12), 45);
    const auto paid1 = make(Transaction::kExpense, 0, at(3, 10, 9), 20);
    const auto paid2 = make(Transaction::kIncome, 0, at(3, 10, 8), 100);
    show({1, 2, 4}, {{}, {plan}, {paid1, paid2}}, 2);
    // The empty goals section shows the hint row; the last section carries the total only.
    EXPECT_EQ(table->numberOfSections(), 4);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    // The list put this row in by itself, as the goals section was handed over empty.
    EXPECT_TRUE(std::dynamic_pointer_cast<GoalsSectionHintViewModel>(list->sectionsData()[0][0]));
    EXPECT_EQ(table->numberOfRowsInSection(3), 0);
    for (int64_t section = 0; section < 3; ++section) {
        EXPECT_EQ(list->tableViewHeightForHeaderInSection(*table, section), 40.0) << section;
    }
    EXPECT_EQ(list->tableViewHeightForHeaderInSection(*table, 3), ui::TableView::kAutomaticDimension);
    EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(*table, ui::IndexPath::forRow(0, 1)), 70.0);
    // The total is the ledger's over the paid section, under the last section only.
    EXPECT_EQ(list->total(), TransactionLogic::calculateTotalForTransactions({paid1, paid2}));
    EXPECT_EQ(list->tableViewHeightForFooterInSection(*table, 3), ui::TableView::kAutomaticDimension);
    // The paid section itself gets no footer; the total belongs to the section after it.
    EXPECT_EQ(list->tableViewHeightForFooterInSection(*table, 2), 0.0);
    EXPECT_TRUE(ui::input::findView("ipad.1.0"));

    // A paid index past the arrays gives no total and no footer.
    show({2}, {{plan}}, 5);
    EXPECT_TRUE(list->total().empty());
    EXPECT_EQ(list->tableViewHeightForFooterInSection(*table, 1), 0.0);
}

TEST_F(PadListTest, TheGoalsHeaderShowsTheNewBadgeUnderTwoRowsAndTheAddButtonFromTwo) {
    auto goals = std::make_shared<FakeGoals>();
    PlannerGoals::setShared(goals);
    auto badges = BadgeManager::sharedManager();
    ASSERT_TRUE(badges);
    // The badge state belongs to a shared manager and would carry over into other tests, so it is
    // remembered here and restored in the last line.
    const bool badgeBefore = badges->showBadgeNewGoals();
    badges->setShowBadgeNewGoals(true);
    openList();
    const auto goal = [] { return std::make_shared<fnd::Object>(); };
    const auto lastHeader = [&]() -> const GoalsSectionHeaderForm& {
        EXPECT_FALSE(goals->headers.empty());
        // An empty form is returned when no header was configured. The expectation above has then
        // already failed, and the test goes on without reading from an empty vector.
        static const GoalsSectionHeaderForm none;
        return goals->headers.empty() ? none : goals->headers.back();
    };
    show({1}, {{goal()}}, TransactionListViewController::kNotFound);
    // One goal with the badge switched on: the badge takes the place where the button would be.
    EXPECT_EQ(lastHeader().kind, GoalsSectionHeaderForm::Kind::Badge);
    EXPECT_EQ(lastHeader().text, fnd::UnicodeString::uppercase(localizedText("NewTitle")));
    EXPECT_EQ(lastHeader().title, fnd::UnicodeString::uppercase(localizedText("GoalsTitle")));
    // Without the badge one goal shows the title alone: the tablet adds from two rows on.
    badges->setShowBadgeNewGoals(false);
    show({1}, {{goal()}}, TransactionListViewController::kNotFound);
    EXPECT_EQ(lastHeader().kind, GoalsSectionHeaderForm::Kind::Title);
    EXPECT_FALSE(lastHeader().action);
    badges->setShowBadgeNewGoals(true);
    // The badge is still on here, yet with two goals the add button wins over it.
    show({1}, {{goal(), goal()}}, TransactionListViewController::kNotFound);
    // Copied, unlike in the checks above: opening the editor may configure headers again, and a
    // reference into the growing vector would then dangle.
    const auto form = lastHeader();
    EXPECT_EQ(form.kind, GoalsSectionHeaderForm::Kind::Action);
    EXPECT_EQ(form.text, localizedText("AddButtonTitle"));
    ASSERT_TRUE(form.action);
    // The header's button opens a new goal anchored at itself, and the badge is cleared.
    auto add = ui::create<ui::View>(fnd::Rect(400, 0, 85, 30));
    list->tableView()->addSubview(add);
    form.action(add);
    ui::testing::runUntilIdle();
    ASSERT_EQ(goals->edited.size(), 1u);
    EXPECT_EQ(goals->edited[0], std::make_pair(goals->created, TransactionListViewController::kGoalActionAdd));
    auto popover = presentedPopover();
    ASSERT_TRUE(popover);
    // The view handed to the action must come through unchanged as the anchor, which shows that
    // the path for a pressed view was taken and not the one for the first row.
    EXPECT_EQ(popover->sourceView(), add);
    // Cleared by addNewGoalFromView, which reports the interaction before it creates the goal.
    EXPECT_FALSE(badges->showBadgeNewGoals());
    badges->setShowBadgeNewGoals(badgeBefore);
}

// MARK: Opening transactions

TEST_F(PadListTest, OpeningByKeyMatchesRegisteredRowsByKeyAndPlansByPlanKeyAndDate) {
    storePlan(at(2, 10, 9), 45);
    const auto paid = store(0, at(3, 10, 8), 20);
    const auto occurrences = occurrencesUntil(at(3, 31));
    ASSERT_EQ(occurrences.size(), 2u);  // 10 February (overdue) and 10 March
    // The goal row below is a bare object, so the fake has to supply its cell.
    auto goals = std::make_shared<FakeGoals>();
    PlannerGoals::setShared(goals);
    openList();
    const auto goal = std::make_shared<fnd::Object>();
    // The paid row is at row 0 of section 2, behind the goals and the plans, so the search has to
    // pass over rows of another kind.
    show({1, 2, 4}, {{goal}, {occurrences[0], occurrences[1]}, {paid}}, 2);

    // A fresh copy of the paid transaction (same key) opens the row's own object.
    auto again = transactions->getObject(paid->primaryKey());
    ASSERT_TRUE(std::dynamic_pointer_cast<Transaction>(again));
    list->openTransaction(std::dynamic_pointer_cast<Transaction>(again));
    ui::testing::runUntilIdle();
    ASSERT_EQ(editors.size(), 1u);
    // Compared by pointer, not by key: the editor must get the object the row shows, not the fresh
    // copy that was passed in.
    EXPECT_EQ(editors[0]->item, fnd::ObjectPtr(paid));
    EXPECT_EQ(list->selectedIndexPath(), ui::IndexPath::forRow(0, 2));
    auto popover = presentedPopover();
    ASSERT_TRUE(popover);
    // The popover has to point at the row that was found, not merely open somewhere.
    EXPECT_EQ(popover->sourceView(), list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 2)));
    closePresented();

    // The March occurrence is found by its plan key and date among the planned rows.
    const auto march = occurrencesUntil(at(3, 31))[1];
    list->openTransaction(march);
    ui::testing::runUntilIdle();
    ASSERT_EQ(editors.size(), 2u);
    EXPECT_EQ(editors[1]->item, fnd::ObjectPtr(occurrences[1]));
    closePresented();

    // One the list does not show opens centred on the tab's view.
    const auto stranger = make(Transaction::kExpense, 0, at(1, 5), 3);
    list->openTransaction(stranger);
    ui::testing::runUntilIdle();
    ASSERT_EQ(editors.size(), 3u);
    EXPECT_EQ(editors[2]->item, fnd::ObjectPtr(stranger));
    popover = presentedPopover();

    ASSERT_TRUE(popover);
    // With no row to point at, the anchor is one point on the navigation controller's view.
    EXPECT_EQ(popover->sourceView(), screen->navigationController()->view());
    EXPECT_EQ(popover->sourceRect().size, fnd::Size(1, 1));
}

TEST_F(PadListTest, AFrequentSuggestionOpensAsANewRegisteredCopyDatedNowWithEmptyAmounts) {
    openList();
    // Dated 1 February with a sum of 30, so that both the new date and the emptied amounts differ
    // visibly from the original.
    const auto suggestion = make(Transaction::kExpense, Transaction::kClassFrequent, at(2, 1), 30);
    show({3}, {{suggestion}}, TransactionListViewController::kNotFound);
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), ui::IndexPath::forRow(0, 0));
    ui::testing::advance(0.2);
    ASSERT_EQ(editors.size(), 1u);
    // Arrives as the copy and not as the item, since the editor is to start a new entry.
    auto copy = std::dynamic_pointer_cast<Transaction>(editors[0]->copy);
    ASSERT_TRUE(copy);
    // A different key keeps the suggestion itself from being overwritten when the copy is saved.
    EXPECT_NE(copy->primaryKey(), suggestion->primaryKey());
    EXPECT_EQ(copy->transactionClassType(), Transaction::kClassRegistered);
    EXPECT_EQ(copy->date(), std::optional<fnd::Date>(clock->now()));
    // The lines of the split remain, but their sums are zero. The amount has to be typed, which is
    // why the amount field is active below.
    for (const auto& line : copy->splitArray()) {
        EXPECT_EQ(line->sum(), 0.0);
    }
    EXPECT_TRUE(editors[0]->amountActive);
    EXPECT_TRUE(editors[0]->isRepeat);
}

// MARK: Row actions

// Paying asks the screen for the date: today selected pays now, another day keeps the plan's
// own date.
TEST_F(PadListTest, PayingUsesTheScreensPaidDateOrKeepsThePlannedDate) {
    // The different sums, 45 and 46, identify the two plans in the lookups and in the SQL queries.
    storePlan(at(3, 12, 9), 45, 0);
    storePlan(at(3, 14, 9), 46, 0);
    openList();
    struct Case {
        double sum;
        std::optional<fnd::Date> paidDate;
        fnd::Date expected;
    };
    // In the first case the screen supplies the current time and the payment is dated then. In the
    // second it supplies nothing, and the payment keeps 14 March, 9:00.
    const Case cases[] = {{45, clock->now(), clock->now()}, {46, std::nullopt, at(3, 14, 9)}};
    for (const auto& c : cases) {
        std::shared_ptr<Transaction> plan;
        // Looked up again for each case, because paying the first plan has changed the ledger.
        for (const auto& t : occurrencesUntil(at(3, 31))) {
            if (t->sum() == c.sum) {
                plan = t;
            }
        }
        ASSERT_TRUE(plan) << c.sum;
        show({2}, {{plan}}, TransactionListViewController::kNotFound);
        // The date must be in place before the button is pressed, as the list asks the screen for
        // it while handling the press.
        screen->paid = c.paidDate;
        auto cell = std::dynamic_pointer_cast<NewSwipeTableViewCell>(
            list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        ASSERT_TRUE(cell);
        list->swipeTableViewCellButtonWithTypeClicked(*cell, 0, ButtonsPanelButtonTypePaid);
        ui::testing::runUntilIdle();
        // Class 0 marks registered transactions, so the query finds the payment and not the plan
        // it came from.
        const std::string where = "FROM `transactions` WHERE `transactionClassType` = 0 AND `sum` = " +
                                  std::to_string(int(c.sum));
        EXPECT_EQ(count("SELECT COUNT(*) " + where), 1) << c.sum;
        // The stored date is cut to whole seconds, and the expected one is converted in the same
        // way, so fractions of a second play no part.
        EXPECT_EQ(count("SELECT CAST(`date` AS INTEGER) " + where),
                  int64_t(c.expected.timeIntervalSince1970()))
            << c.sum;
    }
}

// A bank account the ledger account is bound to, telling nothing but that it is there.
class BoundBankAccount : public fnd::Object, public OBAccount {
public:
    std::optional<std::string> identifier() const override { return "acc-1"; }
    std::optional<std::string> name() const override { return "Everyday"; }
    std::optional<std::string> accountName() const override { return std::nullopt; }
    std::optional<std::string> type() const override { return "checking"; }
    std::shared_ptr<OBBank> bank() const override { return nullptr; }
    std::optional<fnd::Date> createdDate() const override { return std::nullopt; }
    bool needEnterCode() const override { return false; }
    bool isFinished() const override { return true; }
    std::optional<std::string> customerHash() const override { return std::nullopt; }
    double loadedSum() const override { return 0; }
    std::optional<fnd::Date> loadDate() const override { return std::nullopt; }
    bool isCalculated() const override { return false; }
    double pendingSum() const override { return 0; }
    bool showRunningBalance() const override { return false; }
    std::optional<std::string> loginId() const override { return std::nullopt; }
    std::optional<std::string> accountOwnerUserId() const override { return std::nullopt; }
    bool isLoading() const override { return false; }
    void setIsLoading(bool) override {}
};

// Paying a planned transaction of a bound account hands it to the matching flow with the
// swiped row and its leading 180 points (the right end right to left) as the popover's anchor,
// instead of marking it paid; the flow's keeper stays with the list.
TEST_F(PadListTest, PayingABoundAccountsPlanStartsTheMatchingAtTheSwipedRowsLeadingSlice) {
    struct Started {
        std::shared_ptr<Transaction> planned;
        // Kept as a raw pointer because it is compared for identity and not used otherwise.
        ui::ViewController* presenter = nullptr;
        PlannedTransactionMatching::Anchor anchor;
    };
    // Shared with the installed function, so the record lives as long as either of them needs it.
    auto started = std::make_shared<std::vector<Started>>();
    auto keeper = std::make_shared<fnd::Object>();
    PlannedTransactionMatching::setStart(
        [started, keeper](BaseProvider&, const std::shared_ptr<Transaction>& planned,
                          ui::ViewController& presenter,
                          const PlannedTransactionMatching::Anchor& anchor) -> fnd::ObjectPtr {
            // The flow is only recorded and does nothing, so a payment found in the ledger later
            // would have come from the list itself.
            started->push_back({planned, &presenter, anchor});
            return keeper;
        });
    storePlan(at(3, 12, 9), 45, 0);
    openList();
    std::shared_ptr<Transaction> plan;
    for (const auto& t : occurrencesUntil(at(3, 31))) {
        // The lookup takes the last occurrence found; one plan is stored, so no sum is needed to
        // tell plans apart.
        plan = t;
    }
    ASSERT_TRUE(plan && plan->cashFlow());
    // The bound account is what gives the plan its online balances, which the next line checks
    // before the swipe relies on them.
    plan->cashFlow()->setOnlineAccount(std::make_shared<BoundBankAccount>());
    ASSERT_FALSE(plan->onlineBankingBalances().empty());
    // The environment is changed twice in the loop and restored after it, so later tests are not
    // laid out from right to left.
    const auto plain = ui::Environment::current();
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        auto direction = plain;
        direction.layoutDirection = rightToLeft ? ui::UserInterfaceLayoutDirection::RightToLeft
                                                : ui::UserInterfaceLayoutDirection::LeftToRight;
        ui::Environment::setCurrent(direction);
        started->clear();
        // The rows are built again after the direction has changed, so the cell belongs to the
        // environment under test.
        show({2}, {{plan}}, TransactionListViewController::kNotFound);
        auto cell = std::dynamic_pointer_cast<NewSwipeTableViewCell>(
            list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        ASSERT_TRUE(cell);
        list->swipeTableViewCellButtonWithTypeClicked(*cell, 0, ButtonsPanelButtonTypePaid);
        ui::testing::runUntilIdle();
        ASSERT_EQ(started->size(), 1u);
        const auto& call = started->front();
        EXPECT_EQ(call.planned, plan);
        EXPECT_EQ(call.presenter, list.get());
        EXPECT_EQ(call.anchor.sourceView, cell);
        const fnd::Rect bounds = cell->bounds();
        // The strip has to be narrower than the row; otherwise both directions would give the same
        // rectangle and the test would prove little.
        ASSERT_GT(bounds.width(), 180);
        // In a row 542 wide the strip starts at 0 from left to right, and at 542 - 180 = 362 from
        // right to left.
        const double x = rightToLeft ? bounds.width() - 180 : 0;
        EXPECT_EQ(call.anchor.sourceRect, fnd::Rect(x, 0, 180, bounds.height()));
        // No registered transaction with this sum may exist: the matching decides later, so the
        // list must not have paid the plan as well.
        EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 0 "
                        "AND `sum` = 45"),
                  0)
            << "not marked paid";
    }
    ui::Environment::setCurrent(plain);
    // Removes the installed function, and with it the reference to the keeper that it captured.
    // The count below depends on this.
    PlannedTransactionMatching::setStart(nullptr);
    // The two owners are this test and the list. The flow was started twice, so a list that held
    // on to both results would give 3.
    EXPECT_EQ(keeper.use_count(), 2) << "the list keeps the flow's keeper";
}

TEST_F(PadListTest, RescheduleAndDeleteSheetsPointAtThePressedButtonWithADefaultCancel) {
    storePlan(at(3, 12, 9), 45, 4);
    openList();
    auto plans = occurrencesUntil(at(3, 31));
    ASSERT_FALSE(plans.empty());
    show({2}, {{plans[0]}}, TransactionListViewController::kNotFound);
    auto cell = std::dynamic_pointer_cast<BillsTableViewCell>(
        list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    // The sheets point at a button of the swipe panel, so the cell must have one before the
    // presses are simulated.
    ASSERT_TRUE(cell && cell->rightButtonsPanel && !cell->rightButtonsPanel->buttons().empty());
    const auto pressed = cell->rightButtonsPanel->buttons()[0];
    // Counted before the sheets open, to be compared after both have been cancelled.
    const int64_t rowsBefore = count("SELECT COUNT(*) FROM `transactions`");
    struct Case {
        int32_t type;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {ButtonsPanelButtonTypeLater, {"Tomorrow", "In 3 days", "ResheduleNextWeek", "Cancel"}},
        {ButtonsPanelButtonTypeDelete, {"DeleteFutureEnteres", "DeleteCurrentPlanButtonTitle", "Cancel"}},
    };
    for (const auto& c : cases) {
        list->swipeTableViewCellButtonWithTypeClicked(*cell, 0, c.type);
        ui::testing::runUntilIdle();
        auto sheet = presentedSheet();
        ASSERT_TRUE(sheet) << c.type;
        std::vector<std::string> titles;
        for (const auto& action : sheet->actions()) {
            titles.push_back(action->title());
        }
        // Only the number of buttons is compared with the listed titles: four for moving the plan,
        // three for deleting it.
        EXPECT_EQ(titles.size(), c.titles.size()) << c.type;
        // Cancel is expected as the last action and in the default style, in both sheets.
        EXPECT_EQ(sheet->actions().back()->style(), ui::AlertActionStyle::Default) << c.type;
        auto popover = sheet->popoverPresentationController();
        ASSERT_TRUE(popover);
        EXPECT_EQ(popover->sourceView(), pressed) << c.type;
        // The last action is tapped by its own title, so the test does not depend on how Cancel is
        // worded.
        EXPECT_TRUE(sheet->tapButtonWithTitle(sheet->actions().back()->title()));
        ui::testing::runUntilIdle();
        // The sheet must be gone, as the next case presents its own.
        EXPECT_FALSE(list->presentedViewController());
    }
    // Nothing changed in the ledger.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions`"), rowsBefore);
}

// MARK: Search

TEST_F(PadListTest, TheSearchOpensAndClosesIn03SecondsTellingTheScreenBeforeAndAfter) {
    openList();
    // startSearch and endSearch find their listener through delegate(), so the screen is set there
    // in addition to what openList does.
    list->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(screen));
    list->startSearch();
    list->startSearch();  // already open: nothing
    ui::testing::runUntilIdle();
    EXPECT_TRUE(list->searching());
    EXPECT_FALSE(list->searchBar()->isHidden());
    EXPECT_EQ(list->searchResultTableView()->alpha(), 1.0);
    // The list stays dimmed behind the empty results. It disappears completely only when text is
    // typed.
    EXPECT_DOUBLE_EQ(list->tableView()->alpha(), 0.3);
    EXPECT_EQ(list->constraints().size() > 0, true);
    // While open the list keeps its content.
    list->reloadDataInDirection(1);
    list->endSearch();
    list->endSearch();  // already closed: nothing
    ui::testing::runUntilIdle();
    EXPECT_FALSE(list->searching());
    EXPECT_TRUE(list->searchBar()->isHidden());
    // Hidden by the completion block of endSearch, which is why the queue is run before the check.
    EXPECT_TRUE(list->searchResultTableView()->isHidden());
    EXPECT_EQ(list->tableView()->alpha(), 1.0);
    // Each message appears once although both calls were made twice, and the order shows that the
    // screen hears of every animation before it starts and after it ends.
    EXPECT_EQ(screen->events,
              (std::vector<std::string>{"willBegin 0.3", "didBegin", "willEnd 0.3", "didEnd"}));
}

// Typing runs one search half a second after the last key; an emptied field searches nothing;
// the results' column only widens; nothing found shows the white "not found" label.
TEST_F(PadListTest, TypingSearchesHalfASecondAfterTheLastKeyAndTheColumnOnlyWidens) {
    storeNamed("Sports club", at(3, 9), 1234.5);
    openList();
    list->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(screen));
    list->startSearch();
    ui::testing::runUntilIdle();

    for (const char* text : {"S", "Sp", "Spo"}) {
        type(text);
        // The typed text has taken the list from its dimmed state to fully transparent.
        EXPECT_EQ(list->tableView()->alpha(), 0.0);
        // One request stays pending after each key, which shows that the previous one was
        // withdrawn and not just joined by another.
        EXPECT_EQ(ui::DelayedPerform::pendingCount(list.get()), 1u) << text;
        ui::testing::advance(0.2);
    }
    EXPECT_TRUE(list->searchResultItems().empty());
    // The last key is followed by 0.2 from the loop and 0.29 here, 0.49 in all, so the search must
    // still be waiting. The next 0.01 completes the half second.
    ui::testing::advance(0.29);
    EXPECT_EQ(list->searchText(), std::optional<std::string>("Spo"));
    ui::testing::advance(0.01);
    // The text is forgotten when the delayed block runs, so an empty value shows that the search
    // has started.
    EXPECT_FALSE(list->searchText());
    awaitResults(1);
    // Measured from the one match and kept for comparison at the end of the test.
    const double width = list->maxDisplyedSumInSearch();
    EXPECT_GT(width, 0.0);

    // Emptying the field clears the results and schedules nothing.
    type("");
    EXPECT_TRUE(list->searchResultItems().empty());
    // Clearing the field also has to withdraw a search that was scheduled before it.
    EXPECT_EQ(ui::DelayedPerform::pendingCount(list.get()), 0u);

    // Nothing found: the label in white at half alpha; the column keeps its width.
    type("zzz");
    ui::testing::advance(0.5);
    // The number of results is 0 both before and after this answer, so the label is what tells
    // that the ledger has replied.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil(
        [&] {
            auto label = UIViewActivity::emptyLabel(*list->searchResultTableView());
            return label && !label->isHidden() && label->text() == "Nothing found";
        },
        10));
    auto label = UIViewActivity::emptyLabel(*list->searchResultTableView());
    EXPECT_EQ(label->text(), "Nothing found");
    EXPECT_EQ(label->textColor(), cg::Color::white(1, 0.5));
    // An answer without matches measures nothing, and the width from the first search must survive
    // it.
    EXPECT_EQ(list->maxDisplyedSumInSearch(), width);
}

// The search key searches at once even when another screen searched last, and cancels the
// delayed search; Cancel closes and no late answer arrives.
TEST_F(PadListTest, TheSearchKeySearchesAtOnceForThisListAndCancelDropsEverything) {
    storeNamed("Sports", at(3, 9), 15);
    openList();
    list->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(screen));
    list->startSearch();
    ui::testing::runUntilIdle();
    class Other : public TransactionLogicDelegate {
    public:
        void searchCompleted(std::optional<std::vector<std::shared_ptr<Transaction>>>) override {
            ++calls;
        }
        int calls = 0;
    };
    // Plays a screen that searched after this list and so holds the ledger's single delegate
    // place.
    auto other = std::make_shared<Other>();
    transactions->setDelegate(other);
    // This schedules a search but does not run it, so the list has not yet registered with the
    // ledger when the search key is pressed.
    type("Sports");
    list->searchBarSearchButtonClicked(*list->searchBar());
    EXPECT_EQ(ui::DelayedPerform::pendingCount(list.get()), 0u);
    awaitResults(1);
    // The list registered itself before searching, so the answer did not go to the earlier
    // delegate.
    EXPECT_EQ(other->calls, 0);
    // The bar has given up the focus by now, and enableCancelButton has to have kept the button
    // usable.
    EXPECT_TRUE(list->searchBar()->cancelButton()->isEnabled());

    // Results follow the ledger: a second match found after a change.
    storeNamed("Sports shoes", at(3, 8), 7);
    // No key was pressed: the change in the ledger repeats the search with the text still in the
    // bar, "Sports", which both descriptions contain.
    awaitResults(2);

    // Leaves a delayed search pending, which Cancel then has to drop along with any that is
    // running.
    type("Spor");
    list->searchBarCancelButtonClicked(*list->searchBar());
    ui::testing::runUntilIdle();
    // Longer than the half-second delay, so a request that had survived the cancel would run now.
    ui::testing::advance(1);
    // The condition is never met, so the loop runs for the full span and gives a late answer the
    // chance to arrive before the checks.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(list->searching());
    EXPECT_TRUE(list->searchResultItems().empty());
    EXPECT_EQ(list->searchBar()->text(), "");
}

// MARK: Goals

TEST_F(PadListTest, GoalRowButtonsAskFromThePressedButtonAndOpenTheEditorAtTheRow) {
    auto goals = std::make_shared<FakeGoals>();
    PlannerGoals::setShared(goals);
    openList();
    const auto goal = std::make_shared<fnd::Object>();
    // The goal stands in row 0 of section 0, the same place that addNewGoal uses as its anchor
    // further down.
    show({1}, {{goal}}, TransactionListViewController::kNotFound);
    auto table = list->tableView();
    const auto path = ui::IndexPath::forRow(0, 0);
    auto button = ui::create<ui::View>(fnd::Rect(0, 0, 60, 70));
    // The button sits inside the goal's cell, as a swiped row's button would, so the sheet has a
    // visible view to point at.
    table->cellForRowAtIndexPath(path)->addSubview(button);

    list->completeGoal(goal, path, *table, button);
    ui::testing::runUntilIdle();
    auto sheet = presentedSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->popoverPresentationController()->sourceView(), button);
    EXPECT_TRUE(sheet->tapButtonWithTitle("Cancel"));
    ui::testing::runUntilIdle();
    // Opening the sheet and cancelling it must not reach the goals library.
    EXPECT_TRUE(goals->completed.empty());
    // Asked a second time, because the cancelled sheet is closed and its actions with it.
    list->completeGoal(goal, path, *table, button);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(presentedSheet()->tapButtonWithTitle("Mark as Completed"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(goals->completed, std::vector<fnd::ObjectPtr>{goal});

    list->deleteGoal(goal, path, *table, button);
    ui::testing::runUntilIdle();
    sheet = presentedSheet();
    ASSERT_TRUE(sheet);
    // Deleting shows a question above its buttons, while the sheet for completing has no message.
    EXPECT_EQ(sheet->message(), std::optional<std::string>("Delete this goal?"));
    EXPECT_TRUE(sheet->tapButtonWithTitle("Cancel"));
    ui::testing::runUntilIdle();
    EXPECT_TRUE(goals->deleted.empty());
    list->deleteGoal(goal, path, *table, button);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(presentedSheet()->tapButtonWithTitle("Delete"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(goals->deleted, std::vector<fnd::ObjectPtr>{goal});

    list->copyGoal(goal, path, *table);
    ui::testing::runUntilIdle();
    ASSERT_EQ(goals->edited.size(), 1u);
    // The editor must get the copy made by the library, not the goal that was pressed.
    EXPECT_EQ(goals->edited[0], std::make_pair(goals->copy, TransactionListViewController::kGoalActionCopy));
    auto shown = std::dynamic_pointer_cast<ui::NavigationController>(list->presentedViewController());
    ASSERT_TRUE(shown);
    // Read from the editor at the bottom of the stack, which is where navigationControllerForGoal
    // puts the size.
    EXPECT_EQ(shown->viewControllers().front()->preferredContentSize(), fnd::Size(375, 562));
    EXPECT_EQ(shown->popoverPresentationController()->sourceView(), table->cellForRowAtIndexPath(path));
    closePresented();

    // A new goal from the screen opens at the first row.
    list->addNewGoal();
    ui::testing::runUntilIdle();
    ASSERT_EQ(goals->edited.size(), 2u);
    EXPECT_EQ(goals->edited[1].second, TransactionListViewController::kGoalActionAdd);
    // The call passes no view, so the anchor falls back to the first row, which here is the goal's
    // own cell.
    EXPECT_EQ(presentedPopover()->sourceView(), table->cellForRowAtIndexPath(path));
    closePresented();

    // A goal still lacking its items opens the editor, not the report.
    goals->incomplete = goal;
    list->tableViewDidSelectRowAtIndexPath(*table, path);
    ui::testing::advance(0.2);
    // The report must not even be built, since the editor replaces it.
    EXPECT_TRUE(goals->reported.empty());
    ASSERT_EQ(goals->edited.size(), 3u);
    EXPECT_EQ(goals->edited[2].second, TransactionListViewController::kGoalActionEdit);
}

// The hint row's swipe uncovers its Hide button: the button is nearly clear over the row, so its
// title shows in the tint (a white title would not show at all).
TEST_F(PadListTest, TheHintsSwipeShowsHideInTheTintOverTheRow) {
    // The open profile's settings, in a file of the test's sandbox.
    struct ProfileSettings : SettingsEnvironment {
        std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() override { return handler; }
        std::shared_ptr<SettingsHandler> handler;
    };
    auto profile = std::make_shared<ProfileSettings>();
    // A file in the test's own directory, so the hint flag does not touch settings used by other
    // tests.
    profile->handler = SettingsHandler::initWithSettingsFilePath(root() / "Settings.plist");
    SettingsEnvironment::setShared(profile);
    // The destructor also runs when an ASSERT leaves the test early, so the shared environment
    // does not keep pointing at this test's profile.
    struct Restore {
        ~Restore() { SettingsEnvironment::setShared(nullptr); }
    } restore;
    // Confirms that the default handler now leads to the profile above. Without it the list would
    // treat the hint as shown and drop every change of the flag.
    ASSERT_TRUE(settings());
    openList();
    auto table = list->tableView();
    const auto plan = make(Transaction::kExpense, 1, at(3, 12), 45);
    settings()->setGoalsSectionHintHidden(false);
    show({1, 2}, {{}, {plan}}, TransactionListViewController::kNotFound);
    const auto path = ui::IndexPath::forRow(0, 0);
    ui::input::swipeRow(table, path);
    ui::testing::runUntilIdle();
    // If the swipe did not take hold, no button would be uncovered and the pixel search below
    // would fail for another reason.
    ASSERT_EQ(table->indexPathOfSwipedRow(), path);
    auto cell = table->cellForRowAtIndexPath(path);
    ASSERT_TRUE(cell);
    // The window over a light background as the app's look gives it, the row's trailing button
    // width of it searched for pixels near the tint's colour.
    window->setBackgroundColor(cg::Color::white());
    window->layoutIfNeeded();
    // Drawn at scale 1, so a point in the window is one pixel in the picture and the row's
    // coordinates can be used directly.
    auto picture = ui::Renderer::imageOfView(*window, 1, true);
    ASSERT_TRUE(picture);
    // Converting to a null view gives window coordinates, which is what the picture of the window
    // needs.
    const fnd::Rect row = cell->convertRectToView(cell->bounds(), nullptr);
    const auto tint = UIColorOrvane::tintColor().value_or(cg::Color::black()).rgba();
    const auto near = [](double channel, uint8_t value) {
        // The tint's channels run from 0 to 1 and the pixels' from 0 to 255. A channel of 0.5
        // becomes 127.5 and accepts values from 88 to 167, which leaves room for smoothed edges of
        // the letters.
        return std::abs(channel * 255 - value) < 40;
    };
    const int right = int(row.origin.x + row.width());
    int tinted = 0;
    // Only the strip where the button lies is searched, so tinted parts elsewhere in the row do
    // not count.
    for (int x = right - int(ui::TableViewCell::kSwipeButtonWidth); x < right; ++x) {
        for (int y = int(row.origin.y); y < int(row.origin.y + row.height()); ++y) {
            const cg::Pixel pixel = picture->pixelAt(x, y);
            // All three channels must be close; the condition then adds 1 for the pixel, and 0
            // otherwise.
            tinted += near(tint.red, pixel.red) && near(tint.green, pixel.green) &&
                      near(tint.blue, pixel.blue);
        }
    }
    // More than a few pixels are asked for, so that single chance matches do not pass for a title.
    EXPECT_GT(tinted, 10) << "the Hide title does not show";
}

TEST_F(PadListTest, HidingTheHintMovesItAboveTheTopAndAPullOf60PercentBringsItBack) {
    // The open profile's settings, in a file of the test's sandbox.
    struct ProfileSettings : SettingsEnvironment {
        std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() override { return handler; }
        std::shared_ptr<SettingsHandler> handler;
    };
    auto profile = std::make_shared<ProfileSettings>();
    profile->handler = SettingsHandler::initWithSettingsFilePath(root() / "Settings.plist");
    // Installed before the list is opened, so that it reads the flag from this profile from the
    // start.
    SettingsEnvironment::setShared(profile);
    struct Restore {
        ~Restore() { SettingsEnvironment::setShared(nullptr); }
    } restore;
    ASSERT_TRUE(settings());
    openList();
    auto table = list->tableView();
    const auto plan = make(Transaction::kExpense, 1, at(3, 12), 45);
    // The hint must begin in view, because its place is measured before it is hidden.
    settings()->setGoalsSectionHintHidden(false);
    show({1, 2}, {{}, {plan}}, TransactionListViewController::kNotFound);
    auto hint = table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(hint);
    // The lower edge of the row, with the section header above it included, worked out in the same
    // way as in updateTableViewContentInsets.
    const double bottom = hint->frame().origin.y + hint->frame().size.height;
    list->hideGoalsSectionHint();
    EXPECT_TRUE(settings()->isGoalsSectionHintHidden());
    // The row still exists and has just been moved above the top, which is what makes the pull
    // below possible.
    EXPECT_EQ(table->contentInset().top, -bottom);

    // A pull short of 60 % keeps it hidden; one of 60 % clears the flag for every profile.
    table->setContentOffset({0, std::ceil(bottom * 0.4) + 1});
    list->scrollViewDidEndDragging(*table, false);
    EXPECT_TRUE(settings()->isGoalsSectionHintHidden());
    // Exactly at the limit, which counts as enough because the list compares with greater-than.
    table->setContentOffset({0, std::ceil(bottom * 0.4)});
    list->scrollViewDidEndDragging(*table, false);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(settings()->isGoalsSectionHintHidden());
    // The flag and the inset have to change together; with the inset left behind, the hint would
    // be allowed but still out of sight.
    EXPECT_EQ(table->contentInset().top, 0.0);

    // With goals the flag hides nothing.
    settings()->setGoalsSectionHintHidden(true);
    // The section's single row is now a goal and not the hint, so the stored flag must not push
    // that goal above the top.
    show({1, 2}, {{std::make_shared<fnd::Object>()}, {plan}}, TransactionListViewController::kNotFound);
    EXPECT_EQ(table->contentInset().top, 0.0);
}

}  // namespace
}  // namespace orv
