#pragma once

#include <memory>

#include "app/kit/charts/BalanceChartRows.h"
#include "app/kit/uikit/cells/BaseTableCell.h"

namespace orv {

// The stand-in bar row of the balance chart (layout "BalanceChartBarCell"): a rounded bar from
// the left whose width shows the row's share, the name and sum behind it and the same texts
// riding on the bar (clipped by it), all in white on the chart's backdrop.
class BalanceChartBarCell : public BaseTableCell, public ReportFactRow {
public:
    static constexpr const char* kClassName = "BalanceChartBarCell";
    static constexpr double kSideInset = 15;

    using BaseTableCell::BaseTableCell;
    static void registerLayouts();

    void setName(const std::string& name) override;
    void setSumString(const std::string& sum) override;
    void setFactPercent(double fraction) override;
    std::shared_ptr<ui::View> barView() const override { return barView_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const override { return nameLabel_.lock(); }
    std::shared_ptr<ui::Label> nameBackgroundLabel() const override {
        return nameBackgroundLabel_.lock();
    }
    std::shared_ptr<ui::Label> sumLabel() const override { return sumLabel_.lock(); }
    std::shared_ptr<ui::Label> sumBackgroundLabel() const override {
        return sumBackgroundLabel_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> barViewWidthConstraint() const override {
        return barViewWidthConstraint_;
    }
    double factPercent() const { return factPercent_; }

    // A new width re-applies the share (the bar's width follows the row's).
    void setFrame(const fnd::Rect& frame) override;
    void layoutSubviews() override;

private:
    friend struct BalanceChartBarCellLayout;
    void placeTexts();

    std::weak_ptr<ui::View> barView_;
    std::weak_ptr<ui::Label> nameLabel_;
    std::weak_ptr<ui::Label> nameBackgroundLabel_;
    std::weak_ptr<ui::Label> sumLabel_;
    std::weak_ptr<ui::Label> sumBackgroundLabel_;
    std::shared_ptr<ui::LayoutConstraint> barViewWidthConstraint_;
    double factPercent_ = 0;
};

}  // namespace orv
