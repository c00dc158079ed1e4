/*
 * Ties the table's intrinsic height to its content height and refreshes scrolling behaviour on
 * each layout pass.
 */
#include "app/kit/uikit/cells/OVAutosizedTableView.h"

#include <cmath>

namespace orv {

fnd::Size OVAutosizedTableView::intrinsicContentSize() const {
    return {ui::View::kNoIntrinsicMetric, contentSize().height};
}

void OVAutosizedTableView::setContentSize(const fnd::Size& size) {
    ui::TableView::setContentSize(size);
    // Auto Layout keeps the last intrinsic size until told it is stale.
    invalidateIntrinsicContentSize();
    setNeedsUpdateConstraints();
}

void OVAutosizedTableView::layoutSubviews() {
    ui::TableView::layoutSubviews();
    bool scrolls = std::fabs(frame().size.height - contentSize().height) > 0.01;
    setShowsVerticalScrollIndicator(scrolls);
    setBounces(scrolls);
}

}  // namespace orv
