#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The sync settings' tests start as the application does: the UI classes, then the kit's
// controllers and cells.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
