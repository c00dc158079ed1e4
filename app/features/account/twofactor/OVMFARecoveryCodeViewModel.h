#pragma once

// The recovery-key screen's rows: first a hint whose private link asks the service for a new key
// (one request a tap; the link is never opened), then the key as received with its export button
// and the hint on its use. A reply without a key shows its error and offers nothing to share.
// The service's answer is carried to the main queue before anything is touched.

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/OVPresentableViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVAPIClientProtocol;
class OVMFARecoveryCodeViewModel;
class OVPopoverPresentationSourceData;

class OVMFARecoveryCodeViewModelViewDelegate : public BaseViewModelUIDelegate {
public:
    virtual void mfaRecoveryCodeViewModelDidReceiveCode(OVMFARecoveryCodeViewModel&, const std::string&) {}
};

class OVMFARecoveryCodeViewModelCoordinatorDelegate {
public:
    virtual ~OVMFARecoveryCodeViewModelCoordinatorDelegate() = default;
    virtual void mfaRecoveryCodeViewModelDidExportRecoveryCode(
        OVMFARecoveryCodeViewModel& viewModel, const std::string& recoveryCode,
        const std::shared_ptr<OVPopoverPresentationSourceData>& popoverPresentationSourceData) = 0;
};

class OVMFARecoveryCodeViewModel : public OVTablePresentableViewModelProtocol,
                                   public std::enable_shared_from_this<OVMFARecoveryCodeViewModel> {
public:
    // The hint's link: the program's own address, which leads nowhere.
    static constexpr const char* kGetRecoveryCodeLink = "orvane-internal://mfa/recovery-key/new";

    explicit OVMFARecoveryCodeViewModel(std::shared_ptr<OVAPIClientProtocol> apiClient)
        : apiClient_(std::move(apiClient)) {}

    const std::optional<std::string>& recoveryCode() const { return recoveryCode_; }
    bool isRecoveryCodeReceived() const { return recoveryCodeReceived_; }
    void setViewDelegate(std::weak_ptr<OVMFARecoveryCodeViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }
    void setCoordinatorDelegate(std::weak_ptr<OVMFARecoveryCodeViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }

    int64_t numberOfSections() const override { return 1; }
    int64_t numberOfRowsInSection(int64_t) override { return recoveryCodeReceived_ ? 2 : 1; }
    // A new row model on every call.
    std::shared_ptr<OVViewModelProtocol> viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) override;
    bool hasHeaderInSection(int64_t) const { return false; }
    bool hasFooterInSection(int64_t) const { return false; }
    void didSelectRowAtIndexPath(const ui::IndexPath&) {}

    // Asks for a key when `url` is the hint's link; never lets the text view open anything.
    bool shouldInteractWithURL(const std::string& url);
    void shareClick(const std::shared_ptr<OVPopoverPresentationSourceData>& popoverData);
    void getRecoveryCodeClick();

private:
    void received(const std::optional<std::string>& code, const std::optional<fnd::Error>& error);

    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::optional<std::string> recoveryCode_;
    bool recoveryCodeReceived_ = false;
    std::weak_ptr<OVMFARecoveryCodeViewModelViewDelegate> viewDelegate_;
    std::weak_ptr<OVMFARecoveryCodeViewModelCoordinatorDelegate> coordinatorDelegate_;
};

}  // namespace orv
