#pragma once

// The texts of the recovery flow's new-password page, from the table "Localizable".

#include <string>

namespace orv {

class OVCEnterPasswordStringsDataSource {
public:
    virtual ~OVCEnterPasswordStringsDataSource() = default;
    // "AWSRestorePasswordEnterNewPassword" as a format with the address as its one argument.
    virtual std::string emailInfoText(const std::string& email) const;
    // "PasswordCellTitle".
    virtual std::string passwordPlaceholder() const;
    // "AWSRegistrationPasswordConfirmTitle".
    virtual std::string retypePasswordPlaceholder() const;
    // "AWSPasswordTips".
    virtual std::string infoText() const;
    // "ResetPassword".
    virtual std::string resetButtonTitle() const;
};

}  // namespace orv
