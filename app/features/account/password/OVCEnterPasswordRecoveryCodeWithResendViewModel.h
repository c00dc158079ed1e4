#pragma once

// The recovery flow's re-entry page of the grouped-code screen: the link asks for a new code,
// with the countdown; the keyboard as set (the default unless set); the six-digit reset code.

#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

class OVCEnterPasswordRecoveryCodeWithResendViewModel : public OVCEnterPasswordRecoveryCodePageModel {
public:
    void actionPerform() override;
    void nextWithCode(const std::string& code) override;
    void backClick() override;
    bool isResendTimerEnabled() const override { return true; }
    bool isShowNextOnNavigationBar() const override { return false; }

protected:
    std::shared_ptr<OVCodeFormatter> makeCodeFormatter() const override;
};

}  // namespace orv
