/*
 * Writes fixed fonts, colours, alignments and shapes onto the view it is given and keeps no state
 * of its own. Label styles run through one helper, text view styles through applyLinkAttributes,
 * and the filled buttons share their colours and corners. Some styles apply another one first and
 * then override part of it, so the order of those calls matters. A style touches only the
 * properties it names; whatever an earlier style set elsewhere on the same view stays.
 */
#include "app/features/account/signin/kit/OVAViewStyles.h"

#include "app/features/account/signin/kit/OVPasswordSecurityProtocol.h"
#include "app/kit/uikit/views/UIButtonBackgroundColorForState.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace orv {

namespace view_styles_detail {

// Only the family name is taken from the system font; size and weight come from the caller, so
// every style here shares one typeface.
fnd::Font systemFont(double size, int weight) { return fnd::Font(fnd::Font::systemFont().familyName(), size, weight); }

// The wrapping mode is set but the number of lines is not, so how many lines a label may take
// stays with its owner.
void styleLabel(ui::Label& label, double size, int weight, fnd::TextAlignment alignment, const cg::Color& color) {
    label.setFont(systemFont(size, weight));
    label.setTextAlignment(alignment);
    label.setLineBreakMode(fnd::LineBreakMode::WordWrapping);
    label.setTextColor(color);
}

void centreContent(ui::Button& button) {
    button.setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    button.setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
}

// The radius needs the clipping beside it: the accent of a filled button is a background image,
// and without clipping its square corners would show.
void roundCorners(ui::Button& button) {
    button.layer()->setCornerRadius(4);
    button.setClipsToBounds(true);
}

}  // namespace view_styles_detail

namespace vsd = view_styles_detail;

// Components run from 0 to 1, hence the division: 212 / 255.0 is about 0.83. The .0 keeps it from
// being an integer division, which would give 0.
cg::Color OVAViewStyles::primaryButtonBackgroundColor() { return cg::Color(8 / 255.0, 212 / 255.0, 147 / 255.0, 1); }

cg::Color OVAViewStyles::primaryButtonTextColor() { return cg::Color::white(); }

cg::Color OVAViewStyles::linkColor() { return cg::Color(0, 0.48, 1, 1); }

std::optional<cg::Color> OVAViewStyles::passwordSecurityColor(int64_t securityType) {
    switch (securityType) {
        case OVPasswordSecurityProtocol::kLow:
            return UIColorOrvane::passwordSecurityLowColor();
        case OVPasswordSecurityProtocol::kMedium:
            return UIColorOrvane::passwordSecurityMediumColor();
        case OVPasswordSecurityProtocol::kHigh:
            return UIColorOrvane::passwordSecurityHighColor();
        default:
            return std::nullopt;
    }
}

void OVAViewStyles::applyLargeTitleStyleTo(ui::Label& label) {
    vsd::styleLabel(label, 24, fnd::Font::kWeightRegular, fnd::TextAlignment::Center, cg::Color::black());
}

void OVAViewStyles::applyTitleStyleTo(ui::Label& label) {
    vsd::styleLabel(label, 17, fnd::Font::kWeightSemibold, fnd::TextAlignment::Center, cg::Color::black());
}

void OVAViewStyles::applyBodyTextStyleTo(ui::Label& label) {
    vsd::styleLabel(label, 18, fnd::Font::kWeightRegular, fnd::TextAlignment::Center, cg::Color::black());
}

void OVAViewStyles::applyHintTextStyleTo(ui::Label& label) {
    vsd::styleLabel(label, 14, fnd::Font::kWeightMedium, fnd::TextAlignment::Left,
                    cg::Color::black().colorWithAlphaComponent(0.7));
}

void OVAViewStyles::applyLinkAttributes(ui::TextView& textView, const cg::Color& color) {
    textView.setTextAlignment(fnd::TextAlignment::Justified);
    textView.setTextColor(cg::Color::black());
    // Starts from the attributes the view already has, or an empty set, so a link font set earlier
    // survives and only colour and underline change. The edited copy must be set back to take
    // effect.
    fnd::TextAttributes links = textView.linkTextAttributes().value_or(fnd::TextAttributes{});
    links.foregroundColor = color.rgba();
    links.underlineStyle = fnd::TextAttributes::kUnderlineStyleSingle;
    textView.setLinkTextAttributes(links);
}

void OVAViewStyles::applyTextViewStyleTo(ui::TextView& textView) { applyLinkAttributes(textView, linkColor()); }

// The links get the same black as the body text, so the underline alone marks them.
void OVAViewStyles::applyTextViewWithCustomLinkStyleTo(ui::TextView& textView) {
    applyLinkAttributes(textView, cg::Color::black());
}

// Shared by the primary and the next button, so a change of accent or title colour here reaches
// both, and through the primary style the sign-up button too.
void OVAViewStyles::applyButtonColors(ui::Button& button) {
    button.setTintColor(primaryButtonTextColor());
    button.setTitleColor(primaryButtonTextColor(), ui::ControlStates::Normal);
    UIButtonBackgroundColorForState::ov_setBackgroundColor(button, primaryButtonBackgroundColor(),
                                                           ui::ControlStates::Normal);
}

void OVAViewStyles::applyPrimaryButtonStyleTo(ui::Button& button) {
    vsd::roundCorners(button);
    button.titleLabel()->setFont(vsd::systemFont(22, fnd::Font::kWeightMedium));
    applyButtonColors(button);
    vsd::centreContent(button);
}

void OVAViewStyles::applySignUpWithButtonStyleTo(ui::Button& button) {
    applyPrimaryButtonStyleTo(button);
    // Must follow the primary style, which sets 22 medium; in the reverse order the title would
    // end up at that size.
    button.titleLabel()->setFont(vsd::systemFont(20, fnd::Font::kWeightRegular));
}

void OVAViewStyles::applyTextButtonStyleTo(ui::Button& button) {
    button.titleLabel()->setFont(vsd::systemFont(14, fnd::Font::kWeightMedium));
    button.titleLabel()->setLineBreakMode(fnd::LineBreakMode::WordWrapping);
    button.titleLabel()->setTextAlignment(fnd::TextAlignment::Center);
    vsd::centreContent(button);
    // Tint and title colour are separate properties, so the same black at 0.7 is set on both.
    const cg::Color tint = cg::Color::black().colorWithAlphaComponent(0.7);
    button.setTintColor(tint);
    button.setTitleColor(tint, ui::ControlStates::Normal);
}

// Shares font and colour with the text button but leaves wrapping and alignment alone, so the
// button keeps whatever it had for those.
void OVAViewStyles::applyLinkButtonStyleTo(ui::Button& button) {
    button.titleLabel()->setFont(vsd::systemFont(14, fnd::Font::kWeightMedium));
    const cg::Color tint = cg::Color::black().colorWithAlphaComponent(0.7);
    button.setTintColor(tint);
    button.setTitleColor(tint, ui::ControlStates::Normal);
}

void OVAViewStyles::applyBackButtonStyleTo(ui::Button& button) {
    button.titleLabel()->setFont(vsd::systemFont(17, fnd::Font::kWeightMedium));
    button.setImage(cg::Image::imageNamed("arrow-back"), ui::ControlStates::Normal);
    const cg::Color tint = cg::Color::black().colorWithAlphaComponent(0.5);
    button.setTintColor(tint);
    button.setTitleColor(tint, ui::ControlStates::Normal);
    // The content sits at the left here, which is why the shared centring helper is not used.
    button.setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    button.setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
}

// Repeats the steps of the primary style instead of calling it, so a change to that style's title
// font has to be made here as well. The insets add 24 on each side and 8 above and below: a title
// 100 wide takes up 148.
void OVAViewStyles::applyNextButtonStyleTo(ui::Button& button) {
    vsd::roundCorners(button);
    button.titleLabel()->setFont(vsd::systemFont(22, fnd::Font::kWeightMedium));
    button.setContentEdgeInsets(cg::EdgeInsets{8, 24, 8, 24});
    applyButtonColors(button);
    vsd::centreContent(button);
}

void OVAViewStyles::applyTextInputStyleTo(ui::TextField& textField) {
    textField.setFont(vsd::systemFont(20, fnd::Font::kWeightRegular));
    textField.setTintColor(cg::Color::black());
    textField.setTextColor(cg::Color::black());
    textField.setTextAlignment(fnd::TextAlignment::Left);
}

void OVAViewStyles::applyCodeInputStyleTo(ui::TextField& textField) {
    applyTextInputStyleTo(textField);
    // Comes after the text input style, which aligns left; font and colours are kept from there.
    textField.setTextAlignment(fnd::TextAlignment::Center);
}

}  // namespace orv
