/*
 * Registers the planner's day view and main screen under their class names, each with its UI base
 * class. A name already in the class registry is left alone, so a repeated call adds nothing.
 */
#include "app/screens/planner/PlannerScreens.h"

#include "app/screens/planner/DayView.h"
#include "app/screens/planner/MainBillsViewController.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {

template <typename T, typename Base>
void registerOnce(const char* name) {
    if (!fnd::ClassRegistry::shared().classNamed(name)) {
        ui::registerClass<T, Base>(name);
    }
}

}  // namespace

void PlannerScreens::registerServices() {
    registerOnce<DayView, ui::Control>(DayView::kClassName);
    registerOnce<MainBillsViewController, ui::ViewController>(MainBillsViewController::kClassName);
}

}  // namespace orv
