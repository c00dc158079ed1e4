// The code screens rendered at phone 3x and pad 2x in the light and the dark theme, compared
// with their golden pictures: the newer code and recovery-key steps, the older grouped-code
// screen with the white (two-factor) and the recovery flow's colour models, the older
// security-code screens and the recovery e-mail page. None follows the theme, so both themes
// give one picture.

#include <gtest/gtest.h>

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/password/OVCEnterRecoveryEmailViewController.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithResendStringsDataSource.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithResendViewModel.h"
#include "app/features/account/password/OVCPasswordRecoveryEmailSecurityCodeViewModel.h"
#include "app/features/account/password/OVCPasswordRecoveryPhoneSecurityCodeViewModel.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVASubmitMFACodeViewController.h"
#include "app/features/account/twofactor/OVASubmitRecoveryCodeViewController.h"
#include "app/features/account/twofactor/OVMFAEnterCodeColorViewModel.h"
#include "app/features/account/twofactor/OVMFAEnterCodeViewModel.h"
#include "app/features/account/verification/AWSSecurityCodeSettingsViewController.h"
#include "app/features/account/verification/AWSSecurityCodeViewController.h"
#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/NavigationController.h"

namespace orv {
namespace {

// Prefix for the picture names; each test adds a name such as SubmitMFACode.
constexpr const char* kGoldens = "app/features/account/twofactor/testing/goldens/";

// Screens are handed over as functions that build them, so two builds share neither a controller
// nor a model.
class CodeScreenRenderTest : public testing::AuthenticationScreenRenderTest {
protected:
    // The screens come from three feature groups, and make finds a controller only by its
    // registered name, so all three registrations must run before a test body. gtest calls this
    // before each test, so the registrations run more than once in a process that runs several
    // tests.
    void SetUp() override {
        registerTwoFactorScreens();
        registerPasswordScreens();
        registerVerificationScreens();
    }
    // Joins the resource and the class name into the registry key, for example
    // OVAAuthentication/OVASubmitMFACodeViewController. The cast gives null if the controller
    // registered there is of another type.
    template <typename Screen>
    static std::shared_ptr<Screen> make(const std::string& resource) {
        return std::dynamic_pointer_cast<Screen>(ControllerRegistry::instantiate(resource + "/" + Screen::kClassName));
    }
    // The older screens sit in a navigation controller, as their flows show them.
    static std::shared_ptr<ui::ViewController> inNavigation(const std::shared_ptr<ui::ViewController>& screen) {
        auto navigation = ui::create<ui::NavigationController>(screen);
        // Hidden so the bar neither shows nor takes room in the pictures.
        navigation->setNavigationBarHidden(true, false);
        return navigation;
    }
};

// Five of six digits, so the picture has a grouped but incomplete code, with Next disabled. The
// null service is enough, since only submit would use it.
TEST_F(CodeScreenRenderTest, TheNewerCodeStepWithFiveDigits) {
    renderOnBothDevices(
        [] {
            auto screen = make<OVASubmitMFACodeViewController>("OVAAuthentication");
            auto model = std::make_shared<OVASubmitMFACodeViewModel>(nullptr, OVCodeFormatter::mfaCodeFormatter());
            model->setMfaCode("12345");
            screen->setViewModel(model);
            return screen;
        },
        std::string(kGoldens) + "SubmitMFACode");
}

// Twelve characters make a whole key, so this picture has Next enabled, unlike the five-digit one.
TEST_F(CodeScreenRenderTest, TheNewerRecoveryKeyStepWithAWholeKey) {
    renderOnBothDevices(
        [] {
            auto screen = make<OVASubmitRecoveryCodeViewController>("OVAAuthentication");
            auto model =
                std::make_shared<OVASubmitRecoveryCodeViewModel>(nullptr, OVCodeFormatter::mfaRecoveryCodeFormatter());
            // Stored without separators; the screen groups it as ABC - 123 - DEF - 456.
            model->setRecoveryCode("ABC123DEF456");
            screen->setViewModel(model);
            return screen;
        },
        std::string(kGoldens) + "SubmitRecoveryCode");
}

// The same controller is drawn twice with different models. The first part sets a colour model and
// the two-factor page; the second sets only a page, so its colours are those used without
// setColorViewModel.
TEST_F(CodeScreenRenderTest, TheOlderGroupedCodeScreenInItsTwoColourSets) {
    renderOnBothDevices(
        [] {
            auto screen = make<OVCEnterPasswordRecoveryCodeViewController>("AWS");
            screen->setColorViewModel(std::make_shared<OVMFAEnterCodeColorViewModel>());
            screen->setViewModel(std::make_shared<OVMFAEnterCodeViewModel>(nullptr));
            return inNavigation(screen);
        },
        std::string(kGoldens) + "GroupedCodeWhite");
    renderOnBothDevices(
        [] {
            auto screen = make<OVCEnterPasswordRecoveryCodeViewController>("AWS");
            auto page = std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel>();
            // The page takes its texts from a separate object, which is set before the page goes
            // to the screen.
            page->setStringsDataSource(std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource>());
            screen->setViewModel(page);
            return inNavigation(screen);
        },
        std::string(kGoldens) + "GroupedCodeRecovery");
}

// Three screens share this test, each with its own golden name. The settings screen is drawn as
// instantiated, without a model; the other two get fixed sample values, so the pictures do not
// change between runs.
TEST_F(CodeScreenRenderTest, TheOlderSecurityCodeScreensAndTheRecoveryEmailPage) {
    renderOnBothDevices(
        [] {
            auto screen = make<AWSSecurityCodeViewController>("AWS");
            auto model = std::make_shared<OVCPasswordRecoveryEmailSecurityCodeViewModel>();
            model->setDeliveryTarget("pat@example.com");
            screen->setViewModel(model);
            return inNavigation(screen);
        },
        std::string(kGoldens) + "SecurityCode");
    renderOnBothDevices([] { return inNavigation(make<AWSSecurityCodeSettingsViewController>("AWS")); },
                        std::string(kGoldens) + "SecurityCodeSettings");
    renderOnBothDevices(
        [] {
            auto screen = make<OVCEnterRecoveryEmailViewController>("AWS");
            auto model = std::make_shared<OVCEnterRecoveryEmailViewModel>();
            model->setLogin("pat@example.com");
            screen->setViewModel(model);
            return inNavigation(screen);
        },
        std::string(kGoldens) + "RecoveryEmail");
}

}  // namespace
}  // namespace orv
