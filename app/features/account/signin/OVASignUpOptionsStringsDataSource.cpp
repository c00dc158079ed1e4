/*
 * Builds the sign-up button and separator texts from localized strings. The three method titles
 * share one template, "AWSRegistrationWith", and fill it with a separately localized method name,
 * so a change to the template's text shows in all three.
 */
#include "app/features/account/signin/OVASignUpOptionsStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVASignUpOptionsStringsDataSource::emailSignUpButtonTitle() const {
    return formatLocalized(localizedText("AWSRegistrationWith"), {localizedText("AWSRegistrationWithEmail")});
}

std::string OVASignUpOptionsStringsDataSource::separatorText() const { return localizedText("SeparatorOrTitle"); }

std::string OVASignUpOptionsStringsDataSource::facebookSignUpButtonTitle() const {
    return formatLocalized(localizedText("AWSRegistrationWith"), {localizedText("AWSRegistrationWithFacebook")});
}

std::string OVASignUpOptionsStringsDataSource::googleSignUpButtonTitle() const {
    return formatLocalized(localizedText("AWSRegistrationWith"), {localizedText("AWSRegistrationWithGoogle")});
}

fnd::AttributedString OVASignUpOptionsStringsDataSource::signInButtonAttributedTitle(
    const fnd::TextAttributes& regular, const fnd::TextAttributes& action) const {
    // The two names go in as keys, not resolved with localizedText first as in the titles above.
    return twoPartTitle("AWSRegistrationAuthButtonTitle1", "SignInButtonTitle", regular, action);
}

}  // namespace orv
