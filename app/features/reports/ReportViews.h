#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/charts/BalanceChartRows.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

// The report screens' "no data" notice (layout "ReportNoDataView"): "NoTransactionsTitle" in the
// headline font, in the tint at half strength.
class ReportNoDataView : public ui::View {
public:
    static constexpr const char* kClassName = "ReportNoDataView";
    using ui::View::View;
    std::shared_ptr<ui::Label> label() const { return label_.lock(); }
    void awakeFromNib() override;
    std::string className() const override { return kClassName; }
    static void registerLayout();

private:
    std::weak_ptr<ui::Label> label_;
};

// A row of the report filter screens (layout "ReportFilterViewCell"): the field's name at the
// leading edge and its value after it, with the clear button ("close-outline") at the trailing
// edge when shown. The value always starts 4 points from the title's end: the image view stays
// empty whatever picture is handed over.
class ReportFilterViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ReportFilterViewCell";
    static constexpr double kValueLeadingWithoutImage = 4;
    static constexpr double kValueLeadingAfterImage = 8;
    static constexpr double kTrailingWithClearButton = 24;
    static constexpr double kTrailingWithoutClearButton = 8;

    using BaseTableCell::BaseTableCell;

    std::shared_ptr<ui::Label> filterTitleLabel() const { return filterTitleLabel_.lock(); }
    std::shared_ptr<ui::ImageView> filterImageView() const { return filterImageView_.lock(); }
    std::shared_ptr<ui::Label> filterTextLabel() const { return filterTextLabel_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> leadingConstraintOfFilterTextLabel() const {
        return leading_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> trailingConstraintOfFilterTextLabel() const {
        return trailing_.lock();
    }

    void setFilterText(const std::string& text, const std::shared_ptr<const cg::Image>& image);
    void setShowClearButton(bool show) override;
    void clearButtonClick() { clearButtonTap(); }

    void awakeFromNib() override;
    void applyTheme() override;
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }
    static void registerLayout();

private:
    friend struct ReportFilterViewCellLayout;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> keepConstraints_;
    std::weak_ptr<ui::Label> filterTitleLabel_;
    std::weak_ptr<ui::ImageView> filterImageView_;
    std::weak_ptr<ui::Label> filterTextLabel_;
    std::weak_ptr<ui::LayoutConstraint> leading_;
    std::weak_ptr<ui::LayoutConstraint> trailing_;
};

// The legend row under pie charts (layout "PieChartLegendTableViewCell"): the slice's colour
// mark (corner radius 3), the title, and the value in a column of a set width so that the rows of
// one chart align; texts in the tint, the value in monospaced digits.
class PieChartLegendTableViewCell : public BaseTableCell, public PieChartLegendRow {
public:
    static constexpr const char* kClassName = "PieChartLegendTableViewCell";
    static constexpr double kMarkRadius = 3;

    using BaseTableCell::BaseTableCell;

    void setColor(const cg::Color& color, const std::string& title,
                  const std::string& value) override;
    void setValueLabelWith(double width) override;
    std::shared_ptr<ui::View> colorView() const override { return colorView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const override { return BaseTableCell::titleLabel(); }
    std::shared_ptr<ui::Label> valueLabel() const override { return valueLabel_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> valueLabelWidthLayoutConstraint() const {
        return valueWidth_.lock();
    }

    void awakeFromNib() override;
    void didMoveToSuperview() override;
    void applyTheme() override;
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }
    static void registerLayout();

private:
    friend struct PieChartLegendCellLayout;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> keepConstraints_;
    void setupAppearance();
    std::weak_ptr<ui::View> colorView_;
    std::weak_ptr<ui::Label> valueLabel_;
    std::weak_ptr<ui::LayoutConstraint> valueWidth_;
};

}  // namespace orv
