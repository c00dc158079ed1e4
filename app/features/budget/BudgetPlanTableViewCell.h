#pragma once

#include <memory>

#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"

namespace ui {
class Label;
}

namespace orv {

// A plan row of the budget's plan table: the periodicity, the row's period and its amount, with
// one delete button behind a swipe. Layout "BudgetPlanTableViewCell": the periodicity over the
// period at the leading edge, the amount right-aligned at the trailing edge.
class BudgetPlanTableViewCell : public NewSwipeTableViewCell {
public:
    static constexpr const char* kClassName = "BudgetPlanTableViewCell";

    using NewSwipeTableViewCell::NewSwipeTableViewCell;

    std::shared_ptr<ui::Label> periodicityLabel() const { return periodicityLabel_.lock(); }
    std::shared_ptr<ui::Label> dateLabel() const { return dateLabel_.lock(); }
    std::shared_ptr<ui::Label> sumLabel() const { return sumLabel_.lock(); }

    void awakeFromNib() override;
    void applyTheme() override;
    void updateColors();

    std::string className() const override { return kClassName; }
    static void registerLayout();

private:
    friend struct BudgetPlanTableViewCellLayout;
    std::weak_ptr<ui::Label> periodicityLabel_;
    std::weak_ptr<ui::Label> dateLabel_;
    std::weak_ptr<ui::Label> sumLabel_;
};

}  // namespace orv
