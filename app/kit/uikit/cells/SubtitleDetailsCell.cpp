/*
 * Lays out a title with an optional subtitle, a badge and a background that depends on the swipe
 * buttons. Configuring the cell writes the texts and then asks for new constraints, because an
 * empty subtitle changes which label is tied to the bottom. Layout repeats the checks on the badge
 * and the background, since both can change after the cell was configured.
 */
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"

#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"

namespace orv {

namespace {

cg::Color subtitleCellTint() {
    // Falls back to black when the theme has no tint, so callers have a colour to set.
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

void SubtitleDetailsCell::awakeFromNib() {
    NewSwipeTableViewCell::awakeFromNib();
    applyContentBackground();
    if (auto title = titleLabel()) {
        title->setTextColor(subtitleCellTint());
    }
    if (detailLabel) {
        detailLabel->setTextColor(UIColorOrvane::budgetLightTextColor());
        if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
            detailLabel->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
}

void SubtitleDetailsCell::configureForCellViewModel(const OVCellViewModel& viewModel) {
    if (auto title = titleLabel()) {
        title->setText(viewModel.title());
    }
    if (detailLabel) {
        detailLabel->setText(viewModel.subtitle());
        detailLabel->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    // The bottom separator is left as it is in this row.
    configureRowForCellViewModel(viewModel);
    // The subtitle may have appeared or gone, so updateConstraints must choose the bottom
    // constraint again.
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void SubtitleDetailsCell::updateConstraints() {
    // A missing label counts as no subtitle. With the subtitle "Due", the first loop switches the
    // title's bottom constraint off and the second switches the subtitle's on; with an empty one
    // the roles swap. A constraint already in the wanted state is left alone.
    bool hasDetail = detailLabel && !detailLabel->text().empty();
    const auto& detailBottom = detailLabelBottomLayoutConstraint;
    const auto& titleBottom = titleLabelBottomConstraint;
    // Deactivate before activating, so the two never hold at once.
    for (auto [constraint, wanted] :
         {std::pair{titleBottom, !hasDetail}, std::pair{detailBottom, hasDetail}}) {
        if (constraint && constraint->isActive() != wanted && !wanted) {
            constraint->setActive(false);
        }
    }
    for (auto [constraint, wanted] :
         {std::pair{titleBottom, !hasDetail}, std::pair{detailBottom, hasDetail}}) {
        if (constraint && constraint->isActive() != wanted && wanted) {
            constraint->setActive(true);
        }
    }
    NewSwipeTableViewCell::updateConstraints();
}

void SubtitleDetailsCell::showBadge(bool show, const std::string& value) {
    NewSwipeTableViewCell::showBadge(show, value);
    if (show) {
        // The badge is tied in after the base call, which gets the first chance to create it.
        updateBudgeViewConstraints();
    }
}

void SubtitleDetailsCell::updateBudgeViewConstraints() {
    const auto& badge = badgeView();
    auto title = titleLabel();
    if (!badge || !cellContentView || !title) {
        return;
    }
    // Both tests are needed: a new badge, or one moved to another view, has to be tied in again
    // even though the old constraint is still stored.
    if (badge->superview() == cellContentView && badgeLeftConstraint) {
        return;
    }
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The badge must be inside the container before constraints between the two are activated, as
    // they need a common ancestor.
    cellContentView->addSubview(badge);
    badge->heightAnchor().constraintEqualToConstant(18)->setActive(true);
    badge->widthAnchor().constraintEqualToConstant(18)->setActive(true);
    badgeLeftConstraint =
        badge->leadingAnchor().constraintEqualToAnchor(cellContentView->leadingAnchor());
    badgeLeftConstraint->setActive(true);
    badge->centerYAnchor().constraintEqualToAnchor(title->centerYAnchor())->setActive(true);
}

void SubtitleDetailsCell::layoutSubviews() {
    if (badgeView()) {
        updateBudgeViewConstraints();
    }
    // Settles the choice of bottom constraint before the base class lays out with it.
    updateConstraintsIfNeeded();
    // The buttons are the screen's to give at each draw.
    applyContentBackground();
    NewSwipeTableViewCell::layoutSubviews();
    if (const auto& badge = badgeView(); badge && badgeLeftConstraint) {
        // Takes over the x the badge has after the base layout, so that the constraint agrees with
        // the badge's actual place.
        badgeLeftConstraint->setConstant(badge->frame().origin.x);
    }
}

void SubtitleDetailsCell::applyContentBackground() {
    // A missing panel counts the same as one without buttons.
    const bool hidesButtons = rightButtonsPanel && !rightButtonsPanel->buttons().empty();
    if (hidesButtons) {
        // The sliding content covers the buttons with the theme's surface, as on the other
        // swipe rows (the layout's white left the tint's text at 1.9:1 in dark themes).
        applySurfaceColor();
    } else if (cellContentView) {
        // Nothing slides out from under it: the row lies on the table's background, as the
        // rows around it do.
        cellContentView->setBackgroundColor(cg::Color::clear());
    }
}

void SubtitleDetailsCell::applyTheme() {
    NewSwipeTableViewCell::applyTheme();
    applyContentBackground();
    if (auto title = titleLabel()) {
        title->setTextColor(subtitleCellTint());
    }
    if (detailLabel) {
        detailLabel->setTextColor(subtitleCellTint());
    }
}

}  // namespace orv
