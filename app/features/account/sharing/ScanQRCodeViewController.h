#pragma once

// The invitee scans the invitation's QR image: with the camera authorised the screen reads QR
// symbols from the moment it shows (again on each appearance and after a cancelled dialog) and
// hands the first symbol of the first delivery to the model; denied, the entry screen comes at
// once, and the alert when asked. Built by its layout in "OVCSyncSharing" (ids "scan.<control>").

#include <atomic>
#include <memory>
#include <string>

#include "app/features/account/sharing/BaseEnterInviteCodeViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/qr/CaptureSession.h"

namespace fnd {
class DispatchQueue;
}
namespace ui {
class ActivityIndicatorView;
class Button;
class Label;
}  // namespace ui

namespace orv {

class ScanQRCodeViewController : public BaseScreen, public BaseEnterInviteCodeViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "ScanQRCodeViewController";

    std::string className() const override { return kClassName; }
    static std::shared_ptr<ScanQRCodeViewController> instantiate();
    static void registerLayout();

    // Whether the camera may be asked for: anything but denied.
    static bool canScan();

    const std::shared_ptr<ScanQRCodeViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<ScanQRCodeViewModel> model);
    const std::shared_ptr<qr::CaptureSession>& captureSession() const { return captureSession_; }
    bool isReading() const { return isReading_; }
    bool isCodeScanned() const { return isCodeScanned_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void checkCameraAccess(bool showAlert);
    void startReading();
    void stopReading();
    void processScanQRCode(const std::string& text);
    void enterCodeButtonClick();
    void backButtonClick() override;

    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;
    void baseViewModelUIDelegateShowDialog(const std::string& title, const std::string& okButtonTitle,
                                           const std::string& cancelButtonTitle, std::function<void()> okBlock,
                                           std::function<void()> cancelBlock) override;
    void baseEnterInviteCodeViewModelUIDelegateStartQRReading() override { startReading(); }

    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::View> scanPlaceholderView;
    std::weak_ptr<ui::Label> enterCodeInfoLabel;
    std::weak_ptr<ui::Button> enterCodeButton;
    std::weak_ptr<ui::ActivityIndicatorView> activityIndicatorView;
    std::weak_ptr<ui::Label> waitingLabel;
    std::weak_ptr<ui::Label> waitingInfoLabel;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;

private:
    void metadataDelivered(const std::vector<qr::MetadataObject>& objects);

    std::shared_ptr<ScanQRCodeViewModel> viewModel_;
    std::shared_ptr<qr::CaptureSession> captureSession_;
    std::shared_ptr<fnd::DispatchQueue> metadataQueue_;
    bool isReading_ = false;
    // Set on the metadata queue, read there and on the main queue.
    std::atomic<bool> isCodeScanned_{false};
};

}  // namespace orv
