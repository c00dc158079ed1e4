#include "app/ledger/transactions/TransactionLogicRegistry.h"

#include "app/ledger/transactions/AttachmentLogic.h"
#include "app/ledger/transactions/KeyWordLogic.h"
#include "app/ledger/transactions/OVDeleteFinishedPlanTransactionsGlobalOperation.h"
#include "app/ledger/transactions/OVAttachmentLogic.h"
#include "app/ledger/transactions/SplitTransactionLogic.h"
#include "app/ledger/transactions/TransactionLogic.h"
#include "app/ledger/transactions/TransactionTypeLogic.h"
#include "app/model/Transaction.h"

namespace orv {

void registerTransactionLogics() {
    TransactionTypeLogic::registerLogic();
    SplitTransactionLogic::registerLogic();
    KeyWordLogic::registerLogic();
    TransactionLogic::registerLogic();
    OVAttachmentLogic::registerLogic();
    addAttachmentWriteHooks();
    OVDeleteFinishedPlanTransactionsGlobalOperation::registerWithFinishedPlanManager();
}

void addAttachmentWriteHooks() {
    // A deleted transaction takes its attachment files with it.
    TransactionWriteHooks hooks = TransactionLogic::writeHooks();
    hooks.deleteAttachments = [](BaseProvider&, const std::shared_ptr<Transaction>& transaction) {
        AttachmentLogic::deleteAttachmentsAtObject(
            transaction, transaction->imageArray().value_or(std::vector<fnd::ObjectPtr>()));
    };
    TransactionLogic::setWriteHooks(std::move(hooks));
}

}  // namespace orv
