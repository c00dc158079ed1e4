/*
 * Compares drawn pictures of the consent screens with stored goldens, once for each device and
 * theme pair listed at the end. The fixture fixes every analytics answer, so the pictures do not
 * depend on stored settings. Each test brings up a screen, lets the UI settle and then matches the
 * whole window, so a picture includes what lies behind a dialog.
 */
#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/privacy/consent/AnalyticsSettingsViewController.h"
#include "app/features/privacy/consent/OVDataProtectionCoordinator.h"
#include "app/features/privacy/consent/testing/AnalyticsSettingTesting.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// One combination to draw; the name also ends the golden's file name, so renaming a look means
// renaming its images.
struct ConsentLook {
    const char* name;
    bool pad;
    testing::LookTheme theme;
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the look's name
// instead of the struct's raw bytes.
void PrintTo(const ConsentLook& look, std::ostream* out) { *out << look.name; }

// The analytics setting and the consent dialog over it, drawn with the fonts at the device's
// scale (a phone 3x, a tablet 2x) in the light and the dark look theme, against goldens.
class ConsentScreensLookTest : public testing::UIKitTest,
                               public ::testing::WithParamInterface<ConsentLook> {
protected:
    // Device and theme are chosen in the constructor, ahead of SetUp, so the screens are built
    // under them.
    ConsentScreensLookTest() : testing::UIKitTest(Measurer::Drawing) {
        if (GetParam().pad) setEnvironment(ui::Environment::pad());
        theme().setTheme("theme_0", testing::lookTheme(GetParam().theme));
    }
    // Analytics reads as off, the setter does nothing and consent is never accepted, so switching
    // on has to end at the dialog.
    void SetUp() override {
        AnalyticsSettingsViewModel::Dependencies dependencies;
        dependencies.isAnalyticsEnabled = [] { return false; };
        dependencies.setAnalyticsEnabled = [](bool) {};
        dependencies.isConsentAccepted = [] { return false; };
        // The size is the same for phone and tablet looks; they differ in environment, scale and
        // theme.
        pushed.setUp(fnd::Size(375, 667), dependencies, true);
    }
    void TearDown() override { pushed.tearDown(); }
    ::testing::AssertionResult matches(const std::string& name) {
        // Finishes pending layout first, so that the picture does not catch views at old
        // positions.
        pushed.window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*pushed.window, GetParam().pad ? 2 : 3, true);
        if (!image) return ::testing::AssertionFailure() << "nothing drawn";
        // For example, "ConsentDialog" in the look "phone-dark" is compared with
        // ConsentDialog-phone-dark.png.
        return cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/features/privacy/consent/testing/goldens") /
                        (name + "-" + GetParam().name + ".png"));
    }

    testing::PushedAnalyticsSetting pushed;
};

TEST_P(ConsentScreensLookTest, TheAnalyticsSettingAndItsConsentDialog) {
    EXPECT_TRUE(matches("AnalyticsSetting"));
    // Calls the model instead of tapping the switch, so the screen's own switch state stays off in
    // the dialog's picture.
    pushed.model->stateChanged(true);
    ui::testing::runUntilIdle();
    // Stops here if no dialog came up, rather than comparing the bare setting with the dialog's
    // golden.
    ASSERT_TRUE(pushed.navigation->presentedViewController());
    EXPECT_TRUE(matches("ConsentDialog"));
}

TEST_P(ConsentScreensLookTest, ThePurposesListAndAPurposeScreen) {
    // A separate coordinator on the same navigation controller, not the model's, so the list opens
    // without a flip of the switch.
    auto coordinator = std::make_shared<OVDataProtectionCoordinator>(pushed.navigation);
    coordinator->start();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(matches("DataProtectionList"));
    // Stands in for a tap on a row of the list by calling the coordinator's selection method
    // directly.
    coordinator->dataProtectionItemsViewModelDidSelectItem(1);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(matches("PurposeScreen"));
}

INSTANTIATE_TEST_SUITE_P(Looks, ConsentScreensLookTest,
                         ::testing::Values(ConsentLook{"phone-light", false, testing::LookTheme::Light},
                                           ConsentLook{"phone-dark", false, testing::LookTheme::Dark},
                                           ConsentLook{"pad-light", true, testing::LookTheme::Light},
                                           ConsentLook{"pad-dark", true, testing::LookTheme::Dark}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "pad-light" becomes "pad_light"; the golden files keep
                             // the hyphen.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace orv
