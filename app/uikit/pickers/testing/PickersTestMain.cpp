#include "app/uikit/cells/UIKitCells.h"
#include "app/uikit/pickers/UIKitPickers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The pickers' test program starts as the application does: the UI classes,
// the cells, then the pickers.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitCells::registerServices();
    orv::UIKitPickers::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
