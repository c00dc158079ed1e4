/*
 * Converts the window points a touch stores into a view's coordinates, and lists those of its
 * recognisers that are still alive.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

namespace ui {

// Without a view, or once the window is gone, the point stays in window coordinates, as the
// conversion needs a live window to start from.
fnd::Point Touch::inView(const fnd::Point& windowPoint, const View* view) const {
    auto w = window();
    if (view == nullptr || !w) {
        return windowPoint;
    }
    return view->convertPointFromView(windowPoint, w.get());
}

fnd::Point Touch::locationInView(const View* view) const {
    return inView(location_, view);
}

fnd::Point Touch::previousLocationInView(const View* view) const {
    return inView(previousLocation_, view);
}

std::vector<std::shared_ptr<GestureRecognizer>> Touch::gestureRecognizers() const {
    std::vector<std::shared_ptr<GestureRecognizer>> out;
    for (const auto& weak : recognizers_) {
        if (auto recognizer = weak.lock()) {
            out.push_back(std::move(recognizer));
        }
    }
    return out;
}

}  // namespace ui
