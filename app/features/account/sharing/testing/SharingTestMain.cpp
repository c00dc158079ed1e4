#include "app/features/account/sharing/OVCSyncSharingScreens.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The sharing screens' tests start as the application does: the UI classes, the kit's
// controllers and cells, then the sharing screens.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::registerSyncSharingScreens();
    return fnd::testing::runAllTests(argc, argv);
}
