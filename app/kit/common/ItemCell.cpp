/*
 * Draws one picked value in a form row, and again whenever the value or the placeholder changes.
 * setItem stores the value, takes the branch for its kind and ends by deciding on the clear
 * button, while showTitle and setIcon fill the title and the picture. layoutSubviews then sets the
 * title's leading space beside the icon or at the plain margin, through a constraint the row must
 * have been given beforehand. The date row builds on this: setDate passes the date through setItem
 * first and then writes the standard text label itself.
 */
#include "app/kit/common/ItemCell.h"

#include <algorithm>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Periodicity.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageViewCopy.h"
#include "app/kit/uikit/views/UIViewCopy.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Window.h"

namespace orv {

// MARK: ItemCell

bool ItemCell::hasItem() const {
    if (std::holds_alternative<std::monostate>(item_)) {
        return false;
    }
    // An empty text counts as no value, in step with showTitle, which puts up the placeholder for
    // it.
    if (const auto* text = std::get_if<std::string>(&item_)) {
        return !text->empty();
    }
    return true;
}

void ItemCell::setIcon(cg::ImagePtr icon) {
    if (auto view = imageView()) {
        view->setContentMode(ui::ContentMode::ScaleAspectFit);
        view->setImage(std::move(icon));
    }
    // The title's leading space depends on whether there is a picture, so a new icon needs
    // layoutSubviews to run again.
    setNeedsLayout();
}

void ItemCell::showTitle(const std::string& text) {
    auto title = titleLabel();
    if (!title) {
        return;
    }
    // showGuideObject hides the title while a payee or a class is in the field, so the next value
    // of another kind has to bring it back.
    title->setHidden(false);
    if (text.empty()) {
        title->setText(placeholderString_);
        title->setTextColor(UIColorOrvane::placeholderColor().value_or(cg::Color::white(0.5)));
    } else {
        title->setText(text);
        title->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    }
}

void ItemCell::setItem(Item item) {
    item_ = std::move(item);
    if (auto title = titleLabel()) {
        title->setFont(UIFontOrvane::titleCellFont());
    }
    // Hidden before the kind is known; showGuideObject shows it again for a payee or a class.
    if (auto field = textField()) {
        field->setHidden(true);
    }
    // A null pointer in the variant fails the second half of its test and falls through to the
    // last branch, which shows the placeholder without an icon.
    if (const auto* object = std::get_if<std::shared_ptr<BaseGuideObject>>(&item_);
        object && *object) {
        showGuideObject(*object);
    } else if (const auto* periodicity = std::get_if<std::shared_ptr<Periodicity>>(&item_);
               periodicity && *periodicity) {
        showTitle((*periodicity)->description());
    } else if (const auto* text = std::get_if<std::string>(&item_)) {
        setIcon(nullptr);
        showTitle(*text);
    } else if (const auto* date = std::get_if<fnd::Date>(&item_)) {
        showTitle(OVDateFormatters::dateFormatterShortDateShortTime()->stringFromDate(*date));
    } else if (const auto* currency = std::get_if<std::shared_ptr<Currency>>(&item_);
               currency && *currency) {
        showTitle((*currency)->key());
        // Image data that is missing or can't be decoded leaves the row without an icon; the key
        // still shows as the title.
        const auto data = (*currency)->image();
        const auto picture = data ? cg::Image::imageWithData(*data) : nullptr;
        setIcon(picture ? UIImageExtensions::roundedImageWithCornerRadius(picture,
                                                                          kCurrencyCornerRadius)
                        : nullptr);
    } else {
        setIcon(nullptr);
        showTitle({});
    }
    updateClearButton();
}

// Expects a non-null object, which setItem has checked. A payee or a class returns early with the
// field; other records go on to the title and the icon.
void ItemCell::showGuideObject(const std::shared_ptr<BaseGuideObject>& object) {
    if (std::dynamic_pointer_cast<Payee>(object) || std::dynamic_pointer_cast<ClassType>(object)) {
        // Payees and classes show in a disabled floating-label field, made once.
        setIcon(nullptr);
        if (auto title = titleLabel()) {
            title->setText("");
            title->setHidden(true);
        }
        auto field = textField();
        // textField_ is a weak pointer and the content view is what keeps the field alive, so the
        // field has to be added as a subview before this local pointer goes.
        if (!field) {
            field = ui::create<ui::FloatingLabelTextField>(textLabel() ? textLabel()->frame()
                                                                       : contentView()->bounds());
            field->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                       ui::Autoresizing::FlexibleHeight);
            field->setEnabled(false);
            contentView()->addSubview(field);
            textField_ = field;
        }
        field->setHidden(false);
        field->setPlaceholder(placeholderString_);
        field->setText(object->name());
        return;
    }
    std::string title = object->name();
    if (auto category = std::dynamic_pointer_cast<Categories>(object)) {
        title = category->fullNameWithoutDescription();
    } else if (auto account = std::dynamic_pointer_cast<Balance>(object)) {
        title = account->titleString();
    }
    showTitle(title);
    auto view = imageView();
    // The icon is a square on the shorter side of the image view: a 30 by 20 view gives 20. While
    // the view has no size, a record with an image takes the content height less 4, so a height of
    // 50 gives 46. A side of 0 clears the icon.
    double side = view ? std::min(view->frame().width(), view->frame().height()) : 0;
    if (side <= 0 && object->image()) {
        side = contentView()->bounds().height() - 4;
    }
    setIcon(side > 0 ? object->tintableArcImageForSize({side, side}) : nullptr);
}

void ItemCell::setPlaceholderString(std::string placeholder) {
    placeholderString_ = std::move(placeholder);
    // setItem takes its argument by value, so item_ is copied before it is moved back into itself.
    setItem(item_);
}

void ItemCell::setItemClearButtonHandler(Handler handler) {
    // Noted before the handler is moved into the wrapper below, after which it can no longer be
    // tested.
    hasClearHandler_ = static_cast<bool>(handler);
    // The wrapper ends up with the row, so a strong pointer here would let the two keep each other
    // alive. The weak one also covers a handler that lets go of the row while it runs.
    std::weak_ptr<ItemCell> weak = self<ItemCell>();
    setClearButtonHandler(handler ? Handler([weak, handler = std::move(handler)] {
        handler();
        if (auto cell = weak.lock()) {
            cell->setItem(std::monostate{});
            cell->setShowClearButton(false);
        }
    })
                                  : Handler());
    updateClearButton();
}

// Called when the item changes and when the handler does, so the two may be set in either order.
void ItemCell::updateClearButton() {
    setShowClearButton(hasItem() && hasClearHandler_);
}

void ItemCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    if (!titleLabelLeftConstraint_) {
        return;
    }
    auto view = imageView();
    if (view && view->image()) {
        const fnd::Rect icon = view->frame();
        // The constant is measured from the leading edge. Left to right, an icon from 15 to 45
        // gives 45 + 5 = 50. Right to left, in a row 320 wide, the mirrored icon starts at 275 and
        // gives 320 - 275 + 5 = 50 as well.
        titleLabelLeftConstraint_->setConstant(UIViewLayer::isRightToLeftLayoutDirection(*this)
                                                   ? bounds().width() - cg::minX(icon) +
                                                         kTitleGapAfterIcon
                                                   : cg::maxX(icon) + kTitleGapAfterIcon);
    } else {
        titleLabelLeftConstraint_->setConstant(kTitleLeadingWithoutIcon);
    }
}

ItemCell::TransitionViews ItemCell::transitionViews() const {
    return transitionViewsOf(imageView(), titleLabel());
}

// Builds new views and leaves the row's own untouched; a missing icon or title leaves its member
// null. Frames are in window coordinates, or the view's own frame when the row is in no window.
ItemCell::TransitionViews ItemCell::transitionViewsOf(
    const std::shared_ptr<ui::ImageView>& icon, const std::shared_ptr<ui::Label>& title) const {
    TransitionViews views;
    auto win = window();
    if (icon) {
        views.image = ui::create<ui::ImageView>(icon->image());
        UIImageViewCopy::copyMainPropertyFrom(*views.image, *icon);
        views.image->setFrame(win ? icon->convertRectToView(icon->bounds(), win.get())
                                  : icon->frame());
    }
    if (title) {
        views.title = ui::create<ui::Label>();
        UIViewCopy::copyMainPropertyFrom(*views.title, *title);
        views.title->setFont(title->font());
        views.title->setTextColor(title->textColor());
        views.title->setText(title->text());
        views.title->setFrame(win ? title->convertRectToView(title->bounds(), win.get())
                                  : title->frame());
    }
    return views;
}

// MARK: DateCell

std::shared_ptr<fnd::DateFormatter> DateCell::dateFormatter() {
    if (!dateFormatter_) {
        dateFormatter_ = std::make_shared<fnd::DateFormatter>();
        dateFormatter_->setDateStyle(fnd::DateFormatterStyle::Short);
        dateFormatter_->setTimeStyle(fnd::DateFormatterStyle::Short);
    }
    return dateFormatter_;
}

// Makes the formatter if there is none yet. A date already on show keeps its text until the next
// setDate.
void DateCell::setDateStyle(fnd::DateFormatterStyle style) {
    dateFormatter()->setDateStyle(style);
}

void DateCell::setTimeStyle(fnd::DateFormatterStyle style) {
    dateFormatter()->setTimeStyle(style);
}

void DateCell::setDate(std::optional<fnd::Date> date) {
    setItem(date ? Item(*date) : Item(std::monostate{}));
    date_ = date;
    auto label = textLabel();
    if (!label) {
        return;
    }
    if (date) {
        label->setTextColor(
            UITableViewCellExtensions::textColor(*this).value_or(cg::Color::black()));
        // Reads the member and not dateFormatter(), so a row whose formatter was never asked for
        // uses the shared one instead of making its own.
        label->setText(
            dateFormatter_
                ? dateFormatter_->stringFromDate(*date)
                : OVDateFormatters::dateFormatterShortDateShortTime()->stringFromDate(*date));
    } else {
        label->setTextColor(cg::Color::white(2.0 / 3.0));
        label->setText(placeholderString());
    }
}

}  // namespace orv
