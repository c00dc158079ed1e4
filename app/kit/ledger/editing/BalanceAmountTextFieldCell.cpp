/*
 * Builds and fills the account variant of the amount row. The builder starts from the plain amount
 * row, adds an icon and a placeholder label, and re-anchors the title behind the icon. setBalance
 * then puts the row in one of two states, an account with picture and name or no account with the
 * placeholder text, and forces a layout pass in which layoutSubviews picks the title's offset from
 * whether the icon has an image. The amount hint reaches the field inside setBalance, so
 * setAmountPlaceholder has to be called before it to take effect.
 */
#include "app/kit/ledger/editing/BalanceAmountTextFieldCell.h"

#include <algorithm>

#include "app/core/model/Balance.h"
#include "app/kit/ledger/editing/AmountCellLayout.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"

namespace orv {

// The account views over the amount row: the 30-point icon at the leading edge, the title after
// it and the placeholder label in the title's place.
struct BalanceAmountCellLayout {
    // Also gives the icon's top offset below: (50 - 30) / 2 = 10, which centres it in a height of
    // 50.
    static constexpr double kIconSide = 30;

    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        // The cell has to be the first top-level object, because the next line takes front() as
        // the cell.
        auto objects = AmountCellLayout::build<BalanceAmountTextFieldCell>(context);
        auto cell = std::dynamic_pointer_cast<BalanceAmountTextFieldCell>(objects.front());
        auto& content = *cell->contentView();
        // The icon keeps its frame (the title's constraints follow its trailing edge).
        auto icon = context.make<ui::ImageView>(
            fnd::Rect(CellLayouts::kTitleLeading, (50 - kIconSide) / 2, kIconSide, kIconSide));
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        // The icon has no constraints, so the flexible margins keep it centred: if the content
        // grows from 50 to 70, the margins of 10 become 20 each and the size stays 30.
        icon->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin |
                                  ui::Autoresizing::FlexibleBottomMargin);
        content.addSubview(icon);
        // A weak pointer: the content view the icon was just added to is what keeps it alive.
        cell->balanceImageView_ = icon;

        // The title follows the icon instead of the row's edge.
        auto title = cell->titleLabel();
        // The base row's leading constraint must be off before the new one is activated, or the
        // title would be tied to two different edges.
        if (auto left = cell->titleLeftConstraint()) {
            left->setActive(false);
        }
        auto left = CellLayouts::activate(
            title->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor(), 5));
        cell->setTitleLeftConstraint(left);
        // The same constraint is stored a second time so that layoutSubviews can change its
        // constant.
        cell->categoryLabelLeftConstraint_ = left;
        // The gap to the amount is kept by the title's width (see AmountTextFieldCell): the
        // constraint records it without pressing on the amount's width.
        cell->categoryLabelRightConstraint_ =
            cell->textField()->leadingAnchor().constraintGreaterThanOrEqualToAnchor(
                title->trailingAnchor(), 5);

        // The placeholder starts at the icon's leading edge, not after it, because the row has no
        // picture while this text is shown.
        auto placeholder = context.make<ui::Label>();
        CellLayouts::addConstrained(content, placeholder);
        CellLayouts::activate(placeholder->leadingAnchor().constraintEqualToAnchor(
            content.leadingAnchor(), CellLayouts::kTitleLeading));
        CellLayouts::activate(
            placeholder->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
        // Unlike the title's gap, this one is active: the label ends 5 points before the amount
        // field.
        CellLayouts::activate(placeholder->trailingAnchor().constraintEqualToAnchor(
            cell->textField()->leadingAnchor(), -5));
        cell->placeholderLabel_ = placeholder;
        return objects;
    }
};

// The class and the layout are checked separately, so repeated calls change nothing and a class
// that is already registered still gets its layout.
void BalanceAmountTextFieldCell::registerLayout() {
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<BalanceAmountTextFieldCell, AmountTextFieldCell>(kClassName);
    }
    if (!ui::Layouts::contains(kClassName)) {
        ui::Layouts::add(kClassName, &BalanceAmountCellLayout::build);
    }
}

// On a pad only the placeholder's font is set here; the overlay button, the shifted constraints
// and the input view are for phones.
void BalanceAmountTextFieldCell::awakeFromNib() {
    AmountTextFieldCell::awakeFromNib();
    if (auto placeholder = placeholderLabel()) {
        placeholder->setFont(UIFontOrvane::titleCellFont());
    }
    if (ui::Environment::current().isPad()) {
        return;
    }
    if (auto button = textFieldbutton()) {
        button->setHidden(false);
    }
    // The shift is relative, so it must run once per cell: a constant of 0 becomes -10, and a
    // second run would make it -20. Either constraint may be absent.
    for (const auto& constraint : {textButtonWidthConstraint(), textButtonCenterXConstraint()}) {
        if (constraint) {
            constraint->setConstant(constraint->constant() - 10);
        }
    }
    if (auto placeholder = placeholderLabel();
        placeholder && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        placeholder->setTextAlignment(fnd::TextAlignment::Right);
    }
    setInputViewIfNeed();
}

void BalanceAmountTextFieldCell::setBalance(const std::shared_ptr<Balance>& balance) {
    // Held weakly: the caller must keep the account alive, or balance() returns null although the
    // row was filled from it.
    balance_ = balance;
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    auto placeholder = placeholderLabel();
    if (placeholder) {
        placeholder->setTextColor(UIColorOrvane::placeholderColor().value_or(
            UIColorOrvane::placeholderColorForColor(tint)));
    }
    auto icon = balanceImageView();
    if (balance) {
        cg::ImagePtr image;
        if (icon && !balance->imageName().empty()) {
            const double side = std::min(icon->bounds().width(), icon->bounds().height());
            image = balance->arcImageForSize(fnd::Size(side, side));
        }
        // Covers a missing icon view, an empty image name and an account that returned no picture.
        // The default name is optional, so the image may still be null; the icon is then cleared
        // and the title moves over it.
        if (!image) {
            if (auto name = balance->defaultImageName()) {
                image = cg::Image::imageNamed(*name);
            }
        }
        if (icon) {
            // Template rendering draws the picture's shape in the tint colour set below, whatever
            // its own colours are.
            icon->setImage(
                image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                      : nullptr);
            icon->setTintColor(tint);
        }
        if (auto title = titleLabel()) {
            title->setText(balance->name());
        }
        // Title and placeholder share the same space, so each branch empties one label when it
        // fills the other.
        if (placeholder) {
            placeholder->setText("");
        }
    } else {
        if (placeholder) {
            // The local label hides the inherited method of the same name, hence the explicit
            // this.
            placeholder->setText(this->placeholder());
        }
        if (auto title = titleLabel()) {
            title->setText("");
        }
        if (icon) {
            icon->setImage(nullptr);
        }
    }
    // An empty hint leaves whatever the field already shows.
    if (!amountPlaceholder_.empty()) {
        if (auto field = textField()) {
            fnd::TextAttributes attributes;
            attributes.foregroundColor =
                UIColorOrvane::placeholderColor()
                    .value_or(UIColorOrvane::placeholderColorForColor(tint))
                    .rgba();
            field->setAttributedPlaceholder(fnd::AttributedString(amountPlaceholder_, attributes));
        }
    }
    // Marking the row first makes layoutIfNeeded do the work at once. It has to follow the icon's
    // change, as layoutSubviews reads the image.
    setNeedsLayout();
    layoutIfNeeded();
}

void BalanceAmountTextFieldCell::layoutSubviews() {
    AmountTextFieldCell::layoutSubviews();
    // The builder created this constraint without activating it, so the constant only records the
    // gap.
    if (auto right = categoryLabelRightConstraint()) {
        right->setConstant(5);
    }
    if (auto left = categoryLabelLeftConstraint()) {
        auto icon = balanceImageView();
        // The offset counts from the icon's trailing edge: with a 30-point icon, -30 puts the
        // title at the icon's leading edge, and 5 leaves a small gap after a picture.
        const bool shown = icon && icon->image();
        // Without a picture the title moves over the empty icon.
        left->setConstant(shown ? 5 : -(icon ? icon->bounds().width() : 0));
    }
}

// A phone skips the base row's handling and focuses the field directly, which brings up its input
// view.
void BalanceAmountTextFieldCell::textFieldButtonTap() {
    if (ui::Environment::current().isPad()) {
        AmountTextFieldCell::textFieldButtonTap();
        return;
    }
    if (auto field = textField()) {
        field->becomeFirstResponder();
    }
}

}  // namespace orv
