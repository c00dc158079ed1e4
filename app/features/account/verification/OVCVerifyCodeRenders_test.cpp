// The account's code screen rendered on a phone at 3x and a tablet at 2x in the light and the
// dark theme (it follows the theme, so each has its golden), in the modal form with a running
// countdown.

#include <gtest/gtest.h>

#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/features/account/verification/OVCVerifyCodeViewController.h"
#include "app/features/account/verification/testing/VerificationRecorders.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// The e-mail step without a session: its code was asked for 15 s ago.
class StillEmailStep : public OVCVerifyEmailViewModel {
public:
    StillEmailStep() : OVCVerifyEmailViewModel("pat@example.com", std::nullopt) {}
    // Asks for nothing, so a request made through this method leaves the stored request time as
    // the test set it.
    void requestCode() override {}
    std::string requestTimeKey() const override { return "render-key"; }
};

// Each theme gets its own store, model, manager, screen and window, so text typed and time counted
// for the light picture don't carry into the dark one.
class VerifyCodeRenderTest : public testing::UIKitTest {
protected:
    VerifyCodeRenderTest() : UIKitTest(Measurer::Drawing) {}
    // render asks the registry for the screen by name, so the name has to be registered first.
    void SetUp() override { registerVerificationScreens(); }

    // Draws one device in both themes. `golden` is a path without theme or extension:
    // "VerifyCodePhone" is compared with VerifyCodePhoneLight.png and VerifyCodePhoneDark.png.
    void render(const ui::Environment& environment, double scale, const std::string& golden) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            auto colors = testing::lookTheme(look);
            // The roles this screen reads that the shared look leaves out.
            const bool dark = look == testing::LookTheme::Dark;
            colors.colors["budgetLightTextColor"] = dark ? cg::Color(0.55, 0.62, 0.58) : cg::Color(0.55, 0.57, 0.6);
            colors.colors["neutralValueColor"] = dark ? cg::Color(0.2, 0.3, 0.26) : cg::Color(0.88, 0.9, 0.93);
            colors.colors["neutralSumTextColor"] = dark ? cg::Color(0.92, 0.95, 0.93) : cg::Color(0.1, 0.1, 0.12);
            theme().setTheme("look", colors);
            // Switched before the screen exists: it reads its colours while loading, and its
            // applyTheme is empty.
            theme().switchToTheme("look");
            setEnvironment(environment);
            auto store = std::make_shared<testing::RecordingDefaults>();
            store->values["render-key"] = fnd::Value(fnd::Clock::current()->now().timeIntervalSince1970() - 15);
            auto model = std::make_shared<StillEmailStep>();
            auto manager = std::make_shared<OVCDeliveryCodeManager>();
            manager->setUserDefaults(store);
            // The store and the key must be in place before the sheet is presented, because
            // viewWillAppear starts the model.
            manager->setRequestTimeKey(model->requestTimeKey());
            auto screen = std::dynamic_pointer_cast<OVCVerifyCodeViewController>(
                ControllerRegistry::instantiate("AWS/OVCVerifyCodeViewController"));
            manager->setUiDelegate(screen);
            model->setDeliveryCodeManager(manager);
            model->setUiDelegate(screen);
            screen->setViewModel(model);
            auto root = ui::create<ui::ViewController>();
            auto window = ui::create<ui::Window>(
                fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
            window->setRootViewController(root);
            window->makeKeyAndVisible();
            auto sheet = ui::create<ui::NavigationController>(screen);
            // A presented stack that is not a popover gives the right bar button its close title.
            sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
            root->presentViewController(sheet, false, nullptr);
            window->layoutIfNeeded();
            // On a tablet the screen puts the field's focus on the main queue, so the queue has to
            // run before anything can be typed.
            ui::testing::runUntilIdle();
            // Two digits of six, so the confirm button stays hidden in the picture.
            ui::testing::type("12");
            window->layoutIfNeeded();
            auto image = ui::Renderer::imageOfView(*window, scale);
            // A missing picture ends this render at once, as the next check dereferences it; a
            // mismatch there is only recorded, and the next theme is still drawn.
            ASSERT_NE(image, nullptr);
            const std::string name = golden + (look == testing::LookTheme::Dark ? "Dark" : "Light");
            EXPECT_TRUE(cg::testing::matchesGolden(*image, cg::testing::sourcePath(name + ".png"))) << name;
            // Stopped before the window lets the screen go, so this round's countdown doesn't tick
            // into the next.
            manager->stopResendCodeTimerIfNeeds();
            window->setRootViewController(nullptr);
        }
    }
};

TEST_F(VerifyCodeRenderTest, TheEmailStepWithItsCountdown) {
    const std::string golden = "app/features/account/verification/testing/goldens/VerifyCode";
    render(ui::Environment::phone(), 3, golden + "Phone");
    render(ui::Environment::pad(), 2, golden + "Pad");
}

}  // namespace
}  // namespace orv
