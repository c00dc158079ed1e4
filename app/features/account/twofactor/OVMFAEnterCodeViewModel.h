#pragma once

// The older sign-in's two-factor code page on the grouped-code screen: the code goes to the
// account session; a refusal the owner does not take shows "MFAInvalidCodeError" whatever it
// was. The link leads the owner to the recovery key. Main thread; the session's answer is
// carried to the main queue before anything is touched.

#include <memory>
#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

class OVCAuth;

class OVMFAEnterCodeViewModel : public OVCEnterPasswordRecoveryCodePageModel,
                                public std::enable_shared_from_this<OVMFAEnterCodeViewModel> {
public:
    explicit OVMFAEnterCodeViewModel(std::shared_ptr<OVCAuth> ovcAuth);

    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }

    void actionPerform() override;
    void nextWithCode(const std::string& code) override;
    void backClick() override;
    bool isResendTimerEnabled() const override { return false; }
    bool isShowNextOnNavigationBar() const override { return false; }
    // The number pad, whatever was set.
    int64_t keyboardType() const override;

protected:
    std::shared_ptr<OVCodeFormatter> makeCodeFormatter() const override;

private:
    void finish(const std::string& code, bool success, const std::optional<fnd::Error>& error);

    std::shared_ptr<OVCAuth> ovcAuth_;
};

}  // namespace orv
