#include "app/kit/uikit/cells/UIKitCells.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The cells' test program starts as the application does: the UI classes,
// then the cells' classes and layouts.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitCells::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
