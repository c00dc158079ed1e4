/*
 * Fills a row's labels from one of several view models and turns the row's state into spacing. The
 * configure methods write text, selection style or accessory; layoutSubviews later reads the
 * detail text, picture, badge, accessory and clear button and sets the constants of five
 * constraints from them. A change of detail text therefore needs a layout pass before its width is
 * right. Labels, spinner and constraints are held weakly and checked before use, so a row may lack
 * some of them. Colours are written by awakeFromNib, active and applyTheme.
 */
#include "app/kit/uikit/cells/TitleTextCell.h"

#include <cmath>

#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/OVServiceTypeCellViewModelProtocol.h"
#include "app/kit/uikit/cells/OVTitleTextCellViewModel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"

namespace orv {

namespace {

// The palette's tint is optional, so black stands in when there is none. It is read on each call,
// which lets applyTheme pick up a changed tint.
cg::Color titleTextCellTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

// Stores weak references only: the constraints must be kept alive elsewhere, and once one has
// expired layoutSubviews skips the step that depends on it.
void TitleTextCell::setConstraints(const Constraints& constraints) {
    detailRight_ = constraints.detailRight;
    titleLeft_ = constraints.titleLeft;
    detailWidth_ = constraints.detailWidth;
    detailImageRight_ = constraints.detailImageRight;
    titleDetailSpace_ = constraints.titleDetailSpace;
}

// Expects the label and spinner outlets to be connected already; one that is missing is left out
// here and gets its colour from a later applyTheme.
void TitleTextCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    auto title = titleLabel();
    auto detail = detailLabel();
    for (const auto& label : {title, detail}) {
        if (label) {
            label->setFont(UIFontOrvane::titleCellFont());
        }
    }
    if (detail) {
        detail->setTextColor(UIColorOrvane::budgetLightTextColor());
        if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
            detail->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
    if (title) {
        title->setTextColor(titleTextCellTint());
    }
    if (auto spinner = indicator()) {
        spinner->setColor(titleTextCellTint());
    }
}

// MARK: configuring

void TitleTextCell::configureForViewModel(const OVTitleTextCellViewModel& viewModel) {
    if (auto title = titleLabel()) {
        title->setText(viewModel.text());
    }
    if (auto detail = detailLabel()) {
        detail->setText(viewModel.detailText());
    }
    // The detail's width is computed from its text in layoutSubviews, so new text needs a new
    // pass.
    setNeedsLayout();
}

void TitleTextCell::configureForCellViewModel(const OVCellViewModel& viewModel) {
    if (auto title = titleLabel()) {
        title->setText(viewModel.title());
    }
    if (auto detail = detailLabel()) {
        detail->setText(viewModel.subtitle());
    }
    // The bottom separator is left as it is in this row.
    configureRowForCellViewModel(viewModel);
    setNeedsLayout();
}

void TitleTextCell::configureForTitleTextCellViewModel(const OVHeaderViewModelProtocol& viewModel) {
    if (auto title = titleLabel()) {
        title->setText(viewModel.title());
    }
    setUseCustomSelection(true);
}

void TitleTextCell::configureForServiceTypeCellViewModel(
    const OVServiceTypeCellViewModelProtocol& viewModel) {
    if (auto title = titleLabel()) {
        title->setText(viewModel.title());
    }
    // Passing null for a service that is not current also takes away the check mark a reused row
    // may still carry.
    setAccessoryView(viewModel.isCurrent()
                         ? ui::create<ui::ImageView>(cg::Image::imageNamed("checkMark-left"))
                         : nullptr);
    setUseCustomSelection(true);
}

void TitleTextCell::setDetailText(const std::string& text) {
    if (auto detail = detailLabel()) {
        detail->setText(text);
    }
    // The row is marked first because layoutIfNeeded does nothing for a view with no layout
    // pending.
    setNeedsLayout();
    layoutIfNeeded();
}

void TitleTextCell::setShowProgress(bool show) {
    auto spinner = indicator();
    if (!spinner) {
        return;
    }
    // Acts only on a change of state, so repeated calls with the same flag neither restart nor
    // stop the spinner again.
    if (show && !spinner->isAnimating()) {
        spinner->startAnimating();
    } else if (!show && spinner->isAnimating()) {
        spinner->stopAnimating();
    }
}

void TitleTextCell::active(bool isActive) {
    setUserInteractionEnabled(isActive);
    cg::Color color =
        isActive ? titleTextCellTint() : titleTextCellTint().colorWithAlphaComponent(0.5);
    if (auto title = titleLabel()) {
        title->setTextColor(color);
    }
    if (auto detail = detailLabel()) {
        detail->setTextColor(color);
    }
}

// MARK: layout and theme

void TitleTextCell::layoutSubviews() {
    const auto& badge = badgeView();
    bool badgeShown = badge && !badge->isHidden();
    if (auto space = textAndTitleHorizontalSpaceConstraint()) {
        // Twice the badge's width, so a badge 12 wide sets a gap of 24; with no visible badge the
        // gap is 5.
        space->setConstant(badgeShown ? 2 * badge->width() : 5);
    }
    BaseTableCell::layoutSubviews();

    if (auto right = detailRightContraint()) {
        auto button = clearButton();
        if (button->isHidden()) {
            // The content view ends right at an accessory view (the themed arrow, a check
            // mark), so the detail keeps its own gap from it; a drawn accessory keeps
            // its margin outside the content view already.
            double gap = 18;
            // In editing mode an accessory view does not count here: the gap then depends on the
            // accessory type, and stays 18 when that is None.
            if (accessoryView() && !isEditing()) {
                gap = kDetailAccessoryGap;
            } else if (accessoryType() != ui::TableViewCellAccessoryType::None) {
                gap = 0;
            }
            right->setConstant(gap);
        } else {
            right->setConstant(button->frame().size.width + 5);
        }
    }
    if (auto left = titleLeftContraint()) {
        auto picture = customImageView();
        bool showsPicture = picture && picture->image() && !picture->isHidden();
        // The indent applies with or without a picture, so a row that has none can line its title
        // up with rows that do.
        left->setConstant(showsPicture || showImageIndent_ ? 34 : 18);
    }
    auto detail = detailLabel();
    auto width = detailWidthConstraint();
    auto pictureSpace = detailImageRightConstraint();
    if (detail && width && pictureSpace) {
        if (!detail->text().empty()) {
            pictureSpace->setConstant(5);
            // Rounding can lose up to half a point, and the added 1 makes up for it, so the label
            // is never narrower than its text: 41.3 gives 42 and 41.6 gives 43.
            width->setConstant(std::round(measuredTextWidth(detail->text(), detail->font())) + 1);
        } else {
            width->setConstant(0);
            pictureSpace->setConstant(3);
        }
    }
    setNeedsUpdateConstraints();
    // The new constants take effect in this pass.
    contentView()->layoutIfNeeded();
}

void TitleTextCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (auto detail = detailLabel()) {
        // A colour given to setDetailTextColor is only stored there; it reaches the label here and
        // wins over the palette's.
        detail->setTextColor(detailTextColor_.value_or(UIColorOrvane::budgetLightTextColor()));
    }
    if (auto title = titleLabel()) {
        title->setTextColor(titleTextCellTint());
    }
    if (auto spinner = indicator()) {
        spinner->setColor(titleTextCellTint());
    }
}

}  // namespace orv
