#include "app/kit/uikit/photos/UIKitPhotos.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The photo picker's test program starts as the application does: the UI
// classes, then the picker's.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitPhotos::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
