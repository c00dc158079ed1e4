/*
 * Recounts account balances on the sum queue and writes the results into the account objects.
 * calcSum takes one account and calcSumIfNeed a list; each queues a block that counts, stores
 * through storeFigures and reports through sumsCounted on the main queue. An account's
 * need-recalculate mark is cleared before the count and read after it, so a change made in between
 * leads to another round. pendingRecounts_ goes up before a block is queued and down at its end,
 * because sumsCounted takes zero to mean drained.
 */
#include <cfloat>
#include <cmath>
#include <string>

#include "app/Common/Logger/OVLog.h"
#include "app/ledger/accounts/BalanceLogic.h"
#include "app/ledger/accounts/LedgerStatements.h"
#include "app/model/Balance.h"
#include "app/storage/BaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace balance_recounts {

// Set when a recount moved some balance; the light observers hear of it once the sum queue
// has drained. Shared by the logic objects of every profile.
std::atomic<bool> sumsMoved{false};

// Notes when the recount moved the account's figures from what they were.
void noteMoved(double sumBefore, double clearedBefore, const Balance& account) {
    // The account already holds its new figures here, so callers must read the old ones before
    // storing. A move from 100.00 to 100.01 in either figure sets the flag; an equal recount
    // leaves it alone, so another account's move is not lost.
    if (std::fabs(account.sum() - sumBefore) >= DBL_EPSILON ||
        std::fabs(account.clearedSum() - clearedBefore) >= DBL_EPSILON) {
        sumsMoved.store(true);
    }
}

}  // namespace balance_recounts

bool BalanceLogic::storeFigures(const std::shared_ptr<Balance>& account,
                                const AccountFigures& figures) {
    std::lock_guard<std::recursive_mutex> lock(figuresMutex(account->primaryKey()));
    // Read before the lines below clear it: true means the account was marked again after its
    // recount began, so the figures being stored may be out of date and the caller has to count
    // once more.
    const bool changedMeanwhile = account->needRecalculateSum();
    account->setCalculatingSum(false);
    account->setNeedRecalculateSum(false);
    account->setSum(figures.sum);
    account->setClearedSum(figures.clearedSum);
    account->setCalculateSum(true);
    return changedMeanwhile;
}

bool BalanceLogic::calcSumOnQueue(const std::shared_ptr<Balance>& account) {
    auto owner = provider();
    if (!account || !owner) {
        return false;
    }
    if (owner->inTransactionOnThisThread()) {
        // The figures lock ranks before the connection lock this thread holds.
        std::weak_ptr<BalanceLogic> weak =
            std::static_pointer_cast<BalanceLogic>(shared_from_this());
        // The waiting callback holds the account but not this object, so it does nothing if the
        // logic object is gone by the commit. Until then the account keeps its old figures.
        ledger_statements::afterCommit(owner, [weak, account] {
            if (auto self = weak.lock()) {
                self->calcSumOnQueue(account);
            }
        });
        return false;
    }
    const bool hidden = account->isHidden();
    const std::optional<double> sum = countSum(account, false, hidden);
    // Without reconciling, the cleared figure is the plain sum, which saves a second count.
    const std::optional<double> cleared =
        account->useReconcile() ? countSum(account, true, hidden) : sum;
    if (!sum || !cleared) {
        // Better the figures as they were than a balance of 0: the next recount tries again.
        std::lock_guard<std::recursive_mutex> lock(figuresMutex(account->primaryKey()));
        account->setCalculatingSum(false);
        account->setNeedRecalculateSum(true);
        OV_LOG_WARN("BalanceLogic: counting the balance of '" + account->primaryKey() +
                    "' failed; its figures are kept");
        return false;
    }
    const bool changedMeanwhile = storeFigures(account, {*sum, *cleared});
    account->refreshStatusIfNeed();
    return changedMeanwhile;
}

void BalanceLogic::calcSum(const std::shared_ptr<Balance>& account) {
    if (!account || queuesStopped_.load()) {
        return;
    }
    account->setCalculatingSum(true);
    account->setNeedRecalculateSum(false);
    ++pendingRecounts_;
    std::weak_ptr<BalanceLogic> weak = std::static_pointer_cast<BalanceLogic>(shared_from_this());
    balanceSumQueue_->addOperationWithBlock([weak, account] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        const double sum = account->sum();
        const double cleared = account->clearedSum();
        const bool changedMeanwhile = self->calcSumOnQueue(account);
        balance_recounts::noteMoved(sum, cleared, *account);
        if (changedMeanwhile) {
            // Counted over figures someone changed meanwhile: once more.
            self->calcSum(account);
        }
        // The repeat above is queued before this block is taken off, so a lone recount goes 1, 2,
        // 1 and does not pass through 0, which would look like a drained queue.
        --self->pendingRecounts_;
        if (!changedMeanwhile) {
            self->sumsCounted(true);
        }
    });
}

void BalanceLogic::calcSumIfNeed(const AccountList& accounts) {
    if (queuesStopped_.load()) {
        return;
    }
    ++pendingRecounts_;
    std::weak_ptr<BalanceLogic> weak = std::static_pointer_cast<BalanceLogic>(shared_from_this());
    balanceSumQueue_->addOperationWithBlock([weak, accounts] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        AccountList due;
        for (const auto& account : accounts) {
            // Chosen when the block runs, not when it is queued, so an account that an earlier
            // block has counted by then is passed over.
            if (account && (!account->calculateSum() || account->needRecalculateSum())) {
                account->setCalculatingSum(true);
                account->setNeedRecalculateSum(false);
                due.push_back(account);
            }
        }
        if (!due.empty()) {
            const auto counted = self->calcSumForObjects(due);
            for (const auto& account : due) {
                if (!counted) {
                    std::lock_guard<std::recursive_mutex> lock(
                        self->figuresMutex(account->primaryKey()));
                    account->setCalculatingSum(false);
                    account->setNeedRecalculateSum(true);
                    continue;
                }
                const double sum = account->sum();
                const double cleared = account->clearedSum();
                // at() throws for a missing key, so a successful count has to hold an entry for
                // each due account.
                if (self->storeFigures(account, counted->at(account->primaryKey()))) {
                    self->calcSum(account);
                }
                balance_recounts::noteMoved(sum, cleared, *account);
                account->refreshStatusIfNeed();
            }
            if (!counted) {
                OV_LOG_WARN("BalanceLogic: counting the balances of " + std::to_string(due.size()) +
                            " accounts failed; their figures are kept");
            }
        }
        --self->pendingRecounts_;
        self->sumsCounted(false);
    });
}

void BalanceLogic::sumsCounted(bool drained) {
    std::weak_ptr<BalanceLogic> weak = std::static_pointer_cast<BalanceLogic>(shared_from_this());
    fnd::DispatchQueue::main().async([weak, drained] {
        auto self = weak.lock();
        if (!self || !self->provider()) {
            return;
        }
        self->sendDelegate();
        if (!drained) {
            self->litePerform();
            return;
        }
        OV_LOG_DEBUG("Sum queue: operation count = " +
                     std::to_string(self->balanceSumQueue_->operationCount()));
        // While recounts are pending the exchange is not reached and the mark stays for a later
        // call. With three recounts, a call that sees 2 or 1 left skips this; the first to see 0
        // takes the mark.
        if (self->pendingRecounts_.load() == 0 && balance_recounts::sumsMoved.exchange(false)) {
            self->litePerform();
        }
    });
}

void BalanceLogic::stopAllOperations() {
    BaseSyncLogic::stopAllOperations();
    // Set before cancelling, so that a block still running cannot queue a repeat through calcSum
    // afterwards.
    queuesStopped_.store(true);
    balanceSumQueue_->cancelAllOperations();
    statusQueue_->cancelAllOperations();
}

}  // namespace orv
