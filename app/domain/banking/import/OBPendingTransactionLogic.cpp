#include "app/domain/banking/import/OBPendingTransactionLogic.h"

#include <algorithm>
#include <cmath>
#include <string>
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

// A pending transaction under its sum, for the look-up of new transactions by sum: both zeros
// are one sum, as == takes them, and a sum that is not a number equals nothing (it is left out).
struct PendingBySum {
    double sum;
    size_t index;
};

bool sumBefore(const PendingBySum& entry, double sum) {
    return entry.sum < sum;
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
    // The pending transactions (few) in one array ordered by sum: a new transaction is looked up
    // by its sum alone, and only one with a pending transaction's sum is compared by flow and
    // description (read where they are held, never copied). The look-up makes no allocation a
    // transaction: on a long-lived heap each one can cost more than the comparison it serves.
    std::vector<PendingBySum> bySum;
    bySum.reserve(pending.size());
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i] && !std::isnan(pending[i]->sum())) {
            bySum.push_back({pending[i]->sum() == 0 ? 0.0 : pending[i]->sum(), i});
        }
    }
    std::sort(bySum.begin(), bySum.end(), [](const PendingBySum& a, const PendingBySum& b) {
        return a.sum < b.sum || (a.sum == b.sum && a.index < b.index);
    });
    // Every new transaction's sum first, in one pass that does nothing else: the transactions lie
    // anywhere on the heap, and reads with no work between them overlap instead of waiting one
    // for another behind each look-up.
    std::vector<std::pair<double, Transaction*>> sums;
    sums.reserve(newTransactions.size());
    for (const auto& loaded : newTransactions) {
        Transaction* candidate = loaded ? loaded->transaction().get() : nullptr;
        sums.emplace_back(candidate ? candidate->sum() : NAN, candidate);
    }
    // Each candidate with its pending transaction, in the order of the new ones; then grouped by
    // pending transaction, keeping that order within each.
    std::vector<std::pair<size_t, Transaction*>> matches;
    for (const auto& [sum, candidate] : sums) {
        if (std::isnan(sum)) {
            continue;
        }
        const double key = sum == 0 ? 0.0 : sum;
        auto entry = std::lower_bound(bySum.begin(), bySum.end(), key, sumBefore);
        if (entry == bySum.end() || entry->sum != key) {
            continue;
        }
        const bool income = candidate->isIncomeImport();
        const std::string& description = candidate->description();
        for (; entry != bySum.end() && entry->sum == key; ++entry) {
            const Transaction& one = *pending[entry->index];
            if (one.isIncomeImport() == income && one.description() == description) {
                matches.emplace_back(entry->index, candidate);
            }
        }
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Transaction*> candidates;
    for (size_t at = 0; at < matches.size();) {
        const size_t i = matches[at].first;
        // A category given by an earlier pending transaction takes that one out. Which of
        // several candidates comes first never matters: a pending transaction with more than
        // one gives nothing.
        candidates.clear();
        for (; at < matches.size() && matches[at].first == i; ++at) {
            if (!matches[at].second->firstCategoryInSplit()) {
                candidates.push_back(matches[at].second);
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
