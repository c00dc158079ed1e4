/*
 * Supplies the provider screen's texts, looking each one up when it is asked for and keeping
 * nothing. The three button titles fill one shared "ContinueWith" format, so a translation can put
 * the provider's name where its grammar needs it. The terms text comes from OVAttributedText.
 */
#include "app/features/account/signin/OVAProviderOptionsStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVAttributedText.h"

namespace orv {

std::string OVAProviderOptionsStringsDataSource::subtitle() const { return localizedText("ManageMoney"); }

std::string OVAProviderOptionsStringsDataSource::continueWithApple() const {
    // "Apple" is passed as it is in every language, whereas the names for Google and email are
    // themselves looked up.
    return formatLocalized(localizedText("ContinueWith"), {"Apple"});
}

std::string OVAProviderOptionsStringsDataSource::continueWithGoogle() const {
    return formatLocalized(localizedText("ContinueWith"), {localizedText("AWSRegistrationWithGoogle")});
}

std::string OVAProviderOptionsStringsDataSource::continueWithEmail() const {
    return formatLocalized(localizedText("ContinueWith"), {localizedText("AWSRegistrationWithEmail")});
}

fnd::AttributedString OVAProviderOptionsStringsDataSource::showMoreAttributedTextWithFont(const fnd::Font& font) const {
    fnd::TextAttributes attributes;
    attributes.font = font;
    // Fixed black, matching the arrow image and the screen's unthemed white background.
    attributes.foregroundColor = fnd::Color{0, 0, 0, 1};
    // The arrow "arrow-down-black" follows as the button's image; the text keeps the blank.
    return fnd::AttributedString(localizedText("MoreSignInOptions") + " ", attributes);
}

fnd::AttributedString OVAProviderOptionsStringsDataSource::termsPrivacyLabelAttributedTextWithFont(
    const fnd::Font& font) const {
    return OVAttributedText::termsPrivacyLabelAttributedTextWithFont(font);
}

}  // namespace orv
