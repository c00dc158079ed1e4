// The renewal alert of a disabled bank as it shows over the accounts screens, drawn at phone 3x
// and pad 2x, light and dark.

#include <gtest/gtest.h>

#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/features/banking/connect/OBErrorsAlertFactory.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class ErrorsAlertRendersTest : public testing::UIKitTest {
protected:
    // The shared ActivityManager is reset before and after the test, so nothing it holds from
    // another test reaches these images and nothing from this one leaks out.
    ErrorsAlertRendersTest() : UIKitTest(Measurer::Drawing) { ActivityManager::resetSharedInstance(); }
    ~ErrorsAlertRendersTest() override {
        // After a full run the loop has already released the window, so this is null. It is still
        // set when an ASSERT leaves the test body halfway, and then the teardown happens here.
        if (window_)
            window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
        ActivityManager::resetSharedInstance();
    }
    std::shared_ptr<ui::Window> window_;
};

TEST_F(ErrorsAlertRendersTest, TheRenewalAlertOfADisabledBank) {
    auto account = Balance::create();
    OBAccountValues values;
    values.identifier = "acc-1";
    values.name = "Everyday";
    values.type = "checking";
    values.bankName = "Harbor Federal Bank";
    values.bankCode = "harbor_xf";
    values.source = 1;
    account->setOnlineAccount(banking::OBAccount::accountWithValues(values));
    ASSERT_TRUE(account->onlineAccount());
    const auto manager = std::make_shared<OBConfigurationManager>(nullptr);
    // Two devices times two looks give four images. The first pass draws the phone at scale 3 in
    // the light look and compares it with RenewalAlert-phone-light.png.
    for (const auto& [environment, scale, device] :
         {std::tuple{ui::Environment::phone(), 3.0, "phone"},
          std::tuple{ui::Environment::pad(), 2.0, "pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            const std::string dark = look == testing::LookTheme::Dark ? "dark" : "light";
            SCOPED_TRACE(std::string(device) + " " + dark);
            // Each pass stores its look under the same theme name and then switches to it. Theme
            // and environment are both set before the window and the alert are created, so these
            // are built under the right look and device.
            theme().setTheme("look", testing::lookTheme(look));
            theme().switchToTheme("look");
            setEnvironment(environment);
            window_ = ui::create<ui::Window>(
                fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
            window_->setRootViewController(ui::create<ui::ViewController>());
            window_->makeKeyAndVisible();
            const auto model = OBErrorsAlertFactory::alertModelForError(
                OBPartnersProviderError(OBPartnersProviderError::Case::bankDisabled).error(),
                account, manager, nullptr);
            ASSERT_TRUE(model);
            UIViewControllerOVAlertModel::presentAlert(*window_->rootViewController(), model);
            // Presenting may leave work queued, so the queue is drained and the layout settled
            // before the window is drawn.
            ui::testing::runUntilIdle();
            window_->layoutIfNeeded();
            auto image = ui::Renderer::imageOfView(*window_, scale);
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(cg::testing::matchesGolden(
                *image, cg::testing::sourcePath("app/features/banking/connect/testing/goldens/"
                                                "RenewalAlert-" +
                                                std::string(device) + "-" + dark + ".png")));
            // The root controller is detached and the queue drained before the next pass, so work
            // left over from this alert does not run under the next theme and environment.
            window_->setRootViewController(nullptr);
            window_.reset();
            ui::testing::runUntilIdle();
        }
    }
}

}  // namespace
}  // namespace orv
