#pragma once

#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace orv {

class HistogramView;

// A table row holding one period histogram (laid out in the "HistogramCell" layout).
class HistogramCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "HistogramCell";

    using BaseTableCell::BaseTableCell;

    static double rowHeight() { return 219; }

    std::shared_ptr<HistogramView> histogramView() const { return histogramView_.lock(); }
    void awakeFromNib() override;

private:
    friend struct HistogramLayout;
    std::weak_ptr<HistogramView> histogramView_;
};

}  // namespace orv
