#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/charts/BalanceChartRows.h"
#include "app/kit/uikit/cells/BaseTableCell.h"

namespace ui {
class Label;
class LayoutConstraint;
class View;
}  // namespace ui

namespace orv {

// The bar row of the pie and bar reports and the balance charts (layout
// "ReportFactTableViewCell"): a bar from the leading edge whose width is the row's share of the
// largest value (at least 1 point, at most the content's width less 30: the row's, less its
// arrow when it opens something), the name and amount behind it in the sum colour and the same
// texts riding on it in white or black, whichever reads on the bar's colour (in the tint while
// the bar has none).
class ReportFactTableViewCell : public BaseTableCell, public ReportFactRow {
public:
    static constexpr const char* kClassName = "ReportFactTableViewCell";
    static constexpr double kSideInset = 15;

    using BaseTableCell::BaseTableCell;

    void setName(const std::string& name) override;
    void setSumString(const std::string& sum) override;
    // The bar's width becomes max(1, maxWidth() × share).
    void setFactPercent(double fraction) override;
    double factPercent() const { return factPercent_; }
    // The width of a full bar: the content's width (the row's, less an accessory) less 30.
    virtual double maxWidth() const;
    void setHidenText(bool hidden);
    void setupApperance();

    std::shared_ptr<ui::View> barView() const override { return barView_; }
    std::shared_ptr<ui::Label> nameLabel() const override { return nameLabel_; }
    std::shared_ptr<ui::Label> nameBackgroundLabel() const override { return nameBackground_; }
    std::shared_ptr<ui::Label> sumLabel() const override { return sumLabel_; }
    std::shared_ptr<ui::Label> sumBackgroundLabel() const override { return sumBackground_; }
    std::shared_ptr<ui::LayoutConstraint> barViewWidthConstraint() const override {
        return barWidth_.lock();
    }

    void awakeFromNib() override;
    void didMoveToSuperview() override;
    void applyTheme() override;
    void setFrame(const fnd::Rect& frame) override;
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }
    static void registerLayout();

private:
    // Sets the bar's width from the share and the content's width now, which it remembers.
    void placeBarWidth();
    friend struct ReportFactCellLayout;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> nameBackground_;
    std::shared_ptr<ui::Label> sumLabel_;
    std::shared_ptr<ui::Label> sumBackground_;
    std::shared_ptr<ui::View> barView_;
    std::weak_ptr<ui::LayoutConstraint> barWidth_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> keepConstraints_;
    double factPercent_ = 0;
    // The content's width the bar was last measured on; below zero before the first share.
    double barMeasuredOnWidth_ = -1;
};

// The total row of the transactions report (layout "ReportTransactionsTotalTableViewCell"): the
// caption "InOutcomeTotalTitle" in upper case and one or two amounts in a column whose width the
// report sets; in right-to-left layouts the caption and the first amount align left.
class ReportTransactionsTotalTableViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ReportTransactionsTotalTableViewCell";
    static constexpr double kPadProAmountTrailing = 6;

    using BaseTableCell::BaseTableCell;

    std::shared_ptr<ui::Label> totalLabel() const { return totalLabel_.lock(); }
    std::shared_ptr<ui::Label> amountLabel() const { return amountLabel_.lock(); }
    std::shared_ptr<ui::Label> secondAmountLabel() const { return secondAmountLabel_.lock(); }
    std::shared_ptr<ui::View> separator() const { return separator_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> amountColumnLayoutConstraint() const {
        return amountColumn_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> amountTrainingConstraint() const {
        return amountTrailing_.lock();
    }

    void setAmountColumnWidth(double width);
    // Whether the row lies on the band: its texts then take UIColorOrvane::dateRangeTextColor().
    void setOnBand(bool onBand);
    void awakeFromNib() override;
    void applyTheme() override;
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }
    static void registerLayout();

private:
    friend struct ReportTotalCellLayout;
    void applyLabelAppearance();
    std::weak_ptr<ui::Label> totalLabel_;
    std::weak_ptr<ui::Label> amountLabel_;
    std::weak_ptr<ui::Label> secondAmountLabel_;
    std::weak_ptr<ui::View> separator_;
    std::weak_ptr<ui::LayoutConstraint> amountColumn_;
    std::weak_ptr<ui::LayoutConstraint> amountTrailing_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> keepConstraints_;
    bool onBand_ = false;
};

}  // namespace orv
