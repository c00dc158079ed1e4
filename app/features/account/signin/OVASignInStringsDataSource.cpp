/*
 * Looks up the sign-in wording by key and returns it as plain or attributed strings. Plain texts
 * come straight from localizedText, the titles in two styles go through twoPartTitle, and the
 * link-like ones through underlined. No text is kept between calls, so asking again after a
 * language change performs a new lookup.
 */
#include "app/features/account/signin/OVASignInStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVAttributedText.h"

namespace orv {

// The blank is joined to the first part before the attributes are applied, so it takes the regular
// style and an underline in the action style starts at the second text. Texts "New here?" and
// "Join" give "New here? Join".
fnd::AttributedString OVASignInStringsDataSource::twoPartTitle(const char* regularKey, const char* actionKey,
                                                               const fnd::TextAttributes& regular,
                                                               const fnd::TextAttributes& action) {
    fnd::AttributedString title(localizedText(regularKey) + " ", regular);
    title.appendAttributedString(fnd::AttributedString(localizedText(actionKey), action));
    return title;
}

// Sets the underline alone; font and colour stay as a default TextAttributes has them.
fnd::AttributedString OVASignInStringsDataSource::underlined(const char* key) {
    fnd::TextAttributes attributes;
    attributes.underlineStyle = fnd::TextAttributes::kUnderlineStyleSingle;
    return fnd::AttributedString(localizedText(key), attributes);
}

std::string OVASignInStringsDataSource::title() const { return localizedText("OrvaneAccountTitle"); }

std::string OVASignInStringsDataSource::emailTextFieldPlaceholder() const { return localizedText("EmailButtonClick"); }

std::string OVASignInStringsDataSource::passwordTextFieldPlaceholder() const {
    return localizedText("PasswordCellTitle");
}

fnd::AttributedString OVASignInStringsDataSource::resetPasswordButtonAttributedTitle(
    const fnd::TextAttributes& regular, const fnd::TextAttributes& action) const {
    return twoPartTitle("AWSAuthorizationForgotButtonTitle1", "ResetButtonTitle", regular, action);
}

std::string OVASignInStringsDataSource::signInButtonTitle() const { return localizedText("SignInButtonTitle"); }

fnd::AttributedString OVASignInStringsDataSource::signUpButtonAttributedTitle(const fnd::TextAttributes& regular,
                                                                              const fnd::TextAttributes& action) const {
    return twoPartTitle("AWSAuthorizationRegButtonTitle1", "AWSAuthorizationRegButtonTitle2", regular, action);
}

fnd::AttributedString OVASignInStringsDataSource::termsOfServiceButtonAttributedTitle() const {
    return underlined("TermsTitle");
}

fnd::AttributedString OVASignInStringsDataSource::privacyPolicyButtonAttributedTitle() const {
    return underlined("PrivacyTitle");
}

// The font comes from the caller, and the wording is left to OVAttributedText rather than looked
// up here.
fnd::AttributedString OVASignInStringsDataSource::termsPrivacyLabelAttributedTextWithFont(const fnd::Font& font) const {
    return OVAttributedText::termsPrivacyLabelAttributedTextWithFont(font);
}

// Uses the same key as termsOfServiceButtonAttributedTitle, so the plain title and the underlined
// button have the same wording.
std::string OVASignInStringsDataSource::termsTitle() const { return localizedText("TermsTitle"); }

std::string OVASignInStringsDataSource::privacyTitle() const { return localizedText("PrivacyTitle"); }

}  // namespace orv
