#pragma once

// The older flows' grouped-code entry screen: the explanation, the code field in its rounded
// box (edits go through the page model's formatter), Next on the page or on the navigation
// bar, the two-part link under the field and the countdown of the request time. What the link,
// Next and Back do is the page model's; its colours come from a colour model. Registered as
// "AWS/OVCEnterPasswordRecoveryCodeViewController".

#include <memory>
#include <string>
#include <vector>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeColorViewModel.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

namespace ui {
class BarButtonItem;
class Button;
class Label;
}  // namespace ui

namespace orv {

class OVBorderedButton;

class OVCEnterPasswordRecoveryCodeViewController : public BaseScreen,
                                                   public ui::TextFieldDelegate,
                                                   public OVCDeliveryCodeManagerUIDelegate,
                                                   public BaseViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "OVCEnterPasswordRecoveryCodeViewController";
    static constexpr const char* kLayoutResource = "AWS";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& viewModel() const { return viewModel_; }
    // Stores the page model and shows it.
    void setViewModel(std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol> model);
    const std::shared_ptr<OVCEnterPasswordRecoveryCodeColorViewModel>& colorViewModel() const { return colorViewModel_; }
    void setColorViewModel(std::shared_ptr<OVCEnterPasswordRecoveryCodeColorViewModel> model) {
        colorViewModel_ = std::move(model);
    }
    // The code without separators.
    const std::string& enteredCodeString() const { return enteredCodeString_; }

    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::View> textPlaceholder;
    std::weak_ptr<ui::TextField> textField;
    std::weak_ptr<OVBorderedButton> nextButton;
    std::weak_ptr<ui::Button> resendVerifyCodeButton;
    std::weak_ptr<ui::Label> resendTimerLabel;
    ui::LayoutConstraintPtr titleSpaceConstraint;
    ui::LayoutConstraintPtr textFieldSpaceConstraint;
    ui::LayoutConstraintPtr nextButtonSpaceConstraint;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override {}

    // Nothing without a model or before the view has loaded.
    void updateUIWithViewModel(const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& model);
    void nextButtonClick();
    void resendButtonDidPress();
    void backButtonClick() override;
    // The formatter's verdict on the entered code: its characters only, exactly its length.
    bool isCodeEntered();
    void updateNextButton();
    void clearCodeTextFieldAndSetFirstResponder();
    // The right item of the navigation bar, when the page model puts Next there.
    const std::shared_ptr<ui::BarButtonItem>& navigationNextItem() const { return navigationNextItem_; }

    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    // Both ignored unless the page model has the countdown.
    void deliveryCodeManagerHideResendCodeTimerLabel(bool hide) override;
    void deliveryCodeManagerUpdateResendCodeTimerLabel(const std::string& text) override;

    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    static void registerLayout();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }

private:
    bool resendTimerEnabled() const { return viewModel_ && viewModel_->isResendTimerEnabled(); }
    void resignField();

    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol> viewModel_;
    std::shared_ptr<OVCEnterPasswordRecoveryCodeColorViewModel> colorViewModel_ =
        std::make_shared<OVCEnterPasswordRecoveryCodeColorViewModel>();
    std::string enteredCodeString_;
    std::shared_ptr<ui::BarButtonItem> navigationNextItem_;
};

}  // namespace orv
