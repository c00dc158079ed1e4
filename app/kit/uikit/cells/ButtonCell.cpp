/*
 * Runs a table row built around one button: it forwards taps, colours the button by style and
 * adjusts its position and width. A style is applied as soon as it is set and again on a theme
 * change, whereas alignment and pinning are only stored and marked as needing an update, then
 * carried out in updateConstraints(). The button and its width constraint are held weakly, so the
 * methods that use them first check that they still exist.
 */
#include "app/kit/uikit/cells/ButtonCell.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "platform/ui/VisualFormat.h"

namespace orv {

void ButtonCell::setButton(const std::shared_ptr<ui::Button>& button) {
    button_ = button;
    if (!button) {
        return;
    }
    // The action holds the cell weakly, so the button does not keep its own row alive and a tap
    // after the row is gone does nothing.
    std::weak_ptr<ButtonCell> weakCell = self<ButtonCell>();
    button->addAction(ui::ControlEvent::TouchUpInside, [weakCell] {
        if (auto cell = weakCell.lock()) {
            cell->buttonTap();
        }
    });
}

void ButtonCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    aligment_ = Centred;
    if (auto button = this->button()) {
        button->titleLabel()->setFont(UIFontOrvane::titleCellFont());
        button->layer()->setCornerRadius(2.5);
        button->layer()->setMasksToBounds(true);
    }
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Also switches off the shrinking of the whole row on a press, which BaseTableCell does only
    // with custom selection.
    setUseCustomSelection(false);
    setHideDelayTouchInContent(true);
}

void ButtonCell::configureForViewModel(const OVButtonCellViewModel& viewModel) {
    if (auto button = this->button()) {
        // With style 0 this title lasts only until the next applyStyle(), which writes the delete
        // title over it.
        button->setTitle(viewModel.buttonTitle(), ui::ControlStates::Normal);
    }
}

void ButtonCell::buttonTap() {
    if (buttonTap_) {
        buttonTap_();
    }
}

// MARK: style

void ButtonCell::setStyle(int32_t style) {
    // Stored first because applyStyle() reads it, and kept even without a button.
    style_ = style;
    applyStyle();
}

// The initial style of -1 matches no case, so a row without a style keeps the look it already has.
void ButtonCell::applyStyle() {
    auto button = this->button();
    if (!button) {
        return;
    }
    switch (style_) {
        case 0:
            button->setBackgroundColor(UIColorOrvane::deleteButtonColor());
            button->setTitleColor(UIColorOrvane::deleteButtonTextColor(),
                                  ui::ControlStates::Normal);
            button->setTitle(localizedText("DeleteShortButtonTitle"), ui::ControlStates::Normal);
            break;
        case 1:
            button->setBackgroundColor(UIColorOrvane::restoreButtonColor());
            button->setTitleColor(UIColorOrvane::restoreButtonTextColor(),
                                  ui::ControlStates::Normal);
            break;
        case 2:
        case 3:
            button->setBackgroundColor(UIColorOrvane::neutralValueColor());
            button->setTitleColor(UIColorOrvane::neutralSumTextColor(), ui::ControlStates::Normal);
            break;
        default:
            break;
    }
}

void ButtonCell::applyTheme() {
    BaseTableCell::applyTheme();
    applyStyle();
}

// MARK: alignment and width

void ButtonCell::setAligment(int64_t alignment) {
    aligment_ = alignment;
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void ButtonCell::setBottomVerticallyAlignment(bool align) {
    bottomVerticallyAlignment_ = align;
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void ButtonCell::setTopVerticallyAlignment(bool align) {
    topVerticallyAlignment_ = align;
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

// Can run many times, so both helpers return early once their constraint is in place. If both
// vertical flags are set, bottom wins.
void ButtonCell::updateConstraints() {
    auto button = this->button();
    auto superview = button ? button->superview() : nullptr;
    if (button && superview) {
        alignHorizontally(*button, *superview);
        if (bottomVerticallyAlignment_) {
            pinVertically(*button, *superview, ui::LayoutAttribute::Bottom);
        } else if (topVerticallyAlignment_) {
            pinVertically(*button, *superview, ui::LayoutAttribute::Top);
        }
    }
    BaseTableCell::updateConstraints();
}

// Swaps the centring constraint for a 15-point gap at one edge; in a 320-point row a 120-point
// button lands at x 15 or 320 - 15 - 120 = 185. Once the centring constraint is gone a further
// pass stops at the lookup, so nothing is added twice.
void ButtonCell::alignHorizontally(ui::Button& button, ui::View& superview) {
    if (aligment_ != Leading && aligment_ != Trailing) {
        return;
    }
    auto centre = UIViewConstraints::constraintForView(button, ui::LayoutAttribute::CenterX);
    if (!centre) {
        return;
    }
    // The lookup does not tell which view holds the constraint, so both are asked to remove it.
    superview.removeConstraint(centre);
    button.removeConstraint(centre);
    const char* format = aligment_ == Leading ? "H:|-15-[_button]" : "H:[_button]-15-|";
    superview.addConstraints(ui::VisualFormat::constraintsWithVisualFormat(
        format, ui::VisualFormat::Direction::LeftToRight, {},
        {{"_button", button.self<ui::View>()}}));
}

void ButtonCell::pinVertically(ui::Button& button, ui::View& superview, ui::LayoutAttribute edge) {
    auto old = UIViewConstraints::constraintForView(button, edge);
    if (old) {
        // Recognises just the form made below, button first and superview second. Any other
        // constraint found on this edge is replaced, so that the two cannot conflict.
        bool pinned = old->firstItem().get() == &button && old->secondItem().get() == &superview &&
                      old->secondAttribute() == edge && old->multiplier() == 1 &&
                      old->constant() == 0;
        if (pinned) {
            return;
        }
        superview.removeConstraint(old);
        button.removeConstraint(old);
    }
    superview.addConstraint(ui::LayoutConstraint::make(button.self<ui::View>(), edge,
                                                       ui::LayoutRelation::Equal,
                                                       superview.self<ui::View>(), edge, 1, 0));
}

double ButtonCell::buttonWidth() const {
    auto button = this->button();
    if (!button) {
        return 0;
    }
    const auto& insets = button->contentEdgeInsets();
    double title =
        measuredTextWidth(button->currentTitle().value_or(""), button->titleLabel()->font());
    // The extra point makes up for rounding down: 57.4 + 30 = 87.4 rounds to 87 and gives 88.
    return std::round(title + insets.left + insets.right) + 1;
}

void ButtonCell::setButtonWidth(double width) {
    auto constraint = buttonWidthConstraint();
    if (!constraint) {
        return;
    }
    // Below required priority, so required constraints win when the row is too narrow.
    constraint->setPriority(ui::kLayoutPriorityDefaultHigh);
    constraint->setConstant(std::max(width, constraint->constant()));
}

}  // namespace orv
