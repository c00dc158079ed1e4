/*
 * Arranges and colours a row whose two pictures and detail text can each be hidden. The hide
 * methods change visibility and request a constraint pass; updateConstraints then reads the
 * visibility and picks one constraint of a pair for each part, so several changes can share one
 * pass. Colours are applied at nib loading and again on a theme change, with the warning state
 * remembered in between. The views are held weakly, so each use locks them first and skips those
 * that are gone.
 */
#include "app/kit/uikit/cells/ImageTitleDetailCell.h"

#include "app/kit/uikit/cells/TitleTextCell.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"

namespace orv {

namespace {

// Switches a pair of constraints for an optional part: `shown` active and
// `hidden` inactive while the part shows, the reverse otherwise, changing
// only what disagrees (deactivating first, so the two never hold at once).
void switchImageTitlePair(const ui::LayoutConstraintPtr& shown,
                          const ui::LayoutConstraintPtr& hidden, bool partShown) {
    if (partShown) {
        if (hidden && hidden->isActive()) {
            hidden->setActive(false);
        }
        if (shown && !shown->isActive()) {
            shown->setActive(true);
        }
        return;
    }
    if (shown && shown->isActive()) {
        shown->setActive(false);
    }
    if (hidden && !hidden->isActive()) {
        hidden->setActive(true);
    }
}

// A part that was never connected or has been released counts as hidden, so its fallback
// constraint takes over.
bool imageTitlePartShown(const std::shared_ptr<ui::View>& view) {
    return view && !view->isHidden();
}

}  // namespace

void ImageTitleDetailCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    // These are the fallbacks for hidden pictures. They start inactive so they can't compete with
    // the picture constraints, and their constants wait here until updateConstraints switches them
    // on.
    for (const auto& constraint : {viewLeadingLayoutConstraint, viewTrailingLayoutConstraint}) {
        if (constraint) {
            constraint->setActive(false);
            constraint->setConstant(16);
        }
    }
    if (titleLabelBottomLayoutConstraint) {
        titleLabelBottomLayoutConstraint->setActive(false);
        titleLabelBottomLayoutConstraint->setConstant(0);
    }
    if (auto detail = detailLabel.lock()) {
        detail->setFont(UIFontOrvane::detailTitleCellFont());
    }
    if (auto title = titleLabel()) {
        title->setFont(UIFontOrvane::titleCellFont());
    }
    if (auto warning = warningLabel.lock()) {
        warning->setTextColor(UIColorOrvane::warningTextColor());
    }
    applyColours();
}

void ImageTitleDetailCell::applyColours() {
    auto tint = UIColorOrvane::tintColor();
    for (const auto& picture : {leftImageView.lock(), rightImageView.lock()}) {
        if (picture) {
            picture->setTintColor(tint);
        }
    }
    if (auto title = titleLabel()) {
        // The tint is optional: without one the title falls back to black, while the pictures are
        // handed the empty value.
        title->setTextColor(tint.value_or(cg::Color::black()));
    }
    if (auto detail = detailLabel.lock()) {
        detail->setTextColor(warningMode_ ? UIColorOrvane::warningTextColor()
                                          : UIColorOrvane::budgetLightTextColor());
    }
}

void ImageTitleDetailCell::hideLeftImage(bool hide) {
    if (auto picture = leftImageView.lock()) {
        picture->setHidden(hide);
    }
    // A hidden view keeps its constraints, so without this request the text would go on leaving
    // room for the picture.
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void ImageTitleDetailCell::hideRightImage(bool hide) {
    if (auto picture = rightImageView.lock()) {
        picture->setHidden(hide);
    }
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void ImageTitleDetailCell::hideDetailLabel(bool hide) {
    if (auto detail = detailLabel.lock()) {
        detail->setHidden(hide);
    }
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

// With the left picture hidden, for example, its trailing constraint goes off and
// viewLeadingLayoutConstraint comes on with its 16. The base call comes last, after the pairs are
// settled, as UIKit expects of this override.
void ImageTitleDetailCell::updateConstraints() {
    switchImageTitlePair(leftImageViewTrailingLayoutConstraint, viewLeadingLayoutConstraint,
                         imageTitlePartShown(leftImageView.lock()));
    switchImageTitlePair(rightImageViewLeadingLayoutConstraint, viewTrailingLayoutConstraint,
                         imageTitlePartShown(rightImageView.lock()));
    switchImageTitlePair(detailLabelBottomLayoutConstraint, titleLabelBottomLayoutConstraint,
                         imageTitlePartShown(detailLabel.lock()));
    BaseTableCell::updateConstraints();
}

void ImageTitleDetailCell::setRightImage(std::shared_ptr<const cg::Image> image) {
    auto picture = rightImageView.lock();
    if (!picture) {
        return;
    }
    if (!image) {
        picture->setImage(nullptr);
        return;
    }
    // The width follows the picture's proportions at the fixed height: a 60 by 40 image with a
    // height constant of 20 gets 60 * 20 / 40 = 30. An image of zero height skips this, which
    // avoids dividing by zero, and keeps the earlier width.
    if (rightImageViewWidthConstraint && rightImageViewHeightConstraint &&
        image->size().height > 0) {
        rightImageViewWidthConstraint->setConstant(image->size().width *
                                                   rightImageViewHeightConstraint->constant() /
                                                   image->size().height);
    }
    picture->setImage(std::move(image));
    picture->setTintColor(UIColorOrvane::tintColor());
}

void ImageTitleDetailCell::setWarningMode(bool warning) {
    // Stored even when there is no label, so that applyColours picks the same colour on the next
    // theme change.
    warningMode_ = warning;
    if (auto detail = detailLabel.lock()) {
        detail->setTextColor(warning ? UIColorOrvane::warningTextColor()
                                     : UIColorOrvane::budgetLightTextColor());
    }
}

void ImageTitleDetailCell::setAccessoryType(ui::TableViewCellAccessoryType type) {
    // Any accessory of a kit cell is a view the content view ends at: the
    // right picture or the text keeps the value rows' gap before it.
    double edge =
        type == ui::TableViewCellAccessoryType::None ? 16 : TitleTextCell::kDetailAccessoryGap;
    // Both constraints get the value, whichever is active, so hiding or showing the right picture
    // later needs no new constant. This replaces the 16 set at nib loading.
    for (const auto& constraint :
         {rightImageViewTrailingConstraint, viewTrailingLayoutConstraint}) {
        if (constraint) {
            constraint->setConstant(edge);
        }
    }
    setNeedsUpdateConstraints();
    BaseTableCell::setAccessoryType(type);
}

void ImageTitleDetailCell::applyTheme() {
    // The base goes first so that this cell's own colours are the last ones set.
    BaseTableCell::applyTheme();
    applyColours();
}

}  // namespace orv
