/*
 * Keeps a refreshing flag that code can set and clear directly, or that a long enough pull of a
 * scroll view sets. Only the pull sends the value-changed action.
 */
#include "platform/ui/RefreshControl.h"

#include "platform/ui/ScrollView.h"

namespace ui {

RefreshControl::RefreshControl(const fnd::Rect& frame) : Control(frame) {}

void RefreshControl::beginRefreshing() {
    refreshing_ = true;
}

void RefreshControl::endRefreshing() {
    refreshing_ = false;
}

void RefreshControl::pullReleased() {
    if (refreshing_ || !isEnabled()) {
        return;
    }
    // Set before the action is sent, so a handler that calls `endRefreshing` at once has the last
    // word.
    refreshing_ = true;
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

bool RefreshControl::scrollViewDidEndDragging(const ScrollView& scrollView) {
    // With a top inset of 64 the content rests at offset -64, which gives 0; an offset of -164
    // gives a pull of 100.
    const double pulled = -(scrollView.contentOffset().y + scrollView.adjustedContentInset().top);
    if (refreshing_ || !isEnabled() || pulled < kHeight) {
        return false;
    }
    pullReleased();
    return true;
}

void RefreshControl::describeForDump(DumpAttributes& attributes) const {
    Control::describeForDump(attributes);
    attributes.emplace_back("refreshing", refreshing_ ? "YES" : "NO");
}

}  // namespace ui
