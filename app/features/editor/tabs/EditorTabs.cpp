/*
 * Registers the picker tabs' controller class under its name, together with a factory that builds
 * it for callers who know it by that name.
 */
#include "app/features/editor/tabs/EditorTabs.h"

#include "app/features/editor/tabs/CategoryAndTransactionTypePickerViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

void EditorTabs::registerServices() {
    using Tabs = CategoryAndTransactionTypePickerViewController;
    // A repeated call finds the class and goes straight on to the factory.
    if (!fnd::ClassRegistry::shared().classNamed(Tabs::kClassName)) {
        ui::registerClass<Tabs, ui::ViewController>(Tabs::kClassName);
    }
    ControllerRegistry::add(Tabs::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::create<Tabs>());
    });
}

}  // namespace orv
