#pragma once

#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/foundation/Font.h"

namespace orv {

// A legend row of the drawn ring chart (layout "ChartCell"): a small rounded colour square, the
// item's name in the standard text label and its amount, in white. Every row of a legend gets
// the width of the legend's widest amount, which sets its amount column.
class ChartCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ChartCell";

    using BaseTableCell::BaseTableCell;

    static void registerLayouts();

    std::shared_ptr<ui::View> colorView() const { return colorView_.lock(); }
    std::shared_ptr<ui::Label> amountLabel() const { return amountLabel_.lock(); }
    // The widest name of the legend; kept for hosts, the layout does not use it.
    float maxWidth() const { return maxWidth_; }
    void setMaxWidth(float width) { maxWidth_ = width; }
    float maxAmountWidth() const { return maxAmountWidth_; }
    void setMaxAmountWidth(float width) { maxAmountWidth_ = width; }

    static fnd::Font titleFont();
    static fnd::Font amountFont();

    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    friend struct ChartCellLayout;
    std::weak_ptr<ui::View> colorView_;
    std::weak_ptr<ui::Label> amountLabel_;
    float maxWidth_ = 0;
    float maxAmountWidth_ = 0;
};

}  // namespace orv
