#include "app/uikit/pickers/UIKitPickers.h"

#include "app/uikit/cells/BaseTableCell.h"
#include "app/uikit/pickers/CustomDatePeriodView.h"
#include "app/uikit/pickers/CustomDatePicker.h"
#include "app/uikit/pickers/CustomPickerView.h"
#include "app/uikit/pickers/DateRangeView.h"
#include "app/uikit/pickers/HintCell.h"
#include "app/uikit/pickers/OVTextField.h"
#include "app/uikit/pickers/OVTimerLabel.h"
#include "app/uikit/pickers/PickerLayouts.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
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
    registerPickerClassOnce<OVTextField, ui::TextField>();
    registerPickerClassOnce<CustomPickerView, ui::PickerView>();
    registerPickerClassOnce<CustomDatePeriodView, ui::View>();
    registerPickerClassOnce<DateRangeView, ui::Control>();
    registerPickerClassOnce<HintCell, BaseTableCell>();
    PickerLayouts::registerLayouts();
}

}  // namespace orv
