#pragma once

#include <memory>

namespace ui {

class View;

// What bars and popovers need of an item shown in a bar (a bar button
// item): the view that shows it there, made by the item on first use. The
// bar places that view among its subviews; a popover anchored to the item
// points at that view's frame.
class BarItemViewProvider {
public:
    virtual ~BarItemViewProvider() = default;
    virtual std::shared_ptr<View> barItemView() = 0;
};

using BarItemPtr = std::shared_ptr<BarItemViewProvider>;

}  // namespace ui
