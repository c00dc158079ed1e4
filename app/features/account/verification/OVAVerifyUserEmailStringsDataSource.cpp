/*
 * Supplies the texts of the e-mail verification step, looking up all but the code placeholder by
 * key on each call, so nothing is cached here and asking again can pick up a changed language. The
 * resend button's title is built by joinedTitle from two keys, each half with its own text
 * attributes.
 */
#include "app/features/account/verification/OVAVerifyUserEmailStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVAVerifyUserEmailStringsDataSource::stepTitle() const {
    return localizedText("AWSEmailNeedConfirmationTitle");
}

std::string OVAVerifyUserEmailStringsDataSource::infoTextWithEmail(const std::string& email) const {
    return formatLocalized(localizedText("AWSNeedEmailConfirmMessage"), {email});
}

std::string OVAVerifyUserEmailStringsDataSource::codeTextFieldPlaceholder() const { return "XX-XX-XX"; }

fnd::AttributedString OVAVerifyUserEmailStringsDataSource::resendCodeButtonAttributedTitle(
    const fnd::TextAttributes& regular, const fnd::TextAttributes& action) const {
    return joinedTitle("AWSSecurityCodeResendButtonTitle1", "AWSSecurityCodeResendButtonTitle2", regular, action);
}

fnd::AttributedString OVAVerifyUserEmailStringsDataSource::joinedTitle(const char* regularKey, const char* actionKey,
                                                                       const fnd::TextAttributes& regular,
                                                                       const fnd::TextAttributes& action) {
    // The regular half comes first and the action half is appended, so a translation can't swap
    // their order.
    fnd::AttributedString title(localizedText(regularKey), regular);
    title.appendAttributedString(fnd::AttributedString(localizedText(actionKey), action));
    return title;
}

}  // namespace orv
