/*
 * Colours a wheel picker's selection lines, found by their position among its subviews, and leaves
 * a picker with fewer than three untouched.
 */
#include "app/kit/uikit/pickers/PickerViewExtensions.h"

namespace orv {

void PickerViewExtensions::customizeSelectionIndicatorWithColor(ui::PickerView& picker,
                                                                const cg::Color& color) {
    const auto& subviews = picker.subviews();
    if (subviews.size() > 2) {
        subviews[1]->setBackgroundColor(color);
        subviews[2]->setBackgroundColor(color);
    }
}

}  // namespace orv
