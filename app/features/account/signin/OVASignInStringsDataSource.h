#pragma once

#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"

namespace orv {

// The texts of the newer sign-in screen.
class OVASignInStringsDataSource {
public:
    std::string title() const;
    std::string emailTextFieldPlaceholder() const;
    std::string passwordTextFieldPlaceholder() const;
    // "AWSAuthorizationForgotButtonTitle1" and a blank in the regular attributes, then
    // "ResetButtonTitle" in the action ones.
    fnd::AttributedString resetPasswordButtonAttributedTitle(const fnd::TextAttributes& regular,
                                                             const fnd::TextAttributes& action) const;
    std::string signInButtonTitle() const;
    fnd::AttributedString signUpButtonAttributedTitle(const fnd::TextAttributes& regular,
                                                      const fnd::TextAttributes& action) const;
    fnd::AttributedString termsOfServiceButtonAttributedTitle() const;
    fnd::AttributedString privacyPolicyButtonAttributedTitle() const;
    fnd::AttributedString termsPrivacyLabelAttributedTextWithFont(const fnd::Font& font) const;
    std::string termsTitle() const;
    std::string privacyTitle() const;

    // Shared with the sign-up options: "<first key> " regular, then the second key's text.
    static fnd::AttributedString twoPartTitle(const char* regularKey, const char* actionKey,
                                              const fnd::TextAttributes& regular,
                                              const fnd::TextAttributes& action);
    static fnd::AttributedString underlined(const char* key);
};

}  // namespace orv
