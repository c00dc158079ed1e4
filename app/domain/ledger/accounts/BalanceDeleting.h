#pragma once

#include <memory>

#include "app/core/journal/WriteOptions.h"
#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class BalanceLogic;
class Transaction;

// Deleting accounts (for good while unused and nothing was journaled, else softly) with their
// transactions, and the checks of an account's use (BalanceDeleting.cpp). Part of BalanceLogic,
// whose deleteObject is the account's delete below.
class BalanceDeleting {
public:
    // Whether a transaction other than an opening balance or adjustment names the account
    // (deleted ones too), only live ones, or only live ones that are not imports of another
    // bank account bound to it.
    bool checkForUse(const std::shared_ptr<Balance>& account);
    bool checkForUseNoDelete(const std::shared_ptr<Balance>& account);
    bool checkForUseForOnlineBanking(const std::shared_ptr<Balance>& account);
    // Whether some account row has that deletion mark.
    bool existObjectIsDeleted(bool isDeleted);
    // A silent backup first (a failed one is logged and passed over), then the account's
    // transactions, then the account.
    fnd::Status fullDeleteObject(const std::shared_ptr<Balance>& account);
    // Marks every live transaction of the account deleted, each with an edit journal entry
    // whatever `options.editSync` says (with the received entry and the send of `options`), in
    // one savepoint, except the online-banking imports that convert into plain ones (saved); then
    // the other accounts they named are recounted. A failure rolls all back and is answered.
    fnd::Status deleteTransactions(const std::shared_ptr<Balance>& account,
                                   const WriteOptions& options = {});
    // Makes an online-banking import of an asset or liability kind a plain income or expense
    // (by its import flag): a loan's kinds move to the bound liability account as their
    // source, with a split line of the whole sum when they have none; the others keep their
    // bound source. True when converted; anything else is left as it is.
    bool restoreOnlineBankingTransactionType(const std::shared_ptr<Transaction>& transaction);
    // Tells the goals the account is gone.
    void deleteBalanceFromGoals(const std::shared_ptr<Balance>& account);

protected:
    BalanceDeleting() = default;
    ~BalanceDeleting() = default;

    // Removes the row for good when nothing uses the account and the profile has never
    // journaled a change; otherwise marks it deleted (not hidden). Either way its system
    // transactions are marked deleted in the same savepoint; a failure rolls back, leaves
    // the record as its row is and is answered. After it the goals forget the account, a bound
    // account is disconnected and the observers are told.
    fnd::Status deleteAccount(const std::shared_ptr<Balance>& account, const WriteOptions& options);
    // Whether this thread is removing an account's row for good (the delete is not soft then).
    static bool removingRow();

private:
    BalanceLogic& logic();
};

}  // namespace orv
