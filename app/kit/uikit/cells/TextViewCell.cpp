/*
 * Runs a form row around a text view that it holds weakly, so the methods that need the view lock
 * it first and skip their work, or return a default, when it is gone. Setting the view also makes
 * the cell its delegate, and that is how edits reach the two handlers. Colours and keyboard look
 * come from the theme, and the row height from measuring the text at the view's present width.
 */
#include "app/kit/uikit/cells/TextViewCell.h"

#include <algorithm>
#include <cmath>

#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/ui/Appearance.h"

namespace orv {

void TextViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    // Fields in these rows float their label in the title font; set as each
    // row loads, so that it holds again after the registry was reset.
    ui::Appearance::whenContainedInInstancesOfClass<ui::FloatingLabelTextView, TextViewCell>().set(
        "floatingLabelFont", UIFontOrvane::titleCellFont(),
        [](ui::FloatingLabelTextView& view, const fnd::Font& font) {
            view.setFloatingLabelFont(font);
        });
    if (auto view = textView()) {
        view->setKeyboardAppearance(ThemeSource::shared().keyboardAppearance());
        if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
            view->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
}

void TextViewCell::setTextView(const std::shared_ptr<ui::FloatingLabelTextView>& view) {
    textView_ = view;
    if (view) {
        view->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(self<TextViewCell>()));
    }
}

double TextViewCell::cellHeight() const {
    auto view = textView();
    if (!view) {
        return 44;
    }
    // The width is the view's current one, so the answer fits only a view that is already laid
    // out. At y 6, a fitting height of 50.7 gives 6 + 50 + 2 = 58, while 20.3 gives 28 and is
    // raised to 44.
    double fitting = std::floor(view->sizeThatFits({view->frame().size.width, 10000}).height);
    return std::max(44.0, view->frame().origin.y + fitting + 2);
}

void TextViewCell::textViewDidChange(ui::TextView& view) {
    // The handler gets the whole text rather than the edit, with the changed flag true on each
    // call from here.
    if (returnHandler_) {
        returnHandler_(view.text(), true);
    }
}

void TextViewCell::textViewDidEndEditing(ui::TextView& /*view*/) {
    if (endEditingHandler_) {
        endEditingHandler_();
    }
}

void TextViewCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    if (auto view = textView()) {
        view->setTintColor(UIColorOrvane::tintColor());
    }
    if (auto separator = UITableViewCellExtensions::bottomSeparator(*this)) {
        // Placed by hand after the base layout, so the line follows the row's size: at 320 by 60
        // it lies at x 15, y 59 and is 290 wide.
        fnd::Size size = bounds().size;
        separator->setFrame({15, size.height - 1, size.width - 30, 1});
    }
}

void TextViewCell::applyTheme() {
    BaseTableCell::applyTheme();
    auto view = textView();
    if (!view) {
        return;
    }
    // Without a theme tint the text is black; without a placeholder colour the floating label is
    // drawn clear.
    cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    view->setFloatingLabelTextColor(UIColorOrvane::placeholderColor().value_or(cg::Color::clear()));
    view->setTintColor(tint);
    view->setTextColor(tint);
    view->setKeyboardAppearance(ThemeSource::shared().keyboardAppearance());
}

}  // namespace orv
