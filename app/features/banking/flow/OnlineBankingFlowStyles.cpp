/*
 * Applies fixed colours, fonts and spacing directly to a button or text view the caller passes in,
 * keeping no state, so a later call simply sets the same values again.
 */
#include "app/features/banking/flow/OnlineBankingFlowStyles.h"

#include "app/kit/uikit/views/UIButtonBackgroundColorForState.h"
#include "platform/foundation/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextView.h"

namespace orv {

cg::Color OnlineBankingFlowStyles::primaryButtonBackgroundColor() {
    // Dividing by 255.0 keeps the arithmetic in floating point: 212 / 255.0 gives about 0.83,
    // where integer division would give 0.
    return cg::Color(8 / 255.0, 212 / 255.0, 147 / 255.0, 1);
}

cg::Color OnlineBankingFlowStyles::linkColor() {
    return cg::Color(0, 0.48, 1, 1);
}

void OnlineBankingFlowStyles::applyNextButtonStyleTo(ui::Button& button) {
    button.layer()->setCornerRadius(4);
    button.setClipsToBounds(true);
    // Only the family comes from the system font; size and weight are fixed here.
    button.titleLabel()->setFont(
        fnd::Font(fnd::Font::systemFont().familyName(), 22, fnd::Font::kWeightMedium));
    button.setContentEdgeInsets(cg::EdgeInsets{8, 24, 8, 24});
    button.setTintColor(cg::Color::white());
    button.setTitleColor(cg::Color::white(), ui::ControlStates::Normal);
    UIButtonBackgroundColorForState::ov_setBackgroundColor(button, primaryButtonBackgroundColor(),
                                                           ui::ControlStates::Normal);
    button.setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    button.setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
}

void OnlineBankingFlowStyles::applyTextViewStyleTo(ui::TextView& textView) {
    textView.setTextAlignment(fnd::TextAlignment::Justified);
    textView.setTextColor(cg::Color::black());
    // Starts from the view's current link attributes, or an empty set if it has none, so
    // attributes other than colour and underline carry over.
    fnd::TextAttributes links = textView.linkTextAttributes().value_or(fnd::TextAttributes{});
    links.foregroundColor = linkColor().rgba();
    links.underlineStyle = fnd::TextAttributes::kUnderlineStyleSingle;
    // The edits above touch only a local copy, so they must be written back.
    textView.setLinkTextAttributes(links);
}

}  // namespace orv
