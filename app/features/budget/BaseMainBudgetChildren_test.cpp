#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetEditViewController.h"
#include "app/features/budget/MainBudgetViewController_iPad.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodViewController.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "app/kit/ledger/lists/TransactionsListViewController.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Touch.h"
#include "platform/ui/testing/Presentations.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/graphics/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TabBar.h"

namespace orv {
namespace {

using Screen = BaseMainBudgetViewController;
using fnd::testing::utc;

class BudgetChildScreensTest : public testing::BudgetScreenTest {
protected:
    using testing::BudgetScreenTest::BudgetScreenTest;

    BudgetInfoPtr shownRecordOf(const std::shared_ptr<Categories>& category) {
        auto grid = screen->collectionView();
        for (const auto* list : {&grid->budgetArray(), &grid->budgetArrayIncome()}) {
            for (const auto& listed : *list) {
                if (listed->category() == category) {
                    return listed;
                }
            }
        }
        return nullptr;
    }

    std::shared_ptr<TransactionsListViewController> shownList() {
        settleScreen();
        return std::dynamic_pointer_cast<TransactionsListViewController>(
            navigation->topViewController());
    }

    // Whether a transaction saved behind the screen's back makes it load again.
    bool reloadsOnASave() {
        settleScreen();
        const int64_t before = screen->loadsApplied();
        save(garden, 5, testing::kBudgetMarch10, Transaction::kExpense);
        settleScreen();
        return screen->loadsApplied() > before;
    }
};

// While a category's list shows, saves there patch the screen instead of reloading it; closing
// the list's popover, an automatic transaction or the next appearance turn reloads back on.
TEST_F(BudgetChildScreensTest, TheListOfACategoryPausesTransactionObserving) {
    fillMarch();
    showScreen();
    ASSERT_TRUE(screen->observesTransactions());
    EXPECT_TRUE(reloadsOnASave());
    struct Case {
        const char* name;
        std::function<void(TransactionsListViewController&)> resume;
    };
    const std::vector<Case> cases = {
        {"the popover closed from outside", [this](TransactionsListViewController&) {
             screen->closeTransactionPopover();
         }},
        {"the next appearance", [this](TransactionsListViewController&) {
             popToScreen();
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        screen->collectionView()->containerBudget = shownRecordOf(garden);
        screen->openTransactions();
        EXPECT_TRUE(screen->openShowTransactionsController());
        auto list = shownList();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->category(), garden);
        EXPECT_EQ(list->period(), screen->period());
        EXPECT_FALSE(screen->observesTransactions());
        EXPECT_FALSE(reloadsOnASave());
        each.resume(*list);
        EXPECT_TRUE(screen->observesTransactions());
        EXPECT_TRUE(reloadsOnASave());
        popToScreen();
    }
}

// A save handed over by the list patches the tile's fact with no load.
TEST_F(BudgetChildScreensTest, ASaveFromTheListPatchesTheTile) {
    fillMarch();
    showScreen();
    screen->collectionView()->containerBudget = shownRecordOf(garden);
    screen->openTransactions();
    auto list = shownList();
    ASSERT_TRUE(list);
    const int64_t loads = screen->loadsApplied();
    const double before = shownRecordOf(garden)->factSum();
    auto added = save(garden, 7, testing::kBudgetMarch10, Transaction::kExpense);
    screen->changeHistogramArrayAfterSaveTransaction(added, nullptr);
    settleScreen();
    EXPECT_EQ(screen->loadsApplied(), loads);
    EXPECT_DOUBLE_EQ(shownRecordOf(garden)->factSum(), before + 7);
    EXPECT_DOUBLE_EQ(shownRecordOf(garden)->factSum(), plainSum("st.categoryPrimaryKey = '" +
                                                                garden->primaryKey() + "'"));
}

// The uncategorized tile's list clears the open record; a list that closes empty drops the tile
// that only stood for its category.
TEST_F(BudgetChildScreensTest, TheUncategorizedListAndAnEmptyListsClose) {
    fillMarch();
    showScreen();
    auto uncategorized = Categories::create();
    uncategorized->setForUncategorized(true);
    uncategorized->setHidden(true);
    screen->collectionView()->containerBudget = std::make_shared<BudgetInfo>(uncategorized);
    screen->openTransactions();
    auto list = shownList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->category(), uncategorized);
    EXPECT_FALSE(screen->collectionView()->containerBudget);
    popToScreen();

    // A tile without plan whose only transaction went: the list closes empty.
    auto taxes = named(categories->arrayOutcomeCategory(), "Investments");
    ASSERT_TRUE(taxes);
    auto lone = save(taxes, 12, testing::kBudgetMarch10, Transaction::kExpense);
    screen->reloadData();
    settleScreen();
    ASSERT_TRUE(shownRecordOf(taxes));
    screen->collectionView()->containerBudget = shownRecordOf(taxes);
    screen->openTransactions();
    list = shownList();
    ASSERT_TRUE(list);
    // The list's delete, as it reaches the screen: the row goes and the screen patches its tile
    // to 0.
    ASSERT_TRUE(provider->getLogic<TransactionLogic>()->deleteTransaction(lone));
    screen->changeHistogramArrayAfterSaveTransaction(nullptr, lone);
    list->reloadData();
    // The list loads on its own queue: wait for every queue, then for the screen's.
    ASSERT_TRUE(fnd::testing::settleQueues());
    settleScreen();
    ASSERT_TRUE(list->isEmpty());
    ASSERT_TRUE(shownRecordOf(taxes));
    EXPECT_DOUBLE_EQ(shownRecordOf(taxes)->factSum(), 0);
    list->cancelButtonClick();
    EXPECT_FALSE(shownRecordOf(taxes));
}

// The plan editor gets the open record, the period, the add flag and a copy of the tapped row;
// its close (while editing a flow's header) brings the header's content type back.
TEST_F(BudgetChildScreensTest, TheEditorIsConfiguredAndItsCloseRestoresTheContent) {
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();
    grid->containerBudget = shownRecordOf(garden);
    screen->setAddBudget(true);
    screen->openBudgetEditController();
    settleScreen();
    auto editor = std::dynamic_pointer_cast<BudgetEditViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->budgetInfo(), grid->containerBudget);
    EXPECT_EQ(editor->period(), screen->period());
    EXPECT_TRUE(editor->addBudgetMode());
    EXPECT_FALSE(screen->addBudget());
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int64_t type;
    };
    const std::vector<Case> cases = {
        {"no header", [] {}, Screen::kContentNone},
        {"the income header",
         [this, grid] { grid->headerBudget = shownRecordOf(salary); }, Screen::kContentIncomeHeader},
        {"a parent", [this, grid] { grid->parentContainerBudget = shownRecordOf(garden); },
         Screen::kContentParent},
    };
    screen->setEditMode(true, false);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.arrange();
        screen->setBudgetContentType(Screen::kContentCategory);
        grid->containerBudget = shownRecordOf(garden);
        screen->openBudgetEditController();
        settleScreen();
        auto shown = std::dynamic_pointer_cast<BudgetEditViewController>(navigation->topViewController());
        ASSERT_TRUE(shown);
        shown->cancelButtonTap();
        settleScreen();
        EXPECT_EQ(screen->budgetContentType(), each.type);
    }
    grid->headerBudget.reset();
    grid->parentContainerBudget.reset();
}

// Peeks show the list of the tile under the finger, none over an empty place or while a
// category is open; a commit pushes it.
TEST_F(BudgetChildScreensTest, APeekShowsTheTilesTransactions) {
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();
    auto path = grid->indexPathForItem(garden);
    ASSERT_TRUE(path);
    auto cell = grid->cellForItemAtIndexPath(*path);
    ASSERT_TRUE(cell);
    auto source = screen->view();
    ui::PreviewingContext context(screen, source);
    const fnd::Rect frame = cell->convertRectToView(cell->bounds(), source.get());
    const fnd::Point centre{frame.origin.x + frame.width() / 2, frame.origin.y + frame.height() / 2};
    auto peek = screen->previewingContextViewControllerForLocation(context, centre);
    auto list = std::dynamic_pointer_cast<TransactionsListViewController>(peek);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->category(), garden);
    EXPECT_TRUE(list->isPreviewing());
    EXPECT_EQ(context.sourceRect(), frame);
    EXPECT_FALSE(grid->containerBudget);
    screen->previewingContextCommitViewController(context, *list);
    EXPECT_FALSE(list->isPreviewing());
    EXPECT_TRUE(list->isCommitFromPreviewing());
    settleScreen();
    EXPECT_EQ(navigation->topViewController(), list);
    popToScreen();
    // Nothing under the finger, or a category open.
    EXPECT_FALSE(screen->previewingContextViewControllerForLocation(context, {-50, -50}));
    grid->containerBudget = shownRecordOf(sports);
    EXPECT_FALSE(screen->previewingContextViewControllerForLocation(context, centre));
    grid->containerBudget.reset();
}

// Asks the screen about each touch and keeps the touches asked about.
class RecordingTouchFilter : public ui::GestureRecognizerDelegate {
public:
    explicit RecordingTouchFilter(std::shared_ptr<Screen> screen) : screen_(std::move(screen)) {}
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer,
                                             const ui::Touch& touch) override {
        touches.push_back(touch.self<ui::Touch>());
        answers.push_back(screen_->gestureRecognizerShouldReceiveTouch(recognizer, touch));
        return answers.back();
    }
    std::vector<std::shared_ptr<ui::Touch>> touches;
    std::vector<bool> answers;

private:
    std::shared_ptr<Screen> screen_;
};

// Touches reach the screen's recognisers only while it is on top, never on a control.
TEST_F(BudgetChildScreensTest, TheTouchFilter) {
    fillMarch();
    showScreen();
    auto filter = std::make_shared<RecordingTouchFilter>(screen);
    auto recognizer = ui::create<ui::TapGestureRecognizer>();
    int taps = 0;
    recognizer->addAction([&taps](ui::GestureRecognizer&) { ++taps; });
    recognizer->setDelegate(filter);
    auto plain = ui::create<ui::View>(fnd::Rect(10, 200, 60, 60));
    auto button = ui::create<ui::Button>(fnd::Rect(100, 200, 60, 60));
    screen->view()->addSubview(plain);
    screen->view()->addSubview(button);
    screen->view()->addGestureRecognizer(recognizer);
    ui::input::tap(plain);
    ui::input::tap(button);
    settleScreen();
    ASSERT_EQ(filter->answers.size(), 2U);
    EXPECT_TRUE(filter->answers[0]);
    EXPECT_FALSE(filter->answers[1]);
    EXPECT_EQ(taps, 1);
    // With the list on top, not even the plain view's touch counts.
    screen->collectionView()->containerBudget = shownRecordOf(garden);
    screen->openTransactions();
    settleScreen();
    EXPECT_FALSE(screen->gestureRecognizerShouldReceiveTouch(*recognizer, *filter->touches[0]));
    popToScreen();
    EXPECT_TRUE(screen->gestureRecognizerShouldReceiveTouch(*recognizer, *filter->touches[0]));
}

// On a phone the period segue presents the period settings in their own navigation
// controller, started from the screen's period; Cancel changes nothing, a period picked there
// reloads the figures for it, and the settings close themselves both times.
TEST_F(BudgetChildScreensTest, ThePeriodSegueOpensThePeriodSettings) {
    fillMarch();
    showScreen();
    const fnd::Date march = *screen->period()->startDate();
    // Whatever the screen's stack presents, wherever the presentation landed.
    auto presentedNow = [&]() -> std::shared_ptr<ui::ViewController> {
        for (const std::shared_ptr<ui::ViewController>& holder :
             {std::static_pointer_cast<ui::ViewController>(screen),
              std::static_pointer_cast<ui::ViewController>(navigation),
              std::static_pointer_cast<ui::ViewController>(tabs)}) {
            if (auto shown = holder->presentedViewController()) {
                return shown;
            }
        }
        return nullptr;
    };
    struct Step {
        const char* name;
        bool pick;
    };
    for (const Step step : {Step{"cancel", false}, Step{"pick April", true}}) {
        SCOPED_TRACE(step.name);
        screen->periodTap();
        settleScreen();
        auto presented = std::dynamic_pointer_cast<ui::NavigationController>(presentedNow());
        ASSERT_TRUE(presented);
        auto settings = std::dynamic_pointer_cast<BudgetSettingsFilterPeriodViewController>(
            presented->topViewController());
        ASSERT_TRUE(settings);
        ASSERT_TRUE(settings->period().startDate());
        EXPECT_EQ(*settings->period().startDate(), march);
        const int64_t loads = screen->loadsApplied();
        const auto before = screen->period();
        if (step.pick) {
            settings->pickStartDate(fnd::Date(testing::kBudgetAprilStart));
            settings->doneButtonTap();
        } else {
            settings->cancelButtonTap();
        }
        settleScreen();
        ui::testing::advance(1);
        settleScreen();
        EXPECT_FALSE(presentedNow());
        if (step.pick) {
            EXPECT_GT(screen->loadsApplied(), loads);
            ASSERT_TRUE(screen->period()->startDate());
            EXPECT_EQ(*screen->period()->startDate(), fnd::Date(testing::kBudgetAprilStart));
        } else {
            EXPECT_EQ(screen->loadsApplied(), loads);
            EXPECT_EQ(screen->period(), before);
        }
    }
}

class BudgetPadChildScreensTest : public BudgetChildScreensTest {
protected:
    BudgetPadChildScreensTest() : BudgetChildScreensTest(ui::Environment::pad()) {}
};

// On a tablet the editor is a popover from the anchor over the dimmed screen; the list's popover
// closed from outside turns transaction observing back on and forgets the popover.
TEST_F(BudgetPadChildScreensTest, ChildrenArePopoversOverTheDimmedScreen) {
    fillMarch();
    auto shown = showScreen<MainBudgetViewController_iPad>();
    auto grid = shown->collectionView();
    grid->containerBudget = shownRecordOf(garden);
    shown->openBudgetEditController();
    settleScreen();
    auto popover = shown->ovPopoverController();
    ASSERT_TRUE(popover);
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(
        popover->presentedViewController());
    ASSERT_TRUE(presented);
    auto editor = std::dynamic_pointer_cast<BudgetEditViewController>(presented->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(popover->sourceView(), shown->anchorPopoverView());
    EXPECT_EQ(editor->preferredContentSize(), fnd::Size(375, 562));
    EXPECT_LT(navigation->view()->alpha(), 1.0);
    editor->cancelButtonTap();
    settleScreen();
    EXPECT_DOUBLE_EQ(navigation->view()->alpha(), 1.0);

    grid->containerBudget = shownRecordOf(garden);
    shown->openTransactions();
    settleScreen();
    popover = shown->ovPopoverController();
    ASSERT_TRUE(popover);
    EXPECT_FALSE(shown->observesTransactions());
    ASSERT_TRUE(ui::testing::tapOutsidePopover());
    settleScreen();
    EXPECT_TRUE(shown->observesTransactions());
    EXPECT_FALSE(shown->ovPopoverController());
    EXPECT_FALSE(shown->openShowTransactionsController());
    EXPECT_DOUBLE_EQ(navigation->view()->alpha(), 1.0);
}

// On a tablet the period title opens the period settings in a popover pointing up at it over
// the dimmed screen; a period picked there reloads the figures for it and the dim goes.
TEST_F(BudgetPadChildScreensTest, TheTitleOpensThePeriodSettingsAsAPopover) {
    fillMarch();
    auto shown = showScreen<MainBudgetViewController_iPad>();
    auto title = shown->titleButton();
    ASSERT_TRUE(title);
    ui::input::tap(title);
    settleScreen();
    EXPECT_FALSE(title->isOpened());
    auto popover = shown->ovPopoverController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->sourceView(), title);
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Up);
    auto presented =
        std::dynamic_pointer_cast<ui::NavigationController>(popover->presentedViewController());
    ASSERT_TRUE(presented);
    auto settings = std::dynamic_pointer_cast<BudgetSettingsFilterPeriodViewController>(
        presented->topViewController());
    ASSERT_TRUE(settings);
    EXPECT_LT(navigation->view()->alpha(), 1.0);
    const int64_t loads = shown->loadsApplied();
    settings->pickStartDate(fnd::Date(testing::kBudgetAprilStart));
    settings->doneButtonTap();
    settleScreen();
    EXPECT_GT(shown->loadsApplied(), loads);
    ASSERT_TRUE(shown->period()->startDate());
    EXPECT_EQ(*shown->period()->startDate(), fnd::Date(testing::kBudgetAprilStart));
    EXPECT_DOUBLE_EQ(navigation->view()->alpha(), 1.0);
}

// The tablet's strip behind the tab bar: at the bottom under everything, as high as the tab
// bar, painted with the theme's tab-bar picture again for each theme and size change.
TEST_F(BudgetPadChildScreensTest, TheStripBehindTheTabBarShowsTheThemesPicture) {
    auto shown = showScreen<MainBudgetViewController_iPad>();
    auto strip = shown->tabBarBackgroundView();
    ASSERT_TRUE(strip);
    ASSERT_FALSE(shown->view()->subviews().empty());
    EXPECT_EQ(shown->view()->subviews().front(), strip);
    EXPECT_FALSE(strip->isUserInteractionEnabled());
    auto bar = UIKitEnvironment::shared()->currentTabBar();
    const double tabHeight = bar && !bar->isHidden() ? bar->frame().height() : 0.0;
    ASSERT_TRUE(shown->tabBarBackgroundHeight());
    EXPECT_DOUBLE_EQ(shown->tabBarBackgroundHeight()->constant(), tabHeight);
    shown->view()->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(strip->frame().origin.y + strip->frame().height(),
                     shown->view()->bounds().height());
    EXPECT_DOUBLE_EQ(strip->frame().width(), shown->view()->bounds().width());

    const auto painted = [&]() -> std::shared_ptr<const cg::Image> {
        const auto color = strip->backgroundColor();
        return color ? color->patternImage() : nullptr;
    };
    auto first = painted();
    ASSERT_TRUE(first) << "a pattern of the tab-bar picture";
    EXPECT_GE(first->size().height, 49);
    shown->applyTheme();
    auto themed = painted();
    ASSERT_TRUE(themed);
    EXPECT_NE(themed, first) << "painted again for the theme";
    shown->viewWillTransitionToSize(fnd::Size(1024, 768), nullptr);
    ASSERT_TRUE(painted());
    EXPECT_NE(painted(), themed) << "painted again for the new size";
}

}  // namespace
}  // namespace orv
