#include "app/kit/uikit/collections/DragContext.h"

#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/View.h"

namespace orv {

DragContext::DragContext()
    : longPressGestureRecognizer_(ui::create<ui::LongPressGestureRecognizer>()) {}

DragContext::~DragContext() {
    // The recogniser leaves its view first, so no press reaches a layout
    // that is going away.
    setLongPressGestureRecognizer(nullptr);
}

void DragContext::setLongPressGestureRecognizer(
    std::shared_ptr<ui::LongPressGestureRecognizer> recognizer) {
    if (longPressGestureRecognizer_ && longPressGestureRecognizer_ != recognizer) {
        if (auto view = longPressGestureRecognizer_->view()) {
            view->removeGestureRecognizer(longPressGestureRecognizer_.get());
        }
    }
    longPressGestureRecognizer_ = std::move(recognizer);
}

}  // namespace orv
