/*
 * Draws the mailing setting and the sales request in a test window and compares each picture with
 * a stored golden image. The fixture's constructor derives environment, theme and window from the
 * test parameter, and its destructor takes them down in a fixed order. In between, the test pushes
 * the settings screen, waits for its request and the reply, takes a picture, then presents the
 * sales page and takes another. A scripted client answers the settings screen.
 */
#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/privacy/mailing/MaillistSettingsViewController.h"
#include "app/features/privacy/mailing/SalesAndPromotionsRequestViewController.h"
#include "app/features/privacy/mailing/testing/MailingTesting.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// One variant of the test. The name ends up both in the golden's file name and in the test's name,
// so it must be unique, and changing it means renaming the goldens.
struct MailingLook {
    const char* name;
    bool pad;
    testing::LookTheme theme;
};

// GoogleTest finds this by argument lookup and prints "phone-light" for a failed case instead of
// the struct's raw bytes.
void PrintTo(const MailingLook& look, std::ostream* out) { *out << look.name; }

// The mailing-list setting of a signed-out user and the start-up request, drawn at the
// device's scale (a phone 3x at 375 by 667, a tablet 2x) in the light and the dark look theme.
class MailingScreensLookTest : public testing::UIKitTest,
                               public ::testing::WithParamInterface<MailingLook> {
protected:
    MailingScreensLookTest() : testing::UIKitTest(Measurer::Drawing) {
        if (GetParam().pad) setEnvironment(ui::Environment::pad());
        // GoogleTest sets the parameter before it constructs the fixture, so GetParam() already
        // works here.
        theme().setTheme("theme_0", testing::lookTheme(GetParam().theme));
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        testing::setShellRoot(*window, navigation);
        window->makeKeyAndVisible();
    }
    ~MailingScreensLookTest() override {
        // A page still presented is dismissed without animation and the pending work is run while
        // window, defaults and folder still exist; only then are they released.
        if (navigation->presentedViewController()) {
            navigation->dismissViewControllerAnimated(false, nullptr);
        }
        ui::testing::runUntilIdle();
        navigation.reset();
        window.reset();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }
    ::testing::AssertionResult matches(const std::string& name) {
        window->layoutIfNeeded();
        // The window has the same size in points for both devices: 3x gives 1125 by 2001 pixels,
        // 2x gives 750 by 1334.
        auto image = ui::Renderer::imageOfView(*window, GetParam().pad ? 2 : 3, true);
        if (!image) return ::testing::AssertionFailure() << "nothing drawn";
        return cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/features/privacy/mailing/testing/goldens") /
                        (name + "-" + GetParam().name + ".png"));
    }

    fnd::testing::SandboxFolder sandbox_;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_P(MailingScreensLookTest, TheMailingSettingAndTheSalesRequest) {
    auto client = std::make_shared<testing::ScriptedMailingClient>();
    MaillistSettingsViewModel::Dependencies dependencies;
    dependencies.signedInUser = [] { return nullptr; };
    dependencies.client = [client] { return client; };
    auto screen = ui::create<MaillistSettingsViewController>();
    screen->setViewModel(std::make_shared<MaillistSettingsViewModel>(dependencies));
    navigation->pushViewController(screen, false);
    // Pushing the screen loads it, and loading sends the check for the server's flags.
    ASSERT_TRUE(fnd::testing::runMainUntil([&client] {
        ui::testing::runUntilIdle();
        return !client->sent.empty();
    }));
    // The reply is handled in a later main queue block, so the queue is drained again before the
    // picture is taken.
    ui::testing::runUntilIdle();
    EXPECT_TRUE(matches("MailingSetting"));

    auto page = ui::create<SalesAndPromotionsRequestViewController>();
    page->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    navigation->presentViewController(page, false, {});
    ui::testing::runUntilIdle();
    EXPECT_TRUE(matches("SalesRequest"));
}

INSTANTIATE_TEST_SUITE_P(Looks, MailingScreensLookTest,
                         ::testing::Values(MailingLook{"phone-light", false, testing::LookTheme::Light},
                                           MailingLook{"phone-dark", false, testing::LookTheme::Dark},
                                           MailingLook{"pad-light", true, testing::LookTheme::Light},
                                           MailingLook{"pad-dark", true, testing::LookTheme::Dark}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores here:
                             // "phone-light" becomes "phone_light", while the golden's file keeps
                             // the hyphen.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace orv
