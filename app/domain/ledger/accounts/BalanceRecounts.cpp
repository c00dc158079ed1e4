/*
 * Counts the balances of accounts from their rows on the sum queue and stores them only when
 * nothing moved during the count. A recount takes a generation from recountMayStart, reads the
 * rows, then hands the result to storeFigures, which compares the generation again under the
 * locks. FiguresChange guards bracket writes that move rows and figures; openChanges_,
 * changesGeneration_ and heldBack_, all under changesMutex_, tie the two sides together. The guard
 * that brings the open count to zero queues the accounts held back. When a recount ends,
 * sumsCounted goes over to the main queue to tell the observers.
 */
#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/BalanceRecounts.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Balance.h"
#include "app/core/foundation/prefs/StandardDefaultsWrites.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace balance_recounts {

// Set when a recount moved some balance; the light observers hear of it once the sum queue
// has drained. Shared by the logic objects of every profile.
std::atomic<bool> sumsMoved{false};

// Notes when the recount moved the account's figures from what they were.
void noteMoved(double sumBefore, double clearedBefore, const Balance& account) {
    // Between figures of magnitude 1 or more this catches even the smallest step, since
    // neighbouring doubles there lie at least DBL_EPSILON apart. It is no tolerance for rounding
    // noise.
    if (std::fabs(account.sum() - sumBefore) >= DBL_EPSILON ||
        std::fabs(account.clearedSum() - clearedBefore) >= DBL_EPSILON) {
        // Only raised here; sumsCounted takes it down with an exchange when it tells the
        // observers.
        sumsMoved.store(true);
    }
}

}  // namespace balance_recounts

// The cast is unchecked, so it holds only while this object is the base part of a BalanceLogic.
// The protected constructor and destructor keep anyone from making a BalanceRecounts alone.
BalanceLogic& BalanceRecounts::logic() {
    return static_cast<BalanceLogic&>(*this);
}

// MARK: Changes of figures and rows

BalanceRecounts::FiguresChange::FiguresChange(std::shared_ptr<BalanceLogic> logic)
    : logic_(std::move(logic)) {
    // With a null logic the guard is empty and neither opens nor closes anything, like a default
    // one.
    if (logic_) {
        logic_->openFiguresChange();
    }
}

// A guard that was moved from has an empty pointer, so each opening is closed once, by the guard
// that owns it last.
BalanceRecounts::FiguresChange::~FiguresChange() {
    if (logic_) {
        logic_->closeFiguresChange();
    }
}

BalanceRecounts::FiguresChange& BalanceRecounts::FiguresChange::operator=(
    FiguresChange&& other) noexcept {
    // Without this test a self-assignment would close the change while the guard still stood for
    // it.
    if (this != &other) {
        // The change held so far must be closed by hand, as a defaulted assignment would drop the
        // pointer and leave openChanges_ raised for good. If both guards belong to one logic the
        // count goes from 2 to 1, so nothing held back is released yet.
        if (logic_) {
            logic_->closeFiguresChange();
        }
        logic_ = std::move(other.logic_);
    }
    return *this;
}

BalanceRecounts::FiguresChange BalanceRecounts::beginFiguresChange() {
    // The guard shares ownership, so the logic outlives the change. The logic must itself be held
    // by a shared_ptr for shared_from_this to work.
    return FiguresChange(std::static_pointer_cast<BalanceLogic>(logic().shared_from_this()));
}

BalanceRecounts::FiguresChange BalanceRecounts::beginFiguresChange(
    const std::shared_ptr<BaseProvider>& provider) {
    auto logic = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    return logic ? logic->beginFiguresChange() : FiguresChange();
}

void BalanceRecounts::openFiguresChange() {
    std::lock_guard<std::mutex> guard(changesMutex_);
    ++openChanges_;
    // The open count alone would miss a change that both opened and closed during a count: it is 0
    // before and after, while the generation has gone from, say, 4 to 6.
    ++changesGeneration_;
}

void BalanceRecounts::closeFiguresChange() {
    // Filled under changesMutex_ but queued after its release, because the queued recounts take
    // that mutex themselves.
    AccountList due;
    {
        std::lock_guard<std::mutex> guard(changesMutex_);
        --openChanges_;
        ++changesGeneration_;
        // Only the last closing releases the accounts: of two nested changes the inner one goes
        // from 2 to 1 and returns here.
        if (openChanges_ > 0 || heldBack_.empty()) {
            return;
        }
        for (auto& [key, account] : heldBack_) {
            due.push_back(std::move(account));
        }
        heldBack_.clear();
    }
    // Only queued here: the closing thread may still hold the connection (a rollback).
    calcSumIfNeed(due);
}

// The recount mark is what lets the account pass the filter of calcSumIfNeed later. The map is
// keyed by primary key, so an account held back several times is queued once, with the record
// given last.
void BalanceRecounts::holdBack(const std::shared_ptr<Balance>& account) {
    account->setCalculatingSum(false);
    account->setNeedRecalculateSum(true);
    heldBack_[account->primaryKey()] = account;
}

// Must be asked before the rows are read: a generation taken afterwards would hide a change made
// during the reading.
std::optional<uint64_t> BalanceRecounts::recountMayStart(const AccountList& accounts) {
    std::lock_guard<std::mutex> guard(changesMutex_);
    if (openChanges_ > 0) {
        for (const auto& account : accounts) {
            holdBack(account);
        }
        return std::nullopt;
    }
    return changesGeneration_;
}

BalanceRecounts::Stored BalanceRecounts::storeFigures(const std::shared_ptr<Balance>& account,
                                                      const AccountFigures& figures,
                                                      uint64_t generation) {
    // The figures lock is taken first and changesMutex_ inside it; taking them the other way round
    // elsewhere could deadlock.
    std::lock_guard<std::recursive_mutex> lock(logic().figuresMutex(account->primaryKey()));
    {
        // A change that opened or closed since the rows were read may have moved rows the
        // count saw, or figures it did not: the count is not worth storing.
        std::lock_guard<std::mutex> guard(changesMutex_);
        if (openChanges_ > 0 || changesGeneration_ != generation) {
            if (openChanges_ > 0) {
                holdBack(account);
                return Stored::kHeldBack;
            }
            // No change is open now, so no closing would pick the account up from heldBack_. The
            // caller has to queue it again, which the answer tells it.
            account->setCalculatingSum(false);
            account->setNeedRecalculateSum(true);
            return Stored::kChangedMeanwhile;
        }
    }
    // Read before the flags are reset. The queued recounts lower this mark before they read rows,
    // so finding it raised means a figure moved since. The count is stored all the same, but the
    // caller counts once more.
    const bool changedMeanwhile = account->needRecalculateSum();
    // Lowered before the figures are set, since setting a figure on an account still being counted
    // marks it for another recount.
    account->setCalculatingSum(false);
    account->setNeedRecalculateSum(false);
    account->setSum(figures.sum);
    account->setClearedSum(figures.clearedSum);
    account->setCalculateSum(true);
    account->storeComputedSum();
    return changedMeanwhile ? Stored::kChangedMeanwhile : Stored::kStored;
}

// MARK: Recounts

fnd::Status BalanceRecounts::storeCountedSum(const std::shared_ptr<Balance>& account) {
    auto owner = logic().provider();
    if (!account || !owner) {
        return fnd::Error(BalanceLogic::kErrorDomain,
                          account ? BalanceLogic::kErrorClosed : BalanceLogic::kErrorNoRecord);
    }
    return ledger_statements::inSavepoint(owner, BalanceLogic::kErrorDomain, [&] {
        return logic().run("UPDATE `balance` SET `sum` = ? WHERE `primaryKey` = ?",
                           {fnd::Value(logic().getSumForObject(account, false)),
                            fnd::Value(account->primaryKey())});
    });
}

// The answer means only "count again". False covers a stored count, but also one held back, failed
// or put off until the commit; the account's recount mark tells a failed or held back one apart.
bool BalanceRecounts::calcSumOnQueue(const std::shared_ptr<Balance>& account) {
    auto owner = logic().provider();
    if (!account || !owner) {
        return false;
    }
    if (owner->inTransactionOnThisThread()) {
        // The figures lock ranks before the connection lock this thread holds.
        std::weak_ptr<BalanceLogic> weak =
            std::static_pointer_cast<BalanceLogic>(logic().shared_from_this());
        // Holds the logic weakly, so a commit that comes after the logic is gone does nothing.
        ledger_statements::afterCommit(owner, [weak, account] {
            if (auto self = weak.lock()) {
                self->calcSumOnQueue(account);
            }
        });
        return false;
    }
    const std::optional<uint64_t> generation = recountMayStart({account});
    if (!generation) {
        return false;
    }
    // The editor may be rewriting the record's settings meanwhile: read under its lock.
    bool hidden = false;
    bool reconciles = false;
    {
        // The lock covers only the reading of the two settings, so an editor need not wait for the
        // whole count.
        std::lock_guard<std::recursive_mutex> lock(logic().figuresMutex(account->primaryKey()));
        hidden = account->isHidden();
        reconciles = account->useReconcile();
    }
    const std::optional<double> sum = logic().countSum(account, false, hidden);
    const std::optional<double> cleared =
        reconciles ? logic().countSum(account, true, hidden) : sum;
    // Both figures must be there: storing one alone would pair a new balance with an old cleared
    // one. Without reconciling, the cleared figure is the balance itself.
    if (!sum || !cleared) {
        // Better the figures as they were than a balance of 0: the next recount tries again.
        std::lock_guard<std::recursive_mutex> lock(logic().figuresMutex(account->primaryKey()));
        account->setCalculatingSum(false);
        account->setNeedRecalculateSum(true);
        OV_LOG_WARN("BalanceLogic: counting the balance of '" + account->primaryKey() +
                    "' failed; its figures are kept");
        return false;
    }
    const Stored stored = storeFigures(account, {*sum, *cleared}, *generation);
    if (stored == Stored::kStored) {
        std::lock_guard<std::recursive_mutex> lock(logic().figuresMutex(account->primaryKey()));
        account->refreshStatusIfNeed();
    }
    return stored == Stored::kChangedMeanwhile;
}

void BalanceRecounts::calcSum(const std::shared_ptr<Balance>& account) {
    if (!account || logic().queuesStopped_.load()) {
        return;
    }
    // The flags change when the recount is asked for, not when it runs, so a figure moved while
    // the operation still waits in the queue is noticed too.
    account->setCalculatingSum(true);
    account->setNeedRecalculateSum(false);
    // Raised before queueing, so that the count cannot read 0 while this recount is still waiting.
    ++pendingRecounts_;
    std::weak_ptr<BalanceLogic> weak =
        std::static_pointer_cast<BalanceLogic>(logic().shared_from_this());
    logic().balanceSumQueue_->addOperationWithBlock([weak, account] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // Kept from before the count, as storeFigures overwrites them and noteMoved needs both
        // states.
        const double sum = account->sum();
        const double cleared = account->clearedSum();
        const bool changedMeanwhile = self->calcSumOnQueue(account);
        balance_recounts::noteMoved(sum, cleared, *account);
        if (changedMeanwhile) {
            // Counted over figures someone changed meanwhile: once more.
            self->calcSum(account);
        }
        // Lowered only after a repeat has been queued: the count goes 1, 2, 1 and never touches 0
        // between the two, so the queue does not look drained too early.
        --self->pendingRecounts_;
        if (!changedMeanwhile) {
            self->sumsCounted(true);
        }
    });
}

void BalanceRecounts::recountAfterRatesChanged() {
    auto owner = logic().provider();
    if (!owner) {
        return;
    }
    // The accounts whose records are loaded, by the keys of the table: an account nobody read
    // has no figures to correct.
    std::vector<std::string> keys;
    {
        StatementPtr statement = owner->prepareStatement("SELECT `primaryKey` FROM `balance`");
        const StatementPtr keep = statement;
        while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
        }
        // All keys are read and the statement is finalized before getObject runs, so no read of
        // the table stays open meanwhile.
        owner->sqlite_finalize(keep);
    }
    AccountList due;
    for (const std::string& key : keys) {
        auto account = std::dynamic_pointer_cast<Balance>(owner->getObject(key, "Balance"));
        // An account not computed yet is passed over: its first count will use the rates of that
        // time.
        if (account && account->calculateSum()) {
            // Needed because calcSumIfNeed skips an account that is computed and not marked.
            account->setNeedRecalculateSum(true);
            due.push_back(std::move(account));
        }
    }
    calcSumIfNeed(due);
}

void BalanceRecounts::calcAllSumsIfNeed() {
    AccountList accounts;
    for (int32_t kind : {0, 1, 2, 3}) {
        const AccountList open = logic().activeAccounts(kind, false);
        accounts.insert(accounts.end(), open.begin(), open.end());
    }
    const AccountList hidden = logic().arrayHiddenBalance(false, {0, 1, 2, 3});
    accounts.insert(accounts.end(), hidden.begin(), hidden.end());
    // The four kinds and the hidden accounts go in as one list; a call for each would make five
    // passes.
    calcSumIfNeed(accounts);
}

void BalanceRecounts::calcSumIfNeed(const AccountList& accounts) {
    if (logic().queuesStopped_.load()) {
        return;
    }
    ++pendingRecounts_;
    std::weak_ptr<BalanceLogic> weak =
        std::static_pointer_cast<BalanceLogic>(logic().shared_from_this());
    logic().balanceSumQueue_->addOperationWithBlock([weak, accounts] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // What is due is decided when the operation runs, so an account that an earlier operation
        // has counted by then drops out.
        AccountList due;
        for (const auto& account : accounts) {
            if (account && (!account->calculateSum() || account->needRecalculateSum())) {
                due.push_back(account);
            }
        }
        // While a change is open they are counted once it closes.
        const std::optional<uint64_t> generation =
            due.empty() ? std::nullopt : self->recountMayStart(due);
        // No generation means either that nothing was due or that a change is open, in which case
        // the accounts already wait in heldBack_.
        if (!generation) {
            due.clear();
        }
        // Done before the rows are read, so that storeFigures can see a figure that moved during
        // the pass.
        for (const auto& account : due) {
            account->setCalculatingSum(true);
            account->setNeedRecalculateSum(false);
        }
        if (!due.empty()) {
            const auto counted = self->calcSumForObjects(due);
            // The sums are cached for all the accounts first and the settings written once:
            // a write per account keeps the store's file busy for as long as a large recount
            // lasts.
            const StandardDefaultsWriteBatch sumWrites;
            for (const auto& account : due) {
                // The pass succeeds or fails as a whole, so after a failure every due account
                // keeps its figures and is marked again.
                if (!counted) {
                    std::lock_guard<std::recursive_mutex> lock(
                        self->figuresMutex(account->primaryKey()));
                    account->setCalculatingSum(false);
                    account->setNeedRecalculateSum(true);
                    continue;
                }
                const double sum = account->sum();
                const double cleared = account->clearedSum();
                const Stored stored =
                    self->storeFigures(account, counted->at(account->primaryKey()), *generation);
                // Only this account is counted again, on its own. The generation is common to the
                // whole logic, though, so a change that opened and closed during the pass sends
                // each account not stored yet this way.
                if (stored == Stored::kChangedMeanwhile) {
                    self->calcSum(account);
                }
                // The figures were not touched, and the closing of the change will queue the
                // account.
                if (stored == Stored::kHeldBack) {
                    continue;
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

// Without `drained` the observers are told whether or not a figure moved; with it, only by the
// block that finds no recount pending and the moved flag raised.
void BalanceRecounts::sumsCounted(bool drained) {
    std::weak_ptr<BalanceLogic> weak =
        std::static_pointer_cast<BalanceLogic>(logic().shared_from_this());
    fnd::DispatchQueue::main().async([weak, drained] {
        auto self = weak.lock();
        if (!self || !self->provider()) {
            return;
        }
        if (!drained) {
            self->litePerform();
            return;
        }
        OV_LOG_DEBUG("Sum queue: operation count = " +
                     std::to_string(self->balanceSumQueue()->operationCount()));
        // The order of the two tests matters: the flag is taken only once nothing is pending,
        // otherwise an early block would use it up. After three recounts in a row, the first block
        // to see 0 takes it and the others find it lowered.
        if (self->pendingRecounts_.load() == 0 && balance_recounts::sumsMoved.exchange(false)) {
            self->litePerform();
        }
    });
}

}  // namespace orv
