#pragma once

#include <memory>

#include "app/storage/ProfileDatabaseHooks.h"

namespace orv {

// What the profile database provider asks of the transaction logic when it creates and opens a
// profile. Transaction types are built in memory, so a new profile needs nothing written for
// them; the reminder flag, the transaction count, the daylight-saving repair and the rescaling
// of a new profile's amounts come from the transaction logic. The automatic registration of
// the save pipeline answers nothing here yet.
class TransactionProfileServices : public ProfileTransactionServices {
public:
    static void registerWithProfileDatabases();

    void fillNewTransactionTypes(DatabaseProvider& provider) override;
    void setNeedReloadNotification(DatabaseProvider& provider, bool value) override;
    // Live transactions that are not opening balances or balance adjustments.
    int64_t getTransactionsCount(DatabaseProvider& provider) override;
    void removeDuplicateTransactionSummerTime(DatabaseProvider& provider) override;
    void registerAutomaticTransactions(DatabaseProvider& /*provider*/) override {}
    // The open profile's overdue list, read again (TransactionLogic).
    void recalculateOverdueTransactionArray(DatabaseProvider& provider) override;
    void updateAmountByCurrencyRate(DatabaseProvider& provider, double rate) override;
};

}  // namespace orv
