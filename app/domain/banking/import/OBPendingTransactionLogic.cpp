#include "app/domain/banking/import/OBPendingTransactionLogic.h"

#include <string>

#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Balance.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"

namespace orv {

namespace pending_transfer {
// The type whose amount is split into interest, principal and extra payment.
constexpr int32_t kLoanPaymentType = 6;
}  // namespace pending_transfer

void OBPendingTransactionLogic::setExistingCategoriesFromPendingWithNewTransactions(
    const std::vector<std::shared_ptr<OBTransaction>>& newTransactions,
    TransactionLogic& transactionLogic, const std::shared_ptr<Balance>& importTarget,
    int32_t importType) {
    if (newTransactions.empty() || !importTarget || importTarget->primaryKey().empty()) {
        return;
    }
    for (const auto& pending :
         transactionLogic.getAllPendingTransactions(importTarget->primaryKey(), importType)) {
        if (pending) {
            copyCategoriesFromPending(*pending, newTransactions);
        }
    }
}

bool OBPendingTransactionLogic::isSameAsPending(const Transaction& newTransaction,
                                                const Transaction& pending) {
    return newTransaction.sum() == pending.sum() &&
           newTransaction.description() == pending.description() &&
           newTransaction.isIncomeImport() == pending.isIncomeImport() &&
           !newTransaction.firstCategoryInSplit();
}

void OBPendingTransactionLogic::copyCategoriesFromPending(
    const Transaction& pending, const std::vector<std::shared_ptr<OBTransaction>>& newTransactions) {
    std::vector<std::shared_ptr<Transaction>> kept;
    for (const auto& loaded : newTransactions) {
        if (loaded && loaded->transaction() && isSameAsPending(*loaded->transaction(), pending)) {
            kept.push_back(loaded->transaction());
        }
    }
    if (kept.size() >= 2) {
        OV_LOG_INFO("OBPendingTransactionLogic: found " + std::to_string(kept.size()) +
                    " transactions for modify, all are skipped; \nThey have same data as " +
                    pending.primaryKey());
        return;
    }
    if (kept.empty()) {
        return;
    }
    Transaction& posted = *kept.front();
    if (pending.firstCategoryInSplit()) {
        // Lines of the posted transaction's own (new keys), so the pending one and its lines
        // can be deleted.
        Transaction::SplitList lines;
        for (const auto& line : pending.splitArray()) {
            if (auto copy = line ? std::dynamic_pointer_cast<SplitTransaction>(line->copyObject())
                                 : nullptr) {
                copy->setPrimaryKey(BaseObject::generateNewPrimaryKey());
                copy->setTransactionPrimaryKey(posted.primaryKey());
                lines.push_back(std::move(copy));
            }
        }
        posted.setSplitArray(std::move(lines));
    }
    posted.setTransactionType(pending.transactionType());
    posted.setSum(pending.sum());
    posted.setObSum(pending.obSum());
    posted.setSecondSum(pending.secondSum());
    posted.setObSecondSum(pending.obSecondSum());
    posted.setCashFlowPrimaryKey(pending.cashFlowPrimaryKey());
    posted.setObCashFlowPrimaryKey(pending.obCashFlowPrimaryKey());
    posted.setSecondCashFlowPrimaryKey(pending.secondCashFlowPrimaryKey());
    posted.setObSecondCashFlowPrimaryKey(pending.obSecondCashFlowPrimaryKey());
    posted.setAssetsPrimaryKey(pending.assetsPrimaryKey());
    posted.setLiabilitiesPrimaryKey(pending.liabilitiesPrimaryKey());
    if (pending.transactionTypeIdentifier() == pending_transfer::kLoanPaymentType) {
        posted.setInterest(pending.interest());
        posted.setPrincipal(pending.principal());
        posted.setExtraPayment(pending.extraPayment());
    }
    posted.setIsBalanceChange(pending.isBalanceChange());
    OV_LOG_INFO("OBPendingTransactionLogic: for importing transaction " + posted.primaryKey() +
                " type changed to " + std::to_string(posted.transactionTypeIdentifier()));
}

}  // namespace orv
