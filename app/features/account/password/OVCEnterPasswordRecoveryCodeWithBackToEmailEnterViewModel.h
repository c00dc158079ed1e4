#pragma once

// The recovery flow's first-code page of the grouped-code screen: the link and Back go back to
// the e-mail, no countdown, the number pad whatever is set; the six-digit reset code.

#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

class OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel : public OVCEnterPasswordRecoveryCodePageModel {
public:
    void actionPerform() override;
    void nextWithCode(const std::string& code) override;
    void backClick() override;
    bool isResendTimerEnabled() const override { return false; }
    bool isShowNextOnNavigationBar() const override { return false; }
    // The number pad, whatever was set.
    int64_t keyboardType() const override;

protected:
    std::shared_ptr<OVCodeFormatter> makeCodeFormatter() const override;
};

}  // namespace orv
