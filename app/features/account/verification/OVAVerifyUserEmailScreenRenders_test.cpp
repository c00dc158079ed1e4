// The newer e-mail verification step rendered at phone 3x and pad 2x in both themes, 15 s
// after a code was sent: the countdown shows and the resend link is dimmed.

#include <gtest/gtest.h>

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/features/account/verification/OVAVerifyUserEmailViewController.h"
#include "app/features/account/verification/testing/VerificationRecorders.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

class VerifyEmailRenderTest : public testing::AuthenticationScreenRenderTest {
protected:
    std::shared_ptr<ui::ViewController> screen() {
        registerVerificationScreens();
        auto made = std::dynamic_pointer_cast<OVAVerifyUserEmailViewController>(ControllerRegistry::instantiate(
            std::string("OVAAuthentication/") + OVAVerifyUserEmailViewController::kClassName));
        auto model = std::make_shared<OVAVerifyUserEmailViewModel>(nullptr, OVCodeFormatter::сonfirmationCodeFormatter());
        const double now = fnd::Clock::current()->now().timeIntervalSince1970();
        store_->values["EmailCodeRequestTimeKey-pat@example.com-"] = fnd::Value(now - 15);
        model->deliveryCodeManager()->setUserDefaults(store_);
        model->setEmail("pat@example.com");
        model->setVerificationCode("1234");
        model->setViewDelegate(made);
        made->setViewModel(model);
        return made;
    }
    std::shared_ptr<testing::RecordingDefaults> store_ = std::make_shared<testing::RecordingDefaults>();
};

TEST_F(VerifyEmailRenderTest, TheStepWhileTheResendWindowRuns) {
    renderOnBothDevices([this] { return screen(); }, "app/features/account/verification/testing/goldens/VerifyEmail");
    const auto window = show([this] { return screen(); }, ui::Environment::phone());
    const std::string dump = ui::testing::dumpTree(*window);
    for (const char* shown : {"pat@example.com", "12 - 34", "00:45", "verifyEmail.resend"}) {
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << "\n" << dump;
    }
}

}  // namespace
}  // namespace orv
