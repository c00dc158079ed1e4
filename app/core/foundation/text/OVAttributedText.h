#pragma once

#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/ParagraphStyle.h"
#include "platform/foundation/TextAttributes.h"

namespace orv {

// Styled texts for the screens: amounts with small raised fraction digits,
// resized fonts, links and placeholders, the terms-and-privacy label.
class OVAttributedText {
public:
    // The amount with its currency symbol in front and its fraction digits
    // in a smaller font raised to the cap height; the amount unchanged, with
    // all the attributes, when it has no decimal separator.
    static fnd::AttributedString attributedStringFromSumString(
        const std::string& sumString, const fnd::TextAttributes& attributes,
        const std::string& currencySymbol);

    // A copy in which every run with a font of another size has that font at `size`.
    static fnd::AttributedString ov_attributedStringWithFontSize(const fnd::AttributedString& text,
                                                                 double size);

    // Marks the first occurrence of `phrase` as a link to `linkURL`,
    // underlined when asked; false (and nothing changed) when it is absent.
    static bool setAsLink(fnd::AttributedString& text, const std::string& phrase,
                          const std::string& linkURL, bool underline);

    // Replaces the first occurrence of `placeholder` with `replacement` in
    // `attributes` (no attributes when none are given).
    static void ov_replaceWithPlaceholder(fnd::AttributedString& text,
                                          const std::string& placeholder,
                                          const std::string& replacement,
                                          const std::optional<fnd::TextAttributes>& attributes);

    // The centred sign-in and sign-up label whose terms and privacy titles are
    // underlined; the screen attaches the link targets itself.
    static fnd::AttributedString termsPrivacyLabelAttributedTextWithFont(const fnd::Font& font);

    static fnd::ParagraphStyle paragraphStyleWithAlignment(fnd::TextAlignment alignment);
};

}  // namespace orv
