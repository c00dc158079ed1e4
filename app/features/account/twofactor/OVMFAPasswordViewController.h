#pragma once

// The password step before two-factor sign-in is turned off: a line on why, the password in a
// hidden field, Next on the bar and the back arrow. Its colours are the settings screen's.
// Built by its layout in "OVMFA" ("mfaPassword.field", "mfaPassword.next", "mfaPassword.back").

#include <memory>

#include "app/features/account/twofactor/OVMFAPasswordViewModel.h"
#include "app/features/account/twofactor/OVMFASettingsColorViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TextField.h"

namespace ui {
class BarButtonItem;
class Label;
}  // namespace ui

namespace orv {

class OVMFAPasswordViewController : public BaseScreen, public ui::TextFieldDelegate, public BaseViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "OVMFAPasswordViewController";
    static constexpr const char* kLayoutResource = "OVMFA";

    std::string className() const override { return kClassName; }
    static std::shared_ptr<OVMFAPasswordViewController> initViewControllerFromMFAStoryboard();

    const std::shared_ptr<OVMFAPasswordViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVMFAPasswordViewModel> viewModel) { viewModel_ = std::move(viewModel); }
    void setColorViewModel(std::shared_ptr<OVMFASettingsColorViewModelProtocol> model) { colorViewModel_ = std::move(model); }
    const std::shared_ptr<ui::BarButtonItem>& nextItem() const { return nextItem_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void backButtonClick() override;
    void nextButtonClick();

    bool textFieldShouldReturn(ui::TextField& field) override;

    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::TextField> passwordField;

    static void registerLayout();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;

private:
    void updateNext();

    std::shared_ptr<OVMFAPasswordViewModel> viewModel_;
    std::shared_ptr<OVMFASettingsColorViewModelProtocol> colorViewModel_ =
        std::make_shared<OVMFASettingsCurrentThemeColorViewModel>();
    std::shared_ptr<ui::BarButtonItem> nextItem_;
};

}  // namespace orv
