/*
 * Makes the pickers' classes known to the class registry by name, each with its superclass, and
 * then registers their layouts. A name that is already in the registry is passed over, which lets
 * the class registrations be repeated without effect.
 */
#include "app/kit/uikit/pickers/UIKitPickers.h"

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/pickers/CustomDatePeriodView.h"
#include "app/kit/uikit/pickers/CustomDatePicker.h"
#include "app/kit/uikit/pickers/CustomPickerView.h"
#include "app/kit/uikit/pickers/DatePeriodViewController.h"
#include "app/kit/uikit/pickers/DatePickerCell.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/pickers/DropDownButton.h"
#include "app/kit/uikit/pickers/HintCell.h"
#include "app/kit/uikit/pickers/OVLinkLabel.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/pickers/OVTextField.h"
#include "app/kit/uikit/pickers/OVTimerLabel.h"
#include "app/kit/uikit/pickers/PickerLayouts.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
// T must declare a kClassName of its own. If it merely inherited one, the lookup would use the
// superclass's name and, with that registered, T would be skipped without any sign.
template <typename T, typename Super>
void registerPickerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

// The superclasses BaseTableCell, OVReusableCell and TextFieldCell and the ui classes are not
// registered here; the pickers' test program registers the UI classes and the cells before it
// calls this.
void UIKitPickers::registerServices() {
    registerPickerClassOnce<CustomDatePicker, ui::Control>();
    registerPickerClassOnce<OVTimerLabel, ui::Label>();
    registerPickerClassOnce<OVLinkLabel, ui::Label>();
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
    // SelectCell goes before SelectDateCell and SelectPickerCell, which name it as their
    // superclass.
    registerPickerClassOnce<SelectCell, TextFieldCell>();
    registerPickerClassOnce<SelectDateCell, SelectCell>();
    registerPickerClassOnce<SelectPickerCell, SelectCell>();
    registerPickerClassOnce<DatePickerCell, BaseTableCell>();
    registerPickerClassOnce<CustomDatePeriodCell, BaseTableCell>();
    registerPickerClassOnce<DatePeriodViewController, ui::ViewController>();
    // Runs after the classes, so each name above can be found by the time the layouts are
    // registered.
    PickerLayouts::registerLayouts();
}

}  // namespace orv
