#pragma once

#include "platform/ui/Control.h"

namespace ui {

class ScrollView;

// The pull-to-refresh control of a scroll view. The owner of the scroll view tells it when a
// drag ends; a pull past the top by kPullDistance or more starts refreshing and sends
// ValueChanged. The owner ends the refresh when its work is done.
class RefreshControl : public Control {
public:
    static constexpr double kPullDistance = 60;

    using Control::Control;

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing() { refreshing_ = true; }
    void endRefreshing() { refreshing_ = false; }
    // True when the drag that just ended started a refresh.
    bool scrollViewDidEndDragging(const ScrollView& scrollView);

private:
    bool refreshing_ = false;
};

}  // namespace ui
