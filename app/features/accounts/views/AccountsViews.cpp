/*
 * Makes the account views available by name: it registers their classes, stores a builder for each
 * layout and adds a factory for the collection screen. A builder creates the view tree in code at
 * a design size, 320 points wide for the rows and the header, hands the subviews to their owner
 * through setters and returns the top-level object. Autoresizing masks then adapt many of these
 * frames to the real width. registerServices ties it together and builds no view itself; the
 * stored callbacks do that.
 */
#include "app/features/accounts/views/AccountsViews.h"

#include <memory>

#include "app/features/accounts/views/AccountItemCell.h"
#include "app/features/accounts/views/BalanceCell.h"
#include "app/features/accounts/views/BalanceCollectionViewCell.h"
#include "app/features/accounts/views/BalanceCollectionViewController.h"
#include "app/features/accounts/views/BalanceCollectionViewHeader.h"
#include "app/features/accounts/views/BalanceHelpView.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/features/accounts/views/BalanceStatusView.h"
#include "app/features/accounts/views/BalanceView.h"
#include "app/features/accounts/views/BalanceViewCell.h"
#include "app/features/accounts/views/BalanceWidgetDetailView.h"
#include "app/features/accounts/views/WidgetReportFactTableViewCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

// Looks the name up first, so a class that is already registered, here or elsewhere, is left as it
// is. Super is the superclass recorded with the registration, so it has to match the real base of
// T.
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
    cell->contentView()->setFrame(cell->bounds());
    auto& content = *cell->contentView();
    // Added first, so it lies beneath the button and the indicator, which are added after it.
    auto drawing = context.make<BalanceView>(content.bounds());
    drawing->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                 ui::Autoresizing::FlexibleHeight);
    drawing->setBackgroundColor(cg::Color::clear());
    // The drawing view covers the whole content; with interaction off, touches pass through it to
    // the row.
    drawing->setUserInteractionEnabled(false);
    content.addSubview(drawing);
    auto button = context.make<ui::Button>();
    button->setAccessibilityIdentifier("statusButton");
    content.addSubview(button);
    auto indicator = context.make<ui::ActivityIndicatorView>(fnd::Rect{0, 0, 20, 20});
    // Starts hidden, so a fresh row shows no running refresh until the indicator is revealed.
    indicator->setHidden(true);
    content.addSubview(indicator);
    cell->setBalanceView(drawing);
    cell->setStatusImageButton(button);
    cell->setActivityIndicator(indicator);
    return {cell};
}

ui::Layouts::TopLevelObjects buildAccountItemCell(ui::LayoutContext& context) {
    auto cell = context.make<AccountItemCell>();
    cell->setFrame({0, 0, 320, AccountItemCell::kCellHeight});
    cell->contentView()->setFrame(cell->bounds());
    auto& content = *cell->contentView();
    // The clip view keeps 16 points free on both sides: 320 - 16 - 288 = 16. With only the width
    // flexible, both margins stay the same on a wider row.
    auto clip = context.make<RoundCornerClipView>(fnd::Rect{16, 5, 288, 56});
    clip->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    content.addSubview(clip);
    auto image = context.make<ui::ImageView>(fnd::Rect{12, 8, AccountItemCell::kImageWidth, 40});
    clip->addSubview(image);
    // Both labels start at 60 and end at 276, which leaves 12 points to the right edge of the
    // 288-point clip view, the same as the image has on the left. These frames do not follow the
    // image's width.
    auto name = context.make<ui::Label>(fnd::Rect{60, 8, 216, 20});
    name->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    auto sum = context.make<ui::Label>(fnd::Rect{60, 28, 216, 20});
    sum->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    clip->addSubview(name);
    clip->addSubview(sum);
    // The constraint starts at the width the frame already has. The cell receives the constraint
    // itself below, so it can change the image's width later without searching for it.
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
    // An inset of 18 points on each side: 320 - 36 = 284 wide and 100 - 36 = 64 high.
    auto label = context.make<ui::Label>(fnd::Rect{18, 18, 284, 64});
    // Zero means no limit on the number of lines, so a long help text wraps instead of being cut
    // after the first line.
    label->setNumberOfLines(0);
    view->addSubview(label);
    view->setLabel(label);
    return {view};
}

ui::Layouts::TopLevelObjects buildStatusView(ui::LayoutContext& context) {
    auto popup = context.make<BalanceStatusView>(fnd::Rect{0, 0, 320, 200});
    auto table = context.make<ui::TableView>(fnd::Rect{0, 0, 320, 200}, ui::TableViewStyle::Plain);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The table cannot scroll, so rows beyond its height would be out of reach. The mask follows
    // the width only; a popup of another height has to size the table itself.
    table->setScrollEnabled(false);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    table->setAccessibilityIdentifier("status.table");
    popup->addSubview(table);
    popup->setTableView(table);
    return {popup};
}

// The totals of the phone's header: three rows of a title and an amount; the view places them
// itself, so only their height (21 points) matters here.
ui::Layouts::TopLevelObjects buildWidgetDetailView(ui::LayoutContext& context) {
    auto view = context.make<BalanceWidgetDetailView>(fnd::Rect{0, 0, 160, 70});
    // Titles sit at the even indexes and their amounts at the odd ones: 0 and 1 assets, 2 and 3
    // liabilities, 4 and 5 net worth. The loop below and the setters rely on this order.
    std::shared_ptr<ui::Label> labels[6];
    for (auto& label : labels) {
        label = context.make<ui::Label>(fnd::Rect{0, 0, 80, 21});
        label->setFont(fnd::Font::systemFontOfSize(BalanceWidgetDetailView::kMaximumFontSize));
        view->addSubview(label);
    }
    for (int i : {1, 3, 5}) {
        labels[i]->setTextAlignment(fnd::TextAlignment::Right);
        // With fitting off, no amount shrinks its text on its own, so the three keep the font size
        // they are given.
        labels[i]->setAdjustsFontSizeToFitWidth(false);
    }
    labels[1]->setAccessibilityIdentifier("accounts.totals.assets");
    labels[3]->setAccessibilityIdentifier("accounts.totals.liabilities");
    view->setAssetsTitleLabel(labels[0]);
    view->setAssetsValueLabel(labels[1]);
    view->setLiabilitiesTitleLabel(labels[2]);
    view->setLiabilitiesValueLabel(labels[3]);
    view->setNetWorthTitleLabel(labels[4]);
    view->setNetWorthValueLabel(labels[5]);
    return {view};
}

// A fact row: the pairs of name and sum labels, the copies inside the clipping bar white until
// the bar takes its colour.
ui::Layouts::TopLevelObjects buildFactRow(ui::LayoutContext& context) {
    auto cell = context.make<WidgetReportFactTableViewCell>();
    cell->setFrame({0, 0, 320, 35});
    cell->contentView()->setFrame(cell->bounds());
    auto& content = *cell->contentView();
    const double usable = 320 - WidgetReportFactTableViewCell::kHorizontalInsets;
    const fnd::Rect line{15, 5, usable, 25};
    // Each text exists twice at the same place: here on the row, and again inside the bar added
    // later, which covers this copy.
    auto nameBackground = context.make<ui::Label>(line);
    auto sumBackground = context.make<ui::Label>(line);
    sumBackground->setTextAlignment(fnd::TextAlignment::Right);
    for (const auto& label : {nameBackground, sumBackground}) {
        label->setFont(fnd::Font::systemFontOfSize(14));
        label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        content.addSubview(label);
    }
    auto bar = context.make<ui::View>(line);
    // Clipping makes the effect work: the white copies show only as far as the bar reaches, and
    // the background copies show beyond it. Without it, white text would run past the bar's end.
    bar->setClipsToBounds(true);
    bar->layer()->setCornerRadius(3);
    content.addSubview(bar);
    // Coordinates are relative to the bar. The bar's origin is (15, 5), so a label at (0, 0) lands
    // exactly on its background copy. These labels have no flexible width on purpose of alignment:
    // when the bar narrows they keep their full width, and the right-aligned sum stays over its
    // copy instead of moving with the bar's edge.
    auto name = context.make<ui::Label>(fnd::Rect{0, 0, usable, 25});
    auto sum = context.make<ui::Label>(fnd::Rect{0, 0, usable, 25});
    sum->setTextAlignment(fnd::TextAlignment::Right);
    for (const auto& label : {name, sum}) {
        label->setFont(fnd::Font::systemFontOfSize(14));
        label->setTextColor(cg::Color::white());
        bar->addSubview(label);
    }
    cell->setNameLabel(name);
    cell->setNameBackgroundLabel(nameBackground);
    cell->setSumLabel(sum);
    cell->setSumBackgroundLabel(sumBackground);
    cell->setBarView(bar);
    return {cell};
}

ui::Layouts::TopLevelObjects buildCollectionCell(ui::LayoutContext& context) {
    auto cell = context.make<BalanceCollectionViewCell>(fnd::Rect{0, 0, 150, 110});
    // Centred in the 150-point cell: 55 + 40 + 55. Downwards the icon ends at 50, the title spans
    // 56 to 76 and the subtitle 80 to 100, which leaves 10 points below.
    auto icon = context.make<ui::ImageView>(fnd::Rect{55, 10, 40, 40});
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    auto title = context.make<ui::Label>(fnd::Rect{5, 56, 140, 20});
    auto subtitle = context.make<ui::Label>(fnd::Rect{5, 80, 140, 20});
    for (const auto& label : {title, subtitle}) {
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    }
    // The element type is spelled out because an image view and labels are mixed; a plain braced
    // list, as in the loop above, could not deduce one type.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{icon, title, subtitle}) {
        cell->contentView()->addSubview(view);
    }
    cell->setIconImageView(icon);
    cell->setTitleLabel(title);
    cell->setSubtitleLabel(subtitle);
    return {cell};
}

ui::Layouts::TopLevelObjects buildCollectionHeader(ui::LayoutContext& context) {
    auto header = context.make<BalanceCollectionViewHeader>(fnd::Rect{0, 0, 320, 30});
    // The title takes up all extra width, while the sum keeps its 100 points and its distance of
    // 16 from the right edge. At a width of 400, the title grows from 188 to 268 and ends at 284,
    // where the sum now begins.
    auto title = context.make<ui::Label>(fnd::Rect{16, 0, 188, 30});
    title->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    auto sum = context.make<ui::Label>(fnd::Rect{204, 0, 100, 30});
    sum->setTextAlignment(fnd::TextAlignment::Right);
    sum->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    header->addSubview(title);
    header->addSubview(sum);
    header->setTitleLabel(title);
    header->setSumLabel(sum);
    return {header};
}

}  // namespace

// Registers everything the account views need by name. On a second call the guarded class
// registrations are skipped, but the appearance set-up and the layout and controller additions run
// again. BalanceCell comes before BalanceViewCell, which names it as its superclass; keep a base
// ahead of its subclasses when adding a class.
void AccountsViews::registerServices() {
    registerClassOnce<BalanceCell, BaseTableCell>();
    registerClassOnce<BalanceViewCell, BalanceCell>();
    registerClassOnce<BalanceView, ui::View>();
    BalanceSectionHeader::registerClassAndLayout();
    registerClassOnce<AccountItemCell, ItemCell>();
    registerClassOnce<BalanceHelpView, ui::View>();
    registerClassOnce<BalanceStatusView, ui::View>();
    registerClassOnce<BalanceWidgetDetailView, ui::View>();
    registerClassOnce<WidgetReportFactTableViewCell, ui::TableViewCell>();
    registerClassOnce<BalanceCollectionViewCell, ui::CollectionViewCell>();
    registerClassOnce<BalanceCollectionViewHeader, ui::CollectionReusableView>();
    registerClassOnce<BalanceCollectionViewController, CollectionViewController>();
    BalanceCell::setUpAppearance();
    AccountItemCell::setUpAppearance();
    // The lambda supplies the row height, which a layout builder has no parameter for. Both row
    // classes share one template and differ only in class and height, 50 here and 56 below.
    ui::Layouts::add(BalanceCell::kClassName, [](ui::LayoutContext& context) {
        return buildBalanceRow<BalanceCell>(context, 50);
    });
    ui::Layouts::add(BalanceViewCell::kClassName, [](ui::LayoutContext& context) {
        return buildBalanceRow<BalanceViewCell>(context, 56);
    });
    ui::Layouts::add(AccountItemCell::kClassName, buildAccountItemCell);
    ui::Layouts::add(BalanceHelpView::kClassName, buildHelpView);
    ui::Layouts::add(BalanceStatusView::kClassName, buildStatusView);
    ui::Layouts::add(BalanceWidgetDetailView::kClassName, buildWidgetDetailView);
    ui::Layouts::add(WidgetReportFactTableViewCell::kClassName, buildFactRow);
    ui::Layouts::add(BalanceCollectionViewCell::kClassName, buildCollectionCell);
    ui::Layouts::add(BalanceCollectionViewHeader::kClassName, buildCollectionHeader);
    // Registers a factory rather than an instance, so each call of it creates a new controller.
    ControllerRegistry::add(BalanceCollectionViewController::kClassName,
                            [] { return ui::create<BalanceCollectionViewController>(); });
}

}  // namespace orv
