// The account editing screen of an e-mail user with an unverified address (the warning button)
// and a picture, rendered at phone 3x and pad 2x in the light and the dark theme.

#include <gtest/gtest.h>

#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/profile/OVCEditProfileViewController.h"
#include "app/features/account/profile/OVCProfileScreens.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class EditProfileRenderTest : public testing::UIKitTest {
protected:
    EditProfileRenderTest() : UIKitTest(Measurer::Drawing) {}
    void SetUp() override {
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerProfileScreens();
    }
};

cg::ImagePtr stripedPicture() {
    auto context = cg::Context::createBitmap(fnd::Size(120, 80), 2, true);
    context->setFillColor(cg::Color(0.95, 0.6, 0.2, 1));
    context->fillRect(fnd::Rect(0, 0, 120, 80));
    context->setFillColor(cg::Color(0.2, 0.5, 0.8, 1));
    context->fillRect(fnd::Rect(40, 0, 40, 80));
    return context->makeImage();
}

TEST_F(EditProfileRenderTest, TheEditingScreenInEachThemeOnPhoneAndPad) {
    struct Device {
        ui::Environment environment;
        double scale;
        const char* name;
    };
    for (const Device& device : {Device{ui::Environment::phone(), 3, "Phone"}, Device{ui::Environment::pad(), 2, "Pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            // The look themes leave out the badge's text and the delete button's colours.
            auto colours = testing::lookTheme(look);
            colours.colors["dateRangeFocusedTextColor"] = cg::Color::white(1);
            colours.colors["deleteButtonColor"] = cg::Color(0.85, 0.2, 0.2, 1);
            colours.colors["deleteButtonTextColor"] = cg::Color::white(1);
            theme().setTheme("look", colours);
            theme().switchToTheme("look");
            setEnvironment(device.environment);
            auto user = std::make_shared<OVCUser>();
            user->setName(std::string("Pat Lee"));
            user->setEmail(std::string("pat@example.com"));
            user->setEmailVerified(false);
            user->setAuthenticationType(std::string(OVCUser::kAuthenticationTypeUserInput));
            user->setAvatar(stripedPicture());
            auto model = OVCEditProfileViewModel::initWithOVCUser(user);
            auto screen = std::dynamic_pointer_cast<OVCEditProfileViewController>(
                ControllerRegistry::instantiate("AWS/OVCEditProfileViewController"));
            ASSERT_TRUE(screen);
            screen->setViewModel(model);
            model->setUiDelegate(screen);
            auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
            const auto size = device.environment.screenSize;
            auto window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
            testing::setShellRoot(*window, navigation);
            window->makeKeyAndVisible();
            navigation->pushViewController(screen, false);
            window->layoutIfNeeded();
            ui::testing::runUntilIdle();
            auto image = ui::Renderer::imageOfView(*window, device.scale);
            ASSERT_TRUE(image);
            const std::string golden = std::string("app/features/account/profile/testing/goldens/EditProfile") +
                                       (look == testing::LookTheme::Dark ? "Dark" : "Light") + device.name + ".png";
            EXPECT_TRUE(cg::testing::matchesGolden(*image, cg::testing::sourcePath(golden))) << golden;
            window->setRootViewController(nullptr);
        }
    }
}

}  // namespace
}  // namespace orv
