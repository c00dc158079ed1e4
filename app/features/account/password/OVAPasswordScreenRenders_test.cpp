// The newer reset's two steps rendered at phone 3x and pad 2x in both themes.

#include <gtest/gtest.h>

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/password/OVARequestResetPasswordViewController.h"
#include "app/features/account/password/OVAResetPasswordViewController.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

// Renders the two reset steps to images compared with stored goldens, then checks a text dump of
// the view tree for a few expected strings. Each step has a factory function that takes its
// controller from the registry and gives it a prefilled model, and the tests pass the factory
// itself, so a new screen comes from each call. No server is involved, since the models are only
// displayed.
template <typename Screen>
std::shared_ptr<Screen> passwordScreen() {
    registerPasswordScreens();
    return std::dynamic_pointer_cast<Screen>(
        ControllerRegistry::instantiate(std::string("OVAAuthentication/") + Screen::kClassName));
}

// A null service is enough: the model needs one only when a request is made, and it returns early
// without one.
std::shared_ptr<ui::ViewController> requestStep() {
    auto screen = passwordScreen<OVARequestResetPasswordViewController>();
    auto model = std::make_shared<OVARequestResetPasswordViewModel>(nullptr);
    model->setEmail("pat@example.com");
    screen->setViewModel(model);
    return screen;
}

std::shared_ptr<ui::ViewController> resetStep() {
    auto screen = passwordScreen<OVAResetPasswordViewController>();
    auto model = std::make_shared<OVAResetPasswordViewModel>(nullptr, std::make_shared<OVAWSPasswordSecurityLogic>(),
                                                             OVCodeFormatter::passwordRecoveryCodeFormatter());
    model->setEmail("pat@example.com");
    // The bare digits are set here, and the formatter groups them, which is why the dump is
    // searched for "123 - 456".
    model->setCode("123456");
    model->setPassword("Abcdef1");
    screen->setViewModel(model);
    return screen;
}

// Adds nothing to the base fixture but gives these tests their own suite name.
class PasswordRenderTest : public testing::AuthenticationScreenRenderTest {};

TEST_F(PasswordRenderTest, TheRequestStep) {
    renderOnBothDevices(requestStep, "app/features/account/password/testing/goldens/ResetRequest");
    const std::string dump = ui::testing::dumpTree(*show(requestStep, ui::Environment::phone()));
    // The dump holds both visible texts and accessibility identifiers, so one search covers
    // either. On a miss the whole dump is printed.
    for (const char* shown : {"pat@example.com", "Continue", "resetRequest.next"}) {
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << "\n" << dump;
    }
}

TEST_F(PasswordRenderTest, TheResetStep) {
    renderOnBothDevices(resetStep, "app/features/account/password/testing/goldens/ResetConfirm");
    const std::string dump = ui::testing::dumpTree(*show(resetStep, ui::Environment::phone()));
    for (const char* shown : {"123 - 456", "resetConfirm.checkEmail", "resetConfirm.strength"}) {
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << "\n" << dump;
    }
}

}  // namespace
}  // namespace orv
