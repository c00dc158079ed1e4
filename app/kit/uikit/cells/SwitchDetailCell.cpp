/*
 * Adds a detail line to the switch row and shifts the title to suit it.
 */
#include "app/kit/uikit/cells/SwitchDetailCell.h"

#include "app/kit/uikit/views/UIColorOrvane.h"

namespace orv {

void SwitchDetailCell::awakeFromNib() {
    SwitchCell::awakeFromNib();
    if (auto detail = detailLabel.lock()) {
        detail->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
}

void SwitchDetailCell::layoutSubviews() {
    auto detail = detailLabel.lock();
    if (auto center = titleCenterConstraint.lock()) {
        // Set before the base layout, which lays out the content view and so applies the new
        // constant in the same pass.
        center->setConstant(detail && !detail->text().empty() ? -10 : 0);
    }
    SwitchCell::layoutSubviews();
}

}  // namespace orv
