/*
 * Builds the styled strings that a bank list shows in rows holding no bank. Each builder reads the
 * tint, the font and the shared centred style at the moment of the call, and setTintColor only
 * stores a colour, so strings built earlier have to be requested again after a change.
 */
#include "app/features/banking/base/OBBankListViewData.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/ParagraphStyle.h"

namespace orv {

namespace {

fnd::ParagraphStyle centredWrapped() {
    fnd::ParagraphStyle style;
    style.alignment = fnd::TextAlignment::Center;
    style.lineBreakMode = fnd::LineBreakMode::WordWrapping;
    return style;
}

}  // namespace

cg::Color OBBankListViewData::tintColor() const {
    if (tintColor_) {
        return *tintColor_;
    }
    // Black is reached only when neither an own colour nor a theme tint exists.
    return UIColorOrvane::tintColor().value_or(cg::Color(0, 0, 0));
}

fnd::Font OBBankListViewData::notFoundTextFont() {
    return UIFontOrvane::emptyLabelFont();
}

fnd::Font OBBankListViewData::getSupportTextFont() {
    return UIFontOrvane::titleCellFont().fontWithWeight(fnd::Font::kWeightRegular);
}

fnd::Font OBBankListViewData::getSupportLinkFont() {
    return UIFontOrvane::titleCellFont().fontWithWeight(fnd::Font::kWeightMedium);
}

fnd::AttributedString OBBankListViewData::notFoundAttributedText() const {
    fnd::TextAttributes attributes;
    attributes.font = notFoundTextFont();
    attributes.foregroundColor = tintColor().colorWithAlphaComponent(0.5).rgba();
    attributes.paragraphStyle = centredWrapped();
    return fnd::AttributedString(localizedText("NotFoundMessage"), attributes);
}

fnd::AttributedString OBBankListViewData::getSupportAttributedText() const {
    const auto tint = tintColor();
    fnd::TextAttributes text;
    text.font = getSupportTextFont();
    text.foregroundColor = tint.colorWithAlphaComponent(0.5).rgba();
    text.paragraphStyle = centredWrapped();
    // Copied once the text attributes are complete, so the link inherits the centred paragraph
    // style; only font, colour and address differ.
    fnd::TextAttributes link = text;
    link.font = getSupportLinkFont();
    link.foregroundColor = tint.rgba();
    link.link = supportLink();

    const std::string format = localizedText("OBBankSearchSupportTextFormat");
    const std::string placeholder = kLinkPlaceholder;
    const auto at = format.find(placeholder);
    if (at == std::string::npos) {
        return fnd::AttributedString(format, text);
    }
    // Only the first placeholder is replaced. For "Ask {link} now" it is found at 4 and is 6 long,
    // so the pieces are "Ask ", the link title and " now", taken from 10. A placeholder at the
    // very end leaves an empty last piece.
    fnd::AttributedString sentence(format.substr(0, at), text);
    sentence.appendAttributedString(
        fnd::AttributedString(localizedText("OBBankSearchSupportLinkTitle"), link));
    sentence.appendAttributedString(
        fnd::AttributedString(format.substr(at + placeholder.size()), text));
    return sentence;
}

}  // namespace orv
