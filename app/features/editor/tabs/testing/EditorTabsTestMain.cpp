#include "app/features/editor/tabs/EditorTabs.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The picker tabs' test program: the UI classes, the kit's controllers and the tabs.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::EditorTabs::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
