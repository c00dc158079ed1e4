#pragma once

// The confirmed screen: two-factor sign-in is on; the recovery key loads once (the indicator runs
// until then) and is shown with its share button; Done on the bar from the start, the back arrow
// on the left. Built by its layout in "OVMFA" ("mfaConfirmed.<control>").

#include <memory>

#include "app/features/account/twofactor/OVCMFAConfirmedColorViewModel.h"
#include "app/features/account/twofactor/OVCMFAConfirmedViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"

namespace ui {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class Label;
}  // namespace ui

namespace orv {

class OVCMFAConfirmedViewController : public BaseScreen, public OVCMFAConfirmedViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "OVCMFAConfirmedViewController";
    static constexpr const char* kLayoutResource = "OVMFA";

    std::string className() const override { return kClassName; }
    static std::shared_ptr<OVCMFAConfirmedViewController> instantiate();

    const std::shared_ptr<OVCMFAConfirmedViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVCMFAConfirmedViewModel> viewModel) { viewModel_ = std::move(viewModel); }
    void setColorViewModel(std::shared_ptr<OVCMFAConfirmedColorViewModel> model) { colorViewModel_ = std::move(model); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void backButtonClick() override;
    void doneButtonClick();
    void shareButtonClick();
    const std::shared_ptr<ui::BarButtonItem>& doneItem() const { return doneItem_; }

    void mfaConfirmedViewModelShowRecoveryKey(OVCMFAConfirmedViewModel& viewModel, const std::string& key) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    std::weak_ptr<ui::Label> confirmedLabel;
    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::Label> recoveryKeyTitleLabel;
    std::weak_ptr<ui::View> topSeperatorView;
    std::weak_ptr<ui::View> bottomSeperatorView;
    std::weak_ptr<ui::Label> recoveryKeyLabel;
    std::weak_ptr<ui::Label> recoveryInfoLabel;
    std::weak_ptr<ui::Button> shareButton;
    std::weak_ptr<ui::ActivityIndicatorView> activityIndicator;

    static void registerLayout();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;

private:
    std::shared_ptr<OVCMFAConfirmedViewModel> viewModel_;
    std::shared_ptr<OVCMFAConfirmedColorViewModel> colorViewModel_ = std::make_shared<OVCMFAConfirmedColorViewModel>();
    std::shared_ptr<ui::BarButtonItem> doneItem_;
};

}  // namespace orv
