#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {
class Label;
}

namespace orv {

// The footer that closes a list of paid transactions with their expense and income totals in
// the profile's default currency: expenses on the first line, income on the second; one line
// when only one of them is given. Registered under "SectionFooter".
class BillsSectionFooterView : public ui::HeaderFooterView, public ThemeApplying {
public:
    static constexpr const char* kClassName = "BillsSectionFooterView";
    static constexpr const char* kReuseIdentifier = "SectionFooter";
    // Keys of the totals (those of the transaction logic's calculateTotalForTransactions).
    static constexpr int64_t kIncomeKey = 1;
    static constexpr int64_t kExpenseKey = 2;

    using ui::HeaderFooterView::HeaderFooterView;
    ~BillsSectionFooterView() override;

    // Fills the lines from the totals by key (2 expenses, 1 income).
    void configureWithTotal(const std::map<int64_t, double>& total);
    // The amount in the open profile's default currency, with the fraction as the setting says.
    static std::string stringForSum(double sum);

    const cg::EdgeInsets& separatorInset() const { return separatorInset_; }
    // Insets the separator line by the left and right values.
    void setSeparatorInset(const cg::EdgeInsets& insets);
    // The colour never changes from outside.
    void setBackgroundColor(std::optional<cg::Color>) override {}

    // Outlets.
    std::shared_ptr<ui::Label> total1TitleLabel;
    std::shared_ptr<ui::Label> total1SumLabel;
    std::shared_ptr<ui::Label> total2TitleLabel;
    std::shared_ptr<ui::Label> total2SumLabel;
    std::shared_ptr<ui::View> separatorView;
    ui::LayoutConstraintPtr separatorViewLeftConstraint;
    ui::LayoutConstraintPtr separatorViewRightConstraint;
    std::vector<ui::LayoutConstraintPtr> oneLineConstraints;
    std::vector<ui::LayoutConstraintPtr> twoLinesConstraints;

    void awakeFromNib() override;
    void applyTheme() override;

private:
    cg::EdgeInsets separatorInset_;
};

}  // namespace orv
