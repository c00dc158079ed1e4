#pragma once

#include "platform/ui/Button.h"

namespace orv {

// A button whose image can be shown with rounded ends: with
// isRoundedImageView set, the image view's corner radius is half its
// smaller side, recomputed at layout when the image view's bounds changed.
class OVRoundedImageButton : public ui::Button {
public:
    using ui::Button::Button;

    bool isRoundedImageView() const { return roundedImageView_; }
    // A new value shows at the next layout, which it asks for.
    void setRoundedImageView(bool rounded);
    // The image-view bounds the rounding was last computed for.
    const fnd::Rect& lastUsedImageViewBounds() const { return lastUsedImageViewBounds_; }

    void layoutSubviews() override;

private:
    bool roundedImageView_ = false;
    fnd::Rect lastUsedImageViewBounds_;
    bool hasRounding_ = false;
};

}  // namespace orv
