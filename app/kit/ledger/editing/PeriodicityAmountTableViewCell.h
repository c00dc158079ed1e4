#pragma once

#include "app/kit/ledger/editing/AmountTextFieldCell.h"

namespace orv {

// The planned-amount row of the budget editor (reuse identifier "planSumCell"): the amount row
// whose amount keeps to the left in right-to-left layouts.
class PeriodicityAmountTableViewCell : public AmountTextFieldCell {
public:
    static constexpr const char* kClassName = "PeriodicityAmountTableViewCell";
    static constexpr const char* kReuseIdentifier = "planSumCell";

    using AmountTextFieldCell::AmountTextFieldCell;

    static void registerLayout();

    void layoutSubviews() override;
};

}  // namespace orv
