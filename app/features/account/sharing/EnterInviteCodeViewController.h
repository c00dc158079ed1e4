#pragma once

// The invitee types the invitation code: the field keeps the grouped form ("12 - 34 - 56 -
// 78"), Done shows once eight digits stand and hands them to the model. Busy, the field and
// Done give way to the waiting label. The field's font fits the placeholder from 26, 24 or 20
// points down to 8 until the user edits. Built by its layout in "OVCSyncSharing" (ids
// "enterCode.<control>").

#include <memory>
#include <string>

#include "app/features/account/sharing/BaseEnterInviteCodeViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TextField.h"

namespace ui {
class ActivityIndicatorView;
class Button;
class Label;
}  // namespace ui

namespace orv {

class EnterInviteCodeViewController : public BaseScreen,
                                      public BaseEnterInviteCodeViewModelUIDelegate,
                                      public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "EnterInviteCodeViewController";
    // The smallest font the field is fitted down to.
    static constexpr double kSmallestFontSize = 8;

    std::string className() const override { return kClassName; }
    static std::shared_ptr<EnterInviteCodeViewController> instantiate();
    static void registerLayout();

    const std::shared_ptr<EnterInviteCodeViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<EnterInviteCodeViewModel> model);
    const std::string& enterCodeString() const { return enterCodeString_; }
    bool codeEntering() const { return codeEntering_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void doneButtonClick();
    void backButtonClick() override;
    void updateCodeWidthWithSize(double size);
    void startActivity();
    void stopActivity();

    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;

    void baseViewModelUIDelegateStartActivity() override { startActivity(); }
    void baseViewModelUIDelegateStopActivity() override { stopActivity(); }
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;
    void baseViewModelUIDelegateShowDialog(const std::string& title, const std::string& okButtonTitle,
                                           const std::string& cancelButtonTitle, std::function<void()> okBlock,
                                           std::function<void()> cancelBlock) override;
    void baseEnterInviteCodeViewModelUIDelegateClearInviteCodeTextField() override;

    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::View> textPlaceholderView;
    std::weak_ptr<ui::TextField> codeTextField;
    std::weak_ptr<ui::Button> doneButton;
    std::weak_ptr<ui::ActivityIndicatorView> activityIndicatorView;
    std::weak_ptr<ui::Label> waitingLabel;
    // The field's width as fitted (the width constraint's constant).
    double codeWidth() const { return codeWidth_; }

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;

private:
    // The font size fitting starts from on this device.
    static double startingFontSize();

    std::shared_ptr<EnterInviteCodeViewModel> viewModel_;
    std::string enterCodeString_;
    bool codeEntering_ = false;
    double codeWidth_ = 0;
};

}  // namespace orv
