#pragma once

#include <memory>

#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv {

// What the profile database provider asks of the transaction logic when it creates and opens a
// profile. Transaction types are built in memory, so a new profile needs nothing written for
// them; the reminder flag, the transaction count, the booking of due automatic transactions,
// the daylight-saving repair, the rescaling of a new profile's amounts and the overdue recount
// come from the transaction logic.
class TransactionProfileServices : public ProfileTransactionServices {
public:
    static void registerWithProfileDatabases();

    void fillNewTransactionTypes(DatabaseProvider& provider) override;
    void setNeedReloadNotification(DatabaseProvider& provider, bool value) override;
    // Live transactions that are not opening balances or balance adjustments.
    int64_t getTransactionsCount(DatabaseProvider& provider) override;
    void removeDuplicateTransactionSummerTime(DatabaseProvider& provider) override;
    // Queues a pass over the open profile's due automatic plans (TransactionLogic).
    void registerAutomaticTransactions(DatabaseProvider& provider) override;
    // The open profile's overdue list, read again (TransactionLogic).
    void recalculateOverdueTransactionArray(DatabaseProvider& provider) override;
    void updateAmountByCurrencyRate(DatabaseProvider& provider, double rate) override;
};

}  // namespace orv
