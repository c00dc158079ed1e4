#pragma once

#include <memory>

#include "app/kit/ledger/editing/AmountTextFieldCell.h"

namespace ui {
class Button;
}

namespace orv {

struct OVAmountTextFieldWithPeriodCellViewModel;

// The amount row of a category goal: the amount, and at the trailing edge a button naming its
// period ("/ month") that opens the period picker. Layout "OVAmountTextFieldWithPeriodViewCell":
// the amount row's views, the button after the amount. Id of the button: "goal.period".
class OVAmountTextFieldWithPeriodViewCell : public AmountTextFieldCell {
public:
    static constexpr const char* kClassName = "OVAmountTextFieldWithPeriodViewCell";
    static constexpr double kButtonGap = 4;
    static constexpr double kButtonPadding = 6;

    using AmountTextFieldCell::AmountTextFieldCell;

    static void registerLayout();

    std::shared_ptr<ui::Button> periodButton() const { return periodButton_.lock(); }
    void setPeriodButton(const std::shared_ptr<ui::Button>& button) { periodButton_ = button; }
    const std::shared_ptr<OVAmountTextFieldWithPeriodCellViewModel>& viewModel() const {
        return viewModel_;
    }

    // The amount row's configuration, then the button's "/ %@" title in the tint at half
    // alpha; the row becomes the button's target once.
    void configureForViewModel(
        const std::shared_ptr<OVAmountTextFieldWithPeriodCellViewModel>& model);
    void periodButtonDidPress();

    void layoutSubviews() override;
    std::string className() const override { return kClassName; }

private:
    std::weak_ptr<ui::Button> periodButton_;
    std::shared_ptr<OVAmountTextFieldWithPeriodCellViewModel> viewModel_;
    bool isButtonTarget_ = false;
};

}  // namespace orv
