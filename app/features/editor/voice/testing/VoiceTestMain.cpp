#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/features/accounts/editor/AccountsEditor.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/features/lists/guides/ListsGuides.h"
#include "app/features/editor/editor/TransactionEditorScreens.h"
#include "app/kit/ledger/editing/EditorKit.h"
#include "app/features/editor/voice/EditorVoice.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The voice entry's test program starts as the application does: the model classes and the
// ledger's logics, the UI classes and the kit, the editor the voice screen opens, then voice
// entry itself.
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
    orv::TransactionEditorScreens::registerServices();
    orv::EditorVoice::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
