/*
 * Registers the keypad's class and the layouts of the editor's rows and views, which has to happen
 * before any of them is loaded by its class name.
 */
#include "app/kit/ledger/editing/EditorKit.h"

#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/BalanceAmountTextFieldCell.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/ledger/editing/DatePeriodicityCell.h"
#include "app/kit/ledger/editing/PeriodicityAmountTableViewCell.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "app/kit/ledger/editing/UICalculatorKeyboard.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

void EditorKit::registerServices() {
    // Registering is skipped when the name is already known, so a second call is harmless.
    // DatePeriodicityCell does the same check for itself in its registerLayout.
    if (!fnd::ClassRegistry::shared().classNamed(UICalculatorKeyboard::kClassName)) {
        ui::registerClass<UICalculatorKeyboard, ui::View>(UICalculatorKeyboard::kClassName);
    }
    UICalculatorKeyboard::registerLayout();
    AmountTextFieldCell::registerLayout();
    BalanceAmountTextFieldCell::registerLayout();
    PeriodicityAmountTableViewCell::registerLayout();
    CategoryAmountTableViewCell::registerLayout();
    SplitTotalView::registerLayout();
    DatePeriodicityCell::registerLayout();
}

}  // namespace orv
