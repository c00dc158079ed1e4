/*
 * Marks plans deleted once nothing of them is left to occur. A run goes in a fixed order: find the
 * last account, back it up silently, fetch the plans up to now, then test them one by one and
 * store the deletion mark through the transaction logic. A cancelled run, a missing account or a
 * failed backup returns early, before the completion handler. That handler can be replaced at any
 * time and is guarded by a mutex; the other members are set in the constructor and only read
 * afterwards.
 */
#include "app/domain/ledger/transactions/OVDeleteFinishedPlanTransactionsGlobalOperation.h"

#include <cmath>
#include <sstream>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/transactions/OVDeleteFinishedPlanTransactionsManager.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/UserAccountStore.h"

namespace orv {

namespace finished_plan_removal {

// Dates compare in whole seconds since 1970.
int64_t wholeSeconds(fnd::Date date) {
    // Rounds down on both sides of 1970: -0.5 becomes -1, where a plain cast would give 0 and
    // merge two different seconds.
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

// The address tells one operation from another in the log.
std::string describe(const void* operation) {
    std::ostringstream text;
    text << "OVDeleteFinishedPlanTransactionsGlobalOperation " << operation;
    return text.str();
}

}  // namespace finished_plan_removal

namespace fplans = finished_plan_removal;

OVDeleteFinishedPlanTransactionsGlobalOperation::OVDeleteFinishedPlanTransactionsGlobalOperation(
    std::shared_ptr<TransactionLogic> transactionLogic,
    std::shared_ptr<AccountDataProvider> accountDataProvider,
    std::shared_ptr<ProfileBackupServices> backuper)
    : transactionLogic_(std::move(transactionLogic)),
      accountDataProvider_(std::move(accountDataProvider)),
      backuper_(std::move(backuper)) {}

void OVDeleteFinishedPlanTransactionsGlobalOperation::registerWithFinishedPlanManager() {
    OVDeleteFinishedPlanTransactionsManager::setOperationFactory(
        [](const std::shared_ptr<TransactionLogic>& transactionLogic,
           const std::shared_ptr<AccountDataProvider>& accountDataProvider,
           const std::shared_ptr<ProfileBackupServices>& backuper,
           std::function<void()> completion) -> std::shared_ptr<OVGlobalOperation> {
            auto operation = std::make_shared<OVDeleteFinishedPlanTransactionsGlobalOperation>(
                transactionLogic, accountDataProvider, backuper);
            // Set before the operation is handed over, so the handler is in place by the time
            // anyone can run it.
            operation->setCompletionHandler(std::move(completion));
            return operation;
        });
}

std::function<void()> OVDeleteFinishedPlanTransactionsGlobalOperation::completionHandler() const {
    // Returns a copy taken under the lock. The caller runs that copy after the lock is released,
    // so a handler that calls setCompletionHandler does not deadlock on this non-recursive mutex.
    std::lock_guard lock(completionMutex_);
    return completionHandler_;
}

void OVDeleteFinishedPlanTransactionsGlobalOperation::setCompletionHandler(
    std::function<void()> handler) {
    std::lock_guard lock(completionMutex_);
    completionHandler_ = std::move(handler);
}

void OVDeleteFinishedPlanTransactionsGlobalOperation::main() {
    OV_LOG_INFO("DeletePlanTransactions: Start (" + fplans::describe(this) + ")");
    if (isCancelled()) {
        return;
    }
    const UserAccountRecordPtr profile =
        accountDataProvider_ ? accountDataProvider_->lastAccount() : nullptr;
    if (!profile) {
        OV_LOG_WARN("DeletePlanTransactions: Last account is nil. Skip");
        return;
    }
    // This must stay ahead of the first edit, as the backup holds the state before the marks. No
    // backuper at all counts as a failed backup.
    if (!backuper_ || !backuper_->createBackupSilentMode(profile->primaryKey())) {
        OV_LOG_WARN("DeletePlanTransactions: Can't create backup. Skip.");
        return;
    }
    // Cancelling may have happened while the backup was being made, so it is checked again before
    // any plan is read.
    if (isCancelled() || !transactionLogic_) {
        return;
    }
    const fnd::Date rangeStart = fnd::Date::distantPast();
    // Now is taken once, so all plans of a run are measured against the same moment.
    const fnd::Date rangeEnd = fnd::Date::now();
    const int64_t start = fplans::wholeSeconds(rangeStart);
    const int64_t now = fplans::wholeSeconds(rangeEnd);
    const auto plans = transactionLogic_->fetchRawTransactionsFromDate(
        rangeStart, rangeEnd, TransactionLogic::kFetchOverdue);
    for (const auto& plan : plans) {
        if (isCancelled()) {
            return;
        }
        const auto periodicity = plan ? plan->periodicity() : nullptr;
        if (!plan || !plan->isPlanned() || !periodicity || !plan->date()) {
            continue;
        }
        const int64_t planDate = fplans::wholeSeconds(*plan->date());
        const auto endDate = periodicity->endDate();
        // A plan that ends before its own date is left alone: with a date of 1000 and an end of
        // 900 it is skipped here and never reaches the deletion.
        if (endDate &&
            (fplans::wholeSeconds(*endDate) < planDate || fplans::wholeSeconds(*endDate) < start)) {
            continue;
        }
        // Both calls use the same range, and the detached dates are passed by pointer, so the list
        // has to live until the search returns.
        const OVExcludedDateList detached =
            transactionLogic_->detachedDatesOfTransaction(*plan, rangeStart, rangeEnd);
        const auto open = transactionLogic_->occurrenceDatesForTransaction(*plan, rangeStart,
                                                                           rangeEnd, &detached);
        // Checked once more after the date search, so that a cancelled run does not mark another
        // plan.
        if (isCancelled()) {
            return;
        }
        // One open occurrence is enough to keep the plan.
        if (!open.empty() || start > planDate) {
            continue;
        }
        // An end equal to now counts as over: with now at 5000, an end of 5000 is finished and
        // 5001 is not. A repeating plan without an end date is never finished.
        const bool finished =
            periodicity->isOnce() || (endDate && fplans::wholeSeconds(*endDate) <= now);
        if (!finished) {
            continue;
        }
        plan->setIsDeleted(true);
        const fnd::Status marked = transactionLogic_->editObject(plan, {.perform = false});
        if (!marked.ok()) {
            // The plan stays as stored; the next run tries it again.
            OV_LOG_WARN("DeletePlanTransactions: can't delete transaction with PK: " +
                        plan->primaryKey());
            // The object in memory already carries the deleted flag although the edit failed;
            // reloading brings it back in line with the stored row.
            transactionLogic_->reloadObject(plan);
            continue;
        }
        OV_LOG_INFO("DeletePlanTransactions: delete transaciton with PK: " + plan->primaryKey());
    }
    // Reached when the loop has run to its end, also when there were no plans or some edits
    // failed, so the completion does not mean that every finished plan was marked.
    OV_LOG_INFO("DeletePlanTransactions: All transactions optimized");
    if (auto completion = completionHandler()) {
        completion();
    }
}

}  // namespace orv
