#pragma once

// The code step of the sign-in anew before two-factor sign-in is turned off, on the grouped-code
// screen (groups of 3, Next on the bar): the code answers the session's re-authentication,
// whose outcome the password step hears. A refused code shows "MFAInvalidCodeError" under
// "MFATitle" and the user may type another; Back leaves the step (the owner ends the sign-in).

#include <memory>
#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

class OVCAuth;

// "MFATitle", "MFAEnterCodeTitle", no link, "NextButtonTitle".
class OVMFAReauthenticationCodeStringsDataSource : public OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol {
public:
    std::string navigationTitle() const override;
    std::string infoTitle() const override;
    std::string additionalActionTitle() const override { return {}; }
    std::string additionalActionUrlTitle() const override { return {}; }
    std::string nextButtonTitle() const override;
};

class OVMFAReauthenticationCodeViewModel : public OVCEnterPasswordRecoveryCodePageModel,
                                           public std::enable_shared_from_this<OVMFAReauthenticationCodeViewModel> {
public:
    explicit OVMFAReauthenticationCodeViewModel(std::shared_ptr<OVCAuth> ovcAuth);

    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }

    // No link on this step.
    void actionPerform() override {}
    void nextWithCode(const std::string& code) override;
    void backClick() override;
    bool isResendTimerEnabled() const override { return false; }
    bool isShowNextOnNavigationBar() const override { return true; }
    int64_t keyboardType() const override;

protected:
    std::shared_ptr<OVCodeFormatter> makeCodeFormatter() const override;

private:
    void stepEnded(bool success);

    std::shared_ptr<OVCAuth> ovcAuth_;
};

}  // namespace orv
