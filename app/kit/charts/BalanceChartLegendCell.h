#pragma once

#include <memory>

#include "app/kit/charts/BalanceChartRows.h"
#include "app/kit/uikit/cells/BaseTableCell.h"

namespace orv {

// The stand-in legend row of the balance chart (layout "BalanceChartLegendCell"): a rounded
// colour mark, the title and a value column of a set width at the right.
class BalanceChartLegendCell : public BaseTableCell, public PieChartLegendRow {
public:
    static constexpr const char* kClassName = "BalanceChartLegendCell";

    using BaseTableCell::BaseTableCell;
    static void registerLayouts();

    void setColor(const cg::Color& color, const std::string& title,
                  const std::string& value) override;
    void setValueLabelWith(double width) override;
    std::shared_ptr<ui::View> colorView() const override { return colorView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const override { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> valueLabel() const override { return valueLabel_.lock(); }
    double valueLabelWidth() const { return valueWidth_; }

    void layoutSubviews() override;

private:
    friend struct BalanceChartLegendCellLayout;
    std::weak_ptr<ui::View> colorView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> valueLabel_;
    double valueWidth_ = 0;
};

}  // namespace orv
