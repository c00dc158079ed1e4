/*
 * Drives the data request screen through a window and a navigation controller: each case starts
 * the coordinator with a purpose, compares the rows, taps the request button and goes back.
 * Pending UI work is run after these steps, since pushes, sheets and pops are checked by the state
 * they leave in the navigation controller. A case ends on the root screen, so the next one starts
 * from the same stack.
 */
#include "app/features/privacy/consent/GDPRCoordinator.h"

#include <gtest/gtest.h>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

class GDPRRequestScreenTest : public testing::UIKitTest {
protected:
    GDPRRequestScreenTest() {
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        // A plain root controller lies at the bottom of the stack, so a count of 1 means that the
        // pushed screen has been popped.
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        coordinator = std::make_shared<GDPRCoordinator>(navigation);
        ui::testing::runUntilIdle();
    }
    ~GDPRRequestScreenTest() override {
        // A failed assertion can end a test with its sheet still open; it is closed here, before
        // the window goes.
        if (navigation->presentedViewController()) {
            navigation->dismissViewControllerAnimated(false, nullptr);
        }
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<GDPRCoordinator> coordinator;
};

TEST_F(GDPRRequestScreenTest, EachPurposeShowsItsRowsAndOnlySomeHaveTheSheet) {
    const struct {
        int64_t type;
        std::vector<std::string> titles;
        bool sheet;
    } cases[] = {
        {0, {"App analytics"}, true},
        {1, {"iCloud", "iCloud Family Sharing"}, true},
        {2, {}, false},
    };
    for (const auto& c : cases) {
        coordinator->startWithPurpose(c.type);
        ui::testing::runUntilIdle();
        auto screen = std::dynamic_pointer_cast<GDPRViewController>(navigation->topViewController());
        ASSERT_TRUE(screen) << c.type;
        ASSERT_EQ(screen->viewModel()->tableViewRowsCount(), int64_t(c.titles.size()));
        for (size_t row = 0; row < c.titles.size(); ++row) {
            EXPECT_EQ(screen->viewModel()->tableViewTitleForCellInRow(int64_t(row)), c.titles[row]);
        }
        // Tapped for type 2 as well: its model keeps the empty base action, so the button is there
        // but no sheet comes up.
        ASSERT_TRUE(ui::testing::tap("gdpr.request"));
        ui::testing::runUntilIdle();
        auto sheet = std::dynamic_pointer_cast<ui::AlertController>(navigation->presentedViewController());
        EXPECT_EQ(sheet != nullptr, c.sheet) << c.type;
        if (sheet) {
            EXPECT_EQ(sheet->message(), InterfaceLanguage::localizedString("DataProtectionRemoveTitle"));
            // Closed before the back button is tapped, so that the next case doesn't find this
            // sheet still presented.
            navigation->dismissViewControllerAnimated(false, nullptr);
            ui::testing::runUntilIdle();
        }
        ASSERT_TRUE(ui::testing::tap("gdpr.back"));
        ui::testing::runUntilIdle();
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
    }
    // 3 is the first type without a model; nothing is pushed and the root stays alone.
    coordinator->startWithPurpose(3);
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace orv
