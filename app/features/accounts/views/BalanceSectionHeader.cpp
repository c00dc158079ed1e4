#include "app/features/accounts/views/BalanceSectionHeader.h"

#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"

namespace orv {

BalanceSectionHeader::~BalanceSectionHeader() = default;

void BalanceSectionHeader::awakeFromNib() {
    ui::HeaderFooterView::awakeFromNib();
    setBackgroundColor(cg::Color::clear());
    for (const auto& separator : {topSeparatorView(), bottomSeparatorView()}) {
        if (separator) {
            separator->setHidden(false);
        }
    }
    auto font = UIFontOrvane::reportTransactionHeaderFont();
    if (auto title = titleLabel()) {
        title->setFont(font);
    }
    if (auto sum = sumLabel()) {
        sum->setFont(UIFontOrvane::monospacedDigitFont(font));
    }
    applyTheme();
    UIViewThemeTarget::addThemeTarget(*this);
}

void BalanceSectionHeader::applyTheme() {
    if (auto container = contentContainerView()) {
        container->setBackgroundColor(UIColorOrvane::placeholderColor());
    }
    auto tint = UIColorOrvane::tintColor();
    for (const auto& label : {titleLabel(), sumLabel()}) {
        if (label && tint) {
            label->setTextColor(*tint);
        }
    }
}

void BalanceSectionHeader::configureForCellViewModel(
    const OVSectionHeaderCellViewModel& viewModel) {
    if (auto title = titleLabel()) {
        title->setText(viewModel.title());
    }
    if (auto sum = sumLabel()) {
        sum->setText("");
    }
}

void BalanceSectionHeader::configureForBalanceCellViewModel(
    const OVBalanceSectionHeaderCellViewModel& viewModel) {
    configureForCellViewModel(viewModel);
    if (auto sum = sumLabel()) {
        sum->setText(viewModel.sumString());
    }
}

}  // namespace orv
