#pragma once

#include "platform/ui/Control.h"

namespace ui {

// The pull-to-refresh control of a scroll view: a strip of the platform's height above the
// content. It keeps the refreshing state that screens and tests read; beginning or ending from
// code sends nothing, and a pull that ends past the strip (sent by the owner of the gesture)
// starts it and sends ValueChanged.
class RefreshControl : public Control {
public:
    static constexpr double kHeight = 60;

    explicit RefreshControl(const fnd::Rect& frame = {0, -kHeight, 320, kHeight});

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();
    // What a pull released past the strip does: starts refreshing and sends ValueChanged.
    void pullReleased();

    void describeForDump(DumpAttributes& attributes) const override;

private:
    bool refreshing_ = false;
};

}  // namespace ui
