/*
 * Builds and restyles attributed strings by locating a piece of text and giving that range its own
 * attributes. Amounts are cut at the decimal separator of the formatter locale and put together
 * again from two differently styled pieces, with the shared text measurer supplying the cap
 * heights. The terms label formats a localised sentence with marker tokens, then swaps each marker
 * for its underlined title through the placeholder replacement. No state is kept here, but the
 * results depend on the current locale, measurer and text services.
 */
#include "app/core/foundation/text/OVAttributedText.h"

#include <cmath>
#include <vector>

#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

// Gives one part when the separator is absent and empty parts around separators at the edges. The
// separator must not be empty, since the search would then match at the same place forever.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::string removeAll(std::string text, const std::string& search) {
    // An empty search text matches everywhere and erases nothing, so without this return the loop
    // below would not end.
    if (search.empty()) {
        return text;
    }
    // The search resumes where the erased piece stood, so a match formed across the join is left:
    // removing "ab" from "aabb" gives "ab".
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at)) {
        text.erase(at, search.size());
    }
    return text;
}

}  // namespace

fnd::AttributedString OVAttributedText::attributedStringFromSumString(
    const std::string& sumString, const fnd::TextAttributes& attributes,
    const std::string& currencySymbol) {
    const std::string separator = fnd::NumberFormatter::decimalSeparatorForLocale(
        OVLocale::localeForFormatter().localeIdentifier());
    // The symbol goes first, so a space that stood between it and the digits becomes an outer one
    // and is trimmed: "12.34 €" becomes "12.34 " and then "12.34".
    std::string amount = fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(
        removeAll(sumString, currencySymbol));
    std::vector<std::string> parts = split(amount, separator);
    if (parts.size() < 2) {
        return fnd::AttributedString(sumString, attributes);
    }

    const fnd::Font font = attributes.font.value_or(fnd::Font());
    // The factor is the single-precision 0.7, as the amounts have always been drawn.
    const fnd::Font smallFont = font.fontWithSize(font.pointSize() * double(0.7f));
    auto measurer = fnd::TextMeasurer::shared();
    // Rounded down to whole points: cap heights of 10.5 and 7.35 differ by 3.15, which raises the
    // fraction by 3.
    const float offset = std::floor(float(measurer->metricsForFont(font).capHeight) -
                                    float(measurer->metricsForFont(smallFont).capHeight));

    // Only the font is taken over from the given attributes; a colour, for instance, does not
    // reach either piece.
    fnd::TextAttributes whole;
    whole.font = font;
    fnd::TextAttributes fraction;
    fraction.font = smallFont;
    fraction.baselineOffset = double(offset);
    fnd::AttributedString out(currencySymbol + parts[0], whole);
    out.appendAttributedString(fnd::AttributedString(parts[1], fraction));
    return out;
}

fnd::AttributedString OVAttributedText::ov_attributedStringWithFontSize(
    const fnd::AttributedString& text, double size) {
    fnd::AttributedString out = text;
    // The runs are read from the source while the copy changes; their ranges stay valid because
    // only attributes are altered, not characters.
    for (const fnd::AttributedString::Run& run : text.runs()) {
        if (!run.attributes.font || run.attributes.font->pointSize() == size) {
            continue;
        }
        // Holds nothing but the font, so a run's link or colour survives the merge.
        fnd::TextAttributes resized;
        resized.font = run.attributes.font->fontWithSize(size);
        out.addAttributes(resized, run.range);
    }
    return out;
}

bool OVAttributedText::setAsLink(fnd::AttributedString& text, const std::string& phrase,
                                 const std::string& linkURL, bool underline) {
    fnd::Range range = fnd::UnicodeString::find(text.string(), phrase);
    if (!range.found()) {
        return false;
    }
    fnd::TextAttributes link;
    link.link = linkURL;
    if (underline) {
        link.underlineStyle = fnd::TextAttributes::kUnderlineStyleSingle;
    }
    text.addAttributes(link, range);
    return true;
}

void OVAttributedText::ov_replaceWithPlaceholder(
    fnd::AttributedString& text, const std::string& placeholder, const std::string& replacement,
    const std::optional<fnd::TextAttributes>& attributes) {
    fnd::Range range = fnd::UnicodeString::find(text.string(), placeholder);
    if (!range.found()) {
        return;
    }
    // The new text does not inherit the style around it; without given attributes it has none.
    text.replaceCharactersInRange(
        range, fnd::AttributedString(replacement, attributes.value_or(fnd::TextAttributes())));
}

fnd::AttributedString OVAttributedText::termsPrivacyLabelAttributedTextWithFont(
    const fnd::Font& font) {
    fnd::ParagraphStyle style = paragraphStyleWithAlignment(fnd::TextAlignment::Center);
    fnd::TextAttributes base;
    base.font = font;
    base.paragraphStyle = style;
    fnd::TextAttributes link = base;
    link.underlineStyle = fnd::TextAttributes::kUnderlineStyleSingle;

    auto services = OVTextServices::shared();
    // The markers fill the sentence's format slots first, so each title's position is found by
    // searching, wherever the translation puts it. A marker the translation has no slot for is not
    // found later, and its replacement changes nothing.
    std::string text = OVStringFormat::stringWithFormat(
        services->localizedStringForKey("AuthorizationDescription"), {"{Terms}", "{Privacy}"});
    fnd::AttributedString out(text, base);
    ov_replaceWithPlaceholder(out, "{Terms}", services->localizedStringForKey("TermsTitleAlt"),
                              link);
    ov_replaceWithPlaceholder(out, "{Privacy}", services->localizedStringForKey("PrivacyTitleAlt"),
                              link);
    return out;
}

fnd::ParagraphStyle OVAttributedText::paragraphStyleWithAlignment(fnd::TextAlignment alignment) {
    fnd::ParagraphStyle style;
    style.alignment = alignment;
    return style;
}

}  // namespace orv
