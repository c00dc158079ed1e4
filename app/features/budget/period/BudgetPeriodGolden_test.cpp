/*
 * Renders two period-picking views inside a real window and compares the pixels with stored
 * images. Each test builds a window and controller tree, brings the view to its open state, lets
 * the main loop go idle, finishes layout and only then takes the picture. The fixture fixes the
 * device environment and theme before any view exists, and the window is a fixture member so that
 * teardown can dismantle it.
 */
#include <gtest/gtest.h>

#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodViewController.h"
#include "app/features/budget/period/testing/BudgetPeriodTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using fnd::testing::utc;

// Rendered with the drawing measurer in the light look theme, on 10 March
// 2025 (en_US): the tablet's settings popover with the begin-date picker
// open, and the phone's drop-down title opened over a screen.
class BudgetPeriodGoldenTest : public testing::BudgetPeriodTest {
protected:
    // The environment is handed to the base fixture so that it is in place before a test creates
    // its window from the current screen bounds.
    explicit BudgetPeriodGoldenTest(const ui::Environment& environment = ui::Environment::phone())
        : testing::BudgetPeriodTest(Measurer::Drawing, environment) {
        theme().setTheme("look", testing::lookTheme(testing::LookTheme::Light));
    }
    // The controllers and window go first, and the loop then runs whatever their release queued,
    // while the base fixture is still set up. The check covers a test that stopped before creating
    // its window.
    void TearDown() override {
        if (window) {
            window->setRootViewController(nullptr);
        }
        window.reset();
        ui::testing::runUntilIdle();
        testing::BudgetPeriodTest::TearDown();
    }
    std::shared_ptr<ui::Window> window;
};

// The test framework creates fixtures without arguments, so the tablet environment needs a class
// of its own.
class BudgetPeriodPadGoldenTest : public BudgetPeriodGoldenTest {
protected:
    BudgetPeriodPadGoldenTest() : BudgetPeriodGoldenTest(ui::Environment::pad()) {}
};

TEST_F(BudgetPeriodPadGoldenTest, SettingsPopoverWithThePickerOpen) {
    window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
    auto host = ui::create<ViewController>();
    window->setRootViewController(host);
    host->view()->setBackgroundColor(cg::Color(0.85, 0.87, 0.9, 1));
    window->makeKeyAndVisible();
    shell().setWindow(window);
    auto screen = ui::create<BudgetSettingsFilterPeriodViewController>();
    screen->setPeriod(period(4, utc(2025, 3, 1)));
    auto navigation = ui::create<ui::NavigationController>(screen);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    auto anchor = navigation->popoverPresentationController();
    anchor->setSourceView(host->view());
    // The popover points at this rectangle, given in the coordinates of the host's view.
    anchor->setSourceRect(fnd::Rect(300, 40, 40, 10));
    // The picker opens before the popover shows, so that it takes the open size.
    screen->loadViewIfNeeded();
    screen->toggleDatePicker();
    // Opening the picker must already have changed the size on the navigation controller, since
    // that is the controller being presented.
    ASSERT_EQ(navigation->preferredContentSize(), fnd::Size(330, 540));
    // Presented without animation, so the picture shows the final position and not a moment of a
    // transition.
    host->presentViewController(navigation, false, nullptr);
    ui::testing::runUntilIdle();
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath(
                    "app/features/budget/period/testing/goldens/SettingsPopoverPickerOpen.png")));
}

TEST_F(BudgetPeriodGoldenTest, OpenDropDownTitle) {
    window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
    auto screen = ui::create<ViewController>();
    auto navigation = ui::create<ui::NavigationController>(screen);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    shell().setWindow(window);
    ui::testing::runUntilIdle();
    auto title =
        ui::create<BudgetSettingsFilterPeriodNavigationItemTitleView>(fnd::Rect(0, 0, 200, 44));
    // The title view is given its navigation item, the view it opens over and its period before
    // the tap, so that the drop-down opens with all three in place.
    title->setNavigationItem(screen->navigationItem());
    screen->navigationItem()->setTitleView(title);
    title->setContentView(screen->view());
    title->setPeriod(period(4, utc(2025, 3, 1)));
    title->titleButtonClicked();
    ui::testing::runUntilIdle();
    // Completes any layout still outstanding after the loop is idle; otherwise the picture could
    // show old frames.
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3);
    // A missing image ends the test here, because the comparison below dereferences it.
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image,
        cg::testing::sourcePath("app/features/budget/period/testing/goldens/DropDownOpen.png")));
}

}  // namespace
}  // namespace orv
