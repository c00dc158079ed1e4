#include "app/domain/banking/import/OBPendingTransactionLogic.h"

#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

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
    bool operator==(const PendingKey& other) const {
        return sum == other.sum && income == other.income && description == other.description;
    }
};

struct PendingKeyHash {
    size_t operator()(const PendingKey& key) const {
        const size_t text = std::hash<std::string>{}(key.description);
        return text ^ (std::hash<double>{}(key.sum) * 31) ^ (key.income ? 0x9e3779b97f4a7c15ULL : 0);
    }
};

std::optional<PendingKey> pendingKeyOf(const Transaction& transaction) {
    const double sum = transaction.sum();
    if (std::isnan(sum)) {
        return std::nullopt;
    }
    // std::hash gives both zeros one value; == makes them equal.
    return PendingKey{sum == 0 ? 0.0 : sum, transaction.isIncomeImport(), transaction.description()};
}

}  // namespace

void OBPendingTransactionLogic::copyCategoriesFromPendingTransactions(
    const std::vector<std::shared_ptr<Transaction>>& pending,
    const std::vector<std::shared_ptr<OBTransaction>>& newTransactions) {
    if (pending.empty() || newTransactions.empty()) {
        return;
    }
    // The new transactions by key. Which of several candidates comes first never matters: a
    // pending transaction with more than one gives nothing.
    std::unordered_multimap<PendingKey, Transaction*, PendingKeyHash> byKey;
    byKey.reserve(newTransactions.size());
    for (const auto& loaded : newTransactions) {
        if (loaded && loaded->transaction()) {
            if (auto key = pendingKeyOf(*loaded->transaction())) {
                byKey.emplace(std::move(*key), loaded->transaction().get());
            }
        }
    }
    std::vector<Transaction*> candidates;
    for (const auto& one : pending) {
        if (!one) {
            continue;
        }
        candidates.clear();
        if (const auto key = pendingKeyOf(*one)) {
            const auto [from, to] = byKey.equal_range(*key);
            // A category given by an earlier pending transaction takes that one out.
            for (auto at = from; at != to; ++at) {
                if (!at->second->firstCategoryInSplit()) {
                    candidates.push_back(at->second);
                }
            }
        }
        copyCategoriesToCandidates(*one, candidates);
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
