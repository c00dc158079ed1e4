/*
 * Builds the accounts screens' cells, section header and popup views in code and registers them
 * under their class names. registerServices() registers the classes first, then sets up appearance
 * and adds one layout builder per loadable view. A builder creates the view tree through the
 * LayoutContext, hands the parts to their owner through setters and returns the finished top-level
 * object. Frames are written for a width of 320, and autoresizing masks stretch or shift many of
 * the parts when the real width differs.
 */
#include "app/screens/accounts/views/AccountsViews.h"

#include <memory>

#include "app/screens/accounts/views/AccountItemCell.h"
#include "app/screens/accounts/views/BalanceCell.h"
#include "app/screens/accounts/views/BalanceHelpView.h"
#include "app/screens/accounts/views/BalanceSectionHeader.h"
#include "app/screens/accounts/views/BalanceStatusView.h"
#include "app/screens/accounts/views/BalanceView.h"
#include "app/screens/accounts/views/BalanceViewCell.h"
#include "app/uikit/views/RoundCornerClipView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

// The name is looked up first, so a class that is already registered is left alone when
// registration runs again. T must provide kClassName, which serves both as the lookup key and as
// the registered name.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// The row: the drawing view over the whole content, the status button above it and the
// activity indicator where the status icon goes. The row places both in layoutSubviews.
template <typename Cell>
ui::Layouts::TopLevelObjects buildBalanceRow(ui::LayoutContext& context, double height) {
    auto cell = context.make<Cell>();
    cell->setFrame({0, 0, 320, height});
    // The content view gets its size by hand, so that content.bounds() is already 320 by the row
    // height when the drawing view takes it as its frame.
    cell->contentView()->setFrame(cell->bounds());
    auto& content = *cell->contentView();
    auto drawing = context.make<BalanceView>(content.bounds());
    drawing->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                 ui::Autoresizing::FlexibleHeight);
    drawing->setBackgroundColor(cg::Color::clear());
    // The drawing view covers the whole content and only paints; with interaction on, it would
    // take touches meant for the row.
    drawing->setUserInteractionEnabled(false);
    content.addSubview(drawing);
    auto button = context.make<ui::Button>();
    button->setAccessibilityIdentifier("statusButton");
    content.addSubview(button);
    auto indicator = context.make<ui::ActivityIndicatorView>(fnd::Rect{0, 0, 20, 20});
    indicator->setHidden(true);
    content.addSubview(indicator);
    // The setters are what connect the built tree to the cell; a part left out here would be on
    // screen but unknown to the cell's own code.
    cell->setBalanceView(drawing);
    cell->setStatusImageButton(button);
    cell->setActivityIndicator(indicator);
    return {cell};
}

// The title and the sum share the width: 16 + 192 = 208, where the sum begins, and 208 + 96 = 304
// leaves 16 points on the right. On a wider header the title grows, while the sum keeps its 96
// points and moves with the right edge.
ui::Layouts::TopLevelObjects buildSectionHeader(ui::LayoutContext& context) {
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
    auto sum = context.make<ui::Label>(fnd::Rect{208, 0, 96, 25});
    sum->setTextAlignment(fnd::TextAlignment::Right);
    sum->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                             ui::Autoresizing::FlexibleHeight);
    sum->setAccessibilityIdentifier("balanceLabel");
    container->addSubview(title);
    container->addSubview(sum);
    auto top = context.make<ui::View>(fnd::Rect{0, 0, 320, 0.5});
    top->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    // 24.5 + 0.5 ends exactly at the header's height of 25, and the flexible top margin keeps the
    // line on the bottom edge if the height changes.
    auto bottom = context.make<ui::View>(fnd::Rect{0, 24.5, 320, 0.5});
    bottom->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                ui::Autoresizing::FlexibleTopMargin);
    // Both lines are added after the labels, so they are drawn above them.
    for (const auto& separator : {top, bottom}) {
        separator->setBackgroundColor(cg::Color(0, 0, 0, 0.1));
        container->addSubview(separator);
    }
    header->setContentContainerView(container);
    header->setTitleLabel(title);
    header->setSumLabel(sum);
    header->setTopSeparatorView(top);
    header->setBottomSeparatorView(bottom);
    return {header};
}

ui::Layouts::TopLevelObjects buildAccountItemCell(ui::LayoutContext& context) {
    auto cell = context.make<AccountItemCell>();
    cell->setFrame({0, 0, 320, AccountItemCell::kCellHeight});
    cell->contentView()->setFrame(cell->bounds());
    auto& content = *cell->contentView();
    // The margins are equal: 16 + 288 = 304 leaves 16 of 320 on the right, and the flexible width
    // keeps them on wider rows.
    auto clip = context.make<RoundCornerClipView>(fnd::Rect{16, 5, 288, 56});
    clip->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    content.addSubview(clip);
    auto image = context.make<ui::ImageView>(fnd::Rect{12, 8, AccountItemCell::kImageWidth, 40});
    clip->addSubview(image);
    // These frames are relative to the clip view: 60 + 216 = 276 leaves 12 of its 288 points on
    // the right, matching the image's left inset. The two labels meet at 28 and together span 8 to
    // 48, the same height as the image.
    auto name = context.make<ui::Label>(fnd::Rect{60, 8, 216, 20});
    name->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    auto sum = context.make<ui::Label>(fnd::Rect{60, 28, 216, 20});
    sum->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    clip->addSubview(name);
    clip->addSubview(sum);
    // The cell receives this constraint below, so it can change the image's width later; it starts
    // at the same value as the image's frame.
    auto width = image->widthAnchor().constraintEqualToConstant(AccountItemCell::kImageWidth);
    width->setActive(true);
    cell->setBackgroundClipView(clip);
    cell->setAccountImageView(image);
    cell->setNameLabel(name);
    cell->setSumLabel(sum);
    cell->setImageViewWidthLayoutConstraint(width);
    return {cell};
}

ui::Layouts::TopLevelObjects buildHelpView(ui::LayoutContext& context) {
    auto view = context.make<BalanceHelpView>(fnd::Rect{0, 0, 320, 100});
    // The label keeps 18 points free on each side: 18 + 284 + 18 = 320 and 18 + 64 + 18 = 100. A
    // line count of 0 means no limit, so longer texts wrap.
    auto label = context.make<ui::Label>(fnd::Rect{18, 18, 284, 64});
    label->setNumberOfLines(0);
    view->addSubview(label);
    view->setLabel(label);
    return {view};
}

ui::Layouts::TopLevelObjects buildStatusView(ui::LayoutContext& context) {
    auto popup = context.make<BalanceStatusView>(fnd::Rect{0, 0, 320, 200});
    auto table = context.make<ui::TableView>(fnd::Rect{0, 0, 320, 200}, ui::TableViewStyle::Plain);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // With scrolling off, rows beyond the table's frame can't be reached, so the height must fit
    // the rows shown. The mask below adapts only the width.
    table->setScrollEnabled(false);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    table->setAccessibilityIdentifier("status.table");
    popup->addSubview(table);
    popup->setTableView(table);
    return {popup};
}

}  // namespace

// BalanceCell is registered before BalanceViewCell, which names it as its superclass. BalanceView
// gets no layout of its own, because the row builder creates it directly.
void AccountsViews::registerServices() {
    registerClassOnce<BalanceCell, BaseTableCell>();
    registerClassOnce<BalanceViewCell, BalanceCell>();
    registerClassOnce<BalanceView, ui::View>();
    registerClassOnce<BalanceSectionHeader, ui::HeaderFooterView>();
    registerClassOnce<AccountItemCell, ItemCell>();
    registerClassOnce<BalanceHelpView, ui::View>();
    registerClassOnce<BalanceStatusView, ui::View>();
    BalanceCell::setUpAppearance();
    AccountItemCell::setUpAppearance();
    // A builder receives only the context, so the lambda fixes the row height: 50 here and 56 for
    // BalanceViewCell.
    ui::Layouts::add(BalanceCell::kClassName, [](ui::LayoutContext& context) {
        return buildBalanceRow<BalanceCell>(context, 50);
    });
    ui::Layouts::add(BalanceViewCell::kClassName, [](ui::LayoutContext& context) {
        return buildBalanceRow<BalanceViewCell>(context, 56);
    });
    ui::Layouts::add(BalanceSectionHeader::kClassName, buildSectionHeader);
    ui::Layouts::add(AccountItemCell::kClassName, buildAccountItemCell);
    ui::Layouts::add(BalanceHelpView::kClassName, buildHelpView);
    ui::Layouts::add(BalanceStatusView::kClassName, buildStatusView);
}

}  // namespace orv
