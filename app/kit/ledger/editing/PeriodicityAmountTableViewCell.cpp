/*
 * Registers the budget editor's amount row with its layout and, after each layout pass of the
 * amount row it extends, sets the amount to the left when the layout runs right to left.
 */
#include "app/kit/ledger/editing/PeriodicityAmountTableViewCell.h"

#include "app/kit/ledger/editing/AmountCellLayout.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

void PeriodicityAmountTableViewCell::registerLayout() {
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<PeriodicityAmountTableViewCell, AmountTextFieldCell>(kClassName);
    }
    if (!ui::Layouts::contains(kClassName)) {
        ui::Layouts::add(kClassName, AmountCellLayout::build<PeriodicityAmountTableViewCell>);
    }
}

void PeriodicityAmountTableViewCell::layoutSubviews() {
    AmountTextFieldCell::layoutSubviews();
    // The override follows the base pass so that this alignment has the last word.
    if (auto field = textField(); field && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        field->setTextAlignment(fnd::TextAlignment::Left);
    }
}

}  // namespace orv
