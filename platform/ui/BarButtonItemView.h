#pragma once

#include <memory>

#include "platform/ui/Button.h"

namespace ui {

class BarButtonItem;

// The view that shows a bar button item without a custom view: a button
// with the item's title or image, tint and insets, which sends the item's
// action when tapped.
class BarButtonItemView : public Button {
public:
    BarButtonItemView() : Button(fnd::Rect(), ButtonType::System) {}

    std::shared_ptr<BarButtonItem> item() const { return item_.lock(); }
    // Shows the item's current title, image, tint, insets and state.
    void update();

    fnd::Size intrinsicContentSize() const override;
    void describeForDump(DumpAttributes& attributes) const override;

private:
    friend class BarButtonItem;
    std::weak_ptr<BarButtonItem> item_;
};

}  // namespace ui
