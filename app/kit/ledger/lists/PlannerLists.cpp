/*
 * Makes the drill-down list available by name: registerServices records its class, the builder of
 * its view and a factory for the controller, all under Screen::kClassName. When the layout is
 * built for such a screen, the builder also connects the table and the add button to it.
 */
#include "app/kit/ledger/lists/PlannerLists.h"

#include "app/kit/ledger/lists/TransactionsListViewController.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

using Screen = TransactionsListViewController;
namespace resize = ui::Autoresizing;

// The list fills the screen; the add button sits on the right of the bar.
ui::Layouts::TopLevelObjects buildScreenLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    root->addSubview(table);
    // Another kind of owner, or none, gets the view with its table but no add button.
    if (auto owner = context.ownerAs<Screen>()) {
        owner->setTableView(table);
        auto add = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Add);
        add->setAccessibilityIdentifier("transactionsList.add");
        add->setTarget(owner, &Screen::addButtonClick);
        owner->navigationItem()->setRightBarButtonItem(add);
    }
    return {root};
}

}  // namespace

void PlannerLists::registerServices() {
    // The class may be known from an earlier call, so it is registered only when the name finds
    // nothing.
    if (!fnd::ClassRegistry::shared().classNamed(Screen::kClassName)) {
        ui::registerClass<Screen, ui::ViewController>(Screen::kClassName);
    }
    ui::Layouts::add(Screen::kClassName, buildScreenLayout);
    ControllerRegistry::add(Screen::kClassName, [] { return ui::create<Screen>(); });
}

}  // namespace orv
