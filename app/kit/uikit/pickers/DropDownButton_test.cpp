/*
 * Drives a DropDownButton with simulated taps in a 400 by 600 window and checks the inline list,
 * the popover and what choosing a row does. The fixture builds a screen with a content view and
 * the button, with the second of three items selected, and one object serves as data source and
 * delegate. Tests that change the theme or the environment call build() again afterwards, so that
 * the views are made under the new settings. Taps are followed by runUntilIdle, which lets
 * animations and their completion handlers finish before the checks.
 */
#include "app/kit/uikit/pickers/DropDownButton.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Plays both roles and counts the reported changes. The button holds it weakly in both, so the
// fixture's items_ is what keeps it alive.
class DropDownItems : public DropDownButtonDataSource, public DropDownButtonDelegate {
public:
    std::vector<std::string> titles{"Day", "Week", "Month"};
    int changes = 0;

    int64_t numberOfItemsInDropDownButton(DropDownButton&) override {
        return int64_t(titles.size());
    }
    std::string dropDownButtonTitleForItemAtIndex(DropDownButton&, int64_t index) override {
        // Has no range check: an index past the titles would read outside the vector, so the
        // button must never ask for one.
        return titles[size_t(index)];
    }
    cg::ImagePtr dropDownButtonImageForItemAtIndex(DropDownButton&, int64_t) override {
        return nullptr;
    }
    void dropDownButtonSelectedIndexChanged(DropDownButton&) override { ++changes; }
};

class DropDownButtonTest : public testing::UIKitTest {
protected:
    void SetUp() override { build(); }

    // Makes a fresh window, screen and button but keeps items_, so the change count carries over
    // from an earlier build.
    void build() {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 400, 600));
        screen_ = ui::create<ViewController>();
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
        // The button, at y 40 to 70, lies above this view and outside it. It is therefore neither
        // dimmed nor covered by the overlay, and a second tap can reach it while the list is open.
        content_ = ui::create<ui::View>(fnd::Rect(0, 100, 400, 400));
        // Stands for the content's other subviews; its opacity shows whether the content is
        // dimmed.
        other_ = ui::create<ui::View>(fnd::Rect(0, 0, 400, 40));
        content_->addSubview(other_);
        screen_->view()->addSubview(content_);
        button_ = ui::create<DropDownButton>(fnd::Rect(10, 40, 120, 30));
        screen_->view()->addSubview(button_);
        button_->setDataSource(items_);
        button_->setDelegate(items_);
        button_->setContentView(content_);
        button_->setViewController(screen_);
        // Set before reloadData, which also builds the title, so the button starts with "Week".
        button_->setSelectedIndex(1);
        button_->reloadData();
        ui::testing::runUntilIdle();
    }

    void chooseRow(int64_t row) {
        auto table = button_->tableView();
        // The rows need their cells in place before one can be tapped.
        table->layoutIfNeeded();
        ui::testing::tapRow(table, ui::IndexPath::forRow(row, 0));
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<DropDownItems> items_ = std::make_shared<DropDownItems>();
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ViewController> screen_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::View> other_;
    std::shared_ptr<DropDownButton> button_;
};

TEST_F(DropDownButtonTest, ShowsTheSelectedTitleWithTheArrowAndNothingPastTheList) {
    EXPECT_EQ(button_->titleForState(ui::ControlStates::Normal), "Week");
    auto arrow = button_->arrowView();
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(arrow->image(), nullptr) << "the picture \"arrow-down\"";
    EXPECT_EQ(arrow->image()->size(), fnd::Size(12, 8));
    EXPECT_EQ(arrow->image()->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(arrow->frame().width(), DropDownButton::kArrowWidth);
    EXPECT_EQ(button_->contentEdgeInsets().right, DropDownButton::kArrowWidth);

    // Three items end at index 2, so 7 must give an empty title without the data source being
    // asked.
    button_->setSelectedIndex(7);
    button_->updateTitle();
    EXPECT_EQ(button_->titleForState(ui::ControlStates::Normal), "");
}

TEST_F(DropDownButtonTest, TheInlineListSlidesOverTheContentCentredAndDimsTheRest) {
    ui::testing::tap(button_);
    ui::testing::runUntilIdle();
    auto table = button_->tableView();
    ASSERT_EQ(table->superview(), content_);
    EXPECT_EQ(button_->overlayView()->superview(), content_);
    // The side margins are (400 - 320) / 2 = 40, and y 0 is the end of the slide that began at
    // -150.
    EXPECT_EQ(table->frame(), fnd::Rect(40, 0, 320, 150)) << "centred, three rows of 50";
    EXPECT_DOUBLE_EQ(other_->alpha(), DropDownButton::kDimmedAlpha);
    // Taps are turned off during the slide, so this also shows that the completion handler ran.
    EXPECT_TRUE(button_->isUserInteractionEnabled());

    // The chosen row shows the check mark; the last row has no bottom line.
    table->layoutIfNeeded();
    auto second = std::dynamic_pointer_cast<BaseTableCell>(
        table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    auto last = std::dynamic_pointer_cast<BaseTableCell>(
        table->cellForRowAtIndexPath(ui::IndexPath::forRow(2, 0)));
    ASSERT_TRUE(second && last);
    EXPECT_NE(second->accessoryView(), nullptr);
    EXPECT_EQ(last->accessoryView(), nullptr);
    EXPECT_EQ(last->titleLabel()->text(), "Month");
    EXPECT_FALSE(UITableViewCellExtensions::bottomSeparator(*second)->isHidden());
    EXPECT_TRUE(UITableViewCellExtensions::bottomSeparator(*last)->isHidden());

    // A second tap on the button closes it and undims the content.
    ui::testing::tap(button_);
    ui::testing::runUntilIdle();
    EXPECT_EQ(table->superview(), nullptr);
    EXPECT_EQ(button_->overlayView()->superview(), nullptr);
    EXPECT_DOUBLE_EQ(other_->alpha(), 1);
}

// The chosen row's check mark is drawn in the theme's tint, as the titles are, in light and
// dark themes alike: it was the picture's own fixed blue, out of place on a dark or a coloured
// theme.
TEST_F(DropDownButtonTest, TheCheckMarkTakesTheThemesTint) {
    // Row 1 is looked at in both themes because build() selects it each time.
    for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
        SCOPED_TRACE(look == testing::LookTheme::Dark ? "dark" : "light");
        theme().setTheme(theme().currentTheme(), testing::lookTheme(look));
        theme().switchToTheme(theme().currentTheme());
        // Takes the previous screen out of its window before build() replaces both.
        window_->setRootViewController(nullptr);
        // Built after the switch, so the new button and its cells read the new theme's tint.
        build();
        ui::testing::tap(button_);
        ui::testing::runUntilIdle();
        auto table = button_->tableView();
        table->layoutIfNeeded();
        auto chosen = std::dynamic_pointer_cast<BaseTableCell>(
            table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
        ASSERT_TRUE(chosen);
        auto mark = chosen->accessoryView();
        ASSERT_TRUE(mark);
        // Checks the colour as drawn, not just the tint property, so an image that ignored its
        // tint would fail.
        testing::expectDrawnInColour(*mark, theme().current().namedColors.at("tintColor"), 21);
        // Closes the list again before the next theme.
        ui::testing::tap(button_);
        ui::testing::runUntilIdle();
    }
}

TEST_F(DropDownButtonTest, ChoosingRowsAndTheOverlay) {
    struct Case {
        const char* name;
        int64_t row;  // -1: tap the overlay instead
        int64_t selected;
        int changes;
        const char* title;
    };
    const Case cases[] = {
        {"another row", 2, 2, 1, "Month"},
        {"the selected row only closes", 1, 1, 0, "Week"},
        {"the dimmed content closes", -1, 1, 0, "Week"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one button, and the first leaves row 2 selected and one change counted.
        // setSelectedIndex changes neither the title nor the count, so the title is renewed by
        // hand.
        items_->changes = 0;
        button_->setSelectedIndex(1);
        button_->updateTitle();
        ui::testing::tap(button_);
        ui::testing::runUntilIdle();
        // Without this check a list that never opened would pass as closed further down.
        ASSERT_NE(button_->tableView()->superview(), nullptr);
        if (c.row < 0) {
            // The overlay fills the content's 400 points of height and the table only the top 150,
            // which leaves overlay below the rows to tap.
            ui::testing::tap(button_->overlayView());
            ui::testing::runUntilIdle();
        } else {
            chooseRow(c.row);
        }
        EXPECT_EQ(button_->tableView()->superview(), nullptr);
        EXPECT_EQ(button_->selectedIndex(), c.selected);
        EXPECT_EQ(items_->changes, c.changes);
        EXPECT_EQ(button_->titleForState(ui::ControlStates::Normal), c.title);
    }
}

TEST_F(DropDownButtonTest, ThePopoverListOpensAndASecondTapClosesIt) {
    // Set before build(), so that the screen is made in a pad's environment, where a popover can
    // stay one.
    setEnvironment(ui::Environment::pad());
    build();
    button_->setShowInPopover(true);
    ui::testing::tap(button_);
    ui::testing::runUntilIdle();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(screen_->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    EXPECT_EQ(navigation->preferredContentSize(), fnd::Size(330, 150));
    EXPECT_TRUE(navigation->isNavigationBarHidden()) << "it stayed a popover";
    // The popover shows the button's own table, not a copy, so chooseRow works on it as it does
    // inline.
    EXPECT_EQ(navigation->topViewController()->view(), button_->tableView());
    EXPECT_EQ(navigation->topViewController()->navigationItem()->title(),
              localizedText("ReportsPageTitle"));

    // The button's own tap while the popover shows closes it.
    button_->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen_->presentedViewController(), nullptr);

    // So does a tap outside the popover.
    ui::testing::tap(button_);
    ui::testing::runUntilIdle();
    ASSERT_NE(screen_->presentedViewController(), nullptr);
    EXPECT_TRUE(ui::testing::tapOutsidePopover());
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen_->presentedViewController(), nullptr);

    // Choosing a row in the popover closes it and reports the change.
    ui::testing::tap(button_);
    ui::testing::runUntilIdle();
    ASSERT_NE(screen_->presentedViewController(), nullptr);
    // Row 0 differs from the selected row 1, so exactly one change is reported; the earlier
    // openings and closings add none.
    chooseRow(0);
    EXPECT_EQ(screen_->presentedViewController(), nullptr);
    EXPECT_EQ(button_->selectedIndex(), 0);
    EXPECT_EQ(items_->changes, 1);
}

TEST_F(DropDownButtonTest, ACompactPopoverShowsFullScreenWithItsBar) {
    auto environment = ui::Environment::pad();
    // A pad with a compact width, as in a narrow split: the popover is still asked for, but it is
    // adapted to full screen.
    environment.horizontalSizeClass = ui::UserInterfaceSizeClass::Compact;
    setEnvironment(environment);
    build();
    button_->setShowInPopover(true);
    ui::testing::tap(button_);
    ui::testing::runUntilIdle();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(screen_->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(navigation->presentationController()->isAdapted());
    // The bar must show here, since it carries the Close button.
    EXPECT_FALSE(navigation->isNavigationBarHidden());
}

TEST_F(DropDownButtonTest, TheButtonDoesNotKeepItsScreenAlive) {
    std::weak_ptr<ViewController> weak = screen_;
    // The window's hold on the screen has to go as well, or the weak pointer could not expire
    // whatever the button does.
    window_->setRootViewController(nullptr);
    screen_->view()->removeFromSuperview();
    // The button outlives the screen on purpose: if it held the screen strongly, the weak pointer
    // would stay valid.
    auto button = button_;
    screen_.reset();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(button->viewController(), nullptr);
}

}  // namespace
}  // namespace orv
