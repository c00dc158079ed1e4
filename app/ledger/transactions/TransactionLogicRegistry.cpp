/*
 * Makes the transaction logics known at start-up and installs the callbacks through which budgets,
 * attachments and import review work with them. The callbacks take the provider as an argument and
 * capture none, so they serve whichever profile calls them. Where one needs a logic, it asks that
 * provider at call time, and it answers with an empty result or does nothing when there is none.
 */
#include "app/ledger/transactions/TransactionLogicRegistry.h"

#include "app/ledger/accounts/BalanceLogic.h"
#include "app/ledger/budgets/CategoryReportHooks.h"
#include "app/ledger/transactions/AmountChangeItemLogic.h"
#include "app/ledger/transactions/AttachmentLogic.h"
#include "app/ledger/transactions/KeyWordLogic.h"
#include "app/ledger/transactions/OVDeleteFinishedPlanTransactionsGlobalOperation.h"
#include "app/ledger/transactions/OVAttachmentLogic.h"
#include "app/ledger/transactions/SplitTransactionLogic.h"
#include "app/ledger/transactions/TransactionLogic.h"
#include "app/ledger/transactions/TransactionQueries.h"
#include "app/ledger/transactions/TransactionTypeLogic.h"
#include "app/model/Transaction.h"
#include "app/storage/BaseProvider.h"

namespace orv {

void registerTransactionLogics() {
    TransactionTypeLogic::registerLogic();
    SplitTransactionLogic::registerLogic();
    KeyWordLogic::registerLogic();
    TransactionLogic::registerLogic();
    OVAttachmentLogic::registerLogic();
    addAttachmentWriteHooks();
    addLastImportReviewHook();
    OVDeleteFinishedPlanTransactionsGlobalOperation::registerWithFinishedPlanManager();
    AmountChangeItemLogic::registerLogic();
    addCategoryReportHooks();
}

void addCategoryReportHooks() {
    // The budget report reads its transactions through the filtered query.
    CategoryReportHooks::setReportTransactions(
        [](BaseProvider& provider, const TransactionFilter& filter) {
            auto transactions = provider.getLogic<TransactionLogic>();
            return transactions ? transactions->getTransactionArrayOfTypes(filter)
                                : CategoryReportHooks::Transactions();
        });
}

void addAttachmentWriteHooks() {
    // A deleted transaction takes its attachment files with it.
    TransactionWriteHooks hooks;
    // A transaction without an image array passes an empty list, so the attachment call is made
    // either way.
    hooks.deleteAttachments = [](BaseProvider&, const std::shared_ptr<Transaction>& transaction) {
        AttachmentLogic::deleteAttachmentsAtObject(
            transaction, transaction->imageArray().value_or(std::vector<fnd::ObjectPtr>()));
    };
    // The hooks go in under a name of their own, beside "LastImportReview", and only the one
    // member used here is filled in.
    TransactionLogic::addWriteHooks("Attachments", std::move(hooks));
}

void addLastImportReviewHook() {
    // A saved transaction that stands for a line of the last import carries its category over
    // to the lines like it, while the account store reviews that import.
    TransactionWriteHooks hooks;
    hooks.checkTransactionIfContainsLastImported = [](BaseProvider& provider,
                                                      const std::shared_ptr<Transaction>& saved) {
        // Each saved transaction is handed on without a test here; whether it concerns the last
        // import is left to the account store.
        if (auto accounts = provider.getLogic<BalanceLogic>()) {
            accounts->checkTransactionIfContainsLastImported(saved);
        }
    };
    TransactionLogic::addWriteHooks("LastImportReview", std::move(hooks));
}

}  // namespace orv
