/*
 * Runs the password entry as two steps: the first text is stored, and the second must equal it
 * before the owner receives the password. passwordType_ decides what submitPassword and backClick
 * do, and setPasswordType moves between the steps. Text changes leave the step alone and only
 * drive the strength line and Next.
 */
#include "app/features/account/older/AWSRegistrationPasswordViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

void AWSRegistrationPasswordViewModel::start() {
    if (isStarted_)
        return;
    // Raised even when no UI delegate is set, so the delegate must be in place before the first
    // call.
    isStarted_ = true;
    if (auto ui = viewModelUIDelegate())
        ui->disableNextButton();
    setPasswordType(FirstEntry);
}

void AWSRegistrationPasswordViewModel::setPasswordType(int64_t type) {
    passwordType_ = type;
    auto ui = viewModelUIDelegate();
    if (type == FirstEntry) {
        // Going back to the first entry drops the stored password; Confirmation keeps it for the
        // comparison.
        password_.clear();
        if (ui)
            ui->changePasswordTypeWithPlaceholderText(localizedText("PasswordCellTitle"));
    } else if (type == Confirmation) {
        if (ui)
            ui->changePasswordTypeWithPlaceholderText(
                localizedText("AWSRegistrationPasswordConfirmTitle"));
    }
}

void AWSRegistrationPasswordViewModel::submitPassword(const std::string& text) {
    if (passwordType_ == FirstEntry) {
        password_ = text;
        setPasswordType(Confirmation);
        return;
    }
    auto ui = viewModelUIDelegate();
    if (ui)
        ui->hideKeyboardIfNeeded();
    if (text == password_) {
        if (auto owner = delegate())
            owner->awsRegistrationPasswordViewModelSubmitPassword(password_);
        return;
    }
    // The step and password_ stay as they are, so the confirmation can be typed again.
    if (ui)
        ui->baseViewModelUIDelegateShowAlertWithMessage(
            localizedText("ErrorAccountPasswordConfirmationMessage"));
}

void AWSRegistrationPasswordViewModel::passwordTextDidChanged(const std::string& text) {
    const int64_t strength = passwordSecurityLogic_
                                 ? passwordSecurityLogic_->checkPasswordSecurity(text)
                                 : OVPasswordSecurityProtocol::kLow;
    auto ui = viewModelUIDelegate();
    if (!ui)
        return;
    // The step is not looked at, so the confirmation needs medium strength too.
    if (strength < OVPasswordSecurityProtocol::kMedium) {
        ui->disableNextButton();
    } else {
        ui->enableNextButton();
    }
    if (text.empty()) {
        ui->updatePasswordSecurityText(std::string(), strength);
        return;
    }
    // The logic's name of a strength is the "AWSPasswordStrength" line filled with the level.
    ui->updatePasswordSecurityText(
        passwordSecurityLogic_
            ? passwordSecurityLogic_->passwordSecurityTypeName(strength).value_or("")
            : std::string(),
        strength);
}

void AWSRegistrationPasswordViewModel::backClick() {
    if (passwordType_ == Confirmation) {
        setPasswordType(FirstEntry);
        return;
    }
    if (auto owner = delegate())
        owner->awsRegistrationPasswordViewModelDidCanceled();
}

}  // namespace orv
