#include "app/kit/common/ScreensCommon.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The shared screen rows' test program starts as the application does: the UI
// classes, the kit, then the shared rows.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::ScreensCommon::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
