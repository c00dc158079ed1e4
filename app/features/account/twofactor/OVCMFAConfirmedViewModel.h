#pragma once

// The last step of the authenticator set-up: loads the recovery key once, for the screen to show
// and share; Done works before it arrives. A failed load, or an answer without a key, shows the
// error and returns to the code step. The service's answer is carried to the main queue first.

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVAPIClientProtocol;
class OVCMFAConfirmedViewModel;
class OVPopoverPresentationSourceData;

class OVCMFAConfirmedViewModelUIDelegate : public BaseViewModelUIDelegate {
public:
    virtual void mfaConfirmedViewModelShowRecoveryKey(OVCMFAConfirmedViewModel& viewModel, const std::string& key) = 0;
};

class OVCMFAConfirmedViewModelDelegate {
public:
    virtual ~OVCMFAConfirmedViewModelDelegate() = default;
    virtual void mfaConfirmedViewModelDone(OVCMFAConfirmedViewModel& viewModel) = 0;
    virtual void mfaConfirmedViewModelCancel(OVCMFAConfirmedViewModel& viewModel) = 0;
    virtual void mfaConfirmedViewModelShareRecoveryKey(
        OVCMFAConfirmedViewModel& viewModel, const std::string& key,
        const std::shared_ptr<OVPopoverPresentationSourceData>& popoverPresentationSourceData) = 0;
};

class OVCMFAConfirmedViewModel : public std::enable_shared_from_this<OVCMFAConfirmedViewModel> {
public:
    explicit OVCMFAConfirmedViewModel(std::shared_ptr<OVAPIClientProtocol> apiClient)
        : apiClient_(std::move(apiClient)) {}

    const std::optional<std::string>& recoveryKey() const { return recoveryKey_; }
    void setUIDelegate(std::weak_ptr<OVCMFAConfirmedViewModelUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
    void setDelegate(std::weak_ptr<OVCMFAConfirmedViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadRecoveryKey();
    void backClick();
    void doneClick();
    // Nothing to share before the key arrived.
    void shareClick(const std::shared_ptr<OVPopoverPresentationSourceData>& anchor);

private:
    void loaded(const std::optional<std::string>& key, const std::optional<fnd::Error>& error);

    std::optional<std::string> recoveryKey_;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::weak_ptr<OVCMFAConfirmedViewModelUIDelegate> uiDelegate_;
    std::weak_ptr<OVCMFAConfirmedViewModelDelegate> delegate_;
};

}  // namespace orv
