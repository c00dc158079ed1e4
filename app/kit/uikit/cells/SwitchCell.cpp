/*
 * Colours a switch row, passes flips of the switch to the return handler and keeps the labels
 * clear of the control on the right. The switch's action leads to switchValueChange(), which reads
 * the state from the control. Layout measures against the activity indicator while that is visible
 * and against the switch otherwise, so hiding or showing the indicator calls for a new layout
 * pass.
 */
#include "app/kit/uikit/cells/SwitchCell.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"

namespace orv {

namespace {

cg::Color switchCellTint() {
    // Black stands in when the theme supplies no tint.
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// Narrows `label` so that it ends as far before `controlLeft` as it starts
// from the cell's edge, when it reaches past the control.
void fitSwitchCellLabel(ui::Label& label, double controlLeft) {
    // A label at x = 16 and 300 wide, with the control at 260, is cut to 228 and ends at 244, 16
    // short of the control. Both positions must share one coordinate space, as nothing is
    // converted.
    fnd::Rect frame = label.frame();
    if (frame.origin.x + frame.size.width > controlLeft) {
        frame.size.width = controlLeft - 2 * frame.origin.x;
        label.setFrame(frame);
    }
}

}  // namespace

void SwitchCell::setSwitchControl(const std::shared_ptr<ui::Switch>& control) {
    switchControl_ = control;
    if (!control) {
        return;
    }
    // The action is stored in the control, so it refers to the cell weakly and does nothing once
    // the cell is gone.
    std::weak_ptr<SwitchCell> weakCell = self<SwitchCell>();
    control->addAction(ui::ControlEvent::ValueChanged, [weakCell] {
        if (auto cell = weakCell.lock()) {
            cell->switchValueChange();
        }
    });
}

void SwitchCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    textLabel()->setTextColor(switchCellTint());
    if (auto title = titleLabel()) {
        title->setTextColor(switchCellTint());
    }
    if (const auto& detail = detailTextLabel()) {
        detail->setTextColor(cg::Color::white());
    }
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (auto indicator = activityIndicator()) {
        // Starting hidden makes layoutSubviews() measure against the switch until a screen shows
        // the indicator.
        indicator->setHidden(true);
    }
}

void SwitchCell::switchValueChange() {
    auto control = switchControl();
    // Without a handler, or once the weakly held switch is gone, a flip goes unreported.
    if (returnHandler_ && control) {
        returnHandler_(control->isOn());
    }
}

void SwitchCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    namePartsAfter(*this, {{switchControl().get(), ".switch"}});
    if (const auto& detail = detailTextLabel()) {
        detail->setFont(UIFontOrvane::detailCellFont());
    }
    // The control's frame is read below, so pending layout of the content view has to be finished
    // first or the labels would be fitted to an old position.
    contentView()->layoutIfNeeded();
    auto indicator = activityIndicator();
    std::shared_ptr<ui::View> control = indicator && !indicator->isHidden()
                                            ? std::static_pointer_cast<ui::View>(indicator)
                                            : std::static_pointer_cast<ui::View>(switchControl());
    if (!control) {
        return;
    }
    double controlLeft = control->frame().origin.x;
    fitSwitchCellLabel(*textLabel(), controlLeft);
    if (const auto& detail = detailTextLabel()) {
        fitSwitchCellLabel(*detail, controlLeft);
    }
}

void SwitchCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (auto control = switchControl()) {
        // awakeFromNib() does not set the switch's on colour; it comes from here.
        control->setOnTintColor(UIColorOrvane::transactionStateRegisteredColor());
    }
    textLabel()->setTextColor(switchCellTint());
    if (auto title = titleLabel()) {
        title->setTextColor(switchCellTint());
    }
}

}  // namespace orv
