#include "app/domain/banking/import/OBPendingTransactionLogic.h"

#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/foundation/log/LogFramework.h"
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
    copyCategoriesFromPendingTransactions(
        transactionLogic.getAllPendingTransactions(importTarget->primaryKey(), importType),
        newTransactions);
}

namespace {

// What makes a new transaction a candidate for a pending one, but the category: the exact sum
// (both zeros alike; a sum that is not a number equals nothing), the description and the flow.
struct PendingKey {
    double sum;
    bool income;
    std::string description;
};

std::optional<PendingKey> pendingKeyOf(const Transaction& transaction) {
    const double sum = transaction.sum();
    if (std::isnan(sum)) {
        return std::nullopt;
    }
    // Both zeros are one key, as == takes them.
    return PendingKey{sum == 0 ? 0.0 : sum, transaction.isIncomeImport(), transaction.description()};
}

}  // namespace

void OBPendingTransactionLogic::copyCategoriesFromPendingTransactions(
    const std::vector<std::shared_ptr<Transaction>>& pending,
    const std::vector<std::shared_ptr<OBTransaction>>& newTransactions) {
    if (pending.empty() || newTransactions.empty()) {
        return;
    }
    // A line for each posted transaction that takes its pending one's type: they go to the log's
    // writer together, not each with a wake-up of it.
    const LogFramework::HeldMessages heldLines;
    // The pending transactions (few) by sum: a new transaction is looked up by its sum alone,
    // and only one with a pending transaction's sum is compared by flow and description.
    std::vector<std::optional<PendingKey>> keys(pending.size());
    std::unordered_map<double, std::vector<size_t>> pendingBySum;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i]) {
            keys[i] = pendingKeyOf(*pending[i]);
            if (keys[i]) {
                pendingBySum[keys[i]->sum].push_back(i);
            }
        }
    }
    // Each pending transaction's candidates, in the order of the new ones.
    std::vector<std::vector<Transaction*>> matching(pending.size());
    for (const auto& loaded : newTransactions) {
        Transaction* candidate = loaded ? loaded->transaction().get() : nullptr;
        const double sum = candidate ? candidate->sum() : NAN;
        if (std::isnan(sum)) {
            continue;
        }
        const auto found = pendingBySum.find(sum == 0 ? 0.0 : sum);
        if (found == pendingBySum.end()) {
            continue;
        }
        const bool income = candidate->isIncomeImport();
        const std::string description = candidate->description();
        for (const size_t i : found->second) {
            if (keys[i]->income == income && keys[i]->description == description) {
                matching[i].push_back(candidate);
            }
        }
    }
    std::vector<Transaction*> candidates;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i]) {
            continue;
        }
        // A category given by an earlier pending transaction takes that one out. Which of
        // several candidates comes first never matters: a pending transaction with more than
        // one gives nothing.
        candidates.clear();
        for (Transaction* candidate : matching[i]) {
            if (!candidate->firstCategoryInSplit()) {
                candidates.push_back(candidate);
            }
        }
        copyCategoriesToCandidates(*pending[i], candidates);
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
    std::vector<Transaction*> kept;
    for (const auto& loaded : newTransactions) {
        if (loaded && loaded->transaction() && isSameAsPending(*loaded->transaction(), pending)) {
            kept.push_back(loaded->transaction().get());
        }
    }
    copyCategoriesToCandidates(pending, kept);
}

void OBPendingTransactionLogic::copyCategoriesToCandidates(const Transaction& pending,
                                                           const std::vector<Transaction*>& kept) {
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
