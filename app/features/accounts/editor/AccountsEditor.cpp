/*
 * Makes the account picker and the account editor reachable by name at start-up, through the class
 * registry, the controller registry and the segue table, and lends the accounts' section header to
 * the report filter. Registration has to run before a screen asks for one of these names. The
 * factories run later, when a controller or a segue is wanted, so each use gets a new screen and
 * the choice between phone and tablet is made at that time.
 */
#include "app/features/accounts/editor/AccountsEditor.h"

#include "app/features/accounts/editor/BalanceEditViewController.h"
#include "app/features/accounts/editor/BalanceListViewController.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/features/lists/guides/FilterScreensHooks.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

// Registers the class only when its name is still unknown, so running registerServices a second
// time does not register it twice.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// A phone pushes the editor; a tablet presents it in its navigation controller.
std::shared_ptr<ui::StoryboardSegue> editorSegue(
    const std::string& identifier, const std::shared_ptr<ui::ViewController>& source) {
    if (ui::Environment::current().isPad()) {
        return std::make_shared<ui::StoryboardSegue>(
            identifier, source, BalanceEditViewController::makeNavigationController(),
            ui::StoryboardSegue::Kind::Present);
    }
    return std::make_shared<ui::StoryboardSegue>(identifier, source,
                                                 ui::create<BalanceEditViewController>());
}

}  // namespace

void AccountsEditor::registerServices() {
    registerClassOnce<BalanceListViewController, ui::ViewController>();
    registerClassOnce<BalanceEditViewController, ui::ViewController>();
    ControllerRegistry::add(BalanceListViewController::kClassName,
                            [] { return ui::create<BalanceListViewController>(); });
    ControllerRegistry::add(BalanceEditViewController::kControllerIdentifier,
                            [] { return BalanceEditViewController::makeNavigationController(); });
    // The picker pushes the editor onto its own stack on both devices.
    ui::Segues::add(BalanceListViewController::kAddSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        return std::make_shared<ui::StoryboardSegue>(
                            BalanceListViewController::kAddSegue, source,
                            ui::create<BalanceEditViewController>());
                    });
    for (const char* identifier :
         {BalanceEditViewController::kAddSegue, BalanceEditViewController::kEditSegue}) {
        // The identifier is captured by value because the lambda outlives the loop. Only the
        // pointer is copied, so the constant it points to must last as long as the segue table.
        ui::Segues::add(identifier,
                        [identifier](const std::shared_ptr<ui::ViewController>& source) {
                            return editorSegue(identifier, source);
                        });
    }
    // The account filter of the reports titles its sections with the accounts' header.
    FilterScreensHooks hooks = FilterScreensHooks::current();
    // The hooks start as a copy of the current ones and only the two header entries are replaced,
    // so whatever else was set there is kept.
    hooks.accountSectionHeaderLayout = BalanceSectionHeader::kClassName;
    hooks.setAccountSectionHeaderTitle = [](ui::View& header, const std::string& title) {
        // The hook receives a plain view, so a header of another class, or one without a title
        // label, is left as it is.
        if (auto balanceHeader = dynamic_cast<BalanceSectionHeader*>(&header)) {
            if (auto label = balanceHeader->titleLabel()) {
                label->setText(title);
            }
        }
    };
    FilterScreensHooks::setCurrent(std::move(hooks));
}

}  // namespace orv
