#pragma once

#include "app/features/editor/editor/CategoryPickerFadeAnimator.h"

namespace orv {

// From a category picker or a subcategory page to the screen of one category: the tapped tile's
// parts fly to where that screen shows them. When the destination hides the tab bar, the bar
// drops out of sight and a strip of the screen's background covers where it stood.
class CategoryPickerOpenAnimator : public CategoryPickerFadeAnimator {
public:
    static constexpr double kStripExtra = 5;

protected:
    void prepare(ui::ViewController& from, ui::ViewController& to) override;
    Flight flightData(ui::ViewController& from, ui::ViewController& to) override;
    ui::AnimationOptions fadeInCurve() const override { return ui::AnimationOption::CurveEaseOut; }
    void decorateOverlay(ui::View& overlay, ui::ViewController& from,
                         ui::ViewController& to) override;
    void hideParts(ui::ViewController& from, ui::ViewController& to) override;
    void showParts(ui::ViewController& from, ui::ViewController& to) override;
};

}  // namespace orv
