/*
 * Places the crop guide over the picker and draws it. On joining a superview and on each layout
 * pass, refresh() finds the host view and sets the guide's frame and insets, then
 * updateCropLayer() turns bounds and insets into the two layer paths. That order matters, because
 * cropRect() and circleRadius() read what refresh() has just set. A guide without a host hides
 * itself, and one that finds no bar falls back to fixed heights unless it serves the camera.
 */
#include "app/kit/uikit/photos/CameraOverlayView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Path.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layer.h"

namespace orv {

namespace {

bool overlayRectContains(const fnd::Rect& outer, const fnd::Rect& inner) {
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
}

}  // namespace

void CameraOverlayView::didInit() {
    ui::View::didInit();
    setBackgroundColor(cg::Color::clear());
    maskLayer_ = ui::create<ui::ShapeLayer>();
    // Even-odd filling leaves the circle clear: a point inside it is enclosed by both the
    // rectangle and the oval, and two crossings count as outside.
    maskLayer_->setFillRule(cg::FillRule::EvenOdd);
    maskLayer_->setFillColor(cg::Color(0, 0, 0, 0.7));
    outlineLayer_ = ui::create<ui::ShapeLayer>();
    outlineLayer_->setFillColor(std::nullopt);
    outlineLayer_->setStrokeColor(cg::Color::white());
    outlineLayer_->setLineWidth(1);
    outlineLayer_->setShouldRasterize(true);
    // The cached bitmap must match the screen's scale, or the thin line would look blurred on
    // dense displays.
    outlineLayer_->setRasterizationScale(ui::Environment::current().screenScale);
    maskLayer_->addSublayer(outlineLayer_);
    layer()->addSublayer(maskLayer_);
}

bool CameraOverlayView::isCamera() const {
    auto picker = imagePickerController();
    return picker && picker->sourceType() == ui::ImagePickerControllerSourceType::Camera;
}

std::shared_ptr<ui::View> CameraOverlayView::findHost() const {
    auto parent = superview();
    if (!parent || isCamera()) {
        return parent;
    }
    const auto& siblings = parent->subviews();
    // Walks from the last subview back, so with several matches the frontmost wins.
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        if (it->get() != this && (*it)->className().find("Crop") != std::string::npos) {
            return *it;
        }
    }
    return nullptr;
}

void CameraOverlayView::refresh() {
    auto host = findHost();
    auto parent = superview();
    if (!host || !parent) {
        setHidden(true);
        return;
    }
    setHidden(false);
    const bool camera = isCamera();
    const bool tablet = ui::Environment::current().isPad();
    const fnd::Rect hostBounds = host->bounds();
    const fnd::Rect hostFrame = host->convertRectToView(hostBounds, parent.get());
    // In the host's own coordinates, as subview frames are. In a host 480 high the half starts at
    // 240, so a bar at 408 with height 72 ends at 480 and fits, while a view starting at 200 does
    // not.
    const fnd::Rect lowerHalf{hostBounds.origin.x, hostBounds.origin.y + hostBounds.size.height / 2,
                              hostBounds.size.width, hostBounds.size.height / 2};
    std::shared_ptr<ui::View> bar;
    for (const auto& subview : host->subviews()) {
        if (subview.get() != this && overlayRectContains(lowerHalf, subview->frame())) {
            bar = subview;
            break;
        }
    }
    if (bar) {
        const double barHeight = bar->frame().size.height;
        const double b = (tablet && !camera) ? kTabletBarHeight : barHeight;
        setFrame({hostFrame.origin.x, hostFrame.origin.y, hostFrame.size.width,
                  hostFrame.size.height - b});
        // A phone library bar of 72 gives b = 72, top inset 72 and bottom inset 0. On a tablet b
        // is 50, so the frame reaches 22 points into the bar and the bottom inset takes those 22
        // back.
        topInset_ = camera ? 0 : barHeight;
        bottomInset_ = camera ? 0 : barHeight - b;
        // The picker's own guide gives way to this one.
        for (const auto& subview : host->subviews()) {
            if (subview.get() != this && subview != bar) {
                subview->setHidden(true);
                break;
            }
        }
        return;
    }
    if (camera) {
        return;
    }
    const double g = tablet ? kTabletBarHeight : kPhoneBarHeight;
    setFrame(
        {hostFrame.origin.x, hostFrame.origin.y, hostFrame.size.width, hostFrame.size.height - g});
    topInset_ = g;
    bottomInset_ = 0;
}

fnd::Rect CameraOverlayView::cropRect() const {
    const fnd::Rect b = bounds();
    // The half-point margin keeps the 1-point stroke, centred on the circle's edge, inside the
    // bounds.
    return {b.origin.x + 0.5, b.origin.y + 0.5 + topInset_, b.size.width - 1,
            b.size.height - 1 - topInset_ - bottomInset_};
}

double CameraOverlayView::circleRadius() const {
    const fnd::Rect crop = cropRect();
    // Computed in single precision, as the drawing has always done.
    const float half = float(std::min(crop.size.width, crop.size.height)) / 2.0f;
    return std::floor(half);
}

void CameraOverlayView::updateCropLayer() {
    const fnd::Rect crop = cropRect();
    const double r = circleRadius();
    // A crop of {0.5, 100.5, 319, 249} with r = 124 puts the circle at 36, 101 with sides of 248.
    const fnd::Rect circle{crop.origin.x + crop.size.width / 2 - r,
                           crop.origin.y + crop.size.height / 2 - r, 2 * r, 2 * r};
    maskLayer_->setFrame(bounds());
    outlineLayer_->setFrame(bounds());
    cg::Path mask = cg::Path::rect(bounds());
    mask.append(cg::Path::oval(circle));
    maskLayer_->setPath(mask);
    outlineLayer_->setPath(cg::Path::oval(circle));
}

void CameraOverlayView::layoutSubviews() {
    ui::View::layoutSubviews();
    refresh();
    updateCropLayer();
}

void CameraOverlayView::didMoveToSuperview() {
    ui::View::didMoveToSuperview();
    if (!superview()) {
        return;
    }
    refresh();
    updateCropLayer();
}

std::shared_ptr<ui::View> CameraOverlayView::hitTest(const fnd::Point& point) {
    // Only the guide's own visible subviews take touches; it has none, so
    // every touch reaches the picker below.
    auto hit = ui::View::hitTest(point);
    return hit.get() == this ? nullptr : hit;
}

}  // namespace orv
