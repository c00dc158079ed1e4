/*
 * Prepares the excess transactions table for use by name. Two class registrations, three layout
 * builders and one controller factory are handed over at start-up, and registerServices builds no
 * view itself. The builder for the screen hands its views to the owner in the layout context,
 * while the builder for the cell fills the fields of the cell it has just made. The builder for
 * the storyboard makes the screen and puts it inside a navigation controller. The same class name
 * constants serve as class, layout and controller keys, so a changed constant moves these
 * together.
 */
#include "app/features/excess/UIKitExcessTransactions.h"

#include "app/features/excess/ExcessAutoTransactionCellView.h"
#include "app/features/excess/ExcessAutoTransactionsCoordinator.h"
#include "app/features/excess/ExcessAutoTransactionsTableViewController.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"

namespace orv {

namespace {

using Screen = ExcessAutoTransactionsTableViewController;
using Cell = ExcessAutoTransactionCellView;
namespace resize = ui::Autoresizing;

// Looks the name up first, so a repeated call keeps the class that is already registered. Super is
// the parent that T is registered under.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// The screen: the table above a bottom toolbar of delete, a flexible space and select all.
ui::Layouts::TopLevelObjects buildScreenLayout(ui::LayoutContext& context) {
    // This is only a starting size. The table and the bar share it without a gap, 667 - barHeight
    // and barHeight, and their masks carry that split to other sizes.
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    root->setBackgroundColor(cg::Color::white());
    const double barHeight = ui::Toolbar::kHeight;
    auto table = context.make<ui::TableView>(fnd::Rect(0, 0, 375, 667 - barHeight));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setAccessibilityIdentifier("excess.table");
    root->addSubview(table);
    auto bar = context.make<ui::Toolbar>(fnd::Rect(0, 667 - barHeight, 375, barHeight));
    // The flexible top margin takes up a change in height, so the bar keeps its own height and
    // stays at the bottom while the table stretches.
    bar->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleTopMargin);
    root->addSubview(bar);
    auto deleteItem =
        ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    deleteItem->setAccessibilityIdentifier("excess.delete");
    auto selectAllItem =
        ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    selectAllItem->setAccessibilityIdentifier("excess.selectAll");
    // With another kind of owner, or none, the views are still built, but the buttons get no
    // target and no outlet is set.
    if (auto owner = context.ownerAs<Screen>()) {
        deleteItem->setTarget(owner, &Screen::deleteSelected);
        selectAllItem->setTarget(owner, &Screen::selectAll);
        owner->setTableView(table);
        owner->setBottomToolBar(bar);
        owner->setDeleteBarButton(deleteItem);
        owner->setSelectAllBarButton(selectAllItem);
    }
    bar->setItems({deleteItem,
                   ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                   selectAllItem});
    return {root};
}

// A row 60 points high: the selection mark, the icon, title over date, and the amount plate
// at the trailing edge.
ui::Layouts::TopLevelObjects buildCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<Cell>();
    // The frame comes before the content view's, which copies the cell's bounds. The positions
    // below count on this 375 by 60 area.
    cell->setFrame({0, 0, 375, 60});
    auto& content = *cell->contentView();
    content.setFrame(cell->bounds());
    auto indicator = context.make<ui::ImageView>(fnd::Rect(15, 19, 22, 22));
    indicator->setContentMode(ui::ContentMode::ScaleAspectFit);
    auto icon = context.make<ui::ImageView>(fnd::Rect(47, 15, 30, 30));
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    // The title ends at 250, 10 points before the plate. In a cell 420 wide the title grows by 45
    // to 208 and the plate moves from 260 to 305, so the gap stays 10.
    auto title = context.make<ui::Label>(fnd::Rect(87, 10, 163, 21));
    title->setAutoresizingMask(resize::FlexibleWidth);
    auto date = context.make<ui::Label>(fnd::Rect(87, 32, 163, 18));
    date->setAutoresizingMask(resize::FlexibleWidth);
    auto plate = context.make<ui::View>(fnd::Rect(260, 17, 100, 26));
    plate->setAutoresizingMask(resize::FlexibleLeftMargin);
    // These are the plate's own coordinates: 4 points free on each side of 92 make its 100. As a
    // subview of the plate, the label moves with it.
    auto amount = context.make<ui::Label>(fnd::Rect(4, 0, 92, 26));
    amount->setTextAlignment(fnd::TextAlignment::Center);
    amount->setAutoresizingMask(resize::FlexibleWidth);
    plate->addSubview(amount);
    // The element type is spelled out because image views, labels and a plain view share no type
    // that the list could deduce.
    for (const auto& view :
         std::initializer_list<std::shared_ptr<ui::View>>{indicator, icon, title, date, plate}) {
        content.addSubview(view);
    }
    cell->selectIndicatorImageView = indicator;
    cell->transactionImageView = icon;
    cell->transactionTitleLabel = title;
    cell->transactionDateLabel = date;
    cell->transactionAmountBackgroundView = plate;
    cell->transactionAmountLabel = amount;
    return {cell};
}

// The interface file: a navigation controller around the screen, with a close button.
ui::Layouts::TopLevelObjects buildStoryboardLayout(ui::LayoutContext& context) {
    // One screen object is both the target of the close button and the root of the navigation
    // controller.
    auto screen = context.make<Screen>();
    auto close = ui::BarButtonItem::itemWithTitle(
        InterfaceLanguage::localizedString("CloseButtonTitle"), ui::BarButtonItemStyle::Plain);
    close->setAccessibilityIdentifier("excess.close");
    close->setTarget(screen, &Screen::close);
    screen->navigationItem()->setRightBarButtonItem(close);
    auto navigation = context.make<ui::NavigationController>(screen);
    return {navigation};
}

}  // namespace

// Classes go in before the layouts that carry their names. The storyboard has a key of its own,
// since its top-level object is a navigation controller.
void UIKitExcessTransactions::registerServices() {
    registerClassOnce<Screen, ui::ViewController>();
    registerClassOnce<Cell, ui::TableViewCell>();
    ui::Layouts::add(Screen::kClassName, buildScreenLayout);
    ui::Layouts::add(Cell::kClassName, buildCellLayout);
    ui::Layouts::add(ExcessAutoTransactionsStoryboard::kName, buildStoryboardLayout);
    ControllerRegistry::add(Screen::kClassName, [] { return ui::create<Screen>(); });
}

}  // namespace orv
