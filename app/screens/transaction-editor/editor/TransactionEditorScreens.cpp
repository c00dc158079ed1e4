/*
 * Enters the editor's two view controller classes in the class registry and adds a factory and a
 * segue, both of which build a new editor when they run.
 */
#include "app/screens/transaction-editor/editor/TransactionEditorScreens.h"

#include "app/screens/transaction-editor/editor/TransactionViewController.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {

template <typename T, typename Super>
void registerClassOnce() {
    // A name already in the registry is skipped, so a repeated start-up call does not register the
    // class twice.
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

}  // namespace

void TransactionEditorScreens::registerServices() {
    // The base class goes in before the class that names it as its Super.
    registerClassOnce<TransactionViewController_v2, ui::ViewController>();
    registerClassOnce<TransactionViewController, TransactionViewController_v2>();
    ControllerRegistry::add(TransactionViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<TransactionViewController>());
    });
    // The lambda takes the opener at perform time, so one registration serves different openers.
    ui::Segues::add(TransactionViewController::kEditSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        return std::make_shared<ui::StoryboardSegue>(
                            TransactionViewController::kEditSegue, source,
                            ui::create<TransactionViewController>());
                    });
}

}  // namespace orv
