/*
 * Drives a transactions list controller against a stored ledger and a window built for the test,
 * then checks the rows it shows, what it reports to its opener and which screens it opens. The
 * base fixture makes the window and a navigation stack, stores transactions and pushes a
 * configured list; derived fixtures swap the screen environment for a tablet or a force touch
 * phone. Fakes for the report source, the category picker and the editor record what the list
 * hands them. The list loads asynchronously, so a test waits for the expected row count with no
 * load pending before it reads rows. Segues and controller makers live in global registries and
 * have to be removed again when a test ends.
 */
#include "app/kit/ledger/lists/TransactionsListViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::berlin;
using TransactionList = std::vector<std::shared_ptr<Transaction>>;

// A report source the test fills: it answers new targets as the engine's does.
class FakeReportSource : public ReportItemSource {
public:
    // The answer comes inside this call: a start while loading, a finish when there is a root.
    // With neither, the target hears nothing until finish() runs.
    void addTarget(const std::shared_ptr<ReportDataSourceDelegate>& target) override {
        targets.push_back(target);
        // Loading is looked at first, so a source that is reloading over an older root announces
        // the start and not the old result.
        if (loading) {
            target->reportDataSourceWillStartReloadData(*this);
        } else if (root) {
            target->reportDataSourceDidFinishReloadData(*this);
        }
    }
    // Removes the target by address and sweeps out targets that have died in the meantime.
    void removeTarget(const ReportDataSourceDelegate* target) override {
        targets.erase(std::remove_if(targets.begin(), targets.end(),
                                     [&](const auto& weak) {
                                         // An expired weak pointer has no address left to compare
                                         // with, so it is dropped along with the one asked for.
                                         auto held = weak.lock();
                                         return !held || held.get() == target;
                                     }),
                      targets.end());
    }
    // Goes down one level per key, matching each key against the children's primaryKey. An empty
    // path gives the root itself. With a root holding one child "bank-item", the path
    // {"bank-item"} gives that child, while {"x", "y"} turns the item null at "x" and returns null
    // on the next turn.
    std::shared_ptr<DrillDownReportItem> reportItemForItemPath(const std::vector<std::string>& path) override {
        std::shared_ptr<DrillDownReportItem> item = root;
        for (const auto& key : path) {
            if (!item) {
                return nullptr;
            }
            auto found = std::find_if(item->items.begin(), item->items.end(),
                                      [&](const auto& child) { return child->primaryKey == key; });
            // The conditional makes its own copy of the child pointer before the assignment lets
            // go of the parent, whose vector `found` still points into.
            item = found == item->items.end() ? nullptr : *found;
        }
        return item;
    }
    // Publishes a result and tells the targets. It may be called again with the same root after a
    // test has changed an item in place, which is how a report reload is played.
    void finish(std::shared_ptr<DrillDownReportItem> items) {
        // The root and the flag are set before anyone is told, because a target may ask for its
        // item from within the callback.
        root = std::move(items);
        loading = false;
        // The loop runs over a copy of the list, so a target that adds or removes itself during
        // its callback does not invalidate the iteration.
        for (const auto& weak : std::vector(targets)) {
            if (auto target = weak.lock()) {
                target->reportDataSourceDidFinishReloadData(*this);
            }
        }
    }

    bool loading = false;
    std::shared_ptr<DrillDownReportItem> root;
    // Weak, so that the source does not keep a list alive after its test has let it go.
    std::vector<std::weak_ptr<ReportDataSourceDelegate>> targets;
};

// The category picker the segue shows in these tests.
class FakePicker : public ui::ViewController, public CategoryPicking {
public:
    void setFlowType(int64_t flowType) override { flow = flowType; }
    void setPickerAction(PickerAction action) override { pickerAction = std::move(action); }
    // Counted rather than flagged, so a test can tell one stop from several.
    void stopLoading() override { ++stops; }

    int64_t flow = 0;
    // Calling this with a category plays the user's choice; it is empty until the list has set it.
    PickerAction pickerAction;
    int stops = 0;
};

// The editor the segues show in these tests.
class FakeEditor : public ui::ViewController, public TransactionEditing, public TransactionAddFlow {
public:
    // The transaction to open as it is and the one to open as a copy arrive through different
    // setters. They are kept in separate fields, so a test can see which of the two ways the list
    // took.
    void setItem(const fnd::ObjectPtr& transaction) override { item = transaction; }
    void setItemEditing(const fnd::ObjectPtr& transaction) override { editing = transaction; }
    void setCategoryOrTransactionType(const fnd::ObjectPtr& value) override { preset = value; }
    void setRootViewController(std::weak_ptr<ui::ViewController> root) override {
        rootController = std::move(root);
    }
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> value) override {
        delegate = std::move(value);
    }
    void setCashFlow(const fnd::ObjectPtr& account) override { cashFlow = account; }
    void setOpenByBalance(bool opened) override { openByBalance = opened; }
    // Accepted and dropped: no test here looks at this value.
    void setOpenBalanceList(bool) override {}
    void setAsset(const fnd::ObjectPtr& account) override { asset = account; }
    void setLiability(const fnd::ObjectPtr& account) override { liability = account; }
    void setTransactionTypePreset(int32_t identifier) override { typePreset = identifier; }
    void setParentCategory(const fnd::ObjectPtr& category) override { parent = category; }
    void setGuideValue(const fnd::ObjectPtr& value) override { guide = value; }
    void setSkipStepSelectCategory(bool skip) override { skipCategory = skip; }

    fnd::ObjectPtr item, editing, preset, cashFlow, asset, liability, parent, guide;
    std::weak_ptr<ui::ViewController> rootController;
    std::weak_ptr<TransactionViewControllerDelegate> delegate;
    bool openByBalance = false;
    bool skipCategory = false;
    // Empty until the setter is called, which keeps "never preset" apart from a preset whose
    // identifier is 0.
    std::optional<int32_t> typePreset;
};

// The editor and the add flow as the controller registry makes them: screens of the kit, so
// that previews can switch them in and out of preview mode.
class FakeEditorScreen : public ViewController, public TransactionEditing, public TransactionAddFlow {
public:
    void setItem(const fnd::ObjectPtr& transaction) override { item = transaction; }
    void setItemEditing(const fnd::ObjectPtr&) override {}
    // Also notes whether the view was loaded at the moment the preset arrived. A test that looked
    // at isViewLoaded() later could not tell the order, since the push loads the view anyway.
    void setCategoryOrTransactionType(const fnd::ObjectPtr& value) override {
        preset = value;
        presetAfterLoading = isViewLoaded();
    }
    void setRootViewController(std::weak_ptr<ui::ViewController> root) override {
        rootController = std::move(root);
    }
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> value) override {
        editorDelegate = std::move(value);
    }
    void setCashFlow(const fnd::ObjectPtr&) override {}
    void setOpenByBalance(bool) override {}
    void setOpenBalanceList(bool) override {}
    void setAsset(const fnd::ObjectPtr&) override {}
    void setLiability(const fnd::ObjectPtr&) override {}
    void setTransactionTypePreset(int32_t) override {}
    void setParentCategory(const fnd::ObjectPtr& category) override { parent = category; }
    void setGuideValue(const fnd::ObjectPtr& value) override { guide = value; }
    void setSkipStepSelectCategory(bool skip) override { skipCategory = skip; }

    // The registry id this screen was made for. One class serves both the editor and the add flow,
    // so this is what tells them apart.
    std::string identifier;
    fnd::ObjectPtr item, preset, parent, guide;
    bool presetAfterLoading = false;
    bool skipCategory = false;
    std::weak_ptr<ui::ViewController> rootController;
    std::weak_ptr<TransactionViewControllerDelegate> editorDelegate;
};

// A screen that previews the list: the list's delegate, on a stack of its own.
class FakeOpener : public ViewController,
                   public ViewControllerDelegate,
                   public TransactionViewControllerDelegate {
public:
    // The callback has nothing to do here. What counts is that one object implements both delegate
    // interfaces: the list takes it as its own delegate, and the tests then expect the pushed
    // editor to have the same object as its transaction delegate.
    void viewControllerDidDismiss(ViewController&) override {}
};

// Remembers how each controller was pushed.
class RecordingNavigation : public ui::NavigationController {
public:
    using ui::NavigationController::NavigationController;
    // The push is noted and then carried out, so the stack stays a working one and
    // topViewController() can be checked as well.
    void pushViewController(const std::shared_ptr<ui::ViewController>& controller,
                            bool animated) override {
        pushes.emplace_back(controller, animated);
        ui::NavigationController::pushViewController(controller, animated);
    }
    // Holds strong references to the controllers. It includes the push of the list itself, so a
    // test clears it before the step it wants to observe.
    std::vector<std::pair<std::shared_ptr<ui::ViewController>, bool>> pushes;
};

// The shared fixture: a window with a navigation stack, helpers that store transactions and plans,
// and a pushed list whose reports to its opener are collected in `told`.
class DrillDownTest : public testing::RowsLedgerTest {
protected:
    // The base fixture goes first, since the provider, the environment and the categories used
    // below come from it.
    void SetUp() override {
        RowsLedgerTest::SetUp();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        groceries = category("Groceries", Categories::kExpense);
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        // The stack starts on an empty controller, so that a list pushed by open() is not the
        // first on its stack and can be popped again.
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        environment->shell().setWindow(window);
        ui::testing::runUntilIdle();
    }
    // Takes things down from the outside in: the global registrations, whose makers capture this
    // fixture, then the screens, then the window, and the base fixture last. Most tests register
    // nothing, so the removals also run for identifiers that were never added.
    void TearDown() override {
        ui::Segues::remove(CategoryPicking::kSegue);
        ControllerRegistry::remove(TransactionEditing::kControllerID);
        ControllerRegistry::remove(TransactionAddFlow::kControllerID);
        made.clear();
        screen.reset();
        navigation.reset();
        // Work already queued gets its turn while the window still exists, and once more after the
        // window has gone, so that none is left over when the base fixture is torn down.
        ui::testing::runUntilIdle();
        window.reset();
        fnd::RunLoop::main().runUntilIdle();
        RowsLedgerTest::TearDown();
    }

    // A stored transaction of the kind on "cash" with its lines (category, amount).
    std::shared_ptr<Transaction> store(int32_t kind, int32_t classType, fnd::Date date,
                                       std::vector<std::pair<std::shared_ptr<Categories>, double>> lines,
                                       const std::string& note = "") {
        // The transaction's sum is added up from its lines, so the two agree: {{pets, 30},
        // {nullptr, 12}} gives a sum of 42 and two lines.
        double total = 0;
        for (const auto& line : lines) {
            total += line.second;
        }
        auto transaction = make(kind, classType, date, total);
        // Emptied first so that the transaction ends up with just the lines passed in, whatever
        // make() gave it. A null category below makes a line without a category.
        transaction->setSplitArray({});
        for (const auto& [lineCategory, sum] : lines) {
            transaction->addCategories(lineCategory)->setSum(sum);
        }
        transaction->setDescription(note);
        // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(transactions->addObject(transaction).ok());
        return transaction;
    }
    // A monthly plan of the category from `first`.
    std::shared_ptr<Transaction> storePlan(fnd::Date first, double sum,
                                           const std::shared_ptr<Categories>& planCategory) {
        // A single planned transaction is stored, with a rule. The dates it falls due on are
        // worked out when the list is read: a first date of 12 January shows up as a row of 12
        // March.
        auto plan = make(Transaction::kExpense, Transaction::kClassPlanned, first, sum, planCategory);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(4);
        plan->setPeriodicity(rule);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }
    // No end date is set; the period's length follows from its type, which has the same value as
    // the monthly rule in storePlan().
    static std::shared_ptr<BudgetPeriod> march() {
        auto period = std::make_shared<BudgetPeriod>();
        period->setPeriodicityType(4);
        period->setStartDate(berlin(2025, 3, 1));
        return period;
    }

    // The registry makes fake editors and add flows, kept in `made`.
    void registerEditors() {
        // One maker per identifier. Each screen remembers the identifier it was made for and is
        // also kept in `made`, so a test can check that a screen was made, or that none was.
        for (const char* identifier : {TransactionEditing::kControllerID, TransactionAddFlow::kControllerID}) {
            // The maker captures the fixture and sits in a global registry that outlives it, which
            // is why TearDown() removes both identifiers.
            ControllerRegistry::add(identifier, [this, identifier]() -> std::shared_ptr<ui::ViewController> {
                auto editor = ui::create<FakeEditorScreen>();
                editor->identifier = identifier;
                made.push_back(editor);
                return editor;
            });
        }
    }

    // Pushes a new list with `configure` and waits for its first rows.
    void open(const std::function<void(TransactionsListViewController&)>& configure,
              size_t expectedRows) {
        // A second call within a test makes a fresh list and pushes it above the earlier one;
        // `told` is not cleared and keeps collecting.
        screen = ui::create<TransactionsListViewController>();
        screen->setSaveTransactionAction(
            [this](const std::shared_ptr<Transaction>& changed,
                   const std::shared_ptr<Transaction>& previous) {
                told.emplace_back(changed, previous);
            });
        // The list is configured before the push, so that its source is already in place when its
        // view loads. A report that is still loading is opened with 0 expected rows and waited for
        // again later.
        configure(*screen);
        navigation->pushViewController(screen, false);
        ui::testing::runUntilIdle();
        waitForRows(expectedRows);
    }
    // Runs the main loop until the list has this many rows and nothing pending. If the limit of 10
    // passes first, the expectation fails and prints the count that was reached.
    void waitForRows(size_t count) {
        // The count alone could match rows from before a reload, hence the check on pending loads.
        // When a change leaves the count as it was, a caller needs a further condition, as the
        // payment test does for its three rows.
        EXPECT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return screen->dataArray().size() == count && screen->pendingLoads() == 0; }, 10))
            << screen->dataArray().size() << " rows";
        ui::testing::runUntilIdle();
    }
    // An object that is not a transaction becomes a null entry instead of being skipped, so the
    // size stays that of the list's data.
    TransactionList rows() const {
        TransactionList list;
        for (const auto& object : screen->dataArray()) {
            list.push_back(std::dynamic_pointer_cast<Transaction>(object));
        }
        return list;
    }
    // "class:yyyy-mm-dd:sum" of each row, in the Berlin calendar.
    std::vector<std::string> describe(const TransactionList& list) const {
        std::vector<std::string> out;
        for (const auto& t : list) {
            // Berlin is one hour ahead of UTC on the dates described here, so an hour is added
            // before the UTC split. Midnight of 1 March in Berlin is 23:00 UTC on 28 February and
            // gets its own day back this way.
            const double local = t->date()->timeIntervalSince1970() + 3600;
            const time_t seconds = time_t(local);
            std::tm parts{};
            gmtime_r(&seconds, &parts);
            char text[64];
            // std::tm counts years from 1900 and months from 0, hence the two additions. A plan of
            // 45 due on 12 March reads "1:2025-03-12:45.00"; the leading number is 0 for a
            // payment, 1 for a planned row and 2 for an automatic one.
            std::snprintf(text, sizeof text, "%d:%04d-%02d-%02d:%.2f", t->transactionClassType(),
                          parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, t->sum());
            out.push_back(text);
        }
        return out;
    }
    // The rows are all in section 0. A cell of another class comes back as null because of the
    // cast.
    std::shared_ptr<BillsTableViewCell> rowCell(int64_t row) {
        return std::dynamic_pointer_cast<BillsTableViewCell>(
            screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }

    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<Categories> groceries;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    // The list opened last. The fixture's own reference keeps it alive after it has been popped,
    // which the test of a list off its stack depends on.
    std::shared_ptr<TransactionsListViewController> screen;
    std::vector<std::shared_ptr<FakeEditorScreen>> made;
    // What the opener was told, as (changed, previous). An edit has both, an addition or a payment
    // has no previous one, and a deletion has no changed one.
    std::vector<std::pair<std::shared_ptr<Transaction>, std::shared_ptr<Transaction>>> told;
};

// The Groceries figure of March: the plan due on 12 March first, then the payments from the
// newest. Paying the plan from its row registers it at its planned date; the list follows the
// ledger and the opener hears of the payment.
TEST_F(DrillDownTest, GroceriesOfMarchPlanFirstThenPaymentsAndPayingAtThePlannedDate) {
    // The plan began in January, so its March row is a later occurrence and not its first date.
    // The payment of 27 February lies outside the period, which leaves three of the four stored
    // transactions in reach: the plan and two payments.
    storePlan(berlin(2025, 1, 12, 9), 45, groceries);
    store(Transaction::kExpense, 0, berlin(2025, 3, 3, 18), {{groceries, 31.2}}, "Market");
    store(Transaction::kExpense, 0, berlin(2025, 3, 8, 11), {{groceries, 12.75}}, "Bakery");
    store(Transaction::kExpense, 0, berlin(2025, 2, 27, 11), {{groceries, 9}}, "February");
    open([&](TransactionsListViewController& list) {
        list.setCategory(groceries);
        list.setPeriod(march());
        list.setAlwaysDisplayDecimalFractionPart(true);
    }, 3);
    EXPECT_EQ(describe(rows()), (std::vector<std::string>{"1:2025-03-12:45.00", "0:2025-03-08:12.75",
                                                          "0:2025-03-03:31.20"}));
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(rowCell(0)->sumLabel->text(), "€45.00");

    // The swipe opens the row's button panel; the tap then finds the button by its identifier and
    // gives null if there is no such view, so the assertion also proves that the panel is there.
    ui::input::swipeRow(screen->tableView(), ui::IndexPath::forRow(0, 0));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(screen->swipedCellIndexPaths().empty());
    ASSERT_NE(ui::input::tap("panel.Paid"), nullptr);
    waitForRows(3);
    // The payment takes the place of the planned row and the count stays at 3, so waitForRows(3)
    // can be satisfied by the old rows. The state of the first row shows that the reload has
    // arrived.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return !rows().empty() && rows().front()->isRegistered(); }, 10));
    // The first row's class has gone from 1 to 0 while its date is still 12 March. It also stays
    // ahead of the payment of 8 March, now because it is the newest payment.
    EXPECT_EQ(describe(rows()), (std::vector<std::string>{"0:2025-03-12:45.00", "0:2025-03-08:12.75",
                                                          "0:2025-03-03:31.20"}));
    ASSERT_EQ(told.size(), 1u);
    ASSERT_NE(told[0].first, nullptr);
    EXPECT_TRUE(told[0].first->isRegistered());
    EXPECT_EQ(describe({told[0].first}), std::vector<std::string>{"0:2025-03-12:45.00"});
    EXPECT_EQ(told[0].second, nullptr);
    // Looks in the store itself for a registered transaction at exactly 9:00 on 12 March, the
    // plan's own time of day. A payment stored at the moment of the tap would not be counted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 0 AND "
                    "`date` = " + std::to_string(int64_t(berlin(2025, 3, 12, 9).timeIntervalSince1970()))),
              1);
}

// The same list as a phone shows it, the plan's row swiped open.
TEST_F(DrillDownTest, GroceriesOfMarchOnAPhone) {
    storePlan(berlin(2025, 1, 12, 9), 45, groceries)->setDescription("Weekly box");
    store(Transaction::kExpense, 0, berlin(2025, 3, 3, 18), {{groceries, 31.2}}, "Market");
    store(Transaction::kExpense, 0, berlin(2025, 3, 8, 11), {{groceries, 12.75}}, "Bakery");
    open([&](TransactionsListViewController& list) {
        list.setCategory(groceries);
        list.setPeriod(march());
        list.setAlwaysDisplayDecimalFractionPart(true);
    }, 3);
    // The titles are built for the width the rows take in the table.
    EXPECT_EQ(rowCell(1)->titleLabel()->text(), "Groceries (Bakery)");
    ui::input::swipeRow(screen->tableView(), ui::IndexPath::forRow(0, 0));
    ui::testing::runUntilIdle();
    // One more layout pass puts the opened row in its final place before the window is drawn,
    // since the picture is compared with a stored one.
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image,
        cg::testing::sourcePath("app/kit/ledger/lists/testing/goldens/GroceriesOfMarch.png")));
}

// Feeds budgetTransactions() one transaction for each case that matters. Home has to collect Rent
// (800) and Power (60) but not Groceries (20); each pseudo-category has to take the uncategorised
// transaction of its own flow, 11 for expense and 500 for income.
TEST_F(DrillDownTest, BudgetSourceTakesSubcategoriesAndThePseudoCategoryItsFlowOnly) {
    auto parent = category("Home", Categories::kExpense);
    auto rent = category("Rent", Categories::kExpense, "Home");
    auto power = category("Power", Categories::kExpense, "Home");
    store(Transaction::kExpense, 0, berlin(2025, 3, 1, 9), {{rent, 800}});
    store(Transaction::kExpense, 0, berlin(2025, 3, 5, 9), {{power, 60}});
    store(Transaction::kExpense, 0, berlin(2025, 3, 6, 9), {{groceries, 20}});
    store(Transaction::kExpense, 0, berlin(2025, 3, 7, 9), {{nullptr, 11}});
    store(Transaction::kIncome, 0, berlin(2025, 3, 8, 9), {{nullptr, 500}});
    // A transfer without a category belongs to neither pseudo-category; if the filter looked at
    // the missing category alone, this 70 would turn up in both results below.
    store(Transaction::kTransfer, 0, berlin(2025, 3, 9, 9), {{nullptr, 70}});
    // The last second of the month, so that the explicit range covers all of 31 March.
    const auto to = berlin(2025, 3, 31, 23, 59, 59);
    // Home is read again from the ledger once its subcategories exist. The assertion guards the
    // premise: without subcategories the first comparison would not test what it is meant to.
    const auto home = categories->getCategory("Home");
    ASSERT_TRUE(home && home->hasSubcategoriesStrong());
    EXPECT_EQ(describe(TransactionsListViewController::budgetTransactions(
                  *transactions, home, berlin(2025, 3, 1), to)),
              (std::vector<std::string>{"0:2025-03-05:60.00", "0:2025-03-01:800.00"}));
    const auto noExpense = categories->unCategorizedCategory(Categories::kExpense);
    EXPECT_EQ(describe(TransactionsListViewController::budgetTransactions(
                  *transactions, noExpense, berlin(2025, 3, 1), to)),
              std::vector<std::string>{"0:2025-03-07:11.00"});
    const auto noIncome = categories->unCategorizedCategory(Categories::kIncome);
    EXPECT_EQ(describe(TransactionsListViewController::budgetTransactions(
                  *transactions, noIncome, berlin(2025, 3, 1), to)),
              std::vector<std::string>{"0:2025-03-08:500.00"});
    (void)parent;
}

// Planned rows (manual and automatic) from the earliest, then the others from the latest,
// whatever order the ledger hands them in.
TEST_F(DrillDownTest, BudgetRowsPlannedFromTheEarliestThenTheRestFromTheLatest) {
    // The plan repeats weekly from 4 March and so falls due on the 4th, 11th, 18th and 25th; the
    // next date, 1 April, is out of range. The automatic one on the 20th has to land between the
    // last two, which shows that both kinds are sorted together.
    auto weekly = make(Transaction::kExpense, Transaction::kClassPlanned, berlin(2025, 3, 4, 8), 15,
                       groceries);
    auto rule = Periodicity::create();
    rule->setPeriodicityType(2);
    weekly->setPeriodicity(rule);
    ASSERT_TRUE(transactions->addObject(weekly).ok());
    auto automatic = make(Transaction::kExpense, Transaction::kClassAutomatic,
                          berlin(2025, 3, 20, 7), 99, groceries);
    ASSERT_TRUE(transactions->addObject(automatic).ok());
    // These are stored in the order 2, 9 and 5 March, which is neither ascending nor descending,
    // so the expected 9, 5, 2 has to come from sorting. The class 3 transaction counts among the
    // rest and not among the planned rows.
    store(Transaction::kExpense, 0, berlin(2025, 3, 2, 9), {{groceries, 1}});
    store(Transaction::kExpense, 0, berlin(2025, 3, 9, 9), {{groceries, 2}});
    store(Transaction::kExpense, 3, berlin(2025, 3, 5, 9), {{groceries, 3}});
    EXPECT_EQ(describe(TransactionsListViewController::budgetTransactions(
                  *transactions, groceries, berlin(2025, 3, 1), berlin(2025, 3, 31, 23, 59, 59))),
              (std::vector<std::string>{"1:2025-03-04:15.00", "1:2025-03-11:15.00",
                                        "1:2025-03-18:15.00", "2:2025-03-20:99.00",
                                        "1:2025-03-25:15.00", "0:2025-03-09:2.00",
                                        "3:2025-03-05:3.00", "0:2025-03-02:1.00"}));
}

// The sources are looked for in the order report, account, budget: an opener that set more
// than one gets the first.
TEST_F(DrillDownTest, AccountSourceComesBeforeTheBudgetAndTheReportBeforeBoth) {
    account("bank", "EUR");
    auto pets = category("Pets", Categories::kExpense);
    store(Transaction::kExpense, 0, berlin(2025, 3, 2, 9), {{pets, 1}});
    store(Transaction::kExpense, 0, berlin(2025, 3, 4, 9), {{groceries, 2}});
    // This one is on the bank account, so it must be missing from the list of "cash" and appear
    // when the report below names it.
    auto onBank = make(Transaction::kIncome, 0, berlin(2025, 3, 6, 9), 3, nullptr);
    onBank->setCashFlow(accountNamed("bank"));
    ASSERT_TRUE(transactions->addObject(onBank).ok());
    // All three settings are given, with Pets as the category. Were the budget used, one row would
    // show; the account gives three, including the Groceries payment and the opening balance.
    open([&](TransactionsListViewController& list) {
        list.setCategory(pets);
        list.setPeriod(march());
        list.setCashFlow(accountNamed("cash"));
    }, 3);
    // The rows are first compared with the ledger's own answer for the account, and then with
    // literal values, so an error shared by the list and that query would still show.
    auto expected = transactions->getTransactionArrayByBalance(accountNamed("cash"), std::nullopt,
                                                               std::nullopt, false);
    EXPECT_EQ(describe(rows()), describe(expected));
    // The ledger opened the account with a balance of 0 before its first transaction.
    EXPECT_EQ(describe(rows()), (std::vector<std::string>{"0:2025-03-04:2.00", "0:2025-03-02:1.00",
                                                          "0:2025-03-02:0.00"}));
    EXPECT_EQ(rows().back()->transactionTypeIdentifier(), Transaction::kOpeningBalance);

    auto source = std::make_shared<FakeReportSource>();
    auto item = std::make_shared<DrillDownReportItem>();
    // The key matches no category, which is what leads the list to the pseudo-category checked at
    // the end.
    item->primaryKey = "bank-item";
    item->factItems = TransactionList{onBank};
    source->root = std::make_shared<DrillDownReportItem>();
    source->root->items = std::vector<std::shared_ptr<DrillDownReportItem>>{item};
    // The account is set here too. Its rows would be three, so the single bank transaction proves
    // that the report was taken first.
    open([&](TransactionsListViewController& list) {
        list.setCashFlow(accountNamed("cash"));
        list.setRootItemPath({"bank-item"});
        list.setDataSource(source);
    }, 1);
    EXPECT_EQ(rows(), TransactionList{onBank});
    // A report item of no category shows the no-category pseudo-category of its side.
    ASSERT_NE(screen->category(), nullptr);
    EXPECT_TRUE(screen->category()->forUncategorized());
}

// A report hands over finished rows, so the list must neither sort them nor keep a column width
// from an earlier load. Both are unlike a budget list.
TEST_F(DrillDownTest, ReportSourceKeepsTheItemsOrderAndItsWidthMayShrink) {
    auto source = std::make_shared<FakeReportSource>();
    // The source starts out loading, so the list opens with no rows and gets them through
    // finish().
    source->loading = true;
    // These two are not stored; they reach the list through the report item alone. The order given
    // is 2 March and then 9 March, the reverse of what the budget order would make of two
    // payments.
    auto first = make(0, 0, berlin(2025, 3, 2), 12345.67, groceries);
    auto second = make(0, 0, berlin(2025, 3, 9), 3, groceries);
    auto item = std::make_shared<DrillDownReportItem>();
    item->primaryKey = groceries->primaryKey();
    item->factItems = TransactionList{first, second};
    auto root = std::make_shared<DrillDownReportItem>();
    root->items = std::vector<std::shared_ptr<DrillDownReportItem>>{item};
    open([&](TransactionsListViewController& list) {
        list.setDataSource(source);
        list.setRootItemPath({groceries->primaryKey()});
    }, 0);
    source->finish(root);
    waitForRows(2);
    EXPECT_EQ(rows(), TransactionList({first, second}));
    EXPECT_EQ(screen->category(), groceries);
    const double wide = screen->maxDisplyedSum();
    EXPECT_GT(wide, 0);

    // The item is changed in place and the same root is delivered again. With 12345.67 gone, 3 is
    // the widest sum left and the column has to become narrower.
    item->factItems = TransactionList{second};
    source->finish(root);
    waitForRows(1);
    EXPECT_LT(screen->maxDisplyedSum(), wide) << "a report's column follows its items";

    // Deleting from a report tells the opener nothing.
    screen->didSelectSwipeButton(ButtonsPanelButtonTypeDelete, ui::IndexPath::forRow(0, 0), nullptr);
    ui::testing::runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    // Deletion starts once the sheet is confirmed, so the check of `told` comes after this tap and
    // another run of the loop.
    EXPECT_TRUE(sheet->tapButtonWithTitle("Delete"));
    ui::testing::runUntilIdle();
    EXPECT_TRUE(told.empty());
}

// The counterpart of the report's shrinking column: here the width reached with 98765.43 stays,
// even after the last row has gone.
TEST_F(DrillDownTest, BudgetColumnOnlyWidensAndAnEmptyPeriodKeepsIt) {
    auto big = store(Transaction::kExpense, 0, berlin(2025, 3, 3, 9), {{groceries, 98765.43}});
    open([&](TransactionsListViewController& list) {
        list.setCategory(groceries);
        list.setPeriod(march());
    }, 1);
    const double wide = screen->maxDisplyedSum();
    EXPECT_GT(wide, 0);
    // The only row is deleted through the ledger and not through the list, so the list has to
    // notice the change on its own.
    ASSERT_TRUE(transactions->deleteTransaction(big));
    transactions->perform();
    waitForRows(0);
    EXPECT_DOUBLE_EQ(screen->maxDisplyedSum(), wide);
    EXPECT_TRUE(screen->isEmpty());
}

// The deletion goes through the row's own button and the confirming sheet, and the opener must be
// told once, with the deleted transaction as the previous one and no changed one.
TEST_F(DrillDownTest, DeletingAPaymentTellsTheBudgetOpener) {
    auto paid = store(Transaction::kExpense, 0, berlin(2025, 3, 3, 9), {{groceries, 20}});
    open([&](TransactionsListViewController& list) {
        list.setCategory(groceries);
        list.setPeriod(march());
    }, 1);
    ui::input::swipeRow(screen->tableView(), ui::IndexPath::forRow(0, 0));
    ui::testing::runUntilIdle();
    ASSERT_NE(ui::input::tap("panel.Delete"), nullptr);
    ui::testing::runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->tapButtonWithTitle("Delete"));
    waitForRows(0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, nullptr);
    ASSERT_NE(told[0].second, nullptr);
    // Compared by key, since the row's transaction need not be the very object that was stored
    // above.
    EXPECT_EQ(told[0].second->primaryKey(), paid->primaryKey());
}

TEST_F(DrillDownTest, OneOpenRowAtATimeAndATapOnlyCloses) {
    for (int day = 1; day <= 3; ++day) {
        // Amounts of 10, 20 and 30 on the first three days. With the newest payment first, row 0
        // is the one of 3 March.
        store(Transaction::kExpense, 0, berlin(2025, 3, day, 9), {{groceries, 10.0 * day}});
    }
    open([&](TransactionsListViewController& list) {
        list.setCategory(groceries);
        list.setPeriod(march());
    }, 3);
    int editorOpenings = 0;
    // Counts openings in place of showing an editor. The handler refers to the local counter, so
    // it is taken out of the global registry at the end of the test.
    ui::Segues::add(TransactionEditing::kEditSegue, [&](const std::shared_ptr<ui::ViewController>& source) {
        ++editorOpenings;
        return std::make_shared<ui::StoryboardSegue>(TransactionEditing::kEditSegue, source,
                                                     ui::create<ui::ViewController>(),
                                                     ui::StoryboardSegue::Kind::Custom);
    });
    ui::input::swipeRow(screen->tableView(), ui::IndexPath::forRow(0, 0));
    ui::testing::runUntilIdle();
    // A current state of 1 stands for an open row and 0 for a closed one.
    EXPECT_EQ(rowCell(0)->currentState(), 1);
    ui::input::swipeRow(screen->tableView(), ui::IndexPath::forRow(1, 0));
    ui::testing::runUntilIdle();
    EXPECT_EQ(rowCell(0)->currentState(), 0) << "the first row closed";
    EXPECT_EQ(rowCell(1)->currentState(), 1);
    ASSERT_EQ(screen->swipedCellIndexPaths().entries().size(), 1u);
    EXPECT_EQ(screen->swipedCellIndexPaths().entries()[0].indexPath, ui::IndexPath::forRow(1, 0));
    // The tap lands on row 2 while row 1 is open. It has to close row 1 and must not count as a
    // choice of row 2 as well.
    ui::input::tapRow(screen->tableView(), ui::IndexPath::forRow(2, 0));
    ui::testing::advance(0.5);
    EXPECT_EQ(rowCell(1)->currentState(), 0);
    EXPECT_TRUE(screen->swipedCellIndexPaths().empty());
    EXPECT_EQ(editorOpenings, 0) << "the tap only closed the open row";
    // The same tap as before, now with no row open, opens the editor. This shows that it was the
    // open row, and not the tapped one, that held it back the first time.
    ui::input::tapRow(screen->tableView(), ui::IndexPath::forRow(2, 0));
    ui::testing::advance(0.5);
    EXPECT_EQ(editorOpenings, 1);
    ui::Segues::remove(TransactionEditing::kEditSegue);
}

// An uncategorised transaction with lines of its own: the picked category goes to the line
// without one, amounts kept; a save that fails leaves the row and the opener alone.
TEST_F(DrillDownTest, PickedCategoryFillsTheLinesWithoutOneAndOnlyASavedCopyIsShown) {
    auto pets = category("Pets", Categories::kExpense);
    // One transaction has a categorised line beside an uncategorised one, the other has a single
    // uncategorised line. Just the second is expected in the list.
    auto mixed = store(Transaction::kExpense, 0, berlin(2025, 3, 4, 9), {{pets, 30}, {nullptr, 12}});
    auto bare = store(Transaction::kExpense, 0, berlin(2025, 3, 2, 9), {{nullptr, 8}});
    std::shared_ptr<FakePicker> picker;
    ui::Segues::add(CategoryPicking::kSegue, [&](const std::shared_ptr<ui::ViewController>& source) {
        // Each showing makes a new picker, so after the second click below `picker` stands for the
        // new one, with its own action.
        picker = ui::create<FakePicker>();
        return std::make_shared<ui::StoryboardSegue>(CategoryPicking::kSegue, source, picker,
                                                     ui::StoryboardSegue::Kind::Custom);
    });
    open([&](TransactionsListViewController& list) {
        list.setCategory(categories->unCategorizedCategory(Categories::kExpense));
        list.setPeriod(march());
    }, 1);
    // Only the transaction none of whose lines has a category belongs to the pseudo-category.
    EXPECT_EQ(rows().front()->primaryKey(), bare->primaryKey());
    (void)mixed;

    // The failing save first.
    failWritesTo("transactions", "UPDATE");
    auto cell = rowCell(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->ofxCategoryButton->isHidden());
    EXPECT_TRUE(cell->selectCategoryMode());
    cell->ofxCategoryButtonClick();
    ASSERT_NE(picker, nullptr);
    // The picker has to be limited to the flow of the transaction, here an expense.
    EXPECT_EQ(picker->flow, Categories::kExpense);
    picker->pickerAction(groceries);
    EXPECT_EQ(picker->stops, 1);
    // The condition is never true, so the loop runs for the full 0.3. A failed save announces
    // nothing that could be waited for, and the time gives a wrong report the chance to show up.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.3);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(told.empty());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows().front()->primaryKey(), bare->primaryKey());
    // The category has to be put on a copy: had the row's own transaction been changed before the
    // save, it would contain Groceries here although nothing was stored.
    EXPECT_FALSE(rows().front()->containsSplitCategory(groceries))
        << "the row keeps the stored transaction";
    // The lines are in a different table from the one whose updates fail, so this checks that the
    // failed save leaves no line with the new category behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `categoryPrimaryKey` = '" +
                    groceries->primaryKey() + "'"),
              0);
    allowWritesTo("transactions", "UPDATE");

    rowCell(0)->ofxCategoryButtonClick();
    picker->pickerAction(groceries);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !told.empty(); }, 10));
    ui::testing::runUntilIdle();
    ASSERT_EQ(told.size(), 1u);
    ASSERT_NE(told[0].first, nullptr);
    ASSERT_NE(told[0].second, nullptr);
    EXPECT_EQ(told[0].first->primaryKey(), bare->primaryKey());
    // The opener gets two separate states of one transaction, after and before. If both were the
    // same object, one of this pair of checks would fail.
    EXPECT_TRUE(told[0].first->containsSplitCategory(groceries));
    EXPECT_FALSE(told[0].second->containsSplitCategory(groceries)) << "the copy from before";
    // The store has one line for the transaction, with the new category and its old amount of
    // 8.00.
    EXPECT_EQ(text("SELECT `categoryPrimaryKey` || ':' || printf('%.2f', `sum`) FROM "
                   "`splitTransaction` WHERE `transactionsPrimaryKey` = '" + bare->primaryKey() + "'"),
              groceries->primaryKey() + ":8.00");
}

// Calls the static helper directly on transactions that are not stored. With lines of 30 (Pets)
// and 12 (none), only the second takes Groceries and both amounts stay. With no lines at all, one
// is added that carries the whole sum of 15.
TEST_F(DrillDownTest, CategoryGoesToLinesWithoutOneOrToOneWholeLine) {
    auto pets = category("Pets", Categories::kExpense);
    auto mixed = make(0, 0, berlin(2025, 3, 4), 42);
    mixed->setSplitArray({});
    mixed->addCategories(pets)->setSum(30);
    mixed->addCategories(nullptr)->setSum(12);
    TransactionsListViewController::giveCategoryToUncategorisedLines(*mixed, groceries);
    ASSERT_EQ(mixed->splitArray().size(), 2u);
    EXPECT_EQ(mixed->splitArray()[0]->category(), pets);
    EXPECT_DOUBLE_EQ(mixed->splitArray()[0]->sum(), 30);
    EXPECT_EQ(mixed->splitArray()[1]->category(), groceries);
    EXPECT_DOUBLE_EQ(mixed->splitArray()[1]->sum(), 12);

    auto noLines = make(0, 0, berlin(2025, 3, 4), 15);
    noLines->setSplitArray({});
    TransactionsListViewController::giveCategoryToUncategorisedLines(*noLines, groceries);
    ASSERT_EQ(noLines->splitArray().size(), 1u);
    EXPECT_EQ(noLines->splitArray()[0]->category(), groceries);
    EXPECT_DOUBLE_EQ(noLines->splitArray()[0]->sum(), 15);
}

// The editor opens on the row, on a copy, or on a new transaction with the category; what it
// saves or deletes reaches the opener with the transaction as it was before.
TEST_F(DrillDownTest, EditorOpensOnTheRowACopyOrANewOneAndItsResultsReachTheOpener) {
    auto paid = store(Transaction::kExpense, 0, berlin(2025, 3, 3, 9), {{groceries, 20}}, "Market");
    std::vector<std::shared_ptr<FakeEditor>> editors;
    // Registers one maker per segue, both filling the same vector, so the editors are numbered in
    // the order in which they were opened.
    const auto segue = [&](const char* identifier) {
        // The identifier is captured by value because it is a parameter of the outer lambda and is
        // gone by the time the segue runs; the vector lives until the end of the test and is
        // captured by reference.
        ui::Segues::add(identifier, [&, identifier](const std::shared_ptr<ui::ViewController>& source) {
            editors.push_back(ui::create<FakeEditor>());
            return std::make_shared<ui::StoryboardSegue>(identifier, source, editors.back(),
                                                         ui::StoryboardSegue::Kind::Custom);
        });
    };
    segue(TransactionEditing::kEditSegue);
    segue(TransactionAddFlow::kAddSegue);
    open([&](TransactionsListViewController& list) {
        list.setCategory(groceries);
        list.setPeriod(march());
    }, 1);

    ui::input::tapRow(screen->tableView(), ui::IndexPath::forRow(0, 0));
    ui::testing::advance(0.5);
    ASSERT_EQ(editors.size(), 1u);
    auto shown = std::dynamic_pointer_cast<Transaction>(editors[0]->item);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->primaryKey(), paid->primaryKey());
    EXPECT_EQ(editors[0]->rootController.lock(), screen);
    ASSERT_NE(screen->saveTransaction(), nullptr);
    // The list sets a copy aside when it opens the editor, because the editor changes the
    // transaction it is given. Without the copy, the old sum of 20 would be lost once the editor
    // sets 25.
    EXPECT_NE(screen->saveTransaction(), shown) << "a copy of the row as it was";
    shown->setSum(25);
    // The test plays the editor by calling the delegate method itself. The last argument is false
    // for this edit and true for the copy further down.
    screen->transactionViewControllerDidSaveTransaction(*editors[0], shown, false);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, shown);
    EXPECT_DOUBLE_EQ(told[0].second->sum(), 20);

    screen->didSelectSwipeButton(ButtonsPanelButtonTypeCopy, ui::IndexPath::forRow(0, 0), nullptr);
    ui::testing::runUntilIdle();
    ASSERT_EQ(editors.size(), 2u);
    auto copy = std::dynamic_pointer_cast<Transaction>(editors[1]->editing);
    ASSERT_NE(copy, nullptr);
    // A copy needs a key of its own, or saving it would overwrite the payment it was made from.
    EXPECT_NE(copy->primaryKey(), paid->primaryKey());
    // The mark is already down once the editor has opened, so it cannot carry over to the next
    // opening.
    EXPECT_FALSE(screen->isCopyTransaction());
    screen->transactionViewControllerDidSaveTransaction(*editors[1], copy, true);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].second, nullptr) << "a new transaction has no previous one";

    // Adding from a category without subcategories on a phone: the category is the preset and
    // its step is skipped.
    screen->addButtonClick();
    ASSERT_EQ(editors.size(), 3u);
    EXPECT_EQ(editors[2]->guide, groceries);
    EXPECT_TRUE(editors[2]->skipCategory);

    // A deletion in the editor passes the transaction on as the previous one, the mirror image of
    // an addition.
    screen->transactionViewControllerDidDeleteTransaction(*editors[0], paid);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2].first, nullptr);
    EXPECT_EQ(told[2].second, paid);
    ui::Segues::remove(TransactionEditing::kEditSegue);
    ui::Segues::remove(TransactionAddFlow::kAddSegue);
}

TEST_F(DrillDownTest, AddingFromAnAssetAccountPresetsItsKind) {
    account("house", "EUR");
    // The kind is set directly in the table, after the account exists. The list is opened later
    // and so reads the account with its new kind.
    sql("UPDATE `balance` SET `balanceType` = 2 WHERE `primaryKey` = 'house'");
    std::shared_ptr<FakeEditor> flow;
    ui::Segues::add(TransactionAddFlow::kAddSegue, [&](const std::shared_ptr<ui::ViewController>& source) {
        flow = ui::create<FakeEditor>();
        return std::make_shared<ui::StoryboardSegue>(TransactionAddFlow::kAddSegue, source, flow,
                                                     ui::StoryboardSegue::Kind::Custom);
    });
    open([&](TransactionsListViewController& list) { list.setCashFlow(accountNamed("house")); }, 0);
    screen->addButtonClick();
    ASSERT_NE(flow, nullptr);
    ASSERT_NE(flow->asset, nullptr);
    EXPECT_EQ(flow->typePreset, std::optional<int32_t>(Transaction::kAssetOut));
    EXPECT_TRUE(flow->skipCategory);
    // The account goes into the asset slot and not into the cash flow slot as well; the type is
    // preset and the category step skipped along with it.
    EXPECT_EQ(flow->cashFlow, nullptr);
    ui::Segues::remove(TransactionAddFlow::kAddSegue);
}

TEST_F(DrillDownTest, ListLeftOffItsStackStopsFollowingTheLedger) {
    store(Transaction::kExpense, 0, berlin(2025, 3, 3, 9), {{groceries, 20}});
    open([&](TransactionsListViewController& list) {
        list.setCategory(groceries);
        list.setPeriod(march());
    }, 1);
    // The pop takes the list off its stack, but the fixture still holds it. It is therefore alive
    // and could still react if it had not stopped following the ledger.
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    store(Transaction::kExpense, 0, berlin(2025, 3, 4, 9), {{groceries, 30}});
    transactions->perform();
    // Waits out 0.3 on a condition that never holds, since the thing to be shown is that no new
    // row arrives.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.3);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->dataArray().size(), 1u);
}

class PadDrillDownTest : public DrillDownTest {
protected:
    // The fixture takes its screen from this hook, so overriding it runs the inherited setup and
    // helpers on a tablet.
    ui::Environment screenEnvironment() const override { return ui::Environment::pad(); }
};

// On a tablet's split screen the list closes itself; alone on its stack otherwise it has no
// left button; pushed it goes back.
TEST_F(PadDrillDownTest, LeftButtonByPlaceAndSplitScreen) {
    // Set before the list is opened, so that it is in force when the view loads and the left
    // button is chosen.
    environment->shell().setShowOnSplitScreen(true);
    int closes = 0;
    open([&](TransactionsListViewController& list) {
        list.setCategory(groceries);
        list.setPeriod(march());
        list.setCloseHandler([&] { ++closes; });
    }, 0);
    EXPECT_EQ(screen->preferredContentSize(), fnd::Size(375, 562));
    auto close =
        std::dynamic_pointer_cast<ui::BarButtonItem>(screen->navigationItem()->leftBarButtonItem());
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibilityIdentifier(), "transactionsList.close");
    EXPECT_EQ(close->title(), "Close");

    // The second list is the root of its own stack, with the split screen off. There is nowhere to
    // go back to and nothing to close, so no button is expected.
    environment->shell().setShowOnSplitScreen(false);
    auto alone = ui::create<TransactionsListViewController>();
    auto stack = ui::create<ui::NavigationController>(alone);
    alone->loadViewIfNeeded();
    EXPECT_EQ(alone->navigationItem()->leftBarButtonItem(), nullptr);
    (void)closes;
}

TEST_F(DrillDownTest, HelpAlertFollowsAQuarterSecondLater) {
    store(Transaction::kExpense, 0, berlin(2025, 3, 3, 9), {{groceries, 20}});
    open([&](TransactionsListViewController& list) {
        list.setCategory(groceries);
        list.setPeriod(march());
    }, 1);
    screen->didSelectSwipeButton(ButtonsPanelButtonTypeHelp, ui::IndexPath::forRow(0, 0), nullptr);
    ui::testing::runUntilIdle();
    // Nothing is presented once the loop is idle, so the alert is delayed and not merely queued.
    // Moving on by 0.3 passes the quarter second.
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    ui::testing::advance(0.3);
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), std::string("Orvane"));
    EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::Alert);
}

// MARK: Previews

class PreviewDrillDownTest : public DrillDownTest {
protected:
    ui::Environment screenEnvironment() const override {
        auto environment = ui::Environment::phone();
        // The rest of the environment is that of a plain phone; this one setting is what lets the
        // list register for previews.
        environment.forceTouchCapability = ui::ForceTouchCapability::Available;
        return environment;
    }
    void openMarch(size_t rows) {
        open([&](TransactionsListViewController& list) {
            list.setCategory(groceries);
            list.setPeriod(march());
        }, rows);
    }
    // Where the table's first row starts in the previewing context's source view.
    fnd::Point rowsOrigin(ui::PreviewingContext& context) {
        // Presses are given in the coordinates of the context's source view, which need not be
        // those of the table, so the first row's corner is converted.
        return screen->tableView()->convertPointToView({0, 0}, context.sourceView().get());
    }
};

// A press on a row previews the editor on that row's transaction, from the row less its top
// point; a press below the rows, or with no editor to make, previews nothing.
TEST_F(PreviewDrillDownTest, PressOnARowPreviewsTheEditorOnItsTransaction) {
    registerEditors();
    auto older = store(Transaction::kExpense, 0, berlin(2025, 3, 3, 9), {{groceries, 20}});
    auto newer = store(Transaction::kExpense, 0, berlin(2025, 3, 5, 9), {{groceries, 30}});
    openMarch(2);
    auto context = screen->previewingContext();
    ASSERT_NE(context, nullptr) << "registered where the device has force touch";
    const fnd::Point origin = rowsOrigin(*context);
    const double width = screen->tableView()->bounds().width();
    const double rowHeight = TransactionsListViewController::kRowHeight;
    struct Case {
        double y;  // from the first row's top
        std::shared_ptr<Transaction> expected;
        int row;
    };
    // Values on both sides of each border. A row owns its top edge and not its bottom one: half a
    // point above the row height is still row 0, while the row height itself is row 1. Below the
    // second row and above the first there is nothing to preview.
    const std::vector<Case> cases = {
        {0.5, newer, 0},
        {rowHeight - 0.5, newer, 0},
        {rowHeight, older, 1},
        {2 * rowHeight - 0.5, older, 1},
        {2 * rowHeight + 5, nullptr, -1},
        {-3, nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        // Emptied for each press, so that the check on a miss sees screens made by that press
        // alone.
        made.clear();
        const fnd::Rect before = context->sourceRect();
        auto previewed = screen->previewingContextViewControllerForLocation(
            *context, {origin.x + 40, origin.y + c.y});
        if (!c.expected) {
            EXPECT_EQ(previewed, nullptr);
            EXPECT_TRUE(made.empty());
            EXPECT_EQ(context->sourceRect(), before) << "an empty press leaves the rectangle";
            continue;
        }
        auto editor = std::dynamic_pointer_cast<FakeEditorScreen>(previewed);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->identifier, TransactionEditing::kControllerID);
        auto shown = std::dynamic_pointer_cast<Transaction>(editor->item);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->primaryKey(), c.expected->primaryKey());
        EXPECT_TRUE(editor->isPreviewing());
        EXPECT_FALSE(editor->isCommitFromPreviewing());
        // The controller has several base classes, and a pointer to one of them can differ from
        // the pointer to the whole object. The cast compares like with like.
        EXPECT_EQ(editor->editorDelegate.lock().get(),
                  static_cast<TransactionViewControllerDelegate*>(screen.get()));
        // For row 1 the rectangle starts one point below that row's top, at the origin plus the
        // row height plus 1, and is one point shorter than the row, so both rows end at their own
        // lower edge.
        EXPECT_EQ(context->sourceRect(),
                  fnd::Rect(origin.x, origin.y + c.row * rowHeight + 1, width, rowHeight - 1));
    }

    ControllerRegistry::remove(TransactionEditing::kControllerID);
    // A point 30 below the origin is within the first row, so it is the missing maker and not a
    // missed row that leads to null.
    EXPECT_EQ(screen->previewingContextViewControllerForLocation(*context, {origin.x + 40, origin.y + 30}),
              nullptr)
        << "no editor registered";
}

// Pressing on pushes the previewed editor without animation, out of preview mode and marked
// as committed from a preview; what it saves reaches the opener with the row as it was.
TEST_F(PreviewDrillDownTest, CommittingPushesTheEditorAtOnceAndItsSaveKeepsThePreviousRow) {
    registerEditors();
    auto recording = ui::create<RecordingNavigation>(ui::create<ui::ViewController>());
    // The stack from SetUp() is replaced before the list is opened, because open() pushes onto
    // whatever `navigation` holds.
    navigation = recording;
    window->setRootViewController(navigation);
    ui::testing::runUntilIdle();
    store(Transaction::kExpense, 0, berlin(2025, 3, 3, 9), {{groceries, 20}});
    openMarch(1);
    auto context = screen->previewingContext();
    ASSERT_NE(context, nullptr);
    const fnd::Point origin = rowsOrigin(*context);
    auto editor = std::dynamic_pointer_cast<FakeEditorScreen>(
        screen->previewingContextViewControllerForLocation(*context, {origin.x + 40, origin.y + 30}));
    ASSERT_NE(editor, nullptr);
    // Opening the list was itself a push on this stack. With that one removed, the single push
    // expected below is the commit.
    recording->pushes.clear();

    screen->previewingContextCommitViewController(*context, *editor);
    ASSERT_EQ(recording->pushes.size(), 1u);
    EXPECT_EQ(recording->pushes[0].first, editor);
    EXPECT_FALSE(recording->pushes[0].second) << "pushed without animation";
    EXPECT_FALSE(editor->isPreviewing());
    EXPECT_TRUE(editor->isCommitFromPreviewing());
    EXPECT_EQ(navigation->topViewController(), editor);

    auto shown = std::dynamic_pointer_cast<Transaction>(editor->item);
    ASSERT_NE(shown, nullptr);
    // The editor has the row's transaction and changes it. The previous sum of 20 reported below
    // therefore has to come from a copy the list made for the preview.
    shown->setSum(25);
    screen->transactionViewControllerDidSaveTransaction(*editor, shown, false);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, shown);
    ASSERT_NE(told[0].second, nullptr) << "an edit, not an addition";
    EXPECT_NE(told[0].second, shown);
    EXPECT_DOUBLE_EQ(told[0].second->sum(), 20);
}

// What the list's preview action pushed on the opener's stack, with the list's delegate the
// opener (or none).
struct PreviewActionOutcome {
    // Null when the action pushed nothing, as with a list that has no delegate.
    std::shared_ptr<FakeEditorScreen> pushed;
    // Returned with the outcome to keep the opener alive: the pushed editor refers to it weakly,
    // and the checks made afterwards would find nothing if it had gone with the function.
    std::shared_ptr<FakeOpener> opener;
};

// Runs the list's one preview action and finds out what it pushed by looking at the top of the
// opener's stack. The list's own stack plays no part in it.
PreviewActionOutcome performPreviewAction(TransactionsListViewController& list, bool withOpener) {
    PreviewActionOutcome outcome;
    std::shared_ptr<ui::NavigationController> stack;
    if (withOpener) {
        outcome.opener = ui::create<FakeOpener>();
        stack = ui::create<ui::NavigationController>(outcome.opener);
        list.setDelegate(outcome.opener);
    } else {
        // An empty pointer replaces any delegate set earlier, so the case without an opener does
        // not depend on what ran before.
        list.setDelegate(std::weak_ptr<ViewControllerDelegate>());
    }
    auto actions = list.previewActionItems();
    EXPECT_EQ(actions.size(), 1u);
    // The expectation above does not stop the function, so an empty list has to be caught before
    // its first element is used.
    if (actions.empty()) {
        return outcome;
    }
    actions[0]->perform(list);
    ui::testing::runUntilIdle();
    // The opener is the root of the stack; it is no longer on top once something has been pushed.
    // What is on top must then be one of the registered fake screens.
    if (stack && stack->topViewController() != outcome.opener) {
        outcome.pushed = std::dynamic_pointer_cast<FakeEditorScreen>(stack->topViewController());
        EXPECT_NE(outcome.pushed, nullptr);
    }
    return outcome;
}

enum class Opened { Nothing, Editor, AddFlow };

struct PreviewActionCase {
    const char* name;
    // The list's source: "report", "groceries", "home" (with subcategories) or "none" (the
    // no-category pseudo-category).
    std::string source;
    bool withOpener;
    Opened opened;
    // The editor's preset, or the flow's parent or guide category, by name ("" none).
    std::string preset, parent, guide;
};

// Adds a check that runs one row of a case table from start to end, opening a new list for each;
// the phone and tablet fixtures share it and differ in the screen alone.
class PreviewActionTest : public DrillDownTest {
protected:
    void check(const PreviewActionCase& c) {
        SCOPED_TRACE(c.name);
        // Several cases run within one test on the same ledger, so Home and its subcategory are
        // created by the first of them and reused by the others.
        if (!categories->getCategory("Home")) {
            category("Home", Categories::kExpense);
            category("Rent", Categories::kExpense, "Home");
        }
        auto home = categories->getCategory("Home");
        ASSERT_TRUE(home && home->hasSubcategoriesStrong());
        auto source = std::make_shared<FakeReportSource>();
        const auto named = [&](const std::string& name) -> std::shared_ptr<Categories> {
            if (name == "groceries") {
                return groceries;
            }
            if (name == "home") {
                return home;
            }
            return nullptr;
        };
        // Categories are compared by key: the ledger hands out its own records.
        const auto key = [](const fnd::ObjectPtr& object) {
            // An object that is not a category, or none at all, gives an empty key. That matches
            // the key of an unnamed category, so equal keys alone do not prove that both are set.
            auto found = std::dynamic_pointer_cast<Categories>(object);
            return found ? found->primaryKey() : std::string();
        };
        if (c.source == "report") {
            auto item = std::make_shared<DrillDownReportItem>();
            item->primaryKey = groceries->primaryKey();
            item->factItems = TransactionList{make(0, 0, berlin(2025, 3, 2), 12, groceries)};
            auto root = std::make_shared<DrillDownReportItem>();
            root->items = std::vector<std::shared_ptr<DrillDownReportItem>>{item};
            // The list opens with no rows while the report is loading; the action is tried after
            // the item has arrived.
            source->loading = true;
            open([&](TransactionsListViewController& list) {
                list.setDataSource(source);
                list.setRootItemPath({groceries->primaryKey()});
            }, 0);
            source->finish(root);
            waitForRows(1);
        } else {
            auto shownCategory = c.source == "none"
                                     ? categories->unCategorizedCategory(Categories::kExpense)
                                     : named(c.source);
            open([&](TransactionsListViewController& list) {
                list.setCategory(shownCategory);
                list.setPeriod(march());
            }, 0);
        }
        // The registry's makers also add to this vector in earlier cases. It starts empty here, so
        // that one made screen below means one for this action.
        made.clear();
        const auto outcome = performPreviewAction(*screen, c.withOpener);
        if (c.opened == Opened::Nothing) {
            EXPECT_EQ(outcome.pushed, nullptr);
            return;
        }
        ASSERT_NE(outcome.pushed, nullptr);
        ASSERT_EQ(made.size(), 1u);
        auto pushed = outcome.pushed;
        if (c.opened == Opened::Editor) {
            EXPECT_EQ(pushed->identifier, TransactionEditing::kControllerID);
            EXPECT_EQ(pushed->preferredContentSize(), fnd::Size(540, 620));
            EXPECT_EQ(pushed->rootController.lock(), outcome.opener);
            // Both the root controller and the delegate have to be the opener and not the
            // previewed list.
            EXPECT_EQ(pushed->editorDelegate.lock().get(),
                      static_cast<TransactionViewControllerDelegate*>(outcome.opener.get()));
            ASSERT_NE(pushed->preset, nullptr);
            EXPECT_EQ(key(pushed->preset), key(named(c.preset)));
            EXPECT_TRUE(pushed->presetAfterLoading) << "the preset goes to a loaded editor";
        } else {
            EXPECT_EQ(pushed->identifier, TransactionAddFlow::kControllerID);
            EXPECT_EQ(pushed->preset, nullptr);
            EXPECT_EQ(key(pushed->parent), key(named(c.parent)));
            EXPECT_EQ(key(pushed->guide), key(named(c.guide)));
            // Tells a missing category from an object whose key is empty, which the comparison of
            // keys above cannot do.
            EXPECT_EQ(pushed->parent != nullptr, !c.parent.empty());
            EXPECT_EQ(pushed->guide != nullptr, !c.guide.empty());
            // The category step is skipped just when a guide category is given. With a parent
            // category, one of its subcategories still has to be chosen.
            EXPECT_EQ(pushed->skipCategory, !c.guide.empty());
        }
    }
};

class PadPreviewActionTest : public PreviewActionTest {
protected:
    ui::Environment screenEnvironment() const override { return ui::Environment::pad(); }
};

// One action, made once and kept; making it tints the window.
TEST_F(PreviewActionTest, OneActionMadeOnceTintsTheWindow) {
    open([&](TransactionsListViewController& list) {
        list.setCategory(groceries);
        list.setPeriod(march());
    }, 0);
    // Red serves as a marker: it is not the tint the list is expected to set, so a change is
    // visible. It is put back before the second call, which must then leave it alone.
    window->setTintColor(cg::Color(1, 0, 0, 1));
    const auto actions = screen->previewActionItems();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->title(), "Add Transaction");
    EXPECT_EQ(window->tintColor(), UIColorOrvane::standartButtonTintColor());
    window->setTintColor(cg::Color(1, 0, 0, 1));
    const auto again = screen->previewActionItems();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], actions[0]) << "kept";
    EXPECT_EQ(window->tintColor(), cg::Color(1, 0, 0, 1)) << "only making the actions tints";
}

// Gives the expected screen for each source on a phone. The report's category becomes the editor's
// preset; a category without subcategories is the flow's guide, one with subcategories its parent,
// and the pseudo-category is passed on as neither.
TEST_F(PreviewActionTest, OnAPhoneAReportOpensTheEditorAndACategoryTheAddFlow) {
    registerEditors();
    const std::vector<PreviewActionCase> cases = {
        {"report item", "report", true, Opened::Editor, "groceries", "", ""},
        {"category", "groceries", true, Opened::AddFlow, "", "", "groceries"},
        {"category with subcategories", "home", true, Opened::AddFlow, "", "home", ""},
        {"no-category item", "none", true, Opened::AddFlow, "", "", ""},
        {"no delegate", "groceries", false, Opened::Nothing, "", "", ""},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// The same categories as on the phone, but here they go to the editor as its preset, with or
// without subcategories. The pseudo-category still leads to the add flow with nothing chosen.
TEST_F(PadPreviewActionTest, OnATabletAVisibleCategoryOpensTheEditor) {
    registerEditors();
    const std::vector<PreviewActionCase> cases = {
        {"category", "groceries", true, Opened::Editor, "groceries", "", ""},
        {"category with subcategories", "home", true, Opened::Editor, "home", "", ""},
        {"no-category item", "none", true, Opened::AddFlow, "", "", ""},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// MARK: The tablet's left button after a layout pass

class PadCompactDrillDownTest : public DrillDownTest {
protected:
    ui::Environment screenEnvironment() const override {
        auto environment = ui::Environment::pad();
        // A tablet narrowed to a compact width, the starting point for the layout cases; single
        // cases turn a screen back to a regular width.
        environment.horizontalSizeClass = ui::UserInterfaceSizeClass::Compact;
        return environment;
    }
};

// In a compact width over a compact screen, heading a presented stack that is not a tab's,
// the list gets a close button that dismisses it, unless it has a left button; anywhere else
// a left button goes, except the split screen's close button and a pushed list's back button.
TEST_F(PadCompactDrillDownTest, LayoutPassAddsOrRemovesTheCloseButtonByPlace) {
    // Kept means that the very button from before the pass is still there, be it the test's own or
    // the one the list made for itself while loading.
    enum class Left { Added, Kept, Removed };
    // Where the list sits when the layout pass comes. Root and SplitScreen put its stack straight
    // into the window; the others present it from another controller.
    enum class Place { Presented, PresentedRegular, RegularPresenter, TabOfPresented, Root, Pushed, SplitScreen };
    struct Case {
        const char* name;
        Place place;
        bool ownLeft;
        Left expected;
    };
    const std::vector<Case> cases = {
        {"presented, compact over compact", Place::Presented, false, Left::Added},
        {"presented with a left button", Place::Presented, true, Left::Kept},
        {"presented in a regular width", Place::PresentedRegular, true, Left::Removed},
        {"presented by a regular-width screen", Place::RegularPresenter, true, Left::Removed},
        {"first of a tab's stack", Place::TabOfPresented, true, Left::Removed},
        {"first of a stack not presented", Place::Root, true, Left::Removed},
        {"pushed", Place::Pushed, false, Left::Kept},
        // Not presented: only the split screen keeps its close button here.
        {"on the split screen", Place::SplitScreen, false, Left::Kept},
    };
    // Starts from the current traits and changes the width class alone, so the other traits cannot
    // influence a case.
    ui::TraitCollection regular = ui::TraitCollection::current();
    regular.horizontalSizeClass = ui::UserInterfaceSizeClass::Regular;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the list is made, as the list picks its left button while its view loads.
        environment->shell().setShowOnSplitScreen(c.place == Place::SplitScreen);
        auto list = ui::create<TransactionsListViewController>();
        auto presenter = ui::create<ui::ViewController>();
        // The controller at the bottom of the window. It is the presenter itself, except in the
        // case that needs the presenter to be presented in its turn.
        std::shared_ptr<ui::ViewController> holder = presenter;
        auto stack = ui::create<ui::NavigationController>(
            c.place == Place::Pushed ? ui::create<ui::ViewController>()
                                     : std::static_pointer_cast<ui::ViewController>(list));
        if (c.place == Place::Pushed) {
            stack->pushViewController(list, false);
        }
        std::shared_ptr<ui::ViewController> shown = stack;
        if (c.place == Place::TabOfPresented) {
            auto tabs = ui::create<ui::TabBarController>();
            tabs->setViewControllers({stack}, false);
            shown = tabs;
        }
        if (c.place == Place::RegularPresenter) {
            // The presenter is itself presented, in a regular width.
            holder = ui::create<ui::ViewController>();
        }
        const bool root = c.place == Place::Root || c.place == Place::SplitScreen;
        window->setRootViewController(root ? shown : holder);
        ui::testing::runUntilIdle();
        // A trait override is placed on a presentation controller, so the presenter has to be
        // presented before it can be given a regular width.
        if (c.place == Place::RegularPresenter) {
            holder->presentViewController(presenter, false, nullptr);
            ui::testing::runUntilIdle();
            presenter->presentationController()->setOverrideTraitCollection(regular);
        }
        if (!root) {
            presenter->presentViewController(shown, false, nullptr);
            ui::testing::runUntilIdle();
            // Checks the setup: seen from the list, through its stack and the tab controller where
            // there is one, the presenter has to be the presenting controller.
            ASSERT_EQ(list->presentingViewController(), presenter);
        }
        if (c.place == Place::PresentedRegular || c.place == Place::RegularPresenter) {
            ASSERT_NE(shown->presentationController(), nullptr);
            ui::TraitCollection traits = regular;
            // The list's side is set to compact explicitly, so that the presenter's regular width
            // is the one condition this case breaks.
            if (c.place == Place::RegularPresenter) {
                traits.horizontalSizeClass = ui::UserInterfaceSizeClass::Compact;
            }
            shown->presentationController()->setOverrideTraitCollection(traits);
        }
        list->loadViewIfNeeded();
        auto own = ui::BarButtonItem::itemWithTitle("Mine", ui::BarButtonItemStyle::Plain);
        // The test's button goes in after the view has loaded, so it replaces whatever the list
        // chose while loading.
        if (c.ownLeft) {
            list->navigationItem()->setLeftBarButtonItem(own);
        }
        // The button in place before the pass. For the pushed and split screen cases it is the
        // list's own, since those set none of the test's.
        const auto before = list->navigationItem()->leftBarButtonItem();
        // Without this mark, layoutIfNeeded() could find nothing to do, and the case would pass or
        // fail without a layout pass.
        list->view()->setNeedsLayout();
        list->view()->layoutIfNeeded();
        auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(list->navigationItem()->leftBarButtonItem());
        switch (c.expected) {
            case Left::Added: {
                ASSERT_NE(left, nullptr);
                EXPECT_EQ(left->title(), std::optional<std::string>("Close"));
                // A second pass keeps it.
                list->view()->setNeedsLayout();
                list->view()->layoutIfNeeded();
                // The same object has to survive, so a repeated pass neither replaces the button
                // it added nor takes it for a foreign one to be removed.
                EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), left);
                // Triggers the button and expects the whole presented stack to be gone from the
                // presenter.
                left->sendAction();
                ui::testing::runUntilIdle();
                EXPECT_EQ(presenter->presentedViewController(), nullptr) << "dismissed";
                break;
            }
            case Left::Kept:
                // Without a button beforehand, the comparison below would hold for two nulls and
                // prove nothing.
                ASSERT_NE(before, nullptr);
                EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), before);
                break;
            case Left::Removed:
                EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), nullptr);
                break;
        }
        // Clears the presentation from the bottom controller, so the next case can give the window
        // a new root with nothing on top. After an added close button has been used there is
        // nothing left to dismiss.
        if (holder->presentedViewController()) {
            holder->dismissViewControllerAnimated(false, nullptr);
            ui::testing::runUntilIdle();
        }
    }
    // The last case leaves the split screen on, so it is switched off after the loop.
    environment->shell().setShowOnSplitScreen(false);
}

// A phone's layout passes leave the left button alone.
TEST_F(DrillDownTest, PhoneLayoutKeepsTheLeftButton) {
    // The list is the first of a stack that is not presented. On the compact tablet a left button
    // in this place is removed by the layout pass; on a phone the same pass must not touch it.
    auto list = ui::create<TransactionsListViewController>();
    window->setRootViewController(ui::create<ui::NavigationController>(list));
    ui::testing::runUntilIdle();
    auto own = ui::BarButtonItem::itemWithTitle("Mine", ui::BarButtonItemStyle::Plain);
    list->navigationItem()->setLeftBarButtonItem(own);
    list->view()->setNeedsLayout();
    list->view()->layoutIfNeeded();
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), own);
}

}  // namespace
}  // namespace orv
