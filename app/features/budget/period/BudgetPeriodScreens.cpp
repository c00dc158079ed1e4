/*
 * Makes the two budget period screens available at start-up. It registers the classes first, then
 * their layouts, then the factories that create the controllers, and last the segue that presents
 * the settings screen from the list.
 */
#include "app/features/budget/period/BudgetPeriodScreens.h"

#include "app/features/budget/period/BudgetFilterPeriodViewController.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {
template <typename T, typename Super>
void registerPeriodClassOnce() {
    // A name already in the registry is left as it is, so running registerServices again does not
    // register the class twice.
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

void BudgetPeriodScreens::registerServices() {
    registerPeriodClassOnce<BudgetSettingsFilterPeriodViewController, ViewController>();
    registerPeriodClassOnce<BudgetFilterPeriodViewController, ViewController>();
    BudgetSettingsFilterPeriodViewController::registerLayout();
    BudgetFilterPeriodViewController::registerLayout();
    // The factory is keyed by class name and returns a new controller per call, typed as the base
    // class so that both screens fit the same registry.
    ControllerRegistry::add(BudgetSettingsFilterPeriodViewController::kClassName,
                            []() -> std::shared_ptr<ui::ViewController> {
                                return ui::create<BudgetSettingsFilterPeriodViewController>();
                            });
    ControllerRegistry::add(BudgetFilterPeriodViewController::kClassName,
                            []() -> std::shared_ptr<ui::ViewController> {
                                return ui::create<BudgetFilterPeriodViewController>();
                            });
    // The list's custom-period button shows the settings screen.
    ui::Segues::add(BudgetFilterPeriodViewController::kSettingsSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        // Builds a fresh settings controller for the segue, so state held in the
                        // controller does not carry over between presentations.
                        return ui::create<ui::StoryboardSegue>(
                            BudgetFilterPeriodViewController::kSettingsSegue, source,
                            ui::create<BudgetSettingsFilterPeriodViewController>(),
                            ui::StoryboardSegue::Kind::Present);
                    });
}

}  // namespace orv
