#pragma once

#include "platform/ui/TableView.h"

namespace orv {

// A table as tall as its content, for layouts that show a short list whole:
// its intrinsic height is the content height (no intrinsic width), renewed
// whenever the content size changes. It scrolls and bounces only while its
// frame and content heights differ by more than 0.01 points.
class OVAutosizedTableView : public ui::TableView {
public:
    static constexpr const char* kClassName = "OVAutosizedTableView";
    using ui::TableView::TableView;

    static bool requiresConstraintBasedLayout() { return true; }

    fnd::Size intrinsicContentSize() const override;
    void setContentSize(const fnd::Size& size) override;
    void layoutSubviews() override;
};

}  // namespace orv
