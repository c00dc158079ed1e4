/*
 * Shows a category in a list row by filling the cell's own icon and title in place of the base
 * cell's. Setting an item narrows it to a category or nothing, sets the text, colours and icon
 * frame, then asks for a constraint pass. That pass reads the icon's frame and image to place the
 * title, so both must be set before it runs.
 */
#include "app/features/lists/guides/CategoryItemCell.h"

#include <algorithm>

#include "app/core/model/Categories.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"

namespace orv {

void CategoryItemCell::awakeFromNib() {
    ItemCell::awakeFromNib();
    if (auto title = itemTitleLabel()) {
        title->setFont(UIFontOrvane::titleCellFont());
    }
}

void CategoryItemCell::setItem(Item item) {
    std::shared_ptr<Categories> category;
    if (const auto* object = std::get_if<std::shared_ptr<BaseGuideObject>>(&item)) {
        category = std::dynamic_pointer_cast<Categories>(*object);
    }
    // Anything that is not a category reaches the base as monostate, so the base never holds an
    // object this row does not show.
    ItemCell::setItem(category ? Item(std::static_pointer_cast<BaseGuideObject>(category))
                               : Item(std::monostate{}));
    // The row draws its own icon and title; the base row's stay empty.
    if (auto standard = titleLabel()) {
        standard->setText("");
    }
    auto icon = itemImageView();
    auto title = itemTitleLabel();
    if (!category) {
        if (icon) {
            icon->setImage(nullptr);
        }
        if (title) {
            title->setText(placeholderString());
            title->setTextColor(UIColorOrvane::placeholderColor().value_or(cg::Color::white(0.5)));
        }
        setNeedsUpdateConstraints();
        updateConstraintsIfNeeded();
        return;
    }
    const auto tint = UIColorOrvane::tintColor();
    if (title) {
        title->setText(category->fullNameWithoutDescription());
        title->setTextColor(tint.value_or(cg::Color::black()));
    }
    auto standard = imageView();
    double side = standard ? std::min(standard->frame().width(), standard->frame().height()) : 0;
    // Without a measured picture the side comes from the row height: a content height of 44 gives
    // 44 - 4 = 40 and, below, y = (44 - 40) / 2 = 2. A side still at 0 leaves the icon without an
    // image.
    if (side <= 0 && category->image()) {
        side = contentView()->bounds().height() - 4;
    }
    if (icon) {
        const double x = standard ? standard->frame().origin.x : 15;
        icon->setFrame({x, (contentView()->bounds().height() - side) / 2, side, side});
        icon->setImage(side > 0 ? category->tintableArcImageForSize({side, side}) : nullptr);
        icon->setTintColor(tint);
    }
    if (standard) {
        // The standard picture only measures the icon.
        standard->setImage(nullptr);
    }
    setNeedsUpdateConstraints();
    updateConstraintsIfNeeded();
}

void CategoryItemCell::updateConstraints() {
    ItemCell::updateConstraints();
    auto leading = titleLeadeingConstaint();
    auto icon = itemImageView();
    if (!leading || !icon) {
        return;
    }
    const fnd::Rect frame = icon->frame();
    // For an icon at x 15 and 40 wide the title starts at 15 + 40 + 5 = 60, or at 15 when there is
    // no image.
    leading->setConstant(icon->image() ? cg::maxX(frame) + kTitleGap : cg::minX(frame));
}

ItemCell::TransitionViews CategoryItemCell::transitionViews() const {
    return transitionViewsOf(itemImageView(), itemTitleLabel());
}

}  // namespace orv
