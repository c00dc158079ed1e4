#pragma once

#include <memory>

#include "platform/ui/Object.h"

namespace ui {
class LongPressGestureRecognizer;
class View;
}  // namespace ui

namespace orv {

// The long-press recogniser that starts a drag and the floating snapshot
// that follows the finger while it runs.
class DragContext : public ui::Object {
public:
    DragContext();
    ~DragContext() override;

    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressGestureRecognizer() const {
        return longPressGestureRecognizer_;
    }
    void setLongPressGestureRecognizer(std::shared_ptr<ui::LongPressGestureRecognizer> recognizer);
    const std::shared_ptr<ui::View>& draggingView() const { return draggingView_; }
    void setDraggingView(std::shared_ptr<ui::View> view) { draggingView_ = std::move(view); }

private:
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGestureRecognizer_;
    std::shared_ptr<ui::View> draggingView_;
};

}  // namespace orv
