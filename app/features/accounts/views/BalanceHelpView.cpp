/*
 * Builds one attributed text from four localized title and explanation pairs, measures it for a
 * given width and resizes the view around it. reloadForWidth does all of this in one pass and
 * needs the label to be set first; without one it changes nothing.
 */
#include "app/features/accounts/views/BalanceHelpView.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/AttributedString.h"
#include "platform/ui/Environment.h"

namespace orv {

void BalanceHelpView::reloadForWidth(double width) {
    if (!label_) {
        return;
    }
    fnd::ParagraphStyle paragraph;
    paragraph.alignment = ui::Environment::current().isRightToLeft() ? fnd::TextAlignment::Right
                                                                     : fnd::TextAlignment::Natural;
    fnd::TextAttributes heading;
    heading.font = UIFontOrvane::transactionTitleCellFont();
    heading.foregroundColor = (UIColorOrvane::budgetLightTextColor()).rgba();
    heading.paragraphStyle = paragraph;
    // Copied after colour and paragraph style are set, so the body text differs from the heading
    // in its font alone.
    fnd::TextAttributes body = heading;
    body.font = UIFontOrvane::titleCellFont();

    // Each section's title, then its explanation.
    const std::vector<std::pair<const char*, const char*>> sections = {
        {"BalanceCategoryCashFlow", "BalanceSectionHelp_1"},
        {"BalanceCategoryCreditCard", "BalanceSectionHelp_6"},
        {"BalanceCategoryOtherTotalAssets", "BalanceSectionHelp_3"},
        {"BalanceCategoryOtherLiabilities", "BalanceSectionHelp_4"},
    };
    fnd::AttributedString text;
    for (size_t i = 0; i < sections.size(); ++i) {
        text.appendAttributedString(
            fnd::AttributedString(InterfaceLanguage::localizedString(sections[i].first), heading));
        text.appendAttributedString(fnd::AttributedString("\n\n", heading));
        text.appendAttributedString(
            fnd::AttributedString(InterfaceLanguage::localizedString(sections[i].second), body));
        // No blank line follows the last section, as it would add to the measured height.
        if (i + 1 < sections.size()) {
            text.appendAttributedString(fnd::AttributedString("\n\n", heading));
        }
    }
    label_->setNumberOfLines(0);
    label_->setAttributedText(text);
    // Zero lines means no line limit, so the height may grow freely. For a width of 320 the text
    // is measured at 284; if it fits in 280 by 400, the view becomes 316 by 436 and the label
    // starts at 18, 18.
    auto fitting = label_->sizeThatFits({width - kMargins, std::numeric_limits<double>::max()});
    setFrame({0, 0, fitting.width + kMargins, fitting.height + kMargins});
    label_->setFrame({kMargins / 2, kMargins / 2, fitting.width, fitting.height});
}

}  // namespace orv
