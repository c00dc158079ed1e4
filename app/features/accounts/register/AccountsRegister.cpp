/*
 * Start-up code that makes the account register reachable by identifier and by segue.
 * registerServices first makes the controller's class known, then stores factories in the
 * controller registry and the segue table. The factories run later, when a screen or segue is
 * asked for, and those for the register build a new one through makeRegister.
 */
#include "app/features/accounts/register/AccountsRegister.h"

#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/kit/common/AccountPicking.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

// The lookup by name lets start-up run again without registering the same class twice.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// awakeFromNib is called by hand because the object is made in code; it sets the logic's content
// type before the view loads.
std::shared_ptr<BalanceViewController> makeRegister() {
    auto screen = ui::create<BalanceViewController>();
    screen->awakeFromNib();
    return screen;
}

}  // namespace

void AccountsRegister::registerServices() {
    registerClassOnce<BalanceViewController, ui::ViewController>();
    ControllerRegistry::add(BalanceViewController::kControllerID, [] { return makeRegister(); });
    ControllerRegistry::add(BalanceViewController::kNavigationControllerID, [] {
        return ui::create<ui::NavigationController>(makeRegister());
    });
    // The accounts tab pushes the register.
    ui::Segues::add(BalanceViewController::kSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        return std::make_shared<ui::StoryboardSegue>(BalanceViewController::kSegue,
                                                                     source, makeRegister());
                    });
    // The register pushes the account picker of the missing side of a transfer; nothing is
    // shown until the picker's library registers it.
    ui::Segues::add(BalanceViewController::kBalanceListSegue,
                    [](const std::shared_ptr<ui::ViewController>& source)
                        -> std::shared_ptr<ui::StoryboardSegue> {
                        // The lookup waits until the segue is performed, so the picker may be
                        // registered after this code has run.
                        auto picker = ControllerRegistry::instantiate(AccountPicking::kControllerID);
                        if (!picker) {
                            return nullptr;
                        }
                        return std::make_shared<ui::StoryboardSegue>(
                            BalanceViewController::kBalanceListSegue, source, picker);
                    });
}

}  // namespace orv
