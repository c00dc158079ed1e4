#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/domain/ledger/transactions/TransactionCollaborator.h"

namespace fnd {
class DispatchQueue;
}  // namespace fnd

namespace orv {

// The reminders, the icon badge and today's bills of the transaction logic
// (TransactionReminders.cpp): the overdue count the badge shows and the flags that collapse
// the requests to reschedule the reminders into one run on qReloadNotification.
class TransactionReminders : public TransactionCollaborator {
public:
    // Asks for the reminders to be rescheduled (or only their badge numbers renewed) on
    // qReloadNotification; requests in between collapse into one. Nothing while blocked.
    void reloadNotificationsIfNeed();
    // Shows overdueTransactionsCount as the application's icon badge, on the main thread.
    void updateIconBundgeNumber();
    // Recounts the overdue dates of the planned (class 1) series and stores the count once.
    void calcCountOverdueTransactionArray();
    // Planned occurrences up to the end of today (plus the reminder lead time when reminders
    // are on), overdue ones included, by date.
    TransactionList arrayOfTodayBills();
    int32_t getOverdueTransactionArrayCount() const { return overdueTransactionsCount.load(); }

    // The serial queue the reminders are rescheduled on.
    std::shared_ptr<fnd::DispatchQueue> qReloadNotification() const { return qReloadNotification_; }
    // Sets `blockReloadNotification`.
    void setBlockReloadNotification(bool block) { blockReloadNotification.store(block); }

    std::atomic<int> overdueTransactionsCount{0};
    std::atomic<bool> needReloadNotification{true};
    std::atomic<bool> needReloadBundgeNumberNotification{false};
    std::atomic<bool> blockReloadNotification{false};

protected:
    explicit TransactionReminders(TransactionLogic& logic);

private:
    std::shared_ptr<fnd::DispatchQueue> qReloadNotification_;
};

}  // namespace orv
