#pragma once

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"

namespace orv {

// A row of explanatory text in the floating-label font and the theme's
// light text colour; it cannot be selected.
class HintCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "HintCell";

    using BaseTableCell::BaseTableCell;

    // Shows the attributed text when the view model has one, else its text.
    void configureForHintCellViewModel(const OVHintCellViewModel& viewModel);

    void awakeFromNib() override;
    void applyTheme() override;
};

}  // namespace orv
