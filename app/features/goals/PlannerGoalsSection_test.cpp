// The phone planner's goals section with the goals library's header and hint row, on the
// fixture profile: the header's form as the badge and the goals change, the hint row's text
// and the editor its tap opens, and both views after a change of theme.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/goals/GoalsSectionHeaderView.h"
#include "app/domain/goals/GoalsSectionHintCell.h"
#include "app/features/goals/GoalViewController.h"
#include "app/features/goals/testing/GoalScreensTestFixture.h"
#include "app/features/planner/MainBillsViewController.h"
#include "app/kit/services/PlannerHooks.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/kit/services/BadgeManager.h"
#include "app/kit/services/OVBadgeLabel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

class PlannerGoalsSectionTest : public testing::GoalScreensTest {
protected:
    void SetUp() override {
        GoalScreensTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The planner's transaction rows, as the application registers them.
        PlannerRows::registerServices();
        badges = BadgeManager::sharedManager();
        ASSERT_TRUE(badges);
        badgeBefore = badges->showBadgeNewGoals();
    }
    void TearDown() override {
        if (badges) {
            badges->setShowBadgeNewGoals(badgeBefore);
        }
        screen.reset();
        root.reset();
        tabs.reset();
        ui::testing::runUntilIdle();
        uiScope.shell().setWindow(nullptr);
        window.reset();
        fnd::testing::settleQueues();
        GoalScreensTest::TearDown();
    }

    // The planner as the shell makes its tab: the first of two, in a phone's key window.
    void openPlanner() {
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        root = MainBillsViewController::makeTabRoot();
        screen = std::dynamic_pointer_cast<MainBillsViewController>(root->topViewController());
        ASSERT_TRUE(screen);
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers(
            {root, ui::create<ui::NavigationController>(ui::create<ui::ViewController>())}, false);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        uiScope.shell().setWindow(window);
        ui::testing::runUntilIdle();
        screen->startDataProviderObserving();
        settle();
    }
    void settle() {
        EXPECT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return screen->pendingLoads() == 0 && fnd::RunLoop::main().pendingCount() == 0; },
            10));
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    // The goals header as the table shows it, after a reload of the planner.
    std::shared_ptr<GoalsSectionHeaderView> goalsHeader() {
        screen->reloadTableView();
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
        auto table = screen->tableView();
        EXPECT_TRUE(table);
        EXPECT_FALSE(screen->sectionTypes().empty());
        if (!table || screen->sectionTypes().empty()) {
            return nullptr;
        }
        EXPECT_EQ(screen->sectionTypes().front(), MainBillsViewController::kSectionGoals);
        return std::dynamic_pointer_cast<GoalsSectionHeaderView>(table->headerViewForSection(0));
    }
    // "title", "title+badge:<text>" or "title+action:<text>", from what the header shows.
    std::string formOf(const GoalsSectionHeaderView& header) {
        std::string form = header.titleLabel ? header.titleLabel->text() : "?";
        const bool badge = header.badgeLabel && !header.badgeLabel->isHidden();
        const bool action = header.actionButton && !header.actionButton->isHidden();
        if (badge) {
            form += "+badge:" + header.badgeLabel->text();
        }
        if (action) {
            form += "+action:" +
                    header.actionButton->titleForState(ui::ControlStates::Normal).value_or("");
        }
        return form;
    }
    std::shared_ptr<GoalsSectionHintCell> hintCell() {
        auto table = screen->tableView();
        return table ? std::dynamic_pointer_cast<GoalsSectionHintCell>(
                           table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)))
                     : nullptr;
    }
    std::shared_ptr<Goal> storeGoal(double sum) {
        auto goal = goals->createGoalWithType(GoalTypeSavings);
        goal->setSum(sum);
        EXPECT_TRUE(goals->addGoal(goal).ok());
        settle();
        return goal;
    }
    // The editor on top of the planner's stack, closed again by its Cancel.
    std::shared_ptr<GoalViewController> takeEditor() {
        auto editor = std::dynamic_pointer_cast<GoalViewController>(root->topViewController());
        if (editor) {
            ui::testing::tap("goal.cancel");
            ui::testing::runUntilIdle();
            EXPECT_EQ(root->topViewController(), screen);
        }
        return editor;
    }
    static fnd::TextAttributes attributesOf(const fnd::AttributedString& text,
                                            const std::string& part) {
        const auto at = text.string().find(part);
        EXPECT_NE(at, std::string::npos) << part;
        return text.attributesAtIndex(at == std::string::npos ? 0 : at);
    }

    const std::string title = fnd::UnicodeString::uppercase(localizedText("GoalsTitle"));
    const std::string badgeText = fnd::UnicodeString::uppercase(localizedText("NewTitle"));
    const std::string addText = localizedText("AddButtonTitle");

    testing::GoalScreensUIScope uiScope;
    std::shared_ptr<BadgeManager> badges;
    bool badgeBefore = false;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ui::NavigationController> root;
    std::shared_ptr<MainBillsViewController> screen;
};

// The header's form by the new-goals badge and the goals stored: the badge under two rows,
// else "Add" once goals exist, else the title alone. The header's button opens the editor for
// a new savings goal and clears the badge; a header reused for another form runs no old action.
TEST_F(PlannerGoalsSectionTest, TheHeaderTakesItsFormFromTheBadgeAndTheGoals) {
    badges->setShowBadgeNewGoals(false);
    openPlanner();
    ASSERT_EQ(count("SELECT COUNT(*) FROM goal"), 0);

    struct Case {
        bool badge;
        int goalsToAdd;  // stored before the header is read
        std::string form;
    };
    const std::vector<Case> cases = {
        {false, 0, title},
        {true, 0, title + "+badge:" + badgeText},
        {true, 1, title + "+badge:" + badgeText},
        {false, 0, title + "+action:" + addText},
        {true, 1, title + "+action:" + addText},
    };
    int stored = 0;
    for (const auto& c : cases) {
        for (int i = 0; i < c.goalsToAdd; ++i) {
            storeGoal(100 + 100 * stored++);
        }
        badges->setShowBadgeNewGoals(c.badge);
        auto header = goalsHeader();
        ASSERT_TRUE(header) << c.form;
        EXPECT_EQ(formOf(*header), c.form) << "badge " << c.badge << ", goals " << stored;
        EXPECT_EQ(header->frame().size.height, MainBillsViewController::kHeaderHeight);
    }
    // The planner lists the goals the profile holds.
    auto rows = screen->itemsInSection(0);
    ASSERT_TRUE(rows);
    EXPECT_EQ(int64_t(rows->size()), count("SELECT COUNT(*) FROM goal WHERE isCompleted = 0"));

    // "Add" opens the editor for a new savings goal and the badge goes.
    badges->setShowBadgeNewGoals(true);
    auto header = goalsHeader();
    ASSERT_TRUE(header);
    ASSERT_EQ(formOf(*header), title + "+action:" + addText);
    badges->setShowBadgeNewGoals(true);
    header->actionButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ui::testing::runUntilIdle();
    auto editor = takeEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->viewModel()->action(), GoalViewModelActionNew);
    EXPECT_EQ(editor->viewModel()->goalType(), GoalTypeSavings);
    EXPECT_FALSE(badges->showBadgeNewGoals());
    EXPECT_EQ(count("SELECT COUNT(*) FROM goal"), 2);
}

// Without goals the section holds the hint row: the goal icon, the hint and the action text in
// the tint colour after it. A tap on the row opens the editor for a new savings goal; a new
// theme colours the hint, the action text and the header's title anew.
TEST_F(PlannerGoalsSectionTest, TheHintRowShowsTheHintOpensTheEditorAndFollowsTheTheme) {
    badges->setShowBadgeNewGoals(true);
    openPlanner();
    auto cell = hintCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->accessibilityIdentifier(), MainBillsViewController::kGoalsHintIdentifier);
    ASSERT_TRUE(cell->goalImageView && cell->hintTextView);
    // The goal icon is drawn in the tint, as the goal rows draw theirs.
    ASSERT_TRUE(cell->goalImageView->image());
    EXPECT_EQ(cell->goalImageView->image()->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    auto text = cell->hintTextView->attributedText();
    ASSERT_TRUE(text);
    const std::string hint = localizedText("GoalDescriptionShort");
    const std::string action = localizedText("WdigetNoGoalsText");
    EXPECT_EQ(text->string(), hint + " " + action);
    const cg::Color light = UIColorOrvane::budgetLightTextColor();
    const cg::Color tint = *UIColorOrvane::tintColor();
    EXPECT_EQ(attributesOf(*text, hint).foregroundColor, light.rgba());
    EXPECT_EQ(attributesOf(*text, action).foregroundColor, tint.rgba());
    EXPECT_EQ(attributesOf(*text, action).link, action);
    // The row is as tall as the list makes it, and the text stays inside it.
    const fnd::Rect textFrame = cell->hintTextView->frame();
    EXPECT_GE(textFrame.origin.y, 0);
    EXPECT_LE(textFrame.origin.y + textFrame.size.height, cell->contentView()->bounds().height());

    // A new theme: the hint, its action text and the header's title take the new colours.
    const cg::Color darkLight{0.8, 0.8, 0.82, 1};
    const cg::Color darkTint{1, 0.6, 0.1, 1};
    auto dark = uiScope.theme().current();
    dark.colors["budgetLightTextColor"] = darkLight;
    dark.namedColors["tintColor"] = darkTint;
    uiScope.theme().setTheme("theme_9", dark);
    uiScope.theme().switchToTheme("theme_9");
    ui::testing::runUntilIdle();
    cell = hintCell();
    ASSERT_TRUE(cell);
    text = cell->hintTextView->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(attributesOf(*text, hint).foregroundColor, darkLight.rgba());
    EXPECT_EQ(attributesOf(*text, action).foregroundColor, darkTint.rgba());
    EXPECT_EQ(cell->goalImageView->tintColor(), darkTint);
    auto header = goalsHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(formOf(*header), title + "+badge:" + badgeText);
    EXPECT_EQ(header->titleLabel->textColor(), darkTint);

    // A tap on the row: the editor for a new savings goal, the badge cleared, nothing stored.
    ASSERT_TRUE(ui::testing::tap(std::string(MainBillsViewController::kGoalsHintIdentifier)));
    ui::testing::advance(1);
    auto editor = takeEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->viewModel()->action(), GoalViewModelActionNew);
    EXPECT_EQ(editor->viewModel()->goalType(), GoalTypeSavings);
    EXPECT_FALSE(badges->showBadgeNewGoals());
    EXPECT_EQ(count("SELECT COUNT(*) FROM goal"), 0);
    header = goalsHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(formOf(*header), title);
}

}  // namespace
}  // namespace orv
