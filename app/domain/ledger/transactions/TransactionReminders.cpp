// TransactionReminders: the reminders' reloads, the icon badge and today's bills.

#include <sqlite3.h>

#include <cmath>
#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/ledger/budgets/PeriodicityLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace transaction_reminders {

// A paid occurrence lies this close to its planned date.
constexpr double kPaidOccurrenceReach = 21600;

}  // namespace transaction_reminders

namespace trem = transaction_reminders;

// The queue is serial, so its blocks run one after another in the order they were queued, and no
// two of them read or clear the flags at the same time.
TransactionReminders::TransactionReminders(TransactionLogic& logic)
    : TransactionCollaborator(logic),
      qReloadNotification_(fnd::DispatchQueue::makeSerial("TransactionLogic.reloadNotification")) {}

void TransactionReminders::reloadNotificationsIfNeed() {
    // The block is checked on the caller's thread before anything is queued. A blocked call leaves
    // both flags as they are, so a later call can still act on them, while a run queued before the
    // block was set goes ahead.
    if (blockReloadNotification.load()) {
        return;
    }
    // The shared pointer keeps the logic alive until the block has run, which the reference in
    // logic_ could not do.
    auto self = std::static_pointer_cast<TransactionLogic>(logic_.shared_from_this());
    // The flags are read and cleared only on this queue: the first request that finds the
    // reload flag set clears it, so the requests in between collapse into one.
    qReloadNotification_->async([self] {
        // The hooks are fetched when the block runs, so a change made between request and run is
        // honoured.
        const TransactionWriteHooks hooks = TransactionLogic::writeHooks();
        if (self->needReloadNotification.exchange(false)) {
            // A full reschedule also settles a pending badge renewal. With both flags set, the
            // first block calls reloadAllReminders and the next block finds nothing to do.
            self->needReloadBundgeNumberNotification.store(false);
            if (hooks.reloadAllReminders) {
                hooks.reloadAllReminders(*self);
            }
        } else if (self->needReloadBundgeNumberNotification.exchange(false)) {
            // exchange has already cleared the flag here, so a renewal without a hook is used up
            // rather than kept for later.
            if (hooks.renewReminderBadgeNumbers) {
                hooks.renewReminderBadgeNumbers(*self);
            }
        }
    });
}

void TransactionReminders::updateIconBundgeNumber() {
    // Off the main thread the call queues itself there and returns at once. The count is read when
    // the queued call runs, so the badge shows the value of that moment, not of the request.
    if (!fnd::DispatchQueue::main().isCurrent()) {
        auto self = std::static_pointer_cast<TransactionLogic>(logic_.shared_from_this());
        fnd::DispatchQueue::main().async([self] { self->updateIconBundgeNumber(); });
        return;
    }
    const TransactionWriteHooks hooks = TransactionLogic::writeHooks();
    // An unset permission hook is treated like a refusal: the badge stays as it is and the refusal
    // is logged.
    if (hooks.canChangeApplicationBadge && hooks.canChangeApplicationBadge()) {
        const int32_t count = overdueTransactionsCount.load();
        OV_LOG_INFO(
            "TransactionLogic: Update icon bandge number with overdue transactions count = " +
            std::to_string(count));
        if (hooks.setApplicationBadgeNumber) {
            hooks.setApplicationBadgeNumber(count);
        }
    } else {
        OV_LOG_INFO(
            "TransactionLogic: Can't update icon bandge number because permission disabled");
    }
}

void TransactionReminders::calcCountOverdueTransactionArray() {
    auto owner = logic_.provider();
    // Without a provider the last stored count stays in place.
    if (!owner) {
        return;
    }
    // The moment is taken once, so the query and the search for occurrence dates below share the
    // same upper limit.
    const fnd::Date now = fnd::Date::now();
    auto rules = owner->getLogic<PeriodicityLogic>();
    // Planned series only; automatic ones are registered when they fall due.
    const TransactionList plans = logic_.transactionsOf(
        "SELECT * FROM `transactions` WHERE `transactionClassType` = 1  AND `date`<=? AND "
        "isDeleted = 0 AND isHidden = 0",
        {fnd::Value(static_cast<int64_t>(std::floor(now.timeIntervalSince1970())))}, false);
    int32_t count = 0;
    for (const auto& plan : plans) {
        const std::string& ruleKey = plan->periodicityPrimaryKey();
        // A plan whose repeat rule cannot be found adds nothing to the count.
        if (ruleKey.empty() || !rules || !rules->getObject(ruleKey)) {
            continue;
        }
        // The overdue dates without a paid (registered) occurrence.
        OVExcludedDateList paid(trem::kPaidOccurrenceReach);
        for (const auto& row : logic_.transactionsOf(
                 "SELECT * FROM `transactions` WHERE `planPrimaryKey` = ? AND "
                 "`transactionClassType` = ?",
                 {fnd::Value(plan->primaryKey()), fnd::Value(Transaction::kClassRegistered)},
                 false)) {
            // A registered row without a plan date cannot be matched to an occurrence and is
            // passed over.
            if (row->planDate()) {
                paid.addObject(*row->planDate());
            }
        }
        // Four monthly dates up to now with one of them paid add 3, because a date within six
        // hours (21600 s) of a paid plan date is left out.
        count += static_cast<int32_t>(
            logic_.occurrenceDatesForTransaction(*plan, fnd::Date::distantPast(), now, &paid)
                .size());
    }
    // Readers see the old count or the finished one, never a partial recount.
    overdueTransactionsCount.store(count);
}

TransactionReminders::TransactionList TransactionReminders::arrayOfTodayBills() {
    const fnd::Date today = OVDateBounds::today();
    fnd::Date lastDay = today;
    // With reminders off the last day stays today. Otherwise the lead time moves it forward: on 10
    // May the setting 2 takes in a bill of 12 May.
    if (AppWideSettings::useLocalNotification()) {
        lastDay = OVDatePeriods::dateBySubtractionSettingsDays(
            today, AppWideSettings::notificationSettings());
    }
    return logic_.fetchAllFromDate(OVDateBounds::startOfDay(today), OVDateBounds::endOfDay(lastDay),
                                   TransactionLogic::kFetchOverdue);
}

}  // namespace orv
