/*
 * Looks up the sign-up form's texts by key on each call and keeps no state, so the controller can
 * ask again whenever it relabels.
 */
#include "app/features/account/signin/OVASignUpStepStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"

namespace orv {

std::string OVASignUpStepStringsDataSource::stepTitle() const { return localizedText("ProfileChangePIN"); }

std::string OVASignUpStepStringsDataSource::userNameTextFieldPlaceholder() const {
    return localizedText("UserNameTitle");
}

std::string OVASignUpStepStringsDataSource::emailTextFieldPlaceholder() const {
    return localizedText("EmailButtonClick");
}

std::string OVASignUpStepStringsDataSource::passwordTextFieldPlaceholder() const {
    return localizedText("PasswordCellTitle");
}

// The name comes from the password logic rather than from a key here, and it stays optional so
// that a level without a name reaches the caller as none.
std::optional<std::string> OVASignUpStepStringsDataSource::passwordSecurityLevelText(int64_t level) const {
    return OVAWSPasswordSecurityLogic().passwordSecurityTypeName(level);
}

std::string OVASignUpStepStringsDataSource::passwordHintText() const { return localizedText("AWSPasswordTips"); }

}  // namespace orv
