#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/collections/UIKitCollections.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The grid kit's test program starts as the application does: the UI classes, the kit's
// screens and cells, then the grid kit's classes.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::UIKitCollections::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
