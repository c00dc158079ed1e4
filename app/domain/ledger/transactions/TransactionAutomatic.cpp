/*
 * Books planned transactions that have come due as registered ones. A pass on the automatic queue
 * reads the due plans and hands them one by one to the method that books each due date, then calls
 * `perform` once if something was handled. Three atomic flags steer it: one says a run is active,
 * one asks for a fresh round, and one asks for a stop. The list of waiting plans is shared through
 * a member whose pointer is changed under `transactionLock_`. Runs are tied to the profile they
 * started on and end when the provider moves to another.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ModelClassTable.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace transaction_automatic {

// Later plans come first. The bound value is in whole seconds, matching `wholeSeconds`.
constexpr const char* kDuePlans =
    "SELECT * FROM `transactions` WHERE `transactionClassType`=2 AND `date` <= ? AND "
    "`isDeleted` = 0 ORDER BY `date` DESC";

// Rounds down on both sides of 1970: 1.9 becomes 1 and -0.5 becomes -1, where a plain cast would
// give 0.
int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

bool isBoundOnline(const Transaction& plan) {
    return !plan.onlineBankingBalances().empty();
}

// Whether the provider still serves the profile a run started on, with its database open.
bool servesProfile(const std::shared_ptr<BaseProvider>& owner, const std::string& profileKey) {
    // A provider of another type, a closed connection and a different profile key all count as no.
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(owner);
    return database && database->connection() && database->accountPrimaryKey() == profileKey;
}

// Lifts the block on reminder reloads on every way out of a run that set it.
class ReloadBlock {
public:
    ReloadBlock(TransactionLogic& logic, bool active) : logic_(logic), active_(active) {
        if (active_) {
            logic_.setBlockReloadNotification(true);
        }
    }
    ~ReloadBlock() { lift(); }
    ReloadBlock(const ReloadBlock&) = delete;
    ReloadBlock& operator=(const ReloadBlock&) = delete;
    // Can be called early and more than once: the first call clears `active_`, so the destructor
    // does not lift a block that someone else may have set since.
    void lift() {
        if (active_) {
            logic_.setBlockReloadNotification(false);
            active_ = false;
        }
    }

private:
    TransactionLogic& logic_;
    bool active_;
};

}  // namespace transaction_automatic

namespace tauto = transaction_automatic;

void TransactionLogic::registerAutomaticTransactions() {
    if (runRegisterAuto.load()) {
        return;
    }
    // The queued block holds only a weak reference, so waiting work does not keep the logic alive;
    // if it is gone by then, nothing happens.
    std::weak_ptr<TransactionLogic> weak =
        std::static_pointer_cast<TransactionLogic>(shared_from_this());
    getAutoTransactionsQueue()->addOperationWithBlock([weak] {
        if (auto self = weak.lock()) {
            self->registerAutomaticTransactionsInBackground();
        }
    });
}

void TransactionLogic::registerAutomaticTransactionsInBackground() {
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!database) {
        return;
    }
    // Waits before the profile key and the plans are read, so both are taken after the wait.
    database->waitSyncIfNeed();
    // The pass books for the profile open now; a switch to another one ends it.
    const std::string profileKey = database->accountPrimaryKey();
    runRegisterAuto.store(true);
    tauto::ReloadBlock block(*this, true);
    // Lets the loop start its first round. Whoever sets the flag during a round causes another one
    // with freshly read plans.
    needRegisterAutoTransactions.store(true);
    bool registered = false;
    while (needRegisterAutoTransactions.load()) {
        if (stopRegisterAuto.load() != 0) {
            break;
        }
        // Cleared before the plans are read, so a request arriving during the read is not lost. It
        // must also be clear for booking, because `registerAutomaticTransaction` refuses to work
        // while it is set.
        needRegisterAutoTransactions.store(false);
        auto waiting = std::make_shared<ObjectArray>();
        {
            // The list is published while still empty; the lock covers the swap of the pointer,
            // not the filling below.
            std::lock_guard<std::recursive_mutex> guard(transactionLock_);
            autoTransactionsArray = waiting;
        }
        const fnd::Date now = fnd::Date::now();
        for (const TransactionPtr& plan :
             transactionsOf(tauto::kDuePlans, {fnd::Value(tauto::wholeSeconds(now))}, false)) {
            if (tauto::isBoundOnline(*plan)) {
                OV_LOG_INFO(
                    "TransactionLogic: Skip adding to register auto transaction. Reason: online "
                    "banking.");
                continue;
            }
            waiting->addMutableArrayObject(plan);
        }
        bool stopped = false;
        // Goes through a copy, since booking a one-off plan removes it from the shared list during
        // this loop.
        for (const auto& element : waiting->snapshot()) {
            if (!tauto::servesProfile(provider(), profileKey)) {
                // Clearing both flags ends the pass without another round and without `perform`,
                // which would otherwise act on the newly opened profile.
                needRegisterAutoTransactions.store(false);
                registered = false;
                stopped = true;
                break;
            }
            auto plan = std::dynamic_pointer_cast<Transaction>(element);
            // Passes false so that a single `perform` after the loop serves all plans.
            const bool booked = plan && registerAutomaticTransaction(plan, false);
            if (stopRegisterAuto.load() != 0) {
                // The stop request is used up here, so it does not also end the next pass.
                stopRegisterAuto.store(0);
                needRegisterAutoTransactions.store(false);
                registered = false;
                stopped = true;
                break;
            }
            registered = registered || booked;
        }
        block.lift();
        if (stopped) {
            break;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(transactionLock_);
        autoTransactionsArray = nullptr;
    }
    if (registered) {
        perform();
    }
    runRegisterAuto.store(false);
}

void TransactionLogic::registerAutomaticTransactionInBackground(const TransactionPtr& plan,
                                                                bool perform) {
    runRegisterAuto.store(true);
    registerAutomaticTransaction(plan, perform);
    runRegisterAuto.store(false);
}

// Books each due date of one plan up to now. The answer is true when a date was booked or found
// already booked, and false when nothing was handled or the run was cut short.
bool TransactionLogic::registerAutomaticTransaction(const TransactionPtr& plan, bool perform) {
    if (!plan) {
        return false;
    }
    if (tauto::isBoundOnline(*plan)) {
        OV_LOG_INFO("TransactionLogic: Skip registering auto transaction. Reason: online banking.");
        return false;
    }
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!database) {
        return false;
    }
    database->waitSyncIfNeed();
    // A fresh round is wanted, so this plan may be out of date; the next round reads it again.
    if (needRegisterAutoTransactions.load()) {
        return false;
    }
    const std::string profileKey = database->accountPrimaryKey();
    const fnd::Date now = fnd::Date::now();
    // Within a pass the caller already holds the block, so it is set here only for a run that
    // performs on its own.
    tauto::ReloadBlock block(*this, perform);

    bool handled = false;
    const bool due = plan->date() && tauto::wholeSeconds(*plan->date()) <= tauto::wholeSeconds(now);
    if (due) {
        // Both ends of the range match the occurrence search below, which takes these detached
        // dates into account.
        const OVExcludedDateList stored =
            detachedDatesOfTransaction(*plan, fnd::Date::distantPast(), now);
        const std::vector<fnd::Date> dates =
            occurrenceDatesForTransaction(*plan, fnd::Date::distantPast(), now, &stored);
        // Read once, before the first date is booked, and only when there is a date to book. All
        // rows of this run share it.
        const std::optional<fnd::Date> journalDate =
            dates.empty() ? std::nullopt : automaticJournalDate(*plan);
        const auto rule = plan->periodicity();
        for (const fnd::Date date : dates) {
            // Dates booked before this return are not lost: for a recurring plan the next round
            // finds them as registered and counts them as handled.
            if (needRegisterAutoTransactions.load()) {
                return false;
            }
            // A profile switch ends the run before it writes to either profile.
            if (!tauto::servesProfile(provider(), profileKey)) {
                return false;
            }
            database->waitSyncIfNeed();
            // Asked again because a request may have come in during the wait.
            if (needRegisterAutoTransactions.load()) {
                return false;
            }
            const bool recurring = rule && rule->isRecurrent();
            if (recurring && planTransactionsByPlanPrimaryKey(plan->primaryKey(), date,
                                                              Transaction::kClassRegistered)) {
                // Paid already, on this device or another.
                handled = true;
                continue;
            }
            if (!recurring) {
                // Booked in place: its own edit is no reason for the pass to start over.
                std::lock_guard<std::recursive_mutex> guard(transactionLock_);
                if (autoTransactionsArray) {
                    autoTransactionsArray->removeObjectByPrimaryKey(plan->primaryKey());
                }
            }
            TransactionPtr row = automaticTransactionAtDate(plan, date);
            // Only this date is skipped; the remaining ones are still tried.
            if (!row) {
                continue;
            }
            // From before the row commits until it is registered.
            const auto change = BalanceLogic::beginFiguresChange(provider());
            // The journal entry is prepared here instead of being left to the write, so that it
            // carries the plan's date and the add action, even when a one-off plan is written as
            // an edit.
            auto entry = Sync::create();
            entry->setTableName(ModelClassTable::tableNameByObject(row.get()));
            entry->setItemId(row->primaryKey());
            entry->setObject(row);
            entry->setAction(Sync::kActionAdd);
            entry->setSystemDate(journalDate);
            const fnd::Status written =
                recurring
                    ? addObject(row,
                                {.syncFromICloud = entry, .perform = false, .sendICloud = true})
                    : editObject(row,
                                 {.syncFromICloud = entry, .perform = false, .sendICloud = true});
            // A failed write is logged and does not stop the later dates, nor does it count as
            // handled.
            if (!written.ok()) {
                OV_LOG_WARN("TransactionLogic: Automatic transaction " + row->primaryKey() +
                            " not booked: " + written.error().localizedDescription());
                continue;
            }
            registerTransaction(row, true);
            handled = true;
        }
    }
    // The profile may have changed after the last date, so it is checked once more before
    // `perform`.
    if (!tauto::servesProfile(provider(), profileKey)) {
        return false;
    }
    if (perform) {
        // Lifted before `perform`, so that reminder reloads are no longer held back when it runs.
        block.lift();
        if (handled) {
            this->perform();
        }
    }
    return handled;
}

TransactionLogic::TransactionPtr TransactionLogic::automaticTransactionAtDate(
    const TransactionPtr& plan, fnd::Date date) {
    if (!plan) {
        return nullptr;
    }
    TransactionPtr row = plan->createOccurrenceAtDate(date);
    if (!row) {
        return nullptr;
    }
    row->setTransactionClassType(Transaction::kClassRegistered);
    makeOnceOnly(*row);
    const std::string note =
        OVTextServices::shared()->localizedStringForKey("AutoTransactionDescription");
    const std::string& description = plan->description();
    // With the description "Rent" and the note "Auto" the row reads "Rent", a space, a carriage
    // return and "Auto"; without a description it is the note alone.
    row->setDescription(description.empty() ? note : description + " \r" + note);
    row->setCreatedByAppAction(true);
    return row;
}

// Prefers the date of the plan's own journal entry and falls back to the plan's date, which may
// itself be missing.
std::optional<fnd::Date> TransactionLogic::automaticJournalDate(const Transaction& plan) {
    if (auto journal = journalLogic()) {
        if (SyncPtr own = journal->getSync(plan.primaryKey()); own && own->systemDate()) {
            return own->systemDate();
        }
    }
    return plan.date();
}

}  // namespace orv
