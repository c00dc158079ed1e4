#pragma once

// The set-up's confirmation code on the grouped-code screen: the six digits the authenticator
// shows go to the account session, which pairs it and turns two-factor sign-in on; any failure
// shows "MFAInvalidCodeError" under "MFATitle". The link (rescan) and Back return to the set-up.
// Next sits on the navigation bar.

#include <memory>
#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

class OVCAuth;
class OVCDeliveryCodeManager;

class OVCMFAEnterRecoveryCodeViewModel : public OVCEnterPasswordRecoveryCodePageModel,
                                         public std::enable_shared_from_this<OVCMFAEnterRecoveryCodeViewModel> {
public:
    explicit OVCMFAEnterRecoveryCodeViewModel(std::shared_ptr<OVCAuth> ovcAuth);

    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }

    void actionPerform() override;
    void nextWithCode(const std::string& code) override;
    void backClick() override;
    bool isResendTimerEnabled() const override { return false; }
    bool isShowNextOnNavigationBar() const override { return true; }
    // The number pad, whatever was set.
    int64_t keyboardType() const override;

protected:
    std::shared_ptr<OVCodeFormatter> makeCodeFormatter() const override;

private:
    void finish(const std::string& code, bool success);

    std::shared_ptr<OVCAuth> ovcAuth_;
};

}  // namespace orv
