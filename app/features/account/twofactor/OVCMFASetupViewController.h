#pragma once

// The authenticator set-up screen: waits for the secret, then shows its QR code and the secret
// itself in a box with a copy button (a confirmation over the box for 2 s after each copy) and
// a share button; Next on the bar once the secret is there. Close as the root of a presented
// flow, the back arrow when pushed. Built by its layout in "OVMFA" ("mfaSetup.<control>").

#include <memory>

#include "app/features/account/twofactor/OVCMFASetupColorViewModel.h"
#include "app/features/account/twofactor/OVCMFASetupViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"

namespace ui {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace orv {

class OVCMFASetupViewController : public BaseScreen, public OVCMFASetupViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "OVCMFASetupViewController";
    static constexpr const char* kLayoutResource = "OVMFA";
    // How long the copy confirmation stays.
    static constexpr double kCopiedViewSeconds = 2;

    std::string className() const override { return kClassName; }
    static std::shared_ptr<OVCMFASetupViewController> instantiate();

    const std::shared_ptr<OVCMFASetupViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVCMFASetupViewModel> viewModel);
    const std::shared_ptr<OVCMFASetupColorViewModel>& colorViewModel() const { return colorViewModel_; }
    void setColorViewModel(std::shared_ptr<OVCMFASetupColorViewModel> model) { colorViewModel_ = std::move(model); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void backButtonClick() override;
    void nextButtonClick();
    void copyButtonClick();
    void exportButtonClick();
    void showCopiedView();
    void hideCopiedView();
    const std::shared_ptr<ui::BarButtonItem>& nextItem() const { return nextItem_; }
    const std::shared_ptr<ui::BarButtonItem>& leftItem() const { return leftItem_; }

    void mfaSetupViewModelShowAuthenticationAppCode(OVCMFASetupViewModel& viewModel, const std::string& code,
                                                    const std::shared_ptr<cg::Image>& qrCode) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    std::weak_ptr<ui::ImageView> qrCodeImageView;
    std::weak_ptr<ui::Label> qrCodeInfoLabel;
    std::weak_ptr<ui::View> separatorView;
    std::weak_ptr<ui::Label> keyInfoLabel;
    std::weak_ptr<ui::View> keyBackgroundView;
    std::weak_ptr<ui::Label> keyLabel;
    std::weak_ptr<ui::Label> keyCopyLabel;
    std::weak_ptr<ui::Button> keyCopyButton;
    std::weak_ptr<ui::Button> exportButton;
    std::weak_ptr<ui::Label> copiedKeyLabel;
    std::weak_ptr<ui::View> copiedKeyBackgroundView;
    std::weak_ptr<ui::ActivityIndicatorView> activityIndicatorView;

    static void registerLayout();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;

private:
    void showWaiting(bool waiting);

    std::shared_ptr<OVCMFASetupViewModel> viewModel_;
    std::shared_ptr<OVCMFASetupColorViewModel> colorViewModel_ = std::make_shared<OVCMFASetupColorViewModel>();
    std::shared_ptr<ui::BarButtonItem> nextItem_;
    std::shared_ptr<ui::BarButtonItem> leftItem_;
    bool leftIsClose_ = false;
};

}  // namespace orv
