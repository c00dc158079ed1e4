#include "platform/ui/RefreshControl.h"

#include "platform/ui/ScrollView.h"

namespace ui {

bool RefreshControl::scrollViewDidEndDragging(const ScrollView& scrollView) {
    const double pulled = -(scrollView.contentOffset().y + scrollView.adjustedContentInset().top);
    if (refreshing_ || !isEnabled() || pulled < kPullDistance) {
        return false;
    }
    refreshing_ = true;
    sendActionsForControlEvents(ControlEvent::ValueChanged);
    return true;
}

}  // namespace ui
