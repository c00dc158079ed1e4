/*
 * Checks where the panel puts its buttons in both layout directions, how it tints them by theme,
 * and which action each tap sends. Each test builds its panels through one helper and reaches the
 * buttons by slot. Taps are simulated by sending the control event, so they run through the
 * buttons' real actions to a recording delegate.
 */
#include "extensions/today/views/TodayButtonsPanel.h"

#include <gtest/gtest.h>

#include "extensions/today/views/TodayPalette.h"
#include "extensions/today/views/TodayViewTheme.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/ui/Button.h"

namespace orv::today {
namespace {

// Keeps the actions in the order they arrive, so a test can check both their order and their
// number.
class RecordingPanelDelegate : public TodayButtonsPanelDelegate {
public:
    void buttonsPanel(const TodayTransactionAction& action) override { actions.push_back(action); }
    std::vector<TodayTransactionAction> actions;
};

class ButtonsPanelTest : public testing::TodayViewsTest {
protected:
    // The theme is set before setupButtons because that call reads it for the tints. In the
    // 190-point panel the four buttons span −5 to 195, five points past each side.
    static std::shared_ptr<TodayButtonsPanel> makePanel(int64_t theme) {
        auto panel = ui::create<TodayButtonsPanel>(fnd::Rect(0, 0, 190, 49));
        TodayViewTheme::setTheme(*panel, theme);
        panel->setupButtons();
        return panel;
    }
};

// Left to right: paid, later, info, delete at x = −5 + 50 i; mirrored right to left.
TEST_F(ButtonsPanelTest, ButtonsSitInSlotsMirroredRightToLeft) {
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft);
        ui::Environment environment = ui::Environment::phone();
        environment.layoutDirection = rightToLeft ? ui::UserInterfaceLayoutDirection::RightToLeft
                                                  : ui::UserInterfaceLayoutDirection::LeftToRight;
        // The direction has to be in force before the panel is made, since the buttons are placed
        // during setup. The local variable hides the fixture's member of the same name, hence
        // this->.
        this->environment->setEnvironment(environment);
        auto panel = makePanel(0);
        ASSERT_EQ(panel->subviews().size(), 4u);
        // Mirrored, slot i sits at −5 + 50 × (3 − i): paid at 145, later at 95, info at 45 and
        // delete at −5.
        const double paidX = rightToLeft ? 145 : -5;
        const double deleteX = rightToLeft ? -5 : 145;
        EXPECT_EQ(panel->button(TodayButtonsPanel::kPaid)->frame(), fnd::Rect(paidX, 0, 50, 50));
        EXPECT_EQ(panel->button(TodayButtonsPanel::kLater)->frame().origin.x,
                  rightToLeft ? 95 : 45);
        EXPECT_EQ(panel->button(TodayButtonsPanel::kInfo)->frame().origin.x,
                  rightToLeft ? 45 : 95);
        EXPECT_EQ(panel->button(TodayButtonsPanel::kDelete)->frame().origin.x, deleteX);
        // Added in the order paid, later, info, delete whatever the direction.
        EXPECT_EQ(panel->subviews()[0], panel->button(TodayButtonsPanel::kPaid));
        EXPECT_EQ(panel->subviews()[3], panel->button(TodayButtonsPanel::kDelete));
    }
}

TEST_F(ButtonsPanelTest, PaidTakesItsOwnTintAndTheOthersTheThemesMain) {
    struct Case {
        int64_t theme;
        cg::Color main;
    };
    // The main colours are spelled out and not taken from the palette, so a change to one of them
    // there fails here. Paid's tint is compared with the palette's own answer.
    const Case cases[] = {
        {6, testing::rgb255(245, 105, 145)},
        {2, testing::rgb255(90, 89, 81)},
        {3, testing::rgb255(255, 255, 255)},
        {0, testing::rgb255(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        auto panel = makePanel(c.theme);
        EXPECT_EQ(panel->button(TodayButtonsPanel::kPaid)->tintColor(),
                  todayColor(TodayColorRole::paidButton, c.theme));
        for (auto slot : {TodayButtonsPanel::kLater, TodayButtonsPanel::kInfo,
                          TodayButtonsPanel::kDelete}) {
            EXPECT_EQ(panel->button(slot)->tintColor(), c.main);
            // A tint colours an image only when it is a template, so the rendering mode is checked
            // with it.
            EXPECT_EQ(panel->button(slot)->imageForState(ui::ControlStates::Normal)->renderingMode(),
                      cg::ImageRenderingMode::AlwaysTemplate);
        }
    }
}

TEST_F(ButtonsPanelTest, EachButtonTellsItsActionOnlyToADelegateSet) {
    auto panel = makePanel(0);
    // Without a delegate a tap goes nowhere and breaks nothing.
    panel->button(TodayButtonsPanel::kPaid)->sendActionsForControlEvents(
        ui::ControlEvent::TouchUpInside);
    // The panel keeps its delegate weakly, so this local pointer must outlive the taps; a
    // temporary passed straight to setDelegate would be gone at once.
    auto delegate = std::make_shared<RecordingPanelDelegate>();
    // The buttons already exist at this point, which shows that a delegate set after setup is
    // still told.
    panel->setDelegate(delegate);
    for (auto slot : {TodayButtonsPanel::kPaid, TodayButtonsPanel::kLater,
                      TodayButtonsPanel::kInfo, TodayButtonsPanel::kDelete}) {
        panel->button(slot)->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    }
    const std::vector<TodayTransactionAction> expected{
        TodayTransactionAction::paid(), TodayTransactionAction::later(0),
        TodayTransactionAction::info(), TodayTransactionAction::remove(false)};
    // Comparing the whole list also shows that the earlier tap without a delegate was not stored
    // and delivered later.
    EXPECT_EQ(delegate->actions, expected);
}

}  // namespace
}  // namespace orv::today
