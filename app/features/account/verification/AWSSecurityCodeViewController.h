#pragma once

// The older screen that asks for a security code sent to an address or a number: the model's
// message, the code field, the resend control with the countdown of the code's request time,
// back and next. It does no network work: its delegate hears start, resend, cancel and the
// typed code. Registered as "AWS/AWSSecurityCodeViewController".

#include <memory>
#include <string>

#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"
#include "app/features/account/verification/OVCBaseVerifyCodeViewModel.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/features/account/verification/OVCSecurityCodeViewModelProtocol.h"
#include "platform/ui/TextField.h"

namespace ui {
class Label;
}

namespace orv {

class AWSSecurityCodeViewController;

class AWSSecurityCodeViewControllerDelegate {
public:
    virtual ~AWSSecurityCodeViewControllerDelegate() = default;
    // Every time the screen has been shown; optional.
    virtual void awsSecurityCodeViewControllerStart(AWSSecurityCodeViewController& /*screen*/) {}
    virtual void awsSecurityCodeViewControllerResend(AWSSecurityCodeViewController& screen) = 0;
    virtual void awsSecurityCodeViewControllerCanceled(AWSSecurityCodeViewController& screen) = 0;
    // The field's text as typed.
    virtual void awsSecurityCodeViewControllerDone(AWSSecurityCodeViewController& screen, const std::string& code) = 0;
};

class AWSSecurityCodeViewController : public AWSTermsAndPolicyBaseViewController,
                                      public ui::TextFieldDelegate,
                                      public OVCVerifyCodeViewModelUIDelegate,
                                      public OVCDeliveryCodeManagerUIDelegate {
public:
    static constexpr const char* kClassName = "AWSSecurityCodeViewController";

    std::string className() const override { return kClassName; }

    std::shared_ptr<AWSSecurityCodeViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AWSSecurityCodeViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<OVCSecurityCodeViewModelProtocol>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVCSecurityCodeViewModelProtocol> model) { viewModel_ = std::move(model); }
    bool needsHideBackButton() const { return needsHideBackButton_; }
    void setNeedsHideBackButton(bool hide) { needsHideBackButton_ = hide; }
    bool isFirstRun() const { return isFirstRun_; }

    std::weak_ptr<ui::Label> messageLabel;
    std::weak_ptr<ui::View> topSeparatorView;
    std::weak_ptr<ui::View> bottomSeparatorView;
    std::weak_ptr<ui::TextField> securityCodeTextField;
    std::weak_ptr<ui::Button> resendButton;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::Button> submitButton;
    std::weak_ptr<ui::Label> resendTimerLabel;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Enabled with any text at all (no format check).
    void updateSubmitButton();
    void resendButtonDidPress();
    void backButtonDidPress();
    void submitButtonDidPress();

    void verifyCodeViewModelUIDelegateClearCodeTextField() override;
    void deliveryCodeManagerHideResendCodeTimerLabel(bool hide) override;
    void deliveryCodeManagerUpdateResendCodeTimerLabel(const std::string& text) override;

    // The next button's look of both older security-code screens: the green filled while
    // enabled, outlined in it while disabled; pressing it dims the green to half.
    static cg::Color submitGreen();
    static void applySubmitLook(ui::Button& button, bool enabled);
    static void connectSubmitPress(ScreenConnections& connections, ui::Button& button);

    static void registerLayout();

private:
    void takeKeyboardAway();

    std::weak_ptr<AWSSecurityCodeViewControllerDelegate> delegate_;
    std::shared_ptr<OVCSecurityCodeViewModelProtocol> viewModel_;
    bool needsHideBackButton_ = false;
    bool isFirstRun_ = true;
};

}  // namespace orv
