/*
 * Wires up the transaction side of the ledger at start-up. One entry function has the logics
 * register themselves, then calls three helpers that install callbacks for other stores to use or
 * for transaction writes to run. The callbacks capture nothing: what they need comes from their
 * arguments, and the two that use another logic ask the provider for it when they run. Installing
 * them therefore needs no open provider.
 */
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryReportHooks.h"
#include "app/domain/ledger/transactions/AmountChangeItemLogic.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/KeyWordLogic.h"
#include "app/domain/ledger/transactions/OVDeleteFinishedPlanTransactionsGlobalOperation.h"
#include "app/domain/ledger/transactions/OVAttachmentLogic.h"
#include "app/domain/ledger/transactions/SplitTransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionQueries.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"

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
            // Without a TransactionLogic the report gets an empty list, so it sees no transactions
            // instead of a null pointer.
            auto transactions = provider.getLogic<TransactionLogic>();
            return transactions ? transactions->getTransactionArrayOfTypes(filter)
                                : CategoryReportHooks::Transactions();
        });
}

void addAttachmentWriteHooks() {
    // A deleted transaction takes its attachment files with it.
    TransactionWriteHooks hooks;
    hooks.deleteAttachments = [](BaseProvider&, const std::shared_ptr<Transaction>& transaction) {
        // A transaction with no image array counts as one with no images: value_or passes an empty
        // vector on.
        AttachmentLogic::deleteAttachmentsAtObject(
            transaction, transaction->imageArray().value_or(std::vector<fnd::ObjectPtr>()));
    };
    // Only deleteAttachments is filled in here; the set is stored under its own name, apart from
    // "LastImportReview".
    TransactionLogic::addWriteHooks("Attachments", std::move(hooks));
}

void addLastImportReviewHook() {
    // A saved transaction that stands for a line of the last import carries its category over
    // to the lines like it, while the account store reviews that import.
    TransactionWriteHooks hooks;
    hooks.checkTransactionIfContainsLastImported = [](BaseProvider& provider,
                                                      const std::shared_ptr<Transaction>& saved) {
        // If the provider yields no BalanceLogic, the review is skipped without reporting anything
        // to the caller.
        if (auto accounts = provider.getLogic<BalanceLogic>()) {
            accounts->checkTransactionIfContainsLastImported(saved);
        }
    };
    TransactionLogic::addWriteHooks("LastImportReview", std::move(hooks));
}

}  // namespace orv
