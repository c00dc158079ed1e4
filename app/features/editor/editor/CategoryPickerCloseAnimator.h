#pragma once

#include "app/features/editor/editor/CategoryPickerFadeAnimator.h"

namespace orv {

// From the screen of one category back to the picker or subcategory page: the screen's parts
// fly back onto the category's tile, and a tab bar the category screen hid comes back to x 0.
class CategoryPickerCloseAnimator : public CategoryPickerFadeAnimator {
protected:
    void prepare(ui::ViewController& from, ui::ViewController& to) override;
    Flight flightData(ui::ViewController& from, ui::ViewController& to) override;
    ui::AnimationOptions fadeInCurve() const override { return ui::AnimationOption::CurveEaseIn; }
    void hideParts(ui::ViewController& from, ui::ViewController& to) override;
    void showParts(ui::ViewController& from, ui::ViewController& to) override;
};

}  // namespace orv
