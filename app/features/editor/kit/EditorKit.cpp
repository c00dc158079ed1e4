/*
 * Makes the editor's custom keyboard class and the layouts of its cells and views known to the UI
 * layer, in a single call that holds no state of its own.
 */
#include "app/features/editor/kit/EditorKit.h"

#include "app/features/editor/kit/AmountTextFieldCell.h"
#include "app/features/editor/kit/BalanceAmountTextFieldCell.h"
#include "app/features/editor/kit/CategoryAmountTableViewCell.h"
#include "app/features/editor/kit/DatePeriodicityCell.h"
#include "app/features/editor/kit/PeriodicityAmountTableViewCell.h"
#include "app/features/editor/kit/SplitTotalView.h"
#include "app/features/editor/kit/UICalculatorKeyboard.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

void EditorKit::registerServices() {
    // The lookup by name keeps a repeated call from registering the keyboard class twice. The
    // layout registrations below have no such check and run on every call.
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
