/*
 * Registers the pickers' controls, labels, cells and period controller by class name, then their
 * layouts. Several derive from cells of the cell kit, so UIKitCells::registerServices belongs
 * before this, as in the pickers' test program.
 */
#include "app/uikit/pickers/UIKitPickers.h"

#include "app/uikit/cells/BaseTableCell.h"
#include "app/uikit/pickers/CustomDatePeriodView.h"
#include "app/uikit/pickers/CustomDatePicker.h"
#include "app/uikit/pickers/CustomPickerView.h"
#include "app/uikit/pickers/DatePeriodViewController.h"
#include "app/uikit/pickers/DatePickerCell.h"
#include "app/uikit/pickers/SelectCell.h"
#include "app/uikit/pickers/DateRangeView.h"
#include "app/uikit/pickers/DropDownButton.h"
#include "app/uikit/pickers/HintCell.h"
#include "app/uikit/pickers/OVLinkLabel.h"
#include "app/uikit/pickers/OVViewModelCells.h"
#include "app/uikit/pickers/OVTextField.h"
#include "app/uikit/pickers/OVTimerLabel.h"
#include "app/uikit/pickers/PickerLayouts.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
// Checks the name before registering, so a second call leaves the existing entry in place. The
// check looks only at T::kClassName and does not compare the superclass.
template <typename T, typename Super>
void registerPickerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

void UIKitPickers::registerServices() {
    registerPickerClassOnce<CustomDatePicker, ui::Control>();
    registerPickerClassOnce<OVTimerLabel, ui::Label>();
    registerPickerClassOnce<OVLinkLabel, ui::Label>();
    // BaseTableCell and OVReusableCell are not registered in this list; they come from the cell
    // kit's registration.
    registerPickerClassOnce<OVSegmentedTableViewCell, BaseTableCell>();
    registerPickerClassOnce<OVAccessoryButtonCell, OVReusableCell>();
    registerPickerClassOnce<OVCustomPickerTableViewCell, BaseTableCell>();
    registerPickerClassOnce<OVHintLinkCell, BaseTableCell>();
    registerPickerClassOnce<OVHintCell, OVReusableCell>();
    registerPickerClassOnce<OVInfoCell, OVReusableCell>();
    registerPickerClassOnce<OVSwitchCell, OVReusableCell>();
    registerPickerClassOnce<OVTextField, ui::TextField>();
    registerPickerClassOnce<CustomPickerView, ui::PickerView>();
    registerPickerClassOnce<CustomDatePeriodView, ui::View>();
    registerPickerClassOnce<DateRangeView, ui::Control>();
    registerPickerClassOnce<HintCell, BaseTableCell>();
    registerPickerClassOnce<DropDownButton, ui::Button>();
    // SelectCell stands before SelectDateCell and SelectPickerCell, which derive from it. Its own
    // superclass, TextFieldCell, is registered with the cells.
    registerPickerClassOnce<SelectCell, TextFieldCell>();
    registerPickerClassOnce<SelectDateCell, SelectCell>();
    registerPickerClassOnce<SelectPickerCell, SelectCell>();
    registerPickerClassOnce<DatePickerCell, BaseTableCell>();
    registerPickerClassOnce<CustomDatePeriodCell, BaseTableCell>();
    registerPickerClassOnce<DatePeriodViewController, ui::ViewController>();
    // Runs after HintCell, CustomDatePeriodView and DateRangeView are registered, the classes
    // whose names the layouts use as keys.
    PickerLayouts::registerLayouts();
}

}  // namespace orv
