/*
 * Draws the Link screen in four looks and compares each picture with a stored golden image. The
 * fixture sets device, theme, preferences and trusted certificates before it makes the window,
 * because the views made later take them from there. The test then serves a fixed page from a
 * local server, presents the screen, turns the run loop until the page has arrived and draws the
 * window. Certificates and preferences are set for the whole process, so the destructor puts them
 * back for the tests that follow.
 */
#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/banking/plaid-link/OBPlaidLoginViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/web/WebView.h"
#include "platform/web/testing/ScriptedPageServer.h"

namespace orv::banking {
namespace {

// One look: `name` ends the golden's file name and also names the test.
struct LinkLook {
    const char* name;
    bool pad;
    orv::testing::LookTheme theme;
};

// GoogleTest finds this by its name and prints the look as text instead of as raw bytes.
void PrintTo(const LinkLook& look, std::ostream* out) { *out << look.name; }

// The Link page presented full screen over the shell, showing Link's bank list as the
// headless web view lays it out, drawn at the device's scale in the light and the dark look.
class PlaidLinkLookTest : public orv::testing::UIKitTest, public ::testing::WithParamInterface<LinkLook> {
protected:
    PlaidLinkLookTest() : orv::testing::UIKitTest(Measurer::Drawing) {
        if (GetParam().pad) setEnvironment(ui::Environment::pad());
        theme().setTheme("theme_0", orv::testing::lookTheme(GetParam().theme));
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        web::WebViewConfiguration pages;
        pages.trustedCertificatesFile = server.caFile();
        // The screen makes its own web view and is given no configuration, so the server's
        // certificate can reach it only as this default.
        web::WebViewConfiguration::setHostDefault(pages);
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    // Runs even when a failed ASSERT has left the test early, so the screen may still be
    // presented. It is dismissed and the pending work done while the window still exists.
    ~PlaidLinkLookTest() override {
        if (navigation->presentedViewController()) navigation->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        navigation.reset();
        window.reset();
        web::WebViewConfiguration::setHostDefault({});
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }
    ::testing::AssertionResult matches(const std::string& name) {
        window->layoutIfNeeded();
        // Scale 2 for the pad and 3 for the phone: the window of 375 by 667 points becomes 750 by
        // 1334 or 1125 by 2001 pixels.
        auto image = ui::Renderer::imageOfView(*window, GetParam().pad ? 2 : 3, true);
        if (!image) return ::testing::AssertionFailure() << "nothing drawn";
        // For example "PlaidLink-phone-light.png".
        return cg::testing::matchesGolden(*image, cg::testing::sourcePath("app/features/banking/plaid-link/testing/goldens") /
                                                      (name + "-" + GetParam().name + ".png"));
    }

    web::testing::ScriptedPageServer server;
    fnd::testing::SandboxFolder sandbox_;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_P(PlaidLinkLookTest, TheLinkPageWithItsBankList) {
    ASSERT_TRUE(server.running()) << server.startError();
    // The path is the view model's kLinkPath; served elsewhere, the page would not be found. Its
    // title is what the wait below looks for.
    server.setPage("/link/v2/stable/link.html",
                   web::testing::ScriptedPageServer::html(
                       "<!DOCTYPE html><html><head><title>Select your bank</title></head><body>"
                       "<form method=\"get\" action=\"select\"><input type=\"hidden\" name=\"token\" value=\"T\">"
                       "<button name=\"institution_id\" value=\"ins_1\" id=\"ins-ins_1\">Harbor Federal Bank</button>"
                       "<button name=\"institution_id\" value=\"ins_2\" id=\"ins-ins_2\">Lakeside OAuth Bank</button>"
                       "</form><a id=\"exit\" href=\"plaidlink://exit\">Exit</a></body></html>"));
    // The server's port is known only once it runs, so the link host is put together here.
    auto model = std::make_shared<OBPlaidLoginViewModel>(
        "T", OBPlaidLinkAddresses{"127.0.0.1:" + std::to_string(server.port()), server.url("/connect/plaid/")});
    auto screen = ui::create<OBPlaidLoginViewController>();
    screen->setViewModel(model);
    // As the connect flows present it: in a navigation controller of its own with a white
    // background, a black tint and a hidden bar.
    auto wrapper = ui::create<ui::NavigationController>(screen);
    wrapper->view()->setBackgroundColor(cg::Color::white());
    wrapper->view()->setTintColor(cg::Color::black());
    wrapper->setNavigationBarHidden(true, false);
    wrapper->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    navigation->presentViewController(wrapper, false, {});
    // Both conditions are needed: a view that has not begun is not loading either, and a title can
    // be there before the load ends. Gives up after 30 seconds.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] {
            ui::testing::runUntilIdle();
            return screen->webView()->title() == "Select your bank" && !screen->webView()->isLoading();
        },
        30));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(screen->webView()->isHidden());
    EXPECT_TRUE(matches("PlaidLink"));
}

INSTANTIATE_TEST_SUITE_P(Looks, PlaidLinkLookTest,
                         ::testing::Values(LinkLook{"phone-light", false, orv::testing::LookTheme::Light},
                                           LinkLook{"phone-dark", false, orv::testing::LookTheme::Dark},
                                           LinkLook{"pad-light", true, orv::testing::LookTheme::Light},
                                           LinkLook{"pad-dark", true, orv::testing::LookTheme::Dark}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "phone-light" becomes "phone_light"; the golden's file keeps the
                             // hyphen.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace orv::banking
