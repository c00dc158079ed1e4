#pragma once

// The older sign-in's recovery-key page on the grouped-code screen: the key, the e-mail and the
// session's pending code challenge go to "/sync/mfa/disable", which turns two-factor sign-in
// off; on success the owner signs in again. The hourly limit (-4) shows its own message whose
// OK leads back to the code; any other refusal leaves the user on the key. Main thread; the
// answer is carried to the main queue before anything is touched.

#include <memory>
#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

class OVAPIClientProtocol;
class OVCAuth;

class OVMFASubmitRecoveryKeyViewModel : public OVCEnterPasswordRecoveryCodePageModel,
                                        public std::enable_shared_from_this<OVMFASubmitRecoveryKeyViewModel> {
public:
    // `ovcAuth` is the session whose pending code challenge proves the password step; without
    // one the request carries no challenge and the service refuses it.
    OVMFASubmitRecoveryKeyViewModel(std::shared_ptr<OVAPIClientProtocol> apiClient, std::string email,
                                    std::shared_ptr<OVCAuth> ovcAuth);

    const std::shared_ptr<OVAPIClientProtocol>& apiClient() const { return apiClient_; }
    const std::string& email() const { return email_; }

    // Back to the code: nothing is sent.
    void actionPerform() override;
    void nextWithCode(const std::string& code) override;
    void backClick() override;
    bool isResendTimerEnabled() const override { return false; }
    bool isShowNextOnNavigationBar() const override { return false; }
    // The default keyboard, whatever was set.
    int64_t keyboardType() const override;

protected:
    std::shared_ptr<OVCodeFormatter> makeCodeFormatter() const override;

private:
    void finish(const std::string& code, bool success, const std::optional<fnd::Error>& error);

    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::string email_;
    std::shared_ptr<OVCAuth> ovcAuth_;
};

}  // namespace orv
