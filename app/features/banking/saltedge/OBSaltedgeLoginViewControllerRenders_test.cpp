// The Connect page screen rendered at phone 3x and pad 2x in the light and the dark theme:
// showing a page, and loading (the page put away after its callback, the activity on top).

#include <gtest/gtest.h>

#include "app/domain/banking/core/OBBank.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModel.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/web/WebView.h"
#include "platform/web/testing/ScriptedPageServer.h"

namespace orv {
namespace {

// Draws the screen over a page that a local server hands out, and compares each drawing with a
// stored image. The server outlives all drawings of a test, while a screen and its window live for
// a single one.
class ConnectPageRenderTest : public testing::UIKitTest {
protected:
    ConnectPageRenderTest() : UIKitTest(Measurer::Drawing) {}

    void SetUp() override {
        ASSERT_TRUE(server_.running()) << server_.startError();
        // The path must be the one that shownPage opens. The page also needs at least one link,
        // because shownPage waits until the web view has link rows.
        server_.setPage(
            "/connect/start",
            web::testing::ScriptedPageServer::html(
                "<html><head><title>Connect Fake Consent Bank</title></head><body>"
                "<p>The app asks to read your accounts and transactions.</p>"
                "<p><a id=\"privacy\" href=\"/connect/dashboard_privacy_policy\">Privacy "
                "policy</a></p>"
                "<p><a id=\"continue\" href=\"/connect/continue\">Continue</a></p></body></html>"));
        web::WebViewConfiguration configuration;
        // The screen makes its own web view, so the server's certificate file can reach it only
        // through the host default, set before a screen exists.
        configuration.trustedCertificatesFile = server_.caFile();
        web::WebViewConfiguration::setHostDefault(configuration);
    }
    // The host default outlives the fixture; an empty configuration keeps this server's
    // certificate file out of later tests.
    void TearDown() override { web::WebViewConfiguration::setHostDefault({}); }

    // The screen in its navigation controller, the page loaded and the progress bar gone.
    std::shared_ptr<ui::Window> shownPage(const ui::Environment& environment) {
        setEnvironment(environment);
        screen_ = ui::create<OBSaltedgeLoginViewController>();
        // No manager, provider or owner is needed to show a page: startConnect skips a null
        // provider and hands the address to the screen.
        auto model = std::make_shared<OBSaltedgeLoginViewModel>(
            banking::OBBank::bankWithBankCode("fakebank_consent_xf", "Fake Consent Bank", 1),
            server_.url("/connect/start?token=t"), nullptr, nullptr, nullptr);
        // Set before the window shows the screen: startConnect opens the address through this
        // delegate and on its first call only, so setting it later would leave the page unopened.
        model->setLoginViewModelUIDelegate(screen_);
        screen_->setViewModel(model);
        auto window = ui::create<ui::Window>(
            fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        window->setRootViewController(ui::create<ui::NavigationController>(screen_));
        window->makeKeyAndVisible();
        // The web view is tested for null first, as it may not exist yet. A timeout is recorded as
        // a failure, but the window is still returned.
        EXPECT_TRUE(fnd::RunLoop::main().runUntil(
            [&] {
                return screen_->webView() && !screen_->webView()->isLoading() &&
                       !screen_->progressView() && !screen_->webView()->linkRows().empty();
            },
            60));
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
        return window;
    }

    // Draws four images, two devices in two themes. The file name joins golden, device and an
    // optional "Dark": "ConnectPageLoading" on the pad gives ConnectPageLoadingPad.png and
    // ConnectPageLoadingPadDark.png.
    void render(const std::string& golden, bool loading) {
        for (const auto& [environment, scale, device] :
             {std::tuple{ui::Environment::phone(), 3.0, "Phone"},
              std::tuple{ui::Environment::pad(), 2.0, "Pad"}}) {
            for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
                SCOPED_TRACE(std::string(device) +
                             (look == testing::LookTheme::Dark ? " dark" : " light"));
                // The theme is switched before the screen is built, so its views are created under
                // the look being drawn.
                theme().setTheme("look", testing::lookTheme(look));
                theme().switchToTheme("look");
                auto window = shownPage(environment);
                if (loading) {
                    // The same two requests, in the same order, that the view model makes of its
                    // screen when a callback brings a connection id.
                    screen_->stopLoading();
                    screen_->baseViewModelUIDelegateStartActivity();
                    ui::testing::runUntilIdle();
                }
                auto image = ui::Renderer::imageOfView(*window, scale);
                // A missing image ends the whole render, while a mismatch below is recorded and
                // the remaining combinations still run.
                ASSERT_NE(image, nullptr);
                EXPECT_TRUE(cg::testing::matchesGolden(
                    *image, cg::testing::sourcePath(
                                "app/features/banking/saltedge/testing/goldens/" + golden + device +
                                (look == testing::LookTheme::Dark ? "Dark" : "") + ".png")));
                // The window lets go of the screen before the fixture does, so the next pass
                // starts with a new screen and page.
                window->setRootViewController(nullptr);
                screen_.reset();
            }
        }
    }

    web::testing::ScriptedPageServer server_;
    std::shared_ptr<OBSaltedgeLoginViewController> screen_;
};

TEST_F(ConnectPageRenderTest, ShowingAPage) {
    render("ConnectPageShown", false);
}

TEST_F(ConnectPageRenderTest, LoadingAfterTheCallback) {
    render("ConnectPageLoading", true);
}

}  // namespace
}  // namespace orv
