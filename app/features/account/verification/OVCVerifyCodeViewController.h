#pragma once

// The code screen of the account's e-mail and phone verification: the step's title and
// explanation from its model, the code field in its box ("XX - XX - XX"), the confirm button
// shown only while six digits are typed, the resend control with the countdown, and its own
// wait state (an indicator and a line) in place of the application's wait view. The code font
// starts from a size by device and shrinks a point at a time until "GG - GG - GG" plus 10
// points fits the box (no lower than kMinimumCodeFontSize); once the user types it stays. The
// fitting is done on appearing, for the stack's width, so the first layout pass finds it done.
// The countdown label and the resend control sit in holders of their own sizes: the label's new
// text each second, and the control's new title when the countdown ends, ask only the holder
// for layout, not the whole screen, whose placing never reads their sizes.
// Registered as "AWS/OVCVerifyCodeViewController" ("verifyCode.<control>").

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/account/verification/OVCBaseVerifyCodeViewModel.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

namespace ui {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class Label;
}  // namespace ui

namespace orv {

class OVCodeFormatter;

class OVCVerifyCodeViewController : public BaseScreen,
                                    public ui::TextFieldDelegate,
                                    public OVCVerifyCodeViewModelUIDelegate,
                                    public OVCDeliveryCodeManagerUIDelegate {
public:
    static constexpr const char* kClassName = "OVCVerifyCodeViewController";
    static constexpr const char* kLayoutResource = "AWS";
    static constexpr const char* kCodeMask = "XX - XX - XX";
    // The widest text the code can show, measured to size the field.
    static constexpr const char* kWidestCode = "GG - GG - GG";
    // Where the font fitting stops on a box too narrow for any size.
    static constexpr double kMinimumCodeFontSize = 8;

    OVCVerifyCodeViewController();
    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVCVerifyCodeViewModelProtocol>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVCVerifyCodeViewModelProtocol> model) { viewModel_ = std::move(model); }
    const std::string& enterCodeString() const { return enterCodeString_; }
    bool codeEntering() const { return codeEntering_; }
    // The right bar button (close or skip).
    const std::shared_ptr<ui::BarButtonItem>& closeItem() const { return closeItem_; }

    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::View> textPlaceholder;
    std::weak_ptr<ui::TextField> textField;
    std::weak_ptr<ui::Button> doneButton;
    std::weak_ptr<ui::Button> resendVerifyCodeButton;
    std::weak_ptr<ui::Label> resendTimerLabel;
    std::weak_ptr<ui::ActivityIndicatorView> indicatorView;
    std::weak_ptr<ui::Label> waitingLabel;
    // Constants the frame layout reads.
    std::weak_ptr<ui::LayoutConstraint> codeWidthConstraint;
    std::weak_ptr<ui::LayoutConstraint> infoTopConstraint;
    std::weak_ptr<ui::LayoutConstraint> placeholderTopConstraint;
    std::weak_ptr<ui::LayoutConstraint> placeholderHeightConstraint;
    std::weak_ptr<ui::LayoutConstraint> buttonTopConstraint;
    std::weak_ptr<ui::LayoutConstraint> buttonHeightConstraint;
    std::weak_ptr<ui::LayoutConstraint> buttonWidthConstraint;
    std::weak_ptr<ui::LayoutConstraint> indicatorTopContraint;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override {}

    void closeButtonClick();
    void doneButtonClick();
    void resendButtonDidPress();
    bool isCodeEntered() const;
    // The bold monospaced-digit system font of `size`; the field's width the widest code's
    // width (rounded in single precision) plus 10.
    void updateCodeWidthWithSize(double size);
    // The widest code's width in the font of `size`, rounded in single precision, plus 10.
    static double codeWidthForSize(double size);
    // The key of the right button's title: "GetMacVersionSkipButton" in a popover or a pushed
    // stack, "CloseButtonTitle" in a presented sheet.
    std::string closeButtonTitleKey() const;

    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    void startActivity();
    void stopActivity();
    void baseViewModelUIDelegateStartActivity() override { startActivity(); }
    void baseViewModelUIDelegateStopActivity() override { stopActivity(); }
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;
    void baseViewModelUIDelegateShowDialog(const std::string& title, const std::string& okButtonTitle,
                                           const std::string& cancelButtonTitle, std::function<void()> okBlock,
                                           std::function<void()> cancelBlock) override;
    void verifyCodeViewModelUIDelegateClearCodeTextField() override;
    void deliveryCodeManagerHideResendCodeTimerLabel(bool hide) override;
    void deliveryCodeManagerUpdateResendCodeTimerLabel(const std::string& text) override;

    static void registerLayout();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;

private:
    // The code box's width in a screen `viewWidth` wide: the form's width, at most 280.
    static double boxWidthFor(double viewWidth);
    // Gives the field the largest font from the device's starting size down whose widest code
    // fits `boxWidth` (kept while the box and the starting size stay); nothing once typed.
    void fitCodeFont(double boxWidth);
    void updateDoneButton();
    bool isResendTimerActive() const;

    std::shared_ptr<OVCVerifyCodeViewModelProtocol> viewModel_;
    std::string enterCodeString_;
    std::shared_ptr<OVCodeFormatter> codeFormatter_;
    bool codeEntering_ = false;
    std::shared_ptr<ui::BarButtonItem> closeItem_;
    std::vector<ui::LayoutConstraintPtr> constraints_;
    // The last fitting: for which box width and starting size, and the size it found.
    struct FittedFont {
        double boxWidth;
        double startSize;
        double size;
    };
    std::optional<FittedFont> fitted_;
    // The size the field's font and width were last set for.
    std::optional<double> appliedCodeSize_;
    // The countdown label's and the resend control's holders, placed where they show.
    std::weak_ptr<ui::View> timerHolder_;
    std::weak_ptr<ui::View> resendHolder_;
};

}  // namespace orv
