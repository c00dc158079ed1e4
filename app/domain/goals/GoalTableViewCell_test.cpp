/*
 * Builds goal rows from their layout and checks the texts, colours, swipe buttons and drawing they
 * show. The fixture first pins the theme, the clock and the locale, because what a row shows
 * depends on them. goal() makes a goal with its accounts and categories already chosen, row()
 * configures and lays out a cell for it, and buttonTypes() reads the swipe panel back by tag. The
 * tests go through a reached goal and the reuse of its cell, a theme change, goals still waiting
 * for a selection, and a stored picture of four rows.
 */
#include "app/domain/goals/GoalTableViewCell.h"

#include <gtest/gtest.h>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/domain/goals/ColorFactory.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalTableCellViewModel.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Balance.h"
#include "app/kit/charts/BudgetArcView.h"
#include "app/kit/charts/testing/ChartColors.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

using fnd::testing::utc;

class GoalCellTest : public testing::UIKitTest {
protected:
    // The clock stands at 10 March 2024, noon UTC, before the body runs, since dates_ is a member.
    // Within the body setTheme has to come first: the colours after it are written into the
    // current theme and would otherwise land in the one it replaces.
    GoalCellTest() : UIKitTest(Measurer::Drawing), dates_("UTC", "en_US", utc(2024, 3, 10, 12)) {
        theme().setTheme("look", testing::lookTheme(testing::LookTheme::Light));
        testing::ChartColors::install(theme());
        theme().current().colors["neutralValueColor"] = cg::Color(0.45, 0.45, 0.5);
        theme().current().colors["budgetLightTextColor"] = cg::Color(0.6, 0.6, 0.65);
        theme().current().colors["positiveFillColor"] = cg::Color(0.8, 0.93, 0.83);
        theme().current().colors["negativeFillColor"] = cg::Color(0.97, 0.83, 0.83);
        // The locale service is shared by the whole process, so the fixture sets it here and takes
        // it out again in the destructor.
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
        euro = Currency::create();
        euro->setKey("EUR");
        euro->setSymbol("€");
    }
    // Clears the shared service so that the fixed locale does not reach tests that run later in
    // the same process.
    ~GoalCellTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    // One balance and the all-categories flag are both set, so a goal of any type has something
    // selected and the row takes its normal state. A test of the needs-to-select state has to
    // clear both.
    std::shared_ptr<Goal> goal(GoalType type, double sum, double achieved) {
        auto made = Goal::create();
        made->setType(type);
        made->setSum(sum);
        made->setAchievementSum(achieved);
        made->setCurrency(euro);
        made->setImageName("1661");
        made->setCreationDate(utc(2024, 1, 10));
        made->setBalances({Balance::create()});
        made->setIsAllCategories(true);
        made->setPeriodicityType(GoalPeriodicityTypeMonth);
        return made;
    }
    // Each call loads a new cell and wraps the goal in a new view model, which the cell keeps. The
    // layout pass at the end matters to tests that read frames, such as the icon's width against
    // the ring's.
    std::shared_ptr<GoalTableViewCell> row(const std::shared_ptr<Goal>& g) {
        auto cell = ui::Layouts::firstOfClass<GoalTableViewCell>(GoalTableViewCell::kClassName);
        EXPECT_TRUE(cell);
        cell->configureWithGoalViewModel(std::make_shared<GoalTableCellViewModel>(g), true);
        cell->layoutIfNeeded();
        return cell;
    }
    // Tags are collected in panel order, so comparing the result checks the order of the buttons
    // as well as which ones are there.
    static std::vector<int64_t> buttonTypes(const GoalTableViewCell& cell) {
        std::vector<int64_t> types;
        for (const auto& button : cell.rightButtonsPanel->buttons()) {
            types.push_back(button->tag());
        }
        return types;
    }
    // One currency object serves all goals of a test.
    std::shared_ptr<Currency> euro;

private:
    fnd::testing::DateEnvironment dates_;
};

// The expected texts come from a second view model over the same goal, so this checks that each
// label gets the right string, not how the string is worded. The goal has 1250 of 1000 and an
// achievement date five days before the pinned now.
TEST_F(GoalCellTest, NormalStateShowsTheRowTexts) {
    auto saved = goal(GoalTypeSavings, 1000, 1250);
    saved->setName("Holiday");
    saved->setAchievementDate(utc(2024, 3, 5));
    auto cell = row(saved);
    GoalTableCellViewModel model(saved);
    EXPECT_EQ(cell->title->text(), "Holiday");
    EXPECT_EQ(cell->subtitle->text(), model.subtitleString());
    EXPECT_EQ(cell->currentSumLabel->text(), model.currentSumStringForNormalState());
    EXPECT_EQ(cell->totalSumLabel->text(), model.totalSumStringForNormalState());
    EXPECT_EQ(cell->currentSumLabel->textColor(),
              *ColorFactory::colorWithType(ColorType::positive));
    EXPECT_FALSE(cell->subtitleImage->isHidden());
    EXPECT_TRUE(cell->subtitleImage->image());
    // Reached: complete, info, copy and delete.
    EXPECT_EQ(buttonTypes(*cell), (std::vector<int64_t>{1, 4, 5, 7}));
    // The ring draws 2 points wide; a standard icon sits 8 points inside it.
    EXPECT_EQ(cell->arcView->customBorderWidth(), 2.0);
    // 1250 / 1000 gives 1.25: the share is not cut off at a full ring.
    EXPECT_NEAR(cell->arcView->procent(), 1.25, 1e-6);
    EXPECT_EQ(cell->goalImageView->frame().size.width, cell->arcView->frame().size.width - 16);

    // Reused for a goal that is not reached: no complete button, no mark.
    auto open = goal(GoalTypeSavings, 1000, 200);
    open->setAchievementSumForLastPeriod(50.0);
    // The same cell goes through the reuse steps in the order a table takes, so anything left from
    // the reached goal would show up here: the panel must shrink from 1, 4, 5, 7 to 4, 5, 7.
    cell->prepareForReuse();
    cell->configureWithGoalViewModel(std::make_shared<GoalTableCellViewModel>(open), true);
    EXPECT_EQ(buttonTypes(*cell), (std::vector<int64_t>{4, 5, 7}));
    EXPECT_TRUE(cell->subtitleImage->isHidden());
}

// The sliding content hides the buttons beneath it in the theme's surface colour: white in a
// light theme, the dark surface in a dark one, again after a theme change.
TEST_F(GoalCellTest, TheSlidingContentTakesTheThemeSurface) {
    auto cell = row(goal(GoalTypeSavings, 1000, 200));
    EXPECT_EQ(cell->cellContentView->backgroundColor(), cg::Color::white());
    const cg::Color surface(42 / 255.0, 49 / 255.0, 66 / 255.0, 1);
    // Changing the colour alone does not touch the existing cell; applyTheme makes it read the
    // theme again, with no new configure call.
    theme().current().colors["popoverColor"] = surface;
    cell->applyTheme();
    EXPECT_EQ(cell->cellContentView->backgroundColor(), surface);
    // A row loaded after the change must have the new surface without a separate applyTheme call
    // from the test.
    EXPECT_EQ(row(goal(GoalTypeSavings, 1000, 200))->cellContentView->backgroundColor(), surface);
}

// Which selection is missing depends on the type: accounts for savings, liabilities for debts,
// categories for expenses. With nothing to measure yet, the subtitle asks for the selection and
// both amounts stay hidden.
TEST_F(GoalCellTest, NeedsToSelectStateHidesTheAmounts) {
    struct Case {
        GoalType type;
        const char* subtitle;
    } cases[] = {{GoalTypeSavings, "Select accounts to save in"},
                 {GoalTypeLiabilities, "Select liabilities to pay off"},
                 {GoalTypeReduceExpenses, "Select categories to track"}};
    for (const Case& c : cases) {
        auto empty = goal(c.type, 100, 0);
        // Undoes both defaults of goal(), so the same goal setup is incomplete for balance types
        // and for the category type alike.
        empty->setBalances({});
        empty->setIsAllCategories(false);
        auto cell = row(empty);
        EXPECT_EQ(cell->subtitle->text(), c.subtitle);
        EXPECT_TRUE(cell->currentSumLabel->isHidden());
        EXPECT_TRUE(cell->totalSumLabel->isHidden());
        EXPECT_TRUE(cell->subtitleImage->isHidden());
        // No name was set, so the title shown is the one the goal supplies by itself.
        EXPECT_EQ(cell->title->text(), empty->title());
    }
}

// Four rows, one of each type, drawn as the planner shows them (looked at when written).
TEST_F(GoalCellTest, FourRowsMatchTheirPicture) {
    // Achieved over target is 1.25, 0.75, 1.3 and 0.6 for the four goals, so the picture holds
    // rows on both sides of the target.
    auto saved = goal(GoalTypeSavings, 1000, 1250);
    saved->setName("Holiday");
    saved->setAchievementDate(utc(2024, 3, 5));
    auto debt = goal(GoalTypeLiabilities, 800, 600);
    debt->setName("Car loan");
    debt->setAchievementSumForLastPeriod(-50.0);
    auto spending = goal(GoalTypeReduceExpenses, 400, 520);
    auto income = goal(GoalTypeIncreaseIncome, 3000, 1800);
    // Four rows of 64 points make the window 256 points high, with no space left below the last
    // one.
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 4 * GoalTableViewCell::kRowHeight));
    window->setBackgroundColor(cg::Color::white());
    window->makeKeyAndVisible();
    double y = 0;
    for (const auto& g : {saved, debt, spending, income}) {
        auto cell = row(g);
        // row() has already laid the cell out at its own size, so the new frame needs the second
        // layout pass below. The rows start at y = 0, 64, 128 and 192.
        cell->setFrame({0, y, 320, GoalTableViewCell::kRowHeight});
        window->addSubview(cell);
        cell->layoutIfNeeded();
        // The row's own colours survive its joining the window.
        EXPECT_EQ(cell->currentSumLabel->textColor(),
                  *ColorFactory::colorWithType(
                      GoalTableCellViewModel(g).currentSumColorTypeForNormalState()));
        y += GoalTableViewCell::kRowHeight;
    }
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 2, true);
    // Stops the test here if nothing was drawn, because the comparison dereferences the image.
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/domain/goals/testdata/GoalRows.png")));
    // Takes back makeKeyAndVisible, so the window does not stay on show after the test.
    window->setHidden(true);
}

}  // namespace
}  // namespace orv
