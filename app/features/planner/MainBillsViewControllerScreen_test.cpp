/*
 * Drives the planner's tab screen in a real window over a test ledger and checks what it shows,
 * stores and opens. The fixture fixes the clock at 10 March 2025, 10:00 in Berlin, and replaces
 * the edit, add and calendar segues with recorders, so a test reads the outcome from `performed`,
 * `editors` and `calendars`. A test usually stores transactions, calls openTab, acts on the
 * screen, lets the run loop go idle and then looks at the records. Loads finish on the run loop,
 * so reading rows or counts before settle would see an older state. Two plain tests call static
 * functions of the screen without a window, and a parameterized fixture repeats the picture tests
 * in a light and a dark look.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/features/planner/BillsViewController.h"
#include "app/features/planner/DayView.h"
#include "app/features/planner/MainBillsViewController.h"
#include "app/kit/services/PlannerHooks.h"
#include "app/features/planner/PlannerScreens.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/kit/services/LocalNotification.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::berlin;

// The editor and the add flow as the segues make them; they record what the planner hands
// them.
class TabFakeEditor : public ViewController, public TransactionEditing, public TransactionAddFlow {
public:
    // Kept apart from `copy` so that a test can tell a row opened as itself from one opened
    // through setItemEditing as a copy.
    void setItem(const fnd::ObjectPtr& transaction) override { item = transaction; }
    void setItemEditing(const fnd::ObjectPtr& transaction) override { copy = transaction; }
    // The setters with empty bodies only satisfy the interfaces; what is passed to them is dropped
    // and cannot be checked through this fake.
    void setCategoryOrTransactionType(const fnd::ObjectPtr&) override {}
    void setRootViewController(std::weak_ptr<ui::ViewController>) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> value) override {
        delegate = value;
    }
    void setNeedsActivateAmountField(bool value) override { activateAmount = value; }
    void setIsRepeat(bool value) override { repeat = value; }
    void setCashFlow(const fnd::ObjectPtr&) override {}
    void setOpenByBalance(bool) override {}
    void setOpenBalanceList(bool value) override { openBalanceList = value; }
    void setAsset(const fnd::ObjectPtr&) override {}
    void setLiability(const fnd::ObjectPtr&) override {}
    void setTransactionTypePreset(int32_t) override {}
    void setParentCategory(const fnd::ObjectPtr&) override {}
    void setGuideValue(const fnd::ObjectPtr& value) override { guide = value; }
    void setSkipStepSelectCategory(bool value) override { skipCategory = value; }

    // These stay null until the matching setter is called, so a null `item` beside a filled `copy`
    // proves which way the planner took.
    fnd::ObjectPtr item, copy, guide;
    std::weak_ptr<TransactionViewControllerDelegate> delegate;
    bool activateAmount = false, repeat = false, openBalanceList = false, skipCategory = false;
};

// The application delegate's side of an opened reminder.
class TabReminderDelegate : public ui::ApplicationDelegate, public OpenedReminderHolder {
public:
    fnd::ObjectPtr openedReminder() const override { return reminder; }
    // Drops the reminder and counts the call, so a test can tell a clear that found nothing to
    // drop from no clear at all.
    void clearLocalNotification() override {
        reminder.reset();
        ++clears;
    }
    fnd::ObjectPtr reminder;
    int clears = 0;
};

// Shared ground for the tab tests: SetUp prepares clock, ledger and segue recorders but no screen.
// A test calls openTab itself, after storing what the first load should find.
class PlannerTabTest : public testing::RowsLedgerTest {
protected:
    // The base fixture runs first because the clock, the provider and the category helper used
    // below come from it.
    void SetUp() override {
        RowsLedgerTest::SetUp();
        // The installed clock must be a manual one: the tests move it by hand, and without the
        // cast succeeding the dates below would depend on the real day.
        clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
        ASSERT_TRUE(clock);
        clock->setNow(berlin(2025, 3, 10, 10));
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        groceries = category("Groceries", Categories::kExpense);
        // The editor, the add flow and the calendar list are recorded, not shown.
        for (const char* segue : {TransactionEditing::kEditSegue, TransactionAddFlow::kAddSegue,
                                  MainBillsViewController::kOpenCalendarSegue}) {
            // The registered function outlives the loop, so it captures its own copy of the name
            // instead of the loop's pointer variable.
            const std::string name = segue;
            // The function holds `this` and runs at each performed segue, so the edit and add
            // entries are taken out again in TearDown before the fixture goes away.
            ui::Segues::add(name, [this, name](const std::shared_ptr<ui::ViewController>& source) {
                std::shared_ptr<ui::ViewController> destination;
                if (name == MainBillsViewController::kOpenCalendarSegue) {
                    // The calendar is the real controller, not a fake, so that a test can read the
                    // day the planner selected on it.
                    auto calendar = ui::create<BillsViewController>();
                    calendars.push_back(calendar);
                    destination = calendar;
                } else {
                    auto editor = ui::create<TabFakeEditor>();
                    // The strong reference keeps the editor alive after the segue, so what it was
                    // handed can still be read.
                    editors.push_back(editor);
                    destination = editor;
                }
                // Names are added in the order the segues run; tests compare the whole list, so an
                // unexpected extra segue fails them too.
                performed.push_back(name);
                return std::make_shared<ui::StoryboardSegue>(name, source, destination,
                                                             ui::StoryboardSegue::Kind::Custom);
            });
        }
    }
    // Takes things down from the outside in: registrations and application hooks first, then the
    // controllers, then the window. The run loop is drained in between, so queued work ends before
    // the base fixture's TearDown.
    void TearDown() override {
        ui::Segues::remove(TransactionEditing::kEditSegue);
        ui::Segues::remove(TransactionAddFlow::kAddSegue);
        PlannerScreens::registerServices();
        // The application object is shared by the whole process, so a delegate or clock set by one
        // test would otherwise reach the next. Both are reset here whether or not the test set
        // them.
        ui::Application::sharedApplication()->setDelegate(nullptr);
        ui::Application::sharedApplication()->followClockForSignificantTimeChanges(nullptr);
        editors.clear();
        calendars.clear();
        screen.reset();
        root.reset();
        tabs.reset();
        ui::testing::runUntilIdle();
        window.reset();
        fnd::RunLoop::main().runUntilIdle();
        RowsLedgerTest::TearDown();
    }

    // The tab bar with the registered planner tab first, as the shell makes it.
    void openTab() {
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        // Created by class name through the registry, which means the registration itself is under
        // test: the result has to be a navigation controller with the planner as its top
        // controller.
        root = std::dynamic_pointer_cast<ui::NavigationController>(
            ControllerRegistry::instantiate(MainBillsViewController::kClassName));
        ASSERT_TRUE(root);
        screen = std::dynamic_pointer_cast<MainBillsViewController>(root->topViewController());
        ASSERT_TRUE(screen);
        tabs = ui::create<ui::TabBarController>();
        // The second tab holds an empty controller, so the bar has more than the one item under
        // test.
        tabs->setViewControllers(
            {root, ui::create<ui::NavigationController>(ui::create<ui::ViewController>())}, false);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        environment->shell().setWindow(window);
        // The first load starts with the screen, so openTab returns only after it was applied or
        // the wait ran out.
        settle();
    }
    // Waits until the screen has no load pending and the main run loop has nothing queued; either
    // alone could hold while the other still has work. It reads `screen`, so the screen must
    // exist. Running into the limit of 10 is recorded as a failure, but the test goes on.
    void settle() {
        EXPECT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return screen->pendingLoads() == 0 && fnd::RunLoop::main().pendingCount() == 0; },
            10));
        ui::testing::runUntilIdle();
    }
    // Stores a repeating expense plan through `transactions`, the logic taken from the provider in
    // SetUp. After a change of profile it therefore still writes to the first one. The rule is
    // attached before addObject so that it belongs to what is stored.
    std::shared_ptr<Transaction> storePlan(fnd::Date first, double sum) {
        auto plan = make(Transaction::kExpense, Transaction::kClassPlanned, first, sum, groceries);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(4);
        plan->setPeriodicity(rule);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }
    // Finds the section by its type, because its index depends on which sections the screen lists.
    // A missing section and one without rows both give 0, so an expected 0 does not tell them
    // apart.
    size_t rowsOf(uint64_t type) const {
        const auto& types = screen->sectionTypes();
        const auto found = std::find(types.begin(), types.end(), type);
        if (found == types.end()) {
            return 0;
        }
        auto rows = screen->itemsInSection(int64_t(found - types.begin()));
        return rows ? rows->size() : 0;
    }

    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<Categories> groceries;
    // Filled in the order the segues run, so editors[0] is the first one opened in the test; the
    // list is not cleared between steps.
    std::vector<std::shared_ptr<TabFakeEditor>> editors;
    std::vector<std::shared_ptr<BillsViewController>> calendars;
    std::vector<std::string> performed;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ui::NavigationController> root;
    std::shared_ptr<MainBillsViewController> screen;
};

// Records what the planner asks of the goals: the stored answers are set by the test.
class RecordingGoals : public PlannerGoals {
public:
    // With no uncompleted goals the goals section has no goal rows; the goal tests call the
    // screen's actions directly instead of going through a row.
    std::vector<fnd::ObjectPtr> fetchUncompletedGoals(BaseProvider&) override { return {}; }
    std::shared_ptr<BaseLogic> goalLogic(BaseProvider&) override { return nullptr; }
    std::string goalCellClassName() const override { return "BaseTableCell"; }
    std::string hintCellClassName() const override { return "BaseTableCell"; }
    std::string headerClassName() const override { return "SectionHeaderView"; }
    void configureGoalCell(ui::TableViewCell&, const fnd::ObjectPtr&,
                           ui::ViewController&) override {}
    void configureHintCell(ui::TableViewCell&,
                           const std::shared_ptr<GoalsSectionHintViewModel>&) override {}
    void configureHeader(ui::HeaderFooterView&, const GoalsSectionHeaderForm&) override {}
    // Records the request even when `stores` is false, so the list shows what was asked, not what
    // succeeded.
    bool markGoalAsCompleted(BaseProvider&, const fnd::ObjectPtr& goal) override {
        completed.push_back(goal);
        return stores;
    }
    // Hands back whatever the test put into `copy`; null stands for a copy that could not be made.
    fnd::ObjectPtr makeCopyOfGoal(BaseProvider&, const fnd::ObjectPtr&) override { return copy; }
    bool deleteGoal(BaseProvider&, const fnd::ObjectPtr& goal) override {
        deleted.push_back(goal);
        return stores;
    }
    // Notes the goal together with the action and returns null, so the request can be checked
    // without an editor coming up.
    std::shared_ptr<ui::ViewController> goalEditor(const fnd::ObjectPtr& goal, int32_t action,
                                                   ui::ViewController&) override {
        edited.emplace_back(goal, action);
        return nullptr;
    }

    bool stores = true;
    // An object of its own, different from the goal under test, so that the check on the editor
    // can tell the copy from the original.
    fnd::ObjectPtr copy = std::make_shared<fnd::Object>();
    std::vector<fnd::ObjectPtr> completed;
    std::vector<fnd::ObjectPtr> deleted;
    std::vector<std::pair<fnd::ObjectPtr, int32_t>> edited;
};

// The goal rows' actions: completing and deleting ask first (an action sheet whose Cancel does
// nothing) and run only on the confirming button; a copy opens the editor as a copy (action 1),
// and nothing opens when no copy was made.
TEST_F(PlannerTabTest, GoalActionsAskBeforeCompletingOrDeletingAndOpenCopiesInTheEditor) {
    const auto previous = PlannerGoals::shared();
    auto goals = std::make_shared<RecordingGoals>();
    // The goals service is shared by the process. It is replaced before the screen is made, so
    // whatever the screen asks while loading also reaches the recorder, and the previous one is
    // put back at the end.
    PlannerGoals::setShared(goals);
    openTab();
    // A bare object is enough: the checks compare only identity, that the goal passed in is the
    // one that comes out.
    const auto goal = std::make_shared<fnd::Object>();
    // Gives an empty list when nothing, or something other than an alert, is presented, so a
    // missing sheet shows up as a plain mismatch of titles.
    const auto sheetTitles = [&]() {
        std::vector<std::string> titles;
        if (auto sheet =
                std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController())) {
            for (const auto& action : sheet->actions()) {
                titles.push_back(action->title());
            }
        }
        return titles;
    };
    // Needs a sheet on the screen. The run loop is drained after the tap so that the button's
    // action has run and the sheet is gone before the next step asks for another.
    const auto tap = [&](const std::string& title) {
        auto sheet =
            std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->tapButtonWithTitle(title));
        ui::testing::runUntilIdle();
    };

    screen->markGoalAsCompleted(goal);
    ui::testing::runUntilIdle();
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Mark as Completed", "Cancel"}));
    tap("Cancel");
    // Checked before the sheet is opened a second time, so the single entry found later can only
    // come from the confirming button.
    EXPECT_TRUE(goals->completed.empty());
    screen->markGoalAsCompleted(goal);
    ui::testing::runUntilIdle();
    tap("Mark as Completed");
    ASSERT_EQ(goals->completed.size(), 1u);
    EXPECT_EQ(goals->completed[0], goal);

    screen->deleteGoal(goal);
    ui::testing::runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->message(), std::optional<std::string>("Delete this goal?"));
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Delete", "Cancel"}));
    tap("Cancel");
    EXPECT_TRUE(goals->deleted.empty());
    screen->deleteGoal(goal);
    ui::testing::runUntilIdle();
    tap("Delete");
    ASSERT_EQ(goals->deleted.size(), 1u);
    EXPECT_EQ(goals->deleted[0], goal);

    // Copying goes straight to the editor with no sheet in between, and what the editor gets is
    // the service's copy, not the goal passed in.
    screen->copyGoal(goal);
    ui::testing::runUntilIdle();
    ASSERT_EQ(goals->edited.size(), 1u);
    EXPECT_EQ(goals->edited[0].first, goals->copy);
    EXPECT_EQ(goals->edited[0].second, MainBillsViewController::kGoalActionCopy);
    goals->copy = nullptr;  // no copy made: no editor
    screen->copyGoal(goal);
    ui::testing::runUntilIdle();
    // Still one entry, the one from the first copy: a null copy ends the action before goalEditor
    // is asked.
    EXPECT_EQ(goals->edited.size(), 1u);

    PlannerGoals::setShared(previous);
}

// The registered tab root: the screen in a navigation controller without a bar, the table
// configured, the tab titled; the date tile opens the calendar list and the add button the
// add flow, which keeps the top bar from taps until the screen shows again.
TEST_F(PlannerTabTest, TheRegisteredTabRootShowsTheTableAndItsButtonsLeadOn) {
    // Due at 09:00 today, an hour before the fixture's clock, and stored before the screen opens
    // so that the first load finds it.
    storePlan(berlin(2025, 3, 10, 9), 45);
    openTab();
    EXPECT_TRUE(root->isNavigationBarHidden());
    EXPECT_EQ(root->tabBarItem()->title(), "Today");
    auto table = screen->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->accessibilityIdentifier(), "transactionsList");
    EXPECT_EQ(table->contentInset().bottom, MainBillsViewController::kTableBottomInset);
    EXPECT_EQ(table->separatorInset().left, MainBillsViewController::kSeparatorInset);
    EXPECT_EQ(table->separatorInset().right, MainBillsViewController::kSeparatorInset);
    EXPECT_TRUE(screen->voiceButton()->isHidden());
    EXPECT_EQ(rowsOf(MainBillsViewController::kSectionDueSoon), 1u);
    // Headers: 40 points where there is a title; the due-soon section's footer 5.
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*table, 0), 40);
    EXPECT_EQ(screen->tableViewHeightForFooterInSection(*table, 1), 5);
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*table, 9), 0);

    // The tap goes through the input driver by identifier, so it covers the tile's place in the
    // window and its wiring, not just the action behind it.
    ASSERT_NE(ui::input::tap(std::string("planner.today")), nullptr);
    ui::testing::runUntilIdle();
    EXPECT_EQ(performed, (std::vector<std::string>{MainBillsViewController::kOpenCalendarSegue}));

    ASSERT_NE(ui::input::tap(std::string("planner.add")), nullptr);
    ui::testing::runUntilIdle();
    ASSERT_EQ(performed.size(), 2u);
    EXPECT_EQ(performed[1], TransactionAddFlow::kAddSegue);
    EXPECT_FALSE(screen->topView()->isUserInteractionEnabled());
    // The add flow is only recorded and never covers the screen, so no appearance call comes by
    // itself. Calling it by hand plays the return from the flow, which gives the top bar its
    // touches back.
    screen->viewWillAppear(false);
    EXPECT_TRUE(screen->topView()->isUserInteractionEnabled());
}

// What happens after the editor saved: which saves open the calendar list on the transaction's
// day (10 March 2025 is today), for an editor pushed on the planner's stack and one presented.
TEST_F(PlannerTabTest, SavingFromTheEditorOpensTheCalendarOnlyForSavesOutsideTheNearDays) {
    // `classType` is the stored class number passed to make. `opensCalendar` is the expected
    // result both of the static rule and of the whole save path.
    struct Case {
        const char* name;
        bool isNew;
        int32_t classType;
        fnd::Date date;
        bool opensCalendar;
    };
    // For a new registered row only today counts as near: 10 March 00:00 to 23:59:59 stays, 9
    // March 12:00 and 11 March 00:00 open the calendar. A plan is near up to the end of tomorrow,
    // with no lower limit in these cases: 1 March and 11 March 23:59:59 stay, 12 March 00:00
    // opens. The imported row of yesterday opens, so it follows the registered rule; a plan of
    // that day would stay.
    const Case cases[] = {
        {"registered yesterday", true, 0, berlin(2025, 3, 9, 12), true},
        {"registered at today's start", true, 0, berlin(2025, 3, 10, 0), false},
        {"registered at today's last second", true, 0,
         berlin(2025, 3, 10, 23, 59).addingTimeInterval(59), false},
        {"registered tomorrow", true, 0, berlin(2025, 3, 11, 0), true},
        {"imported yesterday", true, 3, berlin(2025, 3, 9, 12), true},
        {"plan in the past", true, 1, berlin(2025, 3, 1, 12), false},
        {"plan today", true, 1, berlin(2025, 3, 10, 18), false},
        {"plan at tomorrow's last second", true, 1,
         berlin(2025, 3, 11, 23, 59).addingTimeInterval(59), false},
        {"plan the day after tomorrow", true, 1, berlin(2025, 3, 12, 0), true},
        {"automatic plan next week", true, 2, berlin(2025, 3, 17, 9), true},
        {"edited registered yesterday", false, 0, berlin(2025, 3, 9, 12), false},
        {"edited plan next week", false, 1, berlin(2025, 3, 17, 9), false},
    };
    openTab();
    // The rule is given the start of the day, here 10 March 00:00, not the current time of 10:00;
    // the cases at midnight depend on it.
    const fnd::Date today = OVDateBounds::startOfDay(fnd::Date::now());
    // Both ways of showing the editor run through the whole table, because it is taken away
    // differently: popped from the planner's stack or dismissed.
    for (bool presented : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (presented ? ", presented" : ", pushed"));
            auto transaction = make(Transaction::kExpense, c.classType, c.date, 10, groceries);
            // Edits never open it, whatever the date says.
            EXPECT_EQ(c.isNew && MainBillsViewController::opensCalendarAfterSaving(
                                     transaction->isRegistered(), c.date, today),
                      c.opensCalendar);
            // The records are shared by all rounds of the loop, so they are emptied before each
            // case; otherwise an earlier case's calendar would be counted again.
            performed.clear();
            calendars.clear();
            auto editor = ui::create<TabFakeEditor>();
            auto holder = ui::create<ui::NavigationController>(editor);
            if (presented) {
                screen->presentViewController(holder, false, nullptr);
            } else {
                root->pushViewController(editor, false);
            }
            ui::testing::runUntilIdle();
            // Calls the delegate method directly, as an editor does once it has saved; the fake
            // editor never saves anything itself.
            screen->transactionViewControllerDidSaveTransaction(*editor, transaction, c.isNew);
            ui::testing::runUntilIdle();
            // The editor is gone either way.
            EXPECT_EQ(screen->presentedViewController(), nullptr);
            // One controller left means only the planner remains on the stack, so a pushed editor
            // was popped.
            EXPECT_EQ(root->viewControllers().size(), 1u);
            if (!c.opensCalendar) {
                EXPECT_TRUE(performed.empty());
                continue;
            }
            ASSERT_EQ(performed.size(), 1u);
            ASSERT_EQ(calendars.size(), 1u);
            // The calendar opens on the day of the saved transaction, not on today.
            EXPECT_EQ(calendars[0]->selectedDay(), c.date);
            // The flag must be off here, since the calendar was opened by a save and not to pick a
            // date.
            EXPECT_FALSE(screen->calendarSelectingDate());
        }
    }
}

// A frequent suggestion opens as a new registered copy dated now with empty amounts, ready for
// the amount; the suggestion itself stays as it was. Another row opens itself.
TEST_F(PlannerTabTest, ASuggestionOpensAsAnEmptyCopyAndOtherRowsOpenThemselves) {
    openTab();
    auto suggestion = make(Transaction::kExpense, Transaction::kClassFrequent,
                           berlin(2025, 2, 1, 8), 17.5, groceries);
    const std::string key = suggestion->primaryKey();
    // Half an hour after the screen opened, so the copy's date can be told from the opening time
    // of 10:00 as well as from the suggestion's 1 February.
    clock->setNow(berlin(2025, 3, 10, 10, 30));
    // The segue takes its transaction from the selected item, so the item has to be set before the
    // segue is performed.
    screen->setSelectedItem(suggestion);
    screen->performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
    ASSERT_EQ(editors.size(), 1u);
    auto copy = std::dynamic_pointer_cast<Transaction>(editors[0]->copy);
    ASSERT_TRUE(copy);
    // A suggestion travels through setItemEditing only; an `item` here would mean the stored
    // suggestion itself was opened for editing.
    EXPECT_EQ(editors[0]->item, nullptr);
    EXPECT_NE(copy->primaryKey(), key);
    EXPECT_FALSE(copy->primaryKey().empty());
    EXPECT_EQ(copy->transactionClassType(), Transaction::kClassRegistered);
    EXPECT_EQ(copy->date(), berlin(2025, 3, 10, 10, 30));
    // Without this check the loop below would pass for a copy that has no lines at all.
    ASSERT_FALSE(copy->splitArray().empty());
    for (const auto& line : copy->splitArray()) {
        EXPECT_EQ(line->sum(), 0);
    }
    EXPECT_TRUE(editors[0]->activateAmount);
    EXPECT_TRUE(editors[0]->repeat);
    // The copy must not share its lines with the suggestion: emptying the copy's amounts leaves
    // 17.5 here.
    EXPECT_EQ(suggestion->primaryKey(), key);
    EXPECT_EQ(suggestion->transactionClassType(), Transaction::kClassFrequent);
    EXPECT_EQ(suggestion->splitArray().front()->sum(), 17.5);
    // The selection is used up by the segue, so a later opening cannot pick up the same row again.
    EXPECT_EQ(screen->selectedItem(), nullptr);

    auto paid = make(Transaction::kExpense, 0, berlin(2025, 3, 10, 8), 3, groceries);
    screen->setSelectedItem(paid);
    screen->performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
    ASSERT_EQ(editors.size(), 2u);
    EXPECT_EQ(editors[1]->item, paid);
    EXPECT_FALSE(editors[1]->repeat);

    // The shell's new transaction in a category skips the category step once.
    screen->setSelectedCategory(groceries);
    // Ends at the fixture's fake as well, with the category handed over as the guide value; the
    // selected category is then cleared, which is why the skip applies once.
    screen->performSegueWithIdentifier(MainBillsViewController::kAddInCategorySegue, nullptr);
    ASSERT_EQ(editors.size(), 3u);
    EXPECT_EQ(editors[2]->guide, groceries);
    EXPECT_TRUE(editors[2]->skipCategory);
    EXPECT_TRUE(editors[2]->openBalanceList);
    EXPECT_EQ(screen->selectedCategory(), nullptr);
}

// After a switch of profiles the planner follows the open profile's ledger, not the closed one.
TEST_F(PlannerTabTest, AfterAProfileSwitchThePlannerFollowsTheOpenProfilesLedger) {
    openTab();
    // A fresh UUID as the key keeps this profile apart from the one the fixture opened.
    auto second = openLedgerProfile(fnd::makeUUIDString());
    ASSERT_TRUE(second);
    auto first = provider;
    // The provider is exchanged before the notification is posted, so whoever answers it already
    // finds the second profile.
    model->environment->provider = second;
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    settle();
    auto secondLedger = second->getLogic<TransactionLogic>();
    ASSERT_TRUE(secondLedger);

    // A change in the closed profile loads nothing.
    const int64_t before = screen->fullLoadsApplied();
    // storePlan writes through the logic taken in SetUp, so this lands in the first profile, the
    // one just left.
    storePlan(berlin(2025, 3, 10, 9), 45);
    settle();
    // The counter is compared besides the rows, because a load of the second ledger for nothing
    // would leave the rows at 0 just the same.
    EXPECT_EQ(screen->fullLoadsApplied(), before);
    EXPECT_EQ(rowsOf(MainBillsViewController::kSectionDueSoon), 0u);

    // A plan due today in the open one shows under due soon.
    auto plan = Transaction::create();
    // Built by hand and without a category: `groceries` was made before the second profile
    // existed. It has no repeat rule either, so it stands for a single due date.
    plan->setTransactionTypeIdentifier(Transaction::kExpense);
    plan->setTransactionClassType(Transaction::kClassPlanned);
    plan->setSum(30);
    plan->setDate(berlin(2025, 3, 10, 9));
    ASSERT_TRUE(secondLedger->addObject(plan).ok());
    settle();
    // More than one load may follow a single change, so only growth is asked for, not an exact
    // number.
    EXPECT_GT(screen->fullLoadsApplied(), before);
    EXPECT_EQ(rowsOf(MainBillsViewController::kSectionDueSoon), 1u);

    // And back again: the first profile's plan is there once more.
    model->environment->provider = first;
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    settle();
    // This is the plan stored while the first profile was closed: it was skipped then, and the
    // load after switching back brings it in.
    EXPECT_EQ(rowsOf(MainBillsViewController::kSectionDueSoon), 1u);
    const int64_t back = screen->fullLoadsApplied();
    // The same check the other way round: now the second profile is the closed one, and a change
    // there must not lead to a load.
    ASSERT_TRUE(
        secondLedger->addObject(make(Transaction::kExpense, 0, berlin(2025, 3, 10, 9), 1)).ok());
    settle();
    EXPECT_EQ(screen->fullLoadsApplied(), back);
    // The test opened this profile itself, so it closes it too, after the planner has gone back to
    // the first.
    testing::closeProfileAndSettle(second);
}

// The reminder that opened the application opens its transaction; found or not, the
// delegate's reminder is cleared.
TEST_F(PlannerTabTest, AnOpenedReminderOpensItsTransactionAndIsClearedInEveryCase) {
    auto plan = storePlan(berlin(2025, 3, 10, 9), 45);
    openTab();
    auto delegate = std::make_shared<TabReminderDelegate>();
    ui::Application::sharedApplication()->setDelegate(delegate);

    // The delegate holds no reminder yet: the clear is still called, and nothing opens.
    screen->checkLocalNotification();
    EXPECT_EQ(delegate->clears, 1);
    EXPECT_TRUE(performed.empty());

    auto missing = LocalNotification::create();
    // A key that no stored transaction has, so the lookup fails; the reminder must go all the
    // same, or it would be tried again at the next check.
    missing->setTransactionPrimaryKey("NO-SUCH-KEY");
    missing->setTransactionPlanDate(berlin(2025, 3, 10, 9));
    delegate->reminder = missing;
    screen->checkLocalNotification();
    EXPECT_EQ(delegate->clears, 2);
    EXPECT_EQ(delegate->reminder, nullptr);
    EXPECT_TRUE(performed.empty());

    auto due = LocalNotification::create();
    due->setTransactionPrimaryKey(plan->primaryKey());
    // The plan repeats, so the key alone does not name one due date; the reminder carries the date
    // of the occurrence as well.
    due->setTransactionPlanDate(berlin(2025, 3, 10, 9));
    delegate->reminder = due;
    screen->checkLocalNotification();
    EXPECT_EQ(delegate->clears, 3);
    ASSERT_EQ(editors.size(), 1u);
    // An occurrence's key may be longer than the plan's, so it is compared by its beginning:
    // rfind(key, 0) tries only position 0 and gives 0 when the opened key starts with the plan's.
    auto opened = std::dynamic_pointer_cast<Transaction>(editors[0]->item);
    ASSERT_TRUE(opened);
    // Today's occurrence of the plan.
    EXPECT_EQ(opened->primaryKey().rfind(plan->primaryKey(), 0), 0u) << opened->primaryKey();
    EXPECT_EQ(opened->date(), berlin(2025, 3, 10, 9));
}

// The day's statistics keep the highest counts of the day; a record of another day is handed
// out to be logged and a new one starts.
TEST(PlannerTodayStatistics, TheDaysHighestCountsAreKeptAndAnOldDayIsHandedOut) {
    const fnd::Date today(1741561200);  // 10 March 2025, 00:00 in Berlin
    // One day of 86400 seconds gives midnight of 9 March, as Berlin's clocks do not change between
    // these two days.
    const fnd::Date yesterday(today.timeIntervalSince1970() - 86400);
    // Builds a stored record; with no date given the "date" key is left out entirely rather than
    // set to an empty value.
    const auto record = [](std::optional<fnd::Date> date, int64_t plan, int64_t paid) {
        fnd::Value value = fnd::Value(fnd::Value::Dictionary{});
        if (date) {
            value["date"] = fnd::Value(*date);
        }
        value["planTransactionsCount"] = fnd::Value::integer(plan);
        value["paidTransactionsCount"] = fnd::Value::integer(paid);
        return value;
    };
    // `plan` and `paid` are the counts of the new load, `keptPlan` and `keptPaid` the expected
    // record, and `handedOut` tells whether the old record is to be logged.
    struct Case {
        const char* name;
        fnd::Value stored;
        int64_t plan, paid;
        int64_t keptPlan, keptPaid;
        bool handedOut;
    };
    // Each count keeps its own maximum: 5 and 4 stored with 1 and 2 new stay 5 and 4, while 4 and
    // 0 with 1 and 2 become 4 and 2. A record without a date is continued as if it were today's.
    // Yesterday's 9 and 9 do not carry over: the new record is 1 and 0.
    const Case cases[] = {
        {"nothing stored", fnd::Value(), 3, 1, 3, 1, false},
        {"today, counts grow", record(today, 2, 0), 3, 1, 3, 1, false},
        {"today, counts fall", record(today, 5, 4), 1, 2, 5, 4, false},
        {"no date, continued", record(std::nullopt, 4, 0), 1, 2, 4, 2, false},
        {"yesterday", record(yesterday, 9, 9), 1, 0, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty in each case, so a value afterwards can only have been put there by this
        // call.
        std::optional<fnd::Value> logged;
        const fnd::Value kept =
            MainBillsViewController::todayStatistics(c.stored, today, c.plan, c.paid, &logged);
        ASSERT_TRUE(kept.find("date") && kept.find("date")->date());
        // The kept record carries today's date in each case, also when the stored one had none, so
        // the next day can recognise it as old.
        EXPECT_EQ(*kept.find("date")->date(), today);
        EXPECT_EQ(kept.find("planTransactionsCount")->integerValue(), c.keptPlan);
        EXPECT_EQ(kept.find("paidTransactionsCount")->integerValue(), c.keptPaid);
        EXPECT_EQ(logged.has_value(), c.handedOut);
        if (logged) {
            // The old record is handed out whole and unchanged, not merged with the new counts.
            EXPECT_EQ(*logged, c.stored);
        }
    }
}

// The loads keep the record under "TodayStatistics " (with its trailing space).
TEST_F(PlannerTabTest, LoadsKeepTodaysStatisticsInTheAppWideStore) {
    storePlan(berlin(2025, 3, 10, 9), 45);
    storePlan(berlin(2025, 3, 11, 9), 20);
    openTab();
    const fnd::Value stored = OVUserDefaults::standardUserDefaults().objectForKey(
        MainBillsViewController::kStatisticsKey);
    // Asserted before the lookups below, which would have nothing to point at if no record had
    // been written.
    ASSERT_TRUE(stored.isDictionary());
    // Compared with the rows on the screen instead of a fixed number, so the record and the
    // due-soon section have to agree.
    EXPECT_EQ(stored.find("planTransactionsCount")->integerValue(),
              int64_t(rowsOf(MainBillsViewController::kSectionDueSoon)));
    EXPECT_EQ(stored.find("paidTransactionsCount")->integerValue(), 0);
}

// An image mask hides the picture where the mask is light and keeps it where it is dark; the
// mask is stretched over the picture.
TEST(PlannerTabPictures, TheMaskHidesWhereItIsLight) {
    const cg::Pixel red{200, 10, 10, 255};
    // 4 × 4 pixels at scale 2; the mask has neither this size nor this scale, so the checks below
    // show which of the two the result follows.
    auto picture = cg::Image::imageWithPixels(4, 4, std::vector<cg::Pixel>(16, red), 2);
    ASSERT_TRUE(picture);
    struct Case {
        const char* name;
        cg::Pixel left, right;
        uint8_t leftAlpha, rightAlpha;
    };
    // The alpha left over is 255 minus the mask's brightness: white leaves 0, black 255, grey 128
    // leaves 127. A fully clear sample hides nothing even if its colour is white, so it leaves
    // 255.
    const Case cases[] = {
        {"white and black", {255, 255, 255, 255}, {0, 0, 0, 255}, 0, 255},
        {"black and white", {0, 0, 0, 255}, {255, 255, 255, 255}, 255, 0},
        {"grey and clear", {128, 128, 128, 255}, {255, 255, 255, 0}, 127, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 2 × 1 mask over the 4 × 4 picture: the left half takes the left sample.
        auto mask = cg::Image::imageWithPixels(2, 1, {c.left, c.right});
        ASSERT_TRUE(mask);
        auto masked = MainBillsViewController::maskImage(picture, mask);
        ASSERT_TRUE(masked);
        EXPECT_EQ(masked->pixelWidth(), 4);
        EXPECT_EQ(masked->scale(), 2);
        // Columns 0 and 1 lie under the left sample, 2 and 3 under the right one, in each row. A
        // sharp edge is expected between them; the tolerance of 1 allows for rounding only.
        for (int y = 0; y < 4; ++y) {
            EXPECT_NEAR(masked->pixelAt(0, y).alpha, c.leftAlpha, 1);
            EXPECT_NEAR(masked->pixelAt(1, y).alpha, c.leftAlpha, 1);
            EXPECT_NEAR(masked->pixelAt(2, y).alpha, c.rightAlpha, 1);
            EXPECT_NEAR(masked->pixelAt(3, y).alpha, c.rightAlpha, 1);
        }
        // What shows keeps its colour.
        const int kept = c.leftAlpha == 255 ? 0 : 3;
        // Read from a column that stays fully opaque: column 0 when the left alpha is 255, else
        // column 3. A hidden or half-hidden pixel may not keep its colour value.
        EXPECT_EQ(masked->pixelAt(kept, 3).red, red.red);
    }
}

// The four tab pictures side by side on a grey ground: unselected and selected at 23:59 on
// 10 March, then at 00:00 on the 11th, after the clock crossed midnight.
cg::ImagePtr tabPicturesStrip(const std::vector<cg::ImagePtr>& pictures) {
    const double side = MainBillsViewController::kTabImageSide;
    // Four pictures and three gaps of 5 points make side * 4 + 15. With pictures of 25 points that
    // is 115 × 25 points, or 345 × 75 pixels at scale 3.
    cg::ImageContextScope scope(fnd::Size(side * 4 + 15, side), false, 3);
    scope.context().setFillColor(cg::Color(0.75, 0.75, 0.78, 1));
    scope.context().fillRect(fnd::Rect(0, 0, side * 4 + 15, side));
    double x = 0;
    for (const auto& picture : pictures) {
        // A missing picture leaves its place grey; the position still moves on, so the others stay
        // where the stored picture has them.
        if (picture) {
            picture->drawInRect(fnd::Rect(x, 0, side, side));
        }
        x += side + 5;
    }
    return scope.image();
}

TEST_F(PlannerTabTest, TheTabPicturesShowTheDayAndFollowMidnight) {
    // Set before the tab is opened, so the first pictures are drawn for the 10th, one minute
    // before the day ends.
    clock->setNow(berlin(2025, 3, 10, 23, 59));
    openTab();
    // From here on a move of the manual clock past midnight reaches the application as a change of
    // day; TearDown switches this off again.
    ui::Application::sharedApplication()->followClockForSignificantTimeChanges(clock);
    auto item = root->tabBarItem();
    // These references keep the old pictures after the item has been given new ones, so both days
    // can be compared.
    auto before = std::vector<cg::ImagePtr>{item->image(), item->selectedImage()};
    ASSERT_TRUE(before[0] && before[1]);
    for (const auto& picture : before) {
        EXPECT_EQ(picture->size(), fnd::Size(25, 25));
        EXPECT_EQ(picture->scale(), 3);
        // Always original keeps the bar from painting the picture in its tint colour, which would
        // cover the day drawn into it.
        EXPECT_EQ(picture->renderingMode(), cg::ImageRenderingMode::AlwaysOriginal);
    }
    clock->setNow(berlin(2025, 3, 11, 0, 0));
    // The redraw follows from the run loop, so the item is read again only after it has gone idle.
    ui::testing::runUntilIdle();
    auto after = std::vector<cg::ImagePtr>{item->image(), item->selectedImage()};
    ASSERT_TRUE(after[0] && after[1]);
    // Redrawn for the new day, exactly as drawn afresh for "11".
    const auto fresh =
        MainBillsViewController::selectedTabImage(UIImageOrvane::tabBarBillsActiveImage(), "11", 3);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(cg::testing::compareImages(*after[1], *fresh, 0).differingPixels, 0);
    // Guards the comparison above: without a difference between the two days, pictures that were
    // never redrawn could go unnoticed.
    EXPECT_GT(cg::testing::compareImages(*before[1], *after[1], 0).differingPixels, 0);
    EXPECT_GT(cg::testing::compareImages(*before[0], *after[0], 0).differingPixels, 0);

    auto picture = tabPicturesStrip({before[0], before[1], after[0], after[1]});
    ASSERT_TRUE(picture);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *picture, cg::testing::sourcePath("app/features/planner/testing/goldens/TabDay.png")));
}

// The date tile at the top keeps the list's side margin: its day number touched the screen's
// left edge.
TEST_F(PlannerTabTest, TheDateTileKeepsClearOfTheScreensEdge) {
    openTab();
    window->layoutIfNeeded();
    auto tile = std::dynamic_pointer_cast<DayView>(ui::input::findView("planner.today"));
    ASSERT_TRUE(tile);
    // The window's layout places the tile; this second call makes sure that the label inside it
    // has its frame before it is read.
    tile->layoutIfNeeded();
    ASSERT_TRUE(tile->dayLabel());
    // The label's frame is relative to the tile, so the tile's own offset is added to get the
    // distance from the left edge.
    const double left = tile->frame().origin.x + tile->dayLabel()->frame().origin.x;
    EXPECT_GE(left, 15);
    // This picture is only written to the output folder for looking at; the test itself rests on
    // the margin check.
    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_TRUE(image);
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "PlannerTabPhone.png";
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
}

// The planner tab on a phone as a person sees it in a light and a dark theme: the look themes
// with the row and calendar colours of a shipped light and a shipped dark theme, the shell's
// bars over the screen's ground; an overdue plan, one due soon and today's paid row.
class PlannerTabLooksTest : public PlannerTabTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        PlannerTabTest::SetUp();
        const bool dark = GetParam();
        auto look = testing::lookTheme(dark ? testing::LookTheme::Dark : testing::LookTheme::Light);
        // emplace leaves existing keys alone, so the look's own colours win and the current theme
        // only fills the gaps.
        for (const auto& [key, colour] : environment->theme().current().colors) {
            look.colors.emplace(key, colour);
        }
        auto rgb = [](int r, int g, int b) { return cg::Color(r / 255.0, g / 255.0, b / 255.0); };
        auto& colors = look.colors;
        testing::addLedgerRowColours(look, dark ? testing::LookTheme::Dark : testing::LookTheme::Light);
        // Assigned after the row colours were added, so these three values hold whatever was set
        // for the same keys before.
        colors["sumTextColor"] = dark ? rgb(236, 240, 246) : rgb(33, 37, 45);
        colors["transactionStatePlannedColor"] = dark ? rgb(255, 196, 80) : rgb(214, 140, 20);
        colors["transactionStateOverdueColor"] = dark ? rgb(255, 128, 96) : rgb(214, 64, 48);
        auto& theme = environment->theme();
        // The look is stored under the name of the current theme, and switching to that same name
        // puts it to use. This has to come before the screen is made, so that its views are built
        // with the look.
        theme.setTheme(theme.currentTheme(), look);
        theme.switchToTheme(theme.currentTheme());
    }

    // The tab as openTab makes it, under the shell's bar look.
    void openShellTab() {
        // Comes before the window and the controllers, so the bars are created with the shell's
        // look.
        AppearanceView::applyApperance();
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        root = std::dynamic_pointer_cast<ui::NavigationController>(
            ControllerRegistry::instantiate(MainBillsViewController::kClassName));
        ASSERT_TRUE(root);
        screen = std::dynamic_pointer_cast<MainBillsViewController>(root->topViewController());
        ASSERT_TRUE(screen);
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers(
            {root, ui::create<ui::NavigationController>(ui::create<ui::ViewController>())}, false);
        testing::setShellRoot(*window, tabs);
        window->makeKeyAndVisible();
        environment->shell().setWindow(window);
        settle();
    }
};

TEST_P(PlannerTabLooksTest, OverdueDueAndPaidRows) {
    // First due on 14 January, weeks before the clock's 10 March, which gives the overdue row.
    storePlan(berlin(2025, 1, 14, 9), 45);
    auto paid = make(Transaction::kExpense, Transaction::kClassRegistered, berlin(2025, 3, 10, 8),
                     12.5, groceries);
    paid->setDescription("Bakery");
    ASSERT_TRUE(transactions->addObject(paid).ok());
    // Due tomorrow at 09:00 and without a repeat rule, so it gives the row that is due soon.
    auto rent = make(Transaction::kExpense, Transaction::kClassPlanned, berlin(2025, 3, 11, 9), 850,
                     groceries);
    rent->setDescription("Rent");
    ASSERT_TRUE(transactions->addObject(rent).ok());
    openShellTab();
    // An ASSERT inside openShellTab leaves only that helper, not the test. Without this line the
    // test would go on with a window or screen that may be null.
    ASSERT_FALSE(HasFatalFailure());
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window, 3, true);
    ASSERT_TRUE(image);
    const std::string name =
        std::string("PlannerTab-phone-") + (GetParam() ? "dark" : "light") + ".png";
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / name;
    // The picture is written before it is compared, so it is there to look at when the comparison
    // fails.
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/planner/testing/goldens/" + name)));
}

// Without goals to hint at, the goals section's row is a plain one; it lies on the screen's
// ground like the rows around it instead of drawing a plain cell's white band.
TEST_P(PlannerTabLooksTest, APlainRowLiesOnTheScreensGround) {
    openShellTab();
    ASSERT_FALSE(HasFatalFailure());
    window->layoutIfNeeded();
    auto row = ui::input::findView(MainBillsViewController::kGoalsHintIdentifier);
    ASSERT_TRUE(row);
    // Converted to the window's coordinates because the picture is taken of the whole window; at
    // scale 1 a point is a pixel, so the frame can be used directly to pick one.
    const fnd::Rect frame = row->convertRectToView(row->bounds(), window.get());
    // A row that was not laid out, or is squeezed flat, would let the sample hit a neighbour and
    // say nothing about this row.
    ASSERT_GT(frame.height(), 10);
    auto image = ui::Renderer::imageOfView(*window, 1, true);
    ASSERT_TRUE(image);
    // The look's background pictures are of one colour.
    const cg::Pixel ground =
        testing::lookTheme(GetParam() ? testing::LookTheme::Dark : testing::LookTheme::Light)
            .images.at("backgroundPortrait~iPhone")
            ->pixelAt(0, 0);
    // Samples the middle of the row, away from its edges and separators.
    const cg::Pixel seen = image->pixelAt(int(frame.origin.x + frame.width() / 2),
                                          int(frame.origin.y + frame.height() / 2));
    EXPECT_NEAR(seen.red, ground.red, 2);
    EXPECT_NEAR(seen.green, ground.green, 2);
    EXPECT_NEAR(seen.blue, ground.blue, 2);
}

// Bool() runs each test of the fixture with false and then true. The function turns the value into
// the end of the test's name, "light" or "dark", in line with the names of the pictures.
INSTANTIATE_TEST_SUITE_P(Looks, PlannerTabLooksTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "dark" : "light");
                         });

}  // namespace
}  // namespace orv
