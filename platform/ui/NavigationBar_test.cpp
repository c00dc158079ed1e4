#include "platform/ui/NavigationBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// A pushed screen's bar: a back button on the leading side, two picture-sized items on the
// trailing side, and the title between them.
struct TitledBar {
    std::shared_ptr<Window> window = create<Window>();
    std::shared_ptr<ViewController> screen = create<ViewController>();
    std::shared_ptr<NavigationController> navigation;

    explicit TitledBar(const std::string& title) {
        auto first = create<ViewController>();
        first->setTitle("Reports");
        navigation = create<NavigationController>(first);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        screen->setTitle(title);
        screen->navigationItem()->setRightBarButtonItems(
            {BarButtonItem::itemWithTitle("A", BarButtonItemStyle::Plain),
             BarButtonItem::itemWithTitle("B", BarButtonItemStyle::Plain)});
        navigation->pushViewController(screen, false);
        testing::runUntilIdle();
    }

    NavigationBar& bar() { return *navigation->navigationBar(); }
};

// A title that fits with the same room on both sides is centred; a longer one moves off the
// centre and is shown whole while the room between the items allows, and only a title wider
// than that room is cut; right to left mirrors the placing.
TEST(NavigationBarTest, ATitleIsCentredWhenItFitsAndUsesTheRoomBetweenTheItemsWhenLonger) {
    struct Case {
        const char* title;
        bool rightToLeft;
    };
    for (const Case& c : {Case{"Budget", false}, Case{"Income and expenses report", false},
                          Case{"Income and expenses report", true},
                          Case{"Income and expenses report of every account ever held", false}}) {
        SCOPED_TRACE(std::string(c.title) + (c.rightToLeft ? " rtl" : ""));
        Environment environment = Environment::phone();
        if (c.rightToLeft) {
            environment.layoutDirection = UserInterfaceLayoutDirection::RightToLeft;
        }
        testing::EnvironmentScope scope(environment);
        TitledBar shown(c.title);
        auto& bar = shown.bar();
        const fnd::Rect bounds = bar.bounds();
        const auto title = bar.titleLabel();
        ASSERT_TRUE(title);
        const double wanted = title->sizeThatFits(bounds.size).width;
        const fnd::Rect frame = title->frame();
        // The items the title must stay clear of, in the bar's coordinates.
        double leftEdge = 0;
        double rightEdge = bounds.width();
        for (const auto& view : bar.subviews()) {
            if (view == title || view->isHidden() || view->frame().width() <= 0 ||
                view->frame().height() >= bounds.height() + 1 || view->frame().width() >= bounds.width()) {
                continue;
            }
            if (cg::midX(view->frame()) < bounds.width() / 2) {
                leftEdge = std::max(leftEdge, cg::maxX(view->frame()));
            } else {
                rightEdge = std::min(rightEdge, cg::minX(view->frame()));
            }
        }
        EXPECT_GE(frame.origin.x, leftEdge - 0.5);
        EXPECT_LE(cg::maxX(frame), rightEdge + 0.5);
        const double between = rightEdge - leftEdge;
        if (wanted <= between) {
            EXPECT_GE(frame.width() + 1, wanted) << "shown whole";
        }
        if (wanted <= bounds.width() - 2 * std::max(leftEdge, bounds.width() - rightEdge)) {
            EXPECT_NEAR(cg::midX(frame), bounds.width() / 2, 0.5) << "centred";
        }
    }
}

}  // namespace
}  // namespace ui
