/*
 * Builds a section header row from a title, a right-aligned sum and two hairlines, then styles and
 * fills it. Registration ties the layout builder to the class name, and the builder hands the
 * views it makes to the header's outlets. awakeFromNib sets fonts and colours and signs the header
 * up for theme changes, while the configure calls only write text. Outlets are looked up anew on
 * each use and skipped when they are gone.
 */
#include "app/kit/uikit/cells/BalanceSectionHeader.h"

#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Color.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// The title at the leading edge and the sum at the trailing one, over two hairline separators.
ui::Layouts::TopLevelObjects buildBalanceSectionHeaderLayout(ui::LayoutContext& context) {
    auto header = context.make<BalanceSectionHeader>();
    header->setFrame({0, 0, 320, 25});
    auto& content = *header->contentView();
    content.setFrame(header->bounds());
    auto container = context.make<ui::View>(content.bounds());
    container->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
    content.addSubview(container);
    auto title = context.make<ui::Label>(fnd::Rect{16, 0, 192, 25});
    title->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // At the base width of 320 the title spans 16 to 208 and the sum 208 to 304, leaving 16 at the
    // right. In a row 375 wide the title takes the extra 55 and the sum keeps its 96, moving to
    // 263 to 359.
    auto sum = context.make<ui::Label>(fnd::Rect{208, 0, 96, 25});
    sum->setTextAlignment(fnd::TextAlignment::Right);
    sum->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                             ui::Autoresizing::FlexibleHeight);
    sum->setAccessibilityIdentifier("balanceLabel");
    container->addSubview(title);
    container->addSubview(sum);
    auto top = context.make<ui::View>(fnd::Rect{0, 0, 320, 0.5});
    top->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    auto bottom = context.make<ui::View>(fnd::Rect{0, 24.5, 320, 0.5});
    bottom->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                ui::Autoresizing::FlexibleTopMargin);
    for (const auto& separator : {top, bottom}) {
        separator->setBackgroundColor(cg::Color(0, 0, 0, 0.1));
        container->addSubview(separator);
    }
    // The header holds these views through weak pointers, so it is the view tree that has to keep
    // them alive. A part taken out of the container can turn its outlet null.
    header->setContentContainerView(container);
    header->setTitleLabel(title);
    header->setSumLabel(sum);
    header->setTopSeparatorView(top);
    header->setBottomSeparatorView(bottom);
    return {header};
}

}  // namespace

void BalanceSectionHeader::registerClassAndLayout() {
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<BalanceSectionHeader, ui::HeaderFooterView>(kClassName);
    }
    ui::Layouts::add(kClassName, buildBalanceSectionHeaderLayout);
}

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
    // The theme is applied directly, so the first colours don't depend on when a theme target is
    // next notified.
    applyTheme();
    UIViewThemeTarget::addThemeTarget(*this);
}

void BalanceSectionHeader::applyTheme() {
    // The period bar's opaque band with black or white text, whichever reads on it: the tint on
    // a see-through band of itself read at 2.4:1 to 3.4:1 in the shipped themes.
    const bool tinted = UIColorOrvane::tintColor().has_value();
    if (auto container = contentContainerView()) {
        container->setBackgroundColor(UIColorOrvane::textBandColor());
    }
    for (const auto& label : {titleLabel(), sumLabel()}) {
        // Without a tint the labels keep the text colour they have, though the band above is set
        // either way.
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
        // A reused header may still show the sum of an earlier section, so it is emptied here.
        sum->setText("");
    }
}

void BalanceSectionHeader::configureForBalanceCellViewModel(
    const OVBalanceSectionHeaderCellViewModel& viewModel) {
    // This call empties the sum, so it has to come before the sum is written.
    configureForCellViewModel(viewModel);
    if (auto sum = sumLabel()) {
        sum->setText(viewModel.sumString());
    }
}

}  // namespace orv
