/*
 * Fills an item row whose icon slot can shrink to nothing. setItem hands the item to the base
 * cell, reads it back as a guide object or a currency, and picks the title, the picture and the
 * slot size from it. All slot changes go through setSlot, which hideImage uses too, so the later
 * of the two calls decides the size. Cells are reused, so setItem first undoes what the previous
 * item left behind.
 */
#include "app/features/lists/guides/CustomImageItemCell.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {

void CustomImageItemCell::setSlot(double width, double spacing) {
    // The width constraint is held weakly and the left one strongly, and either may be unset, so
    // each is tested on its own.
    if (auto constraint = imageViewWidthConstraint()) {
        constraint->setConstant(width);
    }
    if (labelLeft_) {
        labelLeft_->setConstant(spacing);
    }
    setNeedsLayout();
}

void CustomImageItemCell::hideImage(bool hide) {
    // Restoring uses the fixed 20 and 5 whatever the item is, so call this after setItem, which
    // overwrites the same constraints.
    setSlot(hide ? 0 : kIconSide, hide ? 0 : kLabelSpacing);
}

void CustomImageItemCell::setItem(Item item) {
    ItemCell::setItem(std::move(item));
    const auto tint = UIColorOrvane::tintColor();
    auto icon = customImageView();
    if (icon) {
        icon->setTintColor(tint);
        // Cleared up front because a slot of width 0 gets no picture below and would otherwise
        // keep the last row's.
        icon->setImage(nullptr);
    }
    if (auto height = imageViewHeightConstraint()) {
        // A currency shown earlier may have left this at 30.
        height->setConstant(kIconSide);
    }
    std::shared_ptr<BaseGuideObject> object;
    std::shared_ptr<Currency> currency;
    // The parameter has been moved from, so the item is read back from the base. A variant holding
    // a null pointer leaves both locals null and ends in the placeholder branch.
    if (const auto* guide = std::get_if<std::shared_ptr<BaseGuideObject>>(&this->item())) {
        object = *guide;
    } else if (const auto* held = std::get_if<std::shared_ptr<Currency>>(&this->item())) {
        currency = *held;
    }
    if (!object && !currency) {
        setSlot(0, 0);
        if (auto title = titleLabel()) {
            title->setText(placeholderString());
            title->setTextColor(UIColorOrvane::placeholderColor().value_or(cg::Color::white(0.5)));
        }
        return;
    }
    auto title = titleLabel();
    if (title) {
        if (auto standard = textLabel()) {
            // The title borrows the standard label's font, then that label is emptied so that two
            // texts don't show in one row.
            title->setFont(standard->font());
            standard->setText("");
        }
        title->setTextColor(tint.value_or(cg::Color::black()));
    }
    if (auto standard = imageView()) {
        standard->setImage(nullptr);
    }

    // Null for a currency and for a guide object that is not a Balance.
    auto account = std::dynamic_pointer_cast<Balance>(object);
    if (object && title) {
        // Every record shows in the title label here, payees and classes too.
        if (auto field = textField()) {
            field->setHidden(true);
        }
        title->setHidden(false);
        title->setText(account && (selectType_ == 1 || selectType_ == 2) ? account->titleString()
                                                                         : object->name());
    }
    cg::ImagePtr picture;
    double width = 0;
    double spacing = 0;
    if (currency) {
        const auto data = currency->image();
        picture = data ? cg::Image::imageWithData(*data) : nullptr;
        if (picture) {
            // A 44 point row gives a slot 40 wide. Without a decodable picture, width and spacing
            // stay 0 and the slot closes.
            width = contentView()->bounds().height() - 4;
            spacing = kLabelSpacing;
            if (auto height = imageViewHeightConstraint()) {
                height->setConstant(kCurrencyIconHeight);
            }
            picture =
                UIImageExtensions::roundedImageWithCornerRadius(picture, kCurrencyCornerRadius);
        }
    } else if (object->image() || account) {
        // The object can't be null here, since the early return took the case of neither. An
        // account gets the slot even if no picture is found for it, so its title keeps the same
        // indent.
        width = kIconSide;
        spacing = kLabelSpacing;
        if (object->image()) {
            picture = object->tintableArcImageForSize({width, width});
        } else if (auto name = account->defaultImageName()) {
            picture = cg::Image::imageNamed(*name);
            if (picture) {
                picture = picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
            }
        }
    }
    setSlot(width, spacing);
    if (icon && width != 0) {
        icon->setImage(picture);
    }
}

}  // namespace orv
