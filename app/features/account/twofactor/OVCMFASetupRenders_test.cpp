// The authenticator set-up screen with its secret, rendered at phone 3x and pad 2x: in the white
// colours (the same picture in both themes) and in the theme's colours (one picture a theme).

#include <gtest/gtest.h>

#include "app/core/foundation/images/CIImageQRCode.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVCMFASetupViewController.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

constexpr const char* kRenderedSecret = "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI";

class MFASetupRenderTest : public testing::AuthenticationScreenRenderTest {
protected:
    // The base fixture is set up first; the pickers and two-factor screens are then registered
    // before any test instantiates the screen.
    void SetUp() override {
        AuthenticationScreenRenderTest::SetUp();
        UIKitPickers::registerServices();
        registerTwoFactorScreens();
    }
    // The screen as it stands once the secret arrived (no session: nothing is asked for).
    static std::shared_ptr<ui::ViewController> setUpWithSecret(std::shared_ptr<OVCMFASetupColorViewModel> colors) {
        auto screen = OVCMFASetupViewController::instantiate();
        auto model = std::make_shared<OVCMFASetupViewModel>(nullptr);
        // Colours and model are both handed over before the view loads, so loading already finds
        // them in place.
        screen->setColorViewModel(std::move(colors));
        screen->setViewModel(model);
        auto navigation = ui::create<ui::NavigationController>(screen);
        screen->loadViewIfNeeded();
        // The link carries the same secret that is shown as text, so the QR picture and the
        // written key agree; %40 is the escaped @ of the account label.
        const std::string link =
            std::string("otpauth://totp/Orvane:pat%40example.com?secret=") + kRenderedSecret + "&issuer=Orvane";
        // Calls the screen's own callback directly, in place of a model that fetched the secret;
        // the view is loaded by then.
        screen->mfaSetupViewModelShowAuthenticationAppCode(*model, kRenderedSecret, qrCodeImageWithString(link, 10));
        return navigation;
    }
};

TEST_F(MFASetupRenderTest, TheWhiteSetUpScreen) {
    renderOnBothDevices([] { return setUpWithSecret(std::make_shared<OVCMFASetupWhiteThemeColorViewModel>()); },
                        "app/features/account/twofactor/testing/goldens/MFASetupWhite");
    // A golden only compares pixels, so the tree of a freshly built phone screen is also searched
    // for the secret as one unbroken string.
    const std::string dump = ui::testing::dumpTree(
        *show([] { return setUpWithSecret(std::make_shared<OVCMFASetupWhiteThemeColorViewModel>()); },
              ui::Environment::phone()));
    EXPECT_NE(dump.find(kRenderedSecret), std::string::npos) << dump;
}

TEST_F(MFASetupRenderTest, TheSetUpScreenInEachTheme) {
    struct Device {
        ui::Environment environment;
        double scale;
        const char* name;
    };
    // Two devices times two looks give four pictures: the dark pass on the pad renders at scale 2
    // and is compared with MFASetupThemeDarkPad.png.
    for (const Device& device : {Device{ui::Environment::phone(), 3, "Phone"}, Device{ui::Environment::pad(), 2, "Pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            // Each pass stores its look under the same name and switches to it before the screen
            // is built, because the colour model asks for the current theme's colours on each
            // call.
            theme().setTheme("look", testing::lookTheme(look));
            theme().switchToTheme("look");
            auto window = show([] { return setUpWithSecret(std::make_shared<OVCMFASetupColorViewModel>()); },
                               device.environment);
            auto image = ui::Renderer::imageOfView(*window, device.scale);
            // A missing image ends the whole test here, since the next check dereferences it; a
            // golden mismatch is only recorded and the remaining passes still run.
            ASSERT_TRUE(image);
            const std::string golden = std::string("app/features/account/twofactor/testing/goldens/MFASetupTheme") +
                                       (look == testing::LookTheme::Dark ? "Dark" : "Light") + device.name + ".png";
            EXPECT_TRUE(cg::testing::matchesGolden(*image, cg::testing::sourcePath(golden))) << golden;
            // Takes the screen out of its window before the next pass changes the theme.
            window->setRootViewController(nullptr);
        }
    }
}

}  // namespace
}  // namespace orv
