#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/kit/ledger/editing/EditorKit.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The editor kit's test program starts as the application does: the model classes and the
// transaction types' logic, the UI classes, the kit, the shared rows, then the editor's rows
// and keypad.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::TransactionTypeLogic::registerLogic();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::ScreensCommon::registerServices();
    orv::EditorKit::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
