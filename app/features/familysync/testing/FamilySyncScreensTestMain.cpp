#include "app/features/familysync/FamilySyncScreens.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The family-sync screens' tests start as the application does for what they reach: the UI
// classes, the kit's controllers and the screens' own classes, layouts, registry id and route.
int main(int argc, char** argv) {
    fnd::RunLoop::main().bindCurrentThread();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::FamilySyncScreens::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
