// Every page of the two sheets rendered on a phone at 3x and a tablet at 2x, in the light and
// the dark theme (the pages keep their white look in both), compared with their goldens.

#include <gtest/gtest.h>

#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/older/AWSAccountScreens.h"
#include "app/features/account/older/AWSAuthorizationMasterViewController.h"
#include "app/features/account/older/AWSRegistrationDataViewController.h"
#include "app/features/account/older/AWSRegistrationMasterViewController.h"
#include "app/features/account/older/AWSRegistrationPasswordViewController.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/features/account/twofactor/OVMFAEnterCodeViewModel.h"
#include "app/features/account/twofactor/OVMFAEnterCodeViewModelStringDataSource.h"
#include "app/features/account/twofactor/OVMFASubmitRecoveryKeyViewModel.h"
#include "app/features/account/twofactor/OVMFASubmitRecoveryKeyViewModelStringDataSource.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace {

// Each test pairs a golden's path with a factory that builds a sheet and brings it to one page.
// The factories use no server: pages are reached by calling the sheets' own methods, and the data
// shown is fixed here.
class AWSSheetRenderTest : public testing::AuthenticationScreenRenderTest {
protected:
    // The screens have to be registered before a factory asks the registry for a sheet by name.
    // The base class sets up first.
    void SetUp() override {
        AuthenticationScreenRenderTest::SetUp();
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerAWSAccountScreens();
    }
    // Makes a new sheet per call, so no page state carries over between renderings. The database
    // check is answered with a fixed true, and the login gives the form a known address.
    static std::shared_ptr<AWSAuthorizationMasterViewController> signInSheet() {
        auto sheet = std::dynamic_pointer_cast<AWSAuthorizationMasterViewController>(
            ControllerRegistry::instantiate("AWS/AWSAuthorizationMasterViewController"));
        sheet->setLogin("pat@example.com");
        sheet->setInitialDatabaseCheck([] { return true; });
        return sheet;
    }
    // No login here, unlike the sign-in sheet: the registration pages get their data from the test
    // that selects them.
    static std::shared_ptr<AWSRegistrationMasterViewController> registrationSheet() {
        auto sheet = std::dynamic_pointer_cast<AWSRegistrationMasterViewController>(
            ControllerRegistry::instantiate("AWS/AWSRegistrationMasterViewController"));
        sheet->setInitialDatabaseCheck([] { return true; });
        return sheet;
    }
    // Filled in memory and never stored. Both welcome pages use it, so their goldens show the same
    // name and address.
    static std::shared_ptr<OVCUser> welcomeUser() {
        auto user = std::make_shared<OVCUser>();
        user->setName("Pat Lee");
        user->setEmail("pat@example.com");
        return user;
    }
    // Shows `page` of a sheet at once (no fade left running).
    template <typename Sheet>
    static std::shared_ptr<ui::ViewController> onPage(const std::shared_ptr<Sheet>& sheet,
                                                      const std::function<void(Sheet&)>& select) {
        // The view is loaded first so that `select` works on a built sheet. The first idle run
        // handles queued work, the clock then moves past the fades, and the second run handles
        // what those leave behind when they end.
        sheet->loadViewIfNeeded();
        select(*sheet);
        ui::testing::runUntilIdle();
        ui::testing::advance(1);
        ui::testing::runUntilIdle();
        return sheet;
    }
};

TEST_F(AWSSheetRenderTest, SignInSheetPages) {
    // The empty selection leaves the sheet on the page it opens with. The sheet type is written
    // out at each onPage call because a lambda can't be used to deduce a std::function parameter.
    renderOnBothDevices(
        [] { return onPage<AWSAuthorizationMasterViewController>(signInSheet(), [](auto&) {}); },
        "app/features/account/older/testing/goldens/AWSSignInForm");
    renderOnBothDevices(
        [] {
            return onPage<AWSAuthorizationMasterViewController>(
                signInSheet(), [](AWSAuthorizationMasterViewController& s) {
                    s.presentWelcomeLoggedInForUser(welcomeUser());
                });
        },
        "app/features/account/older/testing/goldens/AWSSignInWelcome");
    renderOnBothDevices(
        [] {
            // The code page is opened directly, with no password sign-in before it, so it shows
            // what a sheet without a session can offer.
            return onPage<AWSAuthorizationMasterViewController>(
                signInSheet(), [](AWSAuthorizationMasterViewController& s) {
                    s.presentMFAEnterCodeViewController();
                });
        },
        "app/features/account/older/testing/goldens/AWSSignInCode");
    renderOnBothDevices(
        [] {
            return onPage<AWSAuthorizationMasterViewController>(
                signInSheet(), [](AWSAuthorizationMasterViewController& s) {
                    s.presentMFASubmitRecoveryKeyController();
                });
        },
        "app/features/account/older/testing/goldens/AWSSignInRecoveryKey");
}

// The four pages in the order of the flow: providers, data, password, welcome.
TEST_F(AWSSheetRenderTest, RegistrationSheetPages) {
    renderOnBothDevices(
        [] {
            return onPage<AWSRegistrationMasterViewController>(registrationSheet(), [](auto&) {});
        },
        "app/features/account/older/testing/goldens/AWSRegistrationProviders");
    renderOnBothDevices(
        [] {
            // Index 1 is the data page, rendered with its fields as they open.
            return onPage<AWSRegistrationMasterViewController>(
                registrationSheet(),
                [](AWSRegistrationMasterViewController& s) { s.selectControllerWithIndex(1); });
        },
        "app/features/account/older/testing/goldens/AWSRegistrationData");
    renderOnBothDevices(
        [] {
            return onPage<AWSRegistrationMasterViewController>(
                registrationSheet(), [](AWSRegistrationMasterViewController& s) {
                    // Plays the data page's part by calling the callback that hands over its
                    // entries, which leads on to the password page. The avatar is one flat colour,
                    // and its vector has to hold exactly 64 * 64 = 4096 pixels.
                    s.awsRegistrationDataViewControllerSubmitUserName(
                        *s.getAWSRegistrationDataViewController(), "Pat Lee", "Pat@Example.com",
                        cg::Image::imageWithPixels(
                            64, 64, std::vector<cg::Pixel>(64 * 64, {30, 140, 90, 255})));
                });
        },
        "app/features/account/older/testing/goldens/AWSRegistrationPassword");
    renderOnBothDevices(
        [] {
            return onPage<AWSRegistrationMasterViewController>(
                registrationSheet(), [](AWSRegistrationMasterViewController& s) {
                    // After the e-mail path: the data page's title is up when the welcome page
                    // comes.
                    s.selectControllerWithIndex(1);
                    // Lets the switch to the data page finish before the welcome page is asked
                    // for. Coming straight from the provider page, the sheet would have its title
                    // hidden and the picture would differ.
                    ui::testing::runUntilIdle();
                    s.presentWelcomeLoggedInForUser(welcomeUser());
                });
        },
        "app/features/account/older/testing/goldens/AWSRegistrationWelcome");
}

}  // namespace
}  // namespace orv
