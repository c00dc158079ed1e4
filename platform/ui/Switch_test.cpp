/*
 * Checks that a switch keeps its fixed size, which events a tap sends and in what order, and that
 * neither setOn nor a tap on a disabled switch sends one.
 */
#include "platform/ui/Switch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

TEST(SwitchTest, ATapTogglesAndSendsValueChangedButCodeDoesNot) {
    testing::EnvironmentScope scope;
    auto window = create<Window>();
    window->makeKeyAndVisible();
    auto toggle = create<Switch>(fnd::Rect(10, 100, 200, 200));
    EXPECT_EQ(toggle->frame(), fnd::Rect(10, 100, 51, 31));  // the platform's size
    window->addSubview(toggle);
    std::vector<std::string> events;
    toggle->addAction(ControlEvent::ValueChanged, [&events](Control& sender) {
        events.push_back(static_cast<Switch&>(sender).isOn() ? "on" : "off");
    });
    toggle->addAction(ControlEvent::TouchUpInside, [&events] { events.push_back("up"); });

    // Turned on from code first, so the tap below turns it off and the first recorded event is
    // "off".
    toggle->setOn(true);
    EXPECT_TRUE(events.empty());
    testing::tap(toggle);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(events, (std::vector<std::string>{"off", "up"}));

    toggle->setEnabled(false);
    testing::tap(toggle);
    EXPECT_FALSE(toggle->isOn());
    // Still the two events of the first tap.
    EXPECT_EQ(events.size(), 2u);
}

}  // namespace
}  // namespace ui
