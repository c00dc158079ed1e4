/*
 * Registers the model classes, the ledger's logics, the UI classes and the screens' services in
 * turn, then passes the command line to the test runner and returns its result as the exit status.
 * Registration and tests share one process, so what is registered here is there for the tests that
 * follow.
 */
#include "app/journal/SyncLogic.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "app/screens/accounts/editor/AccountsEditor.h"
#include "app/screens/common/ScreensCommon.h"
#include "app/screens/lists/guides/ListsGuides.h"
#include "app/screens/transaction-editor/editor/TransactionEditorScreens.h"
#include "app/screens/transaction-editor/kit/EditorKit.h"
#include "app/screens/transaction-editor/images/EditorImages.h"
#include "app/uikit/cells/UIKitCells.h"
#include "app/uikit/controllers/UIKitControllers.h"
#include "app/uikit/pickers/UIKitPickers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The recompression test program starts as the application does: the model classes and the
// ledger's logics, the UI classes and the kit, then the recompression service and screen.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::UIKitPickers::registerServices();
    orv::ScreensCommon::registerServices();
    orv::ListsGuides::registerServices();
    orv::EditorKit::registerServices();
    orv::AccountsEditor::registerServices();
    // Comes before the recompression service, as the editor is one of the screens set up ahead of
    // it.
    orv::TransactionEditorScreens::registerServices();
    orv::EditorImages::registerServices();
    // Has to stay last: a registration placed after it would come too late for the tests.
    return fnd::testing::runAllTests(argc, argv);
}
