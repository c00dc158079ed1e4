// The older recovery sheet's three pages rendered on a phone at 3x and a tablet at 2x, in the
// light and the dark theme (the sheet keeps its white look in both), compared with goldens.

#include <gtest/gtest.h>

#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource.h"
#include "app/features/account/password/OVCEnterPasswordViewController.h"
#include "app/features/account/password/OVCPasswordRecoveryMasterViewController.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/features/account/verification/testing/VerificationRecorders.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/PasswordTextField.h"

namespace orv {
namespace {

// Brings the real recovery sheet to a chosen page by calling its delegate methods directly, so no
// request is sent and no answer is waited for. The screens are registered in SetUp because
// sheetOnPage creates the sheet by its registered name.
class RecoverySheetRenderTest : public testing::AuthenticationScreenRenderTest {
protected:
    void SetUp() override {
        AuthenticationScreenRenderTest::SetUp();
        registerPasswordScreens();
    }
    // The sheet on `page` (0 e-mail, 1 code, 2 new password), no fade left running.
    static std::shared_ptr<ui::ViewController> sheetOnPage(int page) {
        auto sheet = std::dynamic_pointer_cast<OVCPasswordRecoveryMasterViewController>(
            ControllerRegistry::instantiate("AWS/OVCPasswordRecoveryMasterViewController"));
        // One manager serves both the recovery model and the code page, as in the running flow,
        // and it stores its times in a recorder.
        auto manager = std::make_shared<OVCDeliveryCodeManager>();
        manager->setUserDefaults(std::make_shared<testing::RecordingDefaults>());
        // The session is null: the pages are reached without asking it for anything.
        auto model = std::make_shared<OVCPasswordRecoveryViewModel>(nullptr, manager);
        model->setUserEmail("pat@example.com");
        // The model holds both delegates weakly, so it does not keep the sheet alive; the returned
        // pointer does.
        model->setUiDelegate(sheet);
        model->setDelegate(sheet);
        sheet->setViewModel(model);
        sheet->loadViewIfNeeded();
        // Page 2 goes through this step too, because the next one passes on the code page's own
        // model.
        if (page >= 1) {
            auto codeModel = std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel>();
            codeModel->setStringsDataSource(
                std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource>());
            codeModel->setDeliveryCodeManager(manager);
            sheet->passwordRecoveryViewModelRequestSuccessWithEnterCodeViewModel(codeModel);
        }
        if (page == 2) {
            sheet->enterPasswordRecoveryCodeViewModelDoneWithCode(*sheet->enterPasswordRecoveryCodeViewController()->viewModel(),
                                                                  "123456");
        }
        // Work already queued runs first, then a second passes for the fades it started, then
        // whatever their end has queued runs.
        ui::testing::runUntilIdle();
        ui::testing::advance(1);
        ui::testing::runUntilIdle();
        if (page == 2) {
            const auto& screen = sheet->enterPasswordViewController();
            screen->passwordTextField.lock()->setText("Abcdef1");
            screen->retypePasswordTextField.lock()->setText("Abcdef1");
            // The texts were set in code, so the screen is told of the change by hand before it is
            // drawn.
            screen->textFieldDidChange();
        }
        return sheet;
    }
};

TEST_F(RecoverySheetRenderTest, TheThreePages) {
    // A builder is passed instead of a finished sheet, which lets a fresh sheet be made for each
    // rendering.
    renderOnBothDevices([] { return sheetOnPage(0); }, "app/features/account/password/testing/goldens/RecoveryEmail");
    renderOnBothDevices([] { return sheetOnPage(1); }, "app/features/account/password/testing/goldens/RecoveryCode");
    renderOnBothDevices([] { return sheetOnPage(2); },
                        "app/features/account/password/testing/goldens/RecoveryNewPassword");
}

}  // namespace
}  // namespace orv
