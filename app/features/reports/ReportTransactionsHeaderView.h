#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/View.h"

namespace ui {
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

// The column titles of a transactions report section ("DateItem", the category title,
// "CashFlowCellName", "SumCellTitle") over the same columns as its rows. The category title
// takes the space the other three leave; it reads "" while the section has no category column.
class ReportTransactionsHeaderView : public ui::View, public ThemeApplying {
public:
    static constexpr const char* kClassName = "ReportTransactionsHeaderView";
    static constexpr double kColumnHeaderHeight = 20;
    static constexpr double kPadProColumnHeaderHeight = 30;

    using ui::View::View;

    std::shared_ptr<ui::Label> dateLabel() const { return dateLabel_.lock(); }
    std::shared_ptr<ui::Label> categoryLabel() const { return categoryLabel_.lock(); }
    std::shared_ptr<ui::Label> accountLabel() const { return accountLabel_.lock(); }
    std::shared_ptr<ui::Label> amountLabel() const { return amountLabel_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> dateColumnLayoutConstaraint() const {
        return dateColumn_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> accountColumnLayoutConstaraint() const {
        return accountColumn_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> amountColumnConstraint() const {
        return amountColumn_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> columnHeaderConstraint() const {
        return columnHeader_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> dateLeadingConstraint() const {
        return dateLeading_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> amountTrainingConstraint() const {
        return amountTrailing_.lock();
    }

    // The width of each localized title in the header font, rounded up.
    static double defaultDateColumnWidth();
    static double defaultCategoryColumnWidth();
    static double defaultAccountColumnWidth();
    static double defaultAmountColumnWidth();

    // The date, account and amount titles again; the category title only while it shows.
    void localize();
    void setDateColumnWidth(double date, double category, double account, double amount);
    double categoryColumnWidth() const { return categoryWidth_; }

    void awakeFromNib() override;
    void applyTheme() override;
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }
    // Makes a strip from its layout (and adds it to `parent` when given).
    static std::shared_ptr<ReportTransactionsHeaderView> make();
    static void registerLayout();

private:
    friend struct ReportTransactionsHeaderLayout;
    void applyLabelAppearance();

    std::weak_ptr<ui::Label> dateLabel_;
    std::weak_ptr<ui::Label> categoryLabel_;
    std::weak_ptr<ui::Label> accountLabel_;
    std::weak_ptr<ui::Label> amountLabel_;
    std::weak_ptr<ui::LayoutConstraint> dateColumn_;
    std::weak_ptr<ui::LayoutConstraint> accountColumn_;
    std::weak_ptr<ui::LayoutConstraint> amountColumn_;
    std::weak_ptr<ui::LayoutConstraint> columnHeader_;
    std::weak_ptr<ui::LayoutConstraint> dateLeading_;
    std::weak_ptr<ui::LayoutConstraint> amountTrailing_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> keepConstraints_;
    double categoryWidth_ = 0;
};

}  // namespace orv
