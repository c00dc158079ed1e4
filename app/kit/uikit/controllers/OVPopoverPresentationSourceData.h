#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Geometry.h"

namespace ui {
class View;
}

namespace orv {

// Where a popover points: a view and a rectangle in that view's
// coordinates. Cells and screens make it from the control the user touched
// and hand it to the flow that shows the popover on a tablet.
class OVPopoverPresentationSourceData {
public:
    OVPopoverPresentationSourceData() = default;
    OVPopoverPresentationSourceData(std::shared_ptr<ui::View> view, std::optional<fnd::Rect> rect)
        : view_(std::move(view)), rect_(rect) {}

    const std::shared_ptr<ui::View>& view() const { return view_; }
    void setView(std::shared_ptr<ui::View> view) { view_ = std::move(view); }
    // None when no rectangle was given.
    const std::optional<fnd::Rect>& rect() const { return rect_; }
    void setRect(std::optional<fnd::Rect> rect) { rect_ = rect; }

private:
    std::shared_ptr<ui::View> view_;
    std::optional<fnd::Rect> rect_;
};

}  // namespace orv
