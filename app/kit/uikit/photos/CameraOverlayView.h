#pragma once

#include <memory>

#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

namespace orv {

// The circular crop guide laid over the image picker's editing step: it
// darkens everything outside the largest circle that fits the crop area
// (the guide's bounds less topInset and bottomInset) and outlines the
// circle in white. It places itself over the picker's crop view on every
// layout pass (hiding the picker's own guide) and never takes a touch.
class CameraOverlayView : public ui::View {
public:
    using ui::View::View;

    // The height of the band left under the crop area when the picker's
    // control bar cannot be found, and the bar height of tablet library
    // pickers.
    static constexpr double kPhoneBarHeight = 72;
    static constexpr double kTabletBarHeight = 50;

    std::shared_ptr<ui::ImagePickerController> imagePickerController() const {
        return imagePickerController_.lock();
    }
    void setImagePickerController(std::weak_ptr<ui::ImagePickerController> picker) {
        imagePickerController_ = std::move(picker);
    }
    double topInset() const { return topInset_; }
    void setTopInset(double inset) { topInset_ = inset; }
    double bottomInset() const { return bottomInset_; }
    void setBottomInset(double inset) { bottomInset_ = inset; }

    // The dimming mask and, inside it, the circle's outline.
    const std::shared_ptr<ui::ShapeLayer>& maskLayer() const { return maskLayer_; }
    const std::shared_ptr<ui::ShapeLayer>& outlineLayer() const { return outlineLayer_; }
    // The crop area and the circle's radius as last drawn.
    fnd::Rect cropRect() const;
    double circleRadius() const;

    // Places the guide over its host (see the class comment).
    void refresh();
    // Lays the two layers out again for the current bounds and insets.
    void updateCropLayer();

    void layoutSubviews() override;
    void didMoveToSuperview() override;
    std::shared_ptr<ui::View> hitTest(const fnd::Point& point) override;

protected:
    void didInit() override;

private:
    bool isCamera() const;
    // The picker's crop view (for the camera, the superview); null when none.
    std::shared_ptr<ui::View> findHost() const;

    std::weak_ptr<ui::ImagePickerController> imagePickerController_;
    double topInset_ = 0;
    double bottomInset_ = 0;
    std::shared_ptr<ui::ShapeLayer> maskLayer_;
    std::shared_ptr<ui::ShapeLayer> outlineLayer_;
};

}  // namespace orv
