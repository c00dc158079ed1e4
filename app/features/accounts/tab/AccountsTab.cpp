/*
 * Makes the accounts tab's screens, header view and header layout available by class name.
 * registerServices registers the classes first, then hands over builders that run when a screen or
 * layout is asked for, so nothing is built at registration. Each screen builder returns the
 * navigation controller around the screen, not the screen itself. Apart from that, one
 * process-wide maker supplies transition delegates for navigation controllers and can be replaced
 * or cleared at run time.
 */
#include "app/features/accounts/tab/AccountsTab.h"

#include "app/features/accounts/tab/BalanceHorizontalWidget.h"
#include "app/features/accounts/tab/MainBalanceViewController.h"
#include "app/features/accounts/tab/MainBalanceViewController_iPad.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"

namespace orv {

namespace {

// Skips a name the class registry already knows, so registerServices can run again without
// registering the same class twice.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// Two 35-point fact rows under 5 points of margin, and the button over all of it.
ui::Layouts::TopLevelObjects buildHorizontalWidget(ui::LayoutContext& context) {
    auto widget = context.make<BalanceHorizontalWidget>(fnd::Rect{0, 0, 320, 80});
    auto table = context.make<ui::TableView>(fnd::Rect{0, 5, 320, 70}, ui::TableViewStyle::Plain);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    table->setScrollEnabled(false);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(cg::Color::clear());
    widget->addSubview(table);
    // Added after the table, the button lies in front of it and takes the touches over the whole
    // header. Both masks let it grow with the widget.
    auto click = context.make<ui::Button>(widget->bounds());
    click->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                               ui::Autoresizing::FlexibleHeight);
    click->setAccessibilityIdentifier("accounts.header.open");
    widget->addSubview(click);
    // The widget keeps weak pointers to the table and the button, so these setters do not make it
    // their owner.
    widget->setTableView(table);
    widget->setClickView(click);
    return {widget};
}

AccountsTab::NavigationDelegateMaker& navigationDelegateMaker() {
    // Made on first use, so a maker can be set at any moment without depending on the order in
    // which files are initialised.
    static AccountsTab::NavigationDelegateMaker maker;
    return maker;
}

}  // namespace

void AccountsTab::setNavigationDelegateMaker(NavigationDelegateMaker maker) {
    navigationDelegateMaker() = std::move(maker);
}

std::shared_ptr<ui::NavigationControllerDelegate> AccountsTab::makeNavigationDelegate(
    const std::shared_ptr<ui::NavigationController>& navigation) {
    const auto& maker = navigationDelegateMaker();
    // An empty maker has to be tested first, because calling an empty std::function throws.
    return maker ? maker(navigation) : nullptr;
}

void AccountsTab::registerServices() {
    registerClassOnce<BalanceHorizontalWidget, ui::View>();
    registerClassOnce<MainBalanceViewController, ui::ViewController>();
    registerClassOnce<MainBalanceViewController_iPad, ui::ViewController>();
    ui::Layouts::add(BalanceHorizontalWidget::kClassName, buildHorizontalWidget);
    ControllerRegistry::add(MainBalanceViewController::kClassName, [] {
        auto screen = ui::create<MainBalanceViewController>();
        auto navigation = ui::create<ui::NavigationController>(screen);
        // Made inside its stack, it names the stack's tab item.
        screen->awakeFromNib();
        return std::static_pointer_cast<ui::ViewController>(navigation);
    });
    ControllerRegistry::add(MainBalanceViewController_iPad::kClassName, [] {
        auto screen = ui::create<MainBalanceViewController_iPad>();
        auto navigation = ui::create<ui::NavigationController>(screen);
        screen->awakeFromNib();
        return std::static_pointer_cast<ui::ViewController>(navigation);
    });
}

}  // namespace orv
