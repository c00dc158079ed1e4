/*
 * Makes the two backup screens reachable by class name: each gets a class registration, a layout
 * builder and a controller factory, all under the same kClassName. A builder lays out a root view
 * with its table and hands the outlets to the context's owner if that is the matching controller.
 * The list factory returns a bare screen, the transfer factory one inside a navigation controller.
 */
#include "app/features/backup/BackupScreens.h"

#include "app/features/backup/BackupListViewController.h"
#include "app/features/backup/TransferViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

// The name is looked up first, so a repeated call leaves an existing registration as it is.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

constexpr double kWidth = 375;
constexpr double kHeight = 667;

// The period chooser across the top, the list under it.
ui::Layouts::TopLevelObjects buildBackupListLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, kWidth, kHeight));
    // The lookup by class name comes first; a plain chooser is made if it gives null.
    auto range = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
    if (!range) {
        range = context.make<DateRangeView>();
    }
    range->setFrame(fnd::Rect(0, 0, kWidth, DateRangeView::kBarHeight));
    range->setAutoresizingMask(resize::FlexibleWidth);
    // The table starts where the bar ends and is shorter by the same kBarHeight, so the two meet
    // without overlap. Its flexible height takes up a taller screen, while the bar keeps its
    // height.
    auto table = context.make<ui::TableView>(
        fnd::Rect(0, DateRangeView::kBarHeight, kWidth, kHeight - DateRangeView::kBarHeight));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setAccessibilityIdentifier("backups.table");
    table->setBackgroundColor(cg::Color::clear());
    root->addSubview(table);
    // Over the table, so the chooser's pickers open above the rows.
    root->addSubview(range);
    if (auto owner = context.ownerAs<BackupListViewController>()) {
        owner->setTableView(table);
        owner->setDateRangeView(range);
    }
    return {root};
}

ui::Layouts::TopLevelObjects buildTransferLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, kWidth, kHeight));
    auto table = context.make<ui::TableView>(fnd::Rect(0, 0, kWidth, kHeight));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setAccessibilityIdentifier("transfer.table");
    table->setBackgroundColor(cg::Color::clear());
    root->addSubview(table);
    // The controller holds the table weakly, so it is the root's hold on its subviews that keeps
    // the table alive.
    if (auto owner = context.ownerAs<TransferViewController>()) {
        owner->setTableView(table);
    }
    return {root};
}

}  // namespace

void BackupScreens::registerServices() {
    registerClassOnce<BackupListViewController, ui::ViewController>();
    registerClassOnce<TransferViewController, ui::ViewController>();
    ui::Layouts::add(BackupListViewController::kClassName, buildBackupListLayout);
    ui::Layouts::add(TransferViewController::kClassName, buildTransferLayout);
    ControllerRegistry::add(BackupListViewController::kClassName,
                            [] { return ui::create<BackupListViewController>(); });
    // The screen puts its close and transfer buttons in its navigation item, which needs a
    // navigation bar around it to show them.
    ControllerRegistry::add(TransferViewController::kClassName, [] {
        return ui::create<ui::NavigationController>(ui::create<TransferViewController>());
    });
}

}  // namespace orv
