#include "app/features/more/screens/MoreScreens.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The More screens' tests start as the application does for what they reach: the UI classes,
// the kit's controllers and cells (with the menu's section header) and the
// screens' own classes, layouts and registry entries.
int main(int argc, char** argv) {
    // The views' appearance is set up at registration, on the main thread.
    fnd::RunLoop::main().bindCurrentThread();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::BalanceSectionHeader::registerClassAndLayout();
    orv::MoreScreens::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
