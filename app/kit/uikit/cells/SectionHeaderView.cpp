/*
 * Styles the section header once it is loaded, recolours it when the theme is applied, and shifts
 * the title's edge at each layout to make or reclaim room for the activity indicator.
 */
#include "app/kit/uikit/cells/SectionHeaderView.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "app/kit/uikit/views/UIViewLayer.h"

namespace orv {

void SectionHeaderView::awakeFromNib() {
    ui::HeaderFooterView::awakeFromNib();
    if (titleLabel) {
        fnd::Font font = UIFontOrvane::sectionHeaderFont();
        titleLabel->setFont(font);
        titleLabel->setAdjustsFontSizeToFitWidth(true);
        // Lets the title shrink by at most 4 points: a 16-point font would give 12 / 16 = 0.75.
        titleLabel->setMinimumScaleFactor((font.pointSize() - 4) / font.pointSize());
        if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
            titleLabel->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
    applyTheme();
    UIViewConstraints::updateRTLConstraintsIsNeed(*this);
    UIViewThemeTarget::addThemeTarget(*this);
}

void SectionHeaderView::layoutSubviews() {
    if (titleRightConstraint && activityIndicator) {
        // An idle indicator gives its width back to the title: 20 points wide, it sets -20. This
        // precedes the base layout so that the same pass uses it.
        titleRightConstraint->setConstant(
            activityIndicator->isAnimating() ? 5 : -activityIndicator->frame().size.width);
    }
    ui::HeaderFooterView::layoutSubviews();
}

void SectionHeaderView::applyTheme() {
    auto tint = UIColorOrvane::tintColor();
    if (titleLabel && tint) {
        titleLabel->setTextColor(*tint);
    }
    if (activityIndicator) {
        activityIndicator->setColor(tint);
    }
}

void SectionHeaderView::setBackgroundColor(std::optional<cg::Color> /*color*/) {}

}  // namespace orv
