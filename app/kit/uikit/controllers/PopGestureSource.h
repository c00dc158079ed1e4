#pragma once

#include <memory>

namespace ui {
class ScreenEdgePanGestureRecognizer;
}

namespace orv {

// A navigation controller's delegate that drives the edge swipe back of its stack (the
// application's navigation delegate). A screen whose own pan would take the swipe finds it as
// its navigation controller's delegate and makes the pan wait for the recogniser to fail.
class PopGestureSource {
public:
    virtual ~PopGestureSource() = default;
    // The edge recogniser; null while none is installed.
    virtual const std::shared_ptr<ui::ScreenEdgePanGestureRecognizer>& popRecognizer() const = 0;
};

}  // namespace orv
