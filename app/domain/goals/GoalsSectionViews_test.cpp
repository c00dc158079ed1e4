/*
 * Checks the goals section's header and hint row as their registered layouts make them, with
 * outlets, theme and actions in place. The header test takes one instance through all three forms
 * and a reuse; the hint test follows one cell from its first text through a theme change to reuse.
 * Both read the results from the views themselves and trigger taps and links in code.
 */
#include "app/domain/goals/GoalsSectionHeaderView.h"
#include "app/domain/goals/GoalsSectionHintCell.h"

#include <gtest/gtest.h>

#include <string>

#include "app/kit/services/PlannerHooks.h"
#include "app/kit/services/OVBadgeLabel.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/AttributedString.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// Gives the current theme two known colours, so that a run of text can be recognised as hint or
// action by its colour alone.
class GoalsSectionViewsTest : public testing::UIKitTest {
protected:
    GoalsSectionViewsTest() {
        // `light` and `tint` are declared further down but already hold their values here, since
        // members are initialised before the constructor's body runs.
        theme().current().colors["budgetLightTextColor"] = light;
        theme().current().namedColors["tintColor"] = tint;
    }
    // The attributes of the run holding `part` of the hint.
    static fnd::TextAttributes attributesOf(const fnd::AttributedString& text,
                                            const std::string& part) {
        const auto at = text.string().find(part);
        EXPECT_NE(at, std::string::npos) << part;
        // If the part is missing, the check above has already failed the test; index 0 just avoids
        // a lookup at npos.
        return text.attributesAtIndex(at == std::string::npos ? 0 : at);
    }

    const cg::Color light{0.5, 0.5, 0.5, 1};
    const cg::Color tint{0.1, 0.4, 0.9, 1};
};

TEST_F(GoalsSectionViewsTest, AReusedHeaderNeverRunsTheOldAction) {
    auto header =
        ui::Layouts::firstOfClass<GoalsSectionHeaderView>(GoalsSectionHeaderView::kClassName);
    // Stops the test here if an outlet is missing, as the lines below dereference all three.
    ASSERT_TRUE(header && header->titleLabel && header->badgeLabel && header->actionButton);
    int taps = 0;
    header->configureWithTitle("GOALS", "Add", [&taps] { ++taps; });
    EXPECT_FALSE(header->actionButton->isHidden());
    EXPECT_TRUE(header->badgeLabel->isHidden());
    EXPECT_EQ(header->actionButton->titleForState(ui::ControlStates::Normal), "Add");
    header->actionButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);

    header->prepareForReuse();
    header->configureWithTitle("GOALS");
    EXPECT_EQ(header->titleLabel->text(), "GOALS");
    EXPECT_TRUE(header->actionButton->isHidden());
    EXPECT_TRUE(header->badgeLabel->isHidden());
    // The event is sent straight to the button, hidden or not. The count staying at 1 therefore
    // shows that the handler itself is gone, not merely that the button is out of reach.
    header->actionButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);

    header->configureWithTitle("GOALS", "NEW");
    EXPECT_FALSE(header->badgeLabel->isHidden());
    EXPECT_EQ(header->badgeLabel->text(), "NEW");
    EXPECT_TRUE(header->actionButton->isHidden());
    // No configure call sets colours, so the tint must come from the theming done when the header
    // was made.
    EXPECT_EQ(header->titleLabel->textColor(), tint);
}

TEST_F(GoalsSectionViewsTest, HintEndsWithTheActionTextAndBracesOfItsOwnSurvive) {
    auto cell = ui::Layouts::firstOfClass<GoalsSectionHintCell>(GoalsSectionHintCell::kClassName);
    ASSERT_TRUE(cell && cell->hintTextView && cell->goalImageView);
    int actions = 0;
    // "{up}" and "{}" look like placeholders; both must come through unchanged, with only the
    // cell's own placeholder replaced.
    auto model = std::make_shared<GoalsSectionHintViewModel>("Save {up} for {}", "Add a goal",
                                                             [&actions] { ++actions; });
    EXPECT_TRUE(model->goalsImage());
    cell->configureWithViewModel(model);
    EXPECT_EQ(cell->goalImageView->image(), model->goalsImage());

    auto text = cell->hintTextView->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "Save {up} for {} Add a goal");
    const auto hint = attributesOf(*text, "Save");
    EXPECT_EQ(hint.foregroundColor, light.rgba());
    EXPECT_FALSE(hint.link);
    const auto action = attributesOf(*text, "Add a goal");
    EXPECT_EQ(action.foregroundColor, tint.rgba());
    EXPECT_EQ(action.link, "Add a goal");

    // The text view neither takes touches nor opens the action's link.
    EXPECT_FALSE(cell->hintTextView->isUserInteractionEnabled());
    auto application = ui::Application::sharedApplication();
    // Counted beforehand because the application object is shared and may already have opened
    // links.
    const size_t opened = application ? application->openedURLs().size() : 0;
    cell->hintTextView->interactWithLinkAtIndex(text->string().find("Add"));
    // Lets queued work finish first, so that a link opened late would still be counted.
    ui::testing::runUntilIdle();
    if (application) {
        EXPECT_EQ(application->openedURLs().size(), opened);
    }
    EXPECT_FALSE(cell->textViewShouldInteractWithURL(*cell->hintTextView, "Add a goal", {},
                                                     ui::TextItemInteraction::InvokeDefaultAction));
    // Neither showing the hint nor driving its link runs the model's action.
    EXPECT_EQ(actions, 0);

    // A new theme colours the texts anew.
    const cg::Color darkLight{0.8, 0.8, 0.8, 1};
    const cg::Color darkTint{1, 0.6, 0.1, 1};
    // A copy of the current theme with only the two tested colours changed.
    auto dark = theme().current();
    dark.colors["budgetLightTextColor"] = darkLight;
    dark.namedColors["tintColor"] = darkTint;
    theme().setTheme("theme_9", dark);
    theme().switchToTheme("theme_9");
    ui::testing::runUntilIdle();
    // The cell is not configured again, so new colours here prove that the theme change alone
    // rebuilt the text.
    text = cell->hintTextView->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(attributesOf(*text, "Save").foregroundColor, darkLight.rgba());
    EXPECT_EQ(attributesOf(*text, "Add a goal").foregroundColor, darkTint.rgba());

    cell->prepareForReuse();
    EXPECT_FALSE(cell->viewModel());
}

}  // namespace
}  // namespace orv
