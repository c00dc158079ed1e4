/*
 * Builds the item's picture and title and keeps them in step with the stored values. didInit makes
 * both views and their constraints, and the setters then work on them through weak pointers. Each
 * image or title setter stores its value first and touches the view only if that value is the one
 * on show. setSelected and setHideTitle later fill the views from what was stored.
 */
#include "app/shell/app/navigation/SideTabBarItem.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

void SideTabBarItem::didInit() {
    ui::Control::didInit();
    // The item's layout: a 30-point picture in the middle, raised by the
    // offset while a title shows, and the title along the bottom.
    using Attribute = ui::LayoutAttribute;
    using Relation = ui::LayoutRelation;
    auto self = this->self<SideTabBarItem>();
    auto imageView = ui::create<ui::ImageView>();
    imageView->setTranslatesAutoresizingMaskIntoConstraints(false);
    imageView->setContentMode(ui::ContentMode::Center);
    auto label = ui::create<ui::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(fnd::Font::systemFontOfSize(10));
    label->setTextAlignment(fnd::TextAlignment::Center);
    addSubview(imageView);
    addSubview(label);
    // The item comes first in this equation, so a positive constant raises the picture: item
    // centre = picture centre + 8. In an item 50 points high the centre is at 25, the picture's at
    // 17, and the picture spans 2 to 32.
    auto centerY = ui::LayoutConstraint::make(self, Attribute::CenterY, Relation::Equal, imageView,
                                              Attribute::CenterY, 1, kImageOffsetWithTitle);
    // The title is inset by 2 points at the sides, so in an item 60 wide it runs from 2 to 58, and
    // it ends 4 above the bottom. It gets no height constraint, which leaves its height to its
    // text.
    addConstraints({
        ui::LayoutConstraint::make(imageView, Attribute::CenterX, Relation::Equal, self,
                                   Attribute::CenterX, 1, 0),
        ui::LayoutConstraint::make(imageView, Attribute::Width, Relation::Equal, nullptr,
                                   Attribute::NotAnAttribute, 1, 30),
        ui::LayoutConstraint::make(imageView, Attribute::Height, Relation::Equal, nullptr,
                                   Attribute::NotAnAttribute, 1, 30),
        centerY,
        ui::LayoutConstraint::make(label, Attribute::Leading, Relation::Equal, self,
                                   Attribute::Leading, 1, 2),
        ui::LayoutConstraint::make(label, Attribute::Trailing, Relation::Equal, self,
                                   Attribute::Trailing, 1, -2),
        ui::LayoutConstraint::make(label, Attribute::Bottom, Relation::Equal, self,
                                   Attribute::Bottom, 1, -4),
    });
    // The members are weak because the item already owns these objects as its subviews and
    // constraints; the accessors can thus return null, and the setters check for it.
    imageView_ = imageView;
    titleLabel_ = label;
    imageCenterYConstraint_ = centerY;
}

void SideTabBarItem::setImage(cg::ImagePtr image) {
    image_ = std::move(image);
    if (!isSelected()) {
        if (auto view = imageView()) {
            view->setImage(image_);
        }
    }
}

void SideTabBarItem::setSelectedImage(cg::ImagePtr image) {
    selectedImage_ = std::move(image);
    // On an unselected item the picture is only stored, and setSelected(true) puts it up later.
    if (isSelected()) {
        if (auto view = imageView()) {
            view->setImage(selectedImage_);
        }
    }
}

void SideTabBarItem::setSelected(bool selected) {
    // Goes first so that the base class has the new state, which the image setters read through
    // isSelected().
    ui::Control::setSelected(selected);
    auto label = titleLabel();
    auto view = imageView();
    if (selected) {
        if (label) {
            // The theme may have no tint, in which case the title turns black.
            label->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
        }
        if (view) {
            view->setImage(selectedImage_ ? selectedImage_ : image_);
        }
    } else {
        if (label) {
            label->setTextColor(UIColorOrvane::barShadowColor());
        }
        if (view) {
            view->setImage(image_);
        }
    }
}

void SideTabBarItem::setTitle(std::string title) {
    title_ = std::move(title);
    // While hidden, the new text waits in title_ and setHideTitle(false) brings it to the label.
    if (!hideTitle_) {
        if (auto label = titleLabel()) {
            label->setText(title_);
        }
    }
}

void SideTabBarItem::setHideTitle(bool hide) {
    hideTitle_ = hide;
    auto label = titleLabel();
    auto constraint = imageCenterYConstraint();
    if (label) {
        label->setText(hide ? std::string() : title_);
    }
    if (constraint) {
        // Only the constant changes, so the constraint stays in place: 0 puts the picture's centre
        // on the item's, and 8 raises it again.
        constraint->setConstant(hide ? 0 : kImageOffsetWithTitle);
    }
}

}  // namespace orv
