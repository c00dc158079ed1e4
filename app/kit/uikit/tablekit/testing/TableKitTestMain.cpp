#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/tablekit/UIKitTableKit.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The table kit's test program starts as the application does: the UI
// classes, the cells, then the table kit's classes and layouts.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitCells::registerServices();
    orv::UIKitTableKit::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
