// The device-to-device screens over the sync settings while the exchange runs beside their
// transitions: what the exchange asks while the browser is still coming up, or an alert is, is
// done once the transition ends, and an alert hidden before it came up never shows.

#include "app/features/account/syncsettings/SyncSettingsPeerScreens.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/peer/PeerID.h"
#include "platform/peer/Session.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class SyncSettingsPeerScreensTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        settings = ui::create<ui::ViewController>();
        navigation = ui::create<ui::NavigationController>(settings);
        testing::setShellRoot(*window, navigation);
        window->makeKeyAndVisible();
        ui::testing::runUntilIdle();
        screens = std::make_shared<SyncSettingsPeerScreens>(navigation);
        browser = std::make_shared<mc::BrowserViewController>(
            "orvane-test", mc::Session::make(mc::PeerID::make("This device")));
    }
    void TearDown() override {
        if (navigation->presentedViewController()) navigation->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        screens.reset();
        browser.reset();
        navigation.reset();
        window.reset();
    }
    // Ten seconds on the clock, a tenth at a time: every transition and every wait for one ends.
    // Each text on show at some step is kept in `seen`.
    void settle() {
        for (int step = 0; step < 100; ++step) {
            ui::testing::advance(0.1);
            for (const auto& text : presentedTexts()) seen.insert(text);
        }
    }
    // What is presented over the settings, bottom first.
    std::vector<std::shared_ptr<ui::ViewController>> presented() const {
        std::vector<std::shared_ptr<ui::ViewController>> chain;
        for (auto over = navigation->presentedViewController(); over; over = over->presentedViewController()) {
            chain.push_back(over);
        }
        return chain;
    }
    std::vector<std::string> presentedTexts() const {
        std::vector<std::string> texts;
        for (const auto& each : presented()) {
            if (auto alert = std::dynamic_pointer_cast<ui::AlertController>(each)) {
                texts.push_back(alert->message().value_or(""));
            } else {
                texts.push_back(each == browser ? "browser" : each->className());
            }
        }
        return texts;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> settings;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<SyncSettingsPeerScreens> screens;
    std::shared_ptr<mc::BrowserViewController> browser;
    std::set<std::string> seen;
};

// What the exchange asks in the same turn as the browser's presentation, or as an alert's, and
// what is on show over the settings once everything has settled.
TEST_F(SyncSettingsPeerScreensTest, WhatTheExchangeAsksDuringATransitionIsDoneOnceItEnds) {
    const std::string success = localizedText("SyncSuccess");
    const std::string question = localizedText("FirstSyncQuestionTitle");
    struct Case {
        const char* name;
        std::function<void(SyncSettingsPeerScreens&)> beside;  // in the browser's first turn
        std::function<void(SyncSettingsPeerScreens&)> later;   // once the browser is up
        std::vector<std::string> shown;
        bool questionNeverShown = false;  // not even for a moment
    };
    const std::vector<Case> cases = {
        {"the exchange ends as the browser comes up",
         [](SyncSettingsPeerScreens& s) { s.showSuccess(); }, nullptr, {success}},
        {"the browser is ended as it comes up",
         [](SyncSettingsPeerScreens& s) { s.dismissBrowser(); }, nullptr, {}},
        {"a question hidden before it came up",
         [](SyncSettingsPeerScreens& s) {
             s.showFirstSyncQuestion([](auto) {});
             s.hideFirstSyncQuestion();
         },
         nullptr, {"browser"}, true},
        {"a question hidden as it comes up, then the outcome",
         nullptr,
         [](SyncSettingsPeerScreens& s) {
             s.showFirstSyncQuestion([](auto) {});
             s.hideFirstSyncQuestion();
             s.showSuccess();
         },
         {success}},
        {"an invitation hidden as it comes up",
         nullptr,
         [](SyncSettingsPeerScreens& s) {
             s.showInvitation("Other", "123456", [](bool) {});
             s.hideInvitation();
         },
         {"browser"}},
        {"a question that stays",
         nullptr, [](SyncSettingsPeerScreens& s) { s.showFirstSyncQuestion([](auto) {}); },
         {"browser", question}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens = std::make_shared<SyncSettingsPeerScreens>(navigation);
        seen.clear();
        screens->presentBrowser(browser);
        ASSERT_TRUE(browser->isBeingPresented() || browser->presentingViewController()) << "no browser";
        if (c.beside) c.beside(*screens);
        if (c.later) {
            settle();
            ASSERT_EQ(presentedTexts(), std::vector<std::string>{"browser"});
            c.later(*screens);
        }
        settle();
        EXPECT_EQ(presentedTexts(), c.shown);
        if (c.questionNeverShown) EXPECT_EQ(seen.count(question), 0u) << "the hidden question showed";
        if (navigation->presentedViewController()) navigation->dismissViewControllerAnimated(false, nullptr);
        settle();
        ASSERT_TRUE(presented().empty());
    }
}

}  // namespace
}  // namespace orv
