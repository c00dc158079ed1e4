/*
 * Styles a table section header with a title and a total, and fills it from view models.
 * awakeFromNib sets the fonts and separators, applies the theme and then registers the header as a
 * theme target, with applyTheme holding the part that depends on the theme. The two configure
 * methods build on each other: the balance variant runs the plain one first and then adds the sum.
 */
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
        // Digits of equal width keep the totals of different sections aligned.
        sum->setFont(UIFontOrvane::monospacedDigitFont(font));
    }
    applyTheme();
    UIViewThemeTarget::addThemeTarget(*this);
}

void BalanceSectionHeader::applyTheme() {
    // The period bar's opaque band with black or white text, whichever reads on it: the tint on
    // a see-through band of itself read at 2.4:1 to 3.4:1 in the shipped themes.
    const bool tinted = UIColorOrvane::tintColor().has_value();
    if (auto container = contentContainerView()) {
        // Without a tint the band has no background colour and the labels below keep the text
        // colour they already have.
        container->setBackgroundColor(tinted ? std::optional(UIColorOrvane::dateRangeBandColor())
                                             : std::nullopt);
    }
    for (const auto& label : {titleLabel(), sumLabel()}) {
        if (label && tinted) {
            label->setTextColor(UIColorOrvane::dateRangeTextColor());
        }
    }
}

void BalanceSectionHeader::configureForCellViewModel(
    const OVSectionHeaderCellViewModel& viewModel) {
    if (auto title = titleLabel()) {
        title->setText(viewModel.title());
    }
    if (auto sum = sumLabel()) {
        // Clears the total a reused header may still carry; the balance variant sets its own right
        // after this call.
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
