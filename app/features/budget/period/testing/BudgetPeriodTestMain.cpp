#include "app/core/model/ModelClasses.h"
#include "app/features/budget/period/BudgetPeriodScreens.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The period screens' tests start as the application does: model classes,
// the UI classes, the kit, then the screens' own registrations.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::UIKitPickers::registerServices();
    orv::BudgetPeriodScreens::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
