#pragma once

#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"

namespace orv {

// The texts of the provider choice.
class OVAProviderOptionsStringsDataSource {
public:
    // The product's name, not localised.
    std::string title() const { return "Orvane"; }
    std::string subtitle() const;
    std::string continueWithApple() const;
    std::string continueWithGoogle() const;
    std::string continueWithEmail() const;
    // "MoreSignInOptions" in black, a blank, then the down arrow as a 16-point picture.
    fnd::AttributedString showMoreAttributedTextWithFont(const fnd::Font& font) const;
    fnd::AttributedString termsPrivacyLabelAttributedTextWithFont(const fnd::Font& font) const;
};

}  // namespace orv
