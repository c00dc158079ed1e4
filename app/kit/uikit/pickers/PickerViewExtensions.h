#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/PickerView.h"

namespace orv {

// The application's additions to every wheel picker.
class PickerViewExtensions {
public:
    // Gives the two selection lines of the wheel picker (its second and
    // third subviews, when it has more than two) the colour as background.
    static void customizeSelectionIndicatorWithColor(ui::PickerView& picker,
                                                     const cg::Color& color);
};

}  // namespace orv
