#pragma once

// The older flow's password recovery as one presented sheet: a header (title, close button)
// over a pager that shows one page at a time with a cross-fade: 0 the e-mail, 1 the code
// (a new page model on every entry), 2 the new password. The pages are made once and kept;
// the logic is the view model's. The owner hears success or cancel and dismisses the sheet.
// Registered as "AWS/OVCPasswordRecoveryMasterViewController" ("recovery.<control>"), its
// pager made by the embed segue "OVCPasswordRecoveryMasterViewController.pages".

#include <cstdint>
#include <memory>
#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"
#include "app/features/account/password/OVCEnterPasswordViewModel.h"
#include "app/features/account/password/OVCEnterRecoveryEmailViewModel.h"
#include "app/features/account/password/OVCPasswordRecoveryViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

namespace orv {

class CustomPageViewController;
class OVCEnterPasswordRecoveryCodeViewController;
class OVCEnterPasswordViewController;
class OVCEnterRecoveryEmailViewController;

class OVCPasswordRecoveryMasterViewControllerDelegate {
public:
    virtual ~OVCPasswordRecoveryMasterViewControllerDelegate() = default;
    virtual void passwordRecoveryMasterViewControllerDidRecoverySuccess() = 0;
    virtual void passwordRecoveryMasterViewControllerDidCancel() = 0;
};

class OVCPasswordRecoveryMasterViewController : public BaseScreen,
                                                public OVCEnterRecoveryEmailViewModelDelegate,
                                                public OVCEnterPasswordRecoveryCodeViewModelDelegate,
                                                public OVCEnterPasswordViewModelDelegate,
                                                public OVCPasswordRecoveryViewModelDelegate,
                                                public virtual BaseViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "OVCPasswordRecoveryMasterViewController";
    static constexpr const char* kLayoutResource = "AWS";
    enum Page : int32_t { EmailPage = 0, CodePage = 1, PasswordPage = 2 };

    using BaseScreen::BaseScreen;
    std::string className() const override { return kClassName; }

    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::Button> closeButton;
    // Where the pager's view goes.
    std::weak_ptr<ui::View> pagesContainerView;

    std::shared_ptr<CustomPageViewController> pageViewController() const { return pageViewController_.lock(); }
    int32_t currentControllerIndex() const { return currentControllerIndex_; }
    std::shared_ptr<OVCPasswordRecoveryMasterViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCPasswordRecoveryMasterViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<OVCPasswordRecoveryViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVCPasswordRecoveryViewModel> model) { viewModel_ = std::move(model); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void prepareForSegue(ui::StoryboardSegue& segue, const std::shared_ptr<ui::Object>& sender) override;

    // The page of 0, 1 or 2 (made on first use); none for another index.
    std::shared_ptr<ui::ViewController> controllerByIndex(int32_t index);
    // That one page with the pager's fade; the index stored.
    void selectControllerWithIndex(int32_t index);
    void closeButtonAction();

    const std::shared_ptr<OVCEnterRecoveryEmailViewController>& enterRecoveryEmailViewController();
    const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController>& enterPasswordRecoveryCodeViewController();
    const std::shared_ptr<OVCEnterPasswordViewController>& enterPasswordViewController();

    void enterRecoveryEmailViewModelSubmitEmail(const std::string& email) override;
    void passwordRecoveryViewModelRequestSuccessWithEnterCodeViewModel(
        const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& viewModel) override;
    void passwordRecoveryViewModelConfirmFailedWithEnterCodeViewModel(
        const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& viewModel) override;
    void passwordRecoveryViewModelRecoverySuccess() override;
    void enterPasswordRecoveryCodeViewModelDoneWithCode(OVCEnterPasswordRecoveryCodeViewModelProtocol& viewModel,
                                                        const std::string& code) override;
    void enterPasswordRecoveryCodeViewModelResend() override;
    void enterPasswordRecoveryCodeViewModelCanceled() override;
    void enterPasswordViewModelSubmitPassword(const std::string& password) override;
    void enterPasswordViewModelDidCanceled() override;

    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    static void registerLayout();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void applyTheme() override {}

private:
    void showCodePage(const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& viewModel);

    std::weak_ptr<CustomPageViewController> pageViewController_;
    int32_t currentControllerIndex_ = EmailPage;
    std::shared_ptr<OVCEnterRecoveryEmailViewController> enterRecoveryEmailViewController_;
    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController> enterPasswordRecoveryCodeViewController_;
    std::shared_ptr<OVCEnterPasswordViewController> enterPasswordViewController_;
    std::weak_ptr<OVCPasswordRecoveryMasterViewControllerDelegate> delegate_;
    std::shared_ptr<OVCPasswordRecoveryViewModel> viewModel_;
    // The code page's model: the page holds it, the sheet keeps the current one too.
    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol> codePageModel_;
};

}  // namespace orv
