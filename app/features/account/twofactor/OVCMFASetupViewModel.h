#pragma once

// The first step of pairing an authenticator: asks the account session for a new secret, hands
// the screen the secret and its link's QR picture, and passes copy, share, Next and back to the
// coordinator. The session's answer is carried to the main queue before anything is touched.

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace cg {
class Image;
}

namespace orv {

class OVCAuth;
class OVCMFASetupViewModel;
class OVPopoverPresentationSourceData;

class OVCMFASetupViewModelUIDelegate : public BaseViewModelUIDelegate {
public:
    virtual void mfaSetupViewModelShowAuthenticationAppCode(OVCMFASetupViewModel& viewModel, const std::string& code,
                                                            const std::shared_ptr<cg::Image>& qrCode) = 0;
};

class OVCMFASetupViewModelDelegate {
public:
    virtual ~OVCMFASetupViewModelDelegate() = default;
    virtual void mfaSetupViewModelCancel(OVCMFASetupViewModel& viewModel) = 0;
    virtual void mfaSetupViewModelNext(OVCMFASetupViewModel& viewModel) = 0;
    virtual void mfaSetupViewModelCopyTextToClipboard(OVCMFASetupViewModel& viewModel, const std::string& text) = 0;
    virtual void mfaSetupViewModelShareCode(OVCMFASetupViewModel& viewModel, const std::string& text,
                                            const std::shared_ptr<OVPopoverPresentationSourceData>& popoverData) = 0;
};

class OVCMFASetupViewModel : public std::enable_shared_from_this<OVCMFASetupViewModel> {
public:
    // The QR picture's scale: each module 10 pixels.
    static constexpr int64_t kQRCodeScale = 10;

    explicit OVCMFASetupViewModel(std::shared_ptr<OVCAuth> ovcAuth) : ovcAuth_(std::move(ovcAuth)) {}

    const std::optional<std::string>& authenticationAppCode() const { return authenticationAppCode_; }
    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }
    void setUIDelegate(std::weak_ptr<OVCMFASetupViewModelUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
    std::shared_ptr<OVCMFASetupViewModelUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCMFASetupViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<OVCMFASetupViewModelDelegate> delegate() const { return delegate_.lock(); }

    void generateAuthenticationAppCode();
    void backClick();
    void nextClick();
    void copyClick();
    void exportClickWithPopoverData(const std::shared_ptr<OVPopoverPresentationSourceData>& popoverData);

private:
    void received(bool success, const std::optional<fnd::Error>& error, const std::optional<std::string>& secret,
                  const std::optional<std::string>& link);

    std::optional<std::string> authenticationAppCode_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::weak_ptr<OVCMFASetupViewModelUIDelegate> uiDelegate_;
    std::weak_ptr<OVCMFASetupViewModelDelegate> delegate_;
};

}  // namespace orv
