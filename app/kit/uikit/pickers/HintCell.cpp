/*
 * Gives a hint row's title label its font and colour at loading, then fills it from a view model.
 * A theme change reads the colour again but leaves the font alone. Without a title label the text
 * is dropped and just the selection settings apply.
 */
#include "app/kit/uikit/pickers/HintCell.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"

namespace orv {

void HintCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    if (auto label = titleLabel()) {
        label->setFont(UIFontOrvane::floatingLabelFont());
        label->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
}

void HintCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (auto label = titleLabel()) {
        label->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
}

void HintCell::configureForHintCellViewModel(const OVHintCellViewModel& viewModel) {
    if (auto label = titleLabel()) {
        if (viewModel.attributedText()) {
            label->setAttributedText(viewModel.attributedText());
        } else {
            label->setText(viewModel.text());
        }
    }
    setUseCustomSelection(false);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

}  // namespace orv
