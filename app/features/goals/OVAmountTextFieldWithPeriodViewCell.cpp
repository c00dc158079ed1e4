/*
 * Extends the plain amount row with a period button, built with the layout and then filled and
 * placed by the cell. configureForViewModel sets the title and asks for a layout pass, in which
 * layoutSubviews measures the button and keeps room for it beside the amount. A press goes to the
 * handler of the model configured last.
 */
#include "app/features/goals/OVAmountTextFieldWithPeriodViewCell.h"

#include "app/features/goals/OVAmountTextFieldWithPeriodCellViewModel.h"
#include "app/kit/ledger/editing/AmountCellLayout.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {
namespace {

ui::Layouts::TopLevelObjects buildPeriodAmountRow(ui::LayoutContext& context) {
    auto objects = AmountCellLayout::build<OVAmountTextFieldWithPeriodViewCell>(context);
    std::shared_ptr<OVAmountTextFieldWithPeriodViewCell> cell;
    for (const auto& object : objects) {
        if ((cell = std::dynamic_pointer_cast<OVAmountTextFieldWithPeriodViewCell>(object))) {
            break;
        }
    }
    // Without a cell of this class among the objects there is nothing to hold the button, and the
    // base layout goes back unchanged.
    if (!cell) {
        return objects;
    }
    auto button = context.make<ui::Button>();
    button->setAccessibilityIdentifier("goal.period");
    // The cell's own pointer to the button is weak, so the button lives on as a subview of the
    // content view.
    cell->contentView()->addSubview(button);
    cell->setPeriodButton(button);
    return objects;
}

}  // namespace

void OVAmountTextFieldWithPeriodViewCell::registerLayout() {
    // Class and layout share one name but are checked separately, so a repeated call adds nothing
    // and either one is added if only the other exists.
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<OVAmountTextFieldWithPeriodViewCell, AmountTextFieldCell>(kClassName);
    }
    if (!ui::Layouts::contains(kClassName)) {
        ui::Layouts::add(kClassName, buildPeriodAmountRow);
    }
}

void OVAmountTextFieldWithPeriodViewCell::configureForViewModel(
    const std::shared_ptr<OVAmountTextFieldWithPeriodCellViewModel>& model) {
    // A null model leaves the previous model, title and handler in place.
    if (!model) {
        return;
    }
    AmountTextFieldCell::configureForViewModel(*model);
    if (auto button = periodButton()) {
        // A month gives "/ month"; a period without a title leaves just the slash and space.
        button->setTitle("/ " + model->periodicityTitle().value_or(std::string()),
                         ui::ControlStates::Normal);
        const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
        button->setTitleColor(tint.colorWithAlphaComponent(0.5), ui::ControlStates::Normal);
        // Copied after the base configuration, so a font set there reaches the button too.
        if (auto field = textField()) {
            button->titleLabel()->setFont(field->font());
        }
        // The row may be configured many times, but one target is enough: the press reads
        // viewModel_ when it happens, so it finds the newest handler.
        if (!isButtonTarget_) {
            button->addTarget(self<OVAmountTextFieldWithPeriodViewCell>(),
                              &OVAmountTextFieldWithPeriodViewCell::periodButtonDidPress,
                              ui::ControlEvent::TouchUpInside);
            isButtonTarget_ = true;
        }
    }
    viewModel_ = model;
    setNeedsLayout();
}

void OVAmountTextFieldWithPeriodViewCell::periodButtonDidPress() {
    if (viewModel_ && viewModel_->periodButtonDidPressHandler) {
        viewModel_->periodButtonDidPressHandler();
    }
}

void OVAmountTextFieldWithPeriodViewCell::layoutSubviews() {
    auto button = periodButton();
    double buttonWidth = 0;
    if (button) {
        // A title 50 wide makes the button 56 wide, and the amount then ends 60 plus kTitleLeading
        // from the edge. Without a button only the gap is added to kTitleLeading.
        buttonWidth = button->intrinsicContentSize().width + kButtonPadding;
    }
    // The amount keeps its place before the button.
    if (auto trailing = textFieldRightConstraint()) {
        // Set before the base pass, so that pass already works with the new constant.
        trailing->setConstant(CellLayouts::kTitleLeading + buttonWidth + kButtonGap);
    }
    AmountTextFieldCell::layoutSubviews();
    // Placed after the base pass, from the content view's bounds as that pass leaves them.
    if (button) {
        const fnd::Rect bounds = contentView()->bounds();
        button->setFrame(fnd::Rect(bounds.size.width - CellLayouts::kTitleLeading - buttonWidth, 0,
                                   buttonWidth, bounds.size.height));
    }
}

}  // namespace orv
