#pragma once

#include "platform/ui/Control.h"

namespace ui {

class ScrollView;

// The pull-to-refresh control of a scroll view: a strip of the platform's height above the
// content. It keeps the refreshing state that screens and tests read; beginning or ending from
// code sends nothing. The owner of the scroll view tells it when a drag ends: a pull past the
// top by the strip's height or more (or `pullReleased` sent directly) starts refreshing and
// sends ValueChanged. The owner ends the refresh when its work is done.
class RefreshControl : public Control {
public:
    static constexpr double kHeight = 60;

    explicit RefreshControl(const fnd::Rect& frame = {0, -kHeight, 320, kHeight});

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();
    // What a pull released past the strip does: starts refreshing and sends ValueChanged.
    void pullReleased();
    // True when the drag that just ended pulled past the strip and started a refresh.
    bool scrollViewDidEndDragging(const ScrollView& scrollView);

    void describeForDump(DumpAttributes& attributes) const override;

private:
    bool refreshing_ = false;
};

}  // namespace ui
