#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace orv {

class AccountSystemTransactions;
class Balance;
class BalanceLogic;
class Currency;
class SyncLogic;
class Transaction;

namespace balance_setup {
class ClearedMoves;
}

// The account editor's save, opening balances, adjustments, the first account of a new
// profile, switching reconciliation off and the account status on "StatusQueue"
// (BalanceSetup.cpp). Part of BalanceLogic.
class BalanceSetup {
public:
    using AccountList = std::vector<std::shared_ptr<Balance>>;

    // The account editor's save: name, icon, description, the balance and limit rounded to
    // the currency's places, the currency; reconciliation only for a cash account not bound to
    // a bank account (cleared by default only with reconciliation). A new account gets its
    // opening balance and position 0 and is added; an existing one is saved with an
    // adjustment for the changed balance and recounted. Each in one savepoint: a failure rolls
    // back and is answered (as is an empty name or no account). `afterRowWritten`, when given,
    // runs inside that savepoint once the account's rows are written (the editor gives up the
    // old bank link there); its failure rolls the save back too.
    fnd::Status saveObject(const std::shared_ptr<Balance>& account, const std::string& name,
                           const std::string& imageName, const std::string& description,
                           const std::shared_ptr<Currency>& currency, double sum, double limit,
                           bool isNewItem, bool useReconcile, bool defaultCleared,
                           const std::function<fnd::Status()>& afterRowWritten = {});
    // The account's opening balance: its rounded balance (and a card's rounded limit as
    // `secondSum`), dated now, with `userKey` (`sharedProfileUserKey`), journaled and sent, no
    // notice.
    fnd::Status addOpenBalanceTransaction(const std::shared_ptr<Balance>& account,
                                          const std::optional<std::string>& userKey);
    // An adjustment of the difference when the rounded balances differ, with `userKey`; none
    // otherwise.
    fnd::Status addBalanceAdjustmentTransactionIfNeed(const std::shared_ptr<Balance>& account,
                                                      double sumNew, double oldSum,
                                                      double oldLimit,
                                                      const std::optional<std::string>& userKey);
    // The signed-in user of a shared profile, whom new system transactions name. Asked before
    // a savepoint, never inside one: the answer reads the cloud engine's store on its queue,
    // and a received change holds that queue while it waits for the profile's connection.
    static std::optional<std::string> sharedProfileUserKey();
    // The first account of a new profile, "Wallet", with its opening balance of 0 under fixed
    // keys, both journaled as of one second after 1970.
    fnd::Status fillNewDatabase();
    // Whether the account stops reconciling: it does not now, while its row says it does or
    // there is no row.
    bool needOffRecincile(const std::shared_ptr<Balance>& account);
    // Marks the account's live uncleared transactions (as source or destination) cleared, each
    // journaled and sent, in one savepoint; a failure rolls back. The other reconciling
    // accounts those transactions name are recounted once the change commits.
    void offReconcilation(const std::shared_ptr<Balance>& account);
    fnd::Status offReconcilationStatus(const std::shared_ptr<Balance>& account);
    // offReconcilation for every account stored without reconciliation, all of them in one
    // savepoint: a failure leaves every row, journal entry and record as it was.
    fnd::Status offReconcilationForAllBalanceNotUseReconcilation();
    // Asks for the status of each account that has none yet.
    void calcStatusIfNeed(const AccountList& accounts);
    // The status bits on the status queue, only when the balance equals the statement balance
    // (calcStatus, of the account model's hooks, asks whatever the balance).
    void checkOfxStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                        std::function<void(uint32_t)> completion);
    // The newest import date of the account's live imported transactions, or none.
    void reloadOfxLastUpdateDateForBalance(const std::shared_ptr<Balance>& account);

protected:
    BalanceSetup() = default;
    ~BalanceSetup() = default;

    // On the status queue: the account's status bits (1 imported, 2 out of step with its
    // statement balance, 16 likely duplicates in its last import), with `onlyWhenInStep` only
    // when the balance equals the statement balance; on the main thread the completion and the
    // delegate hear of a changed status. Nothing before the balance is computed.
    void queueStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                     std::function<void(uint32_t)> completion, bool onlyWhenInStep);

private:
    BalanceLogic& logic();
    // Marks the live uncleared transactions of the accounts cleared in one savepoint, each
    // edit journaled and sent, the opening balances of the accounts touched checked once at the
    // end; the transaction logic's observers hear of it once it is written.
    fnd::Status clearUnclearedTransactions(const AccountList& accounts);
    // The part of it that reads records only where it must: the rows whose records are held
    // in memory, or whose edit does more than write the flag and the journal entry, go through
    // `clearRecord` (the edit of the record); the others are cleared by one statement, journaled
    // by one (JournalRowEdits), and their keys appended to `clearedByStatement`. Their cleared
    // figures go to `moves`; `standIns` takes records carrying what the opening check reads of
    // them (per account and role, the earliest date), for the caller's one check.
    fnd::Status clearRowsByStatement(
        const AccountList& accounts, AccountSystemTransactions& openings, SyncLogic& journal,
        balance_setup::ClearedMoves& moves,
        const std::function<fnd::Status(const std::shared_ptr<Transaction>&)>& clearRecord,
        std::vector<std::string>& clearedByStatement,
        std::vector<std::shared_ptr<Transaction>>& standIns);
    // The status bits as they stand now (on the status queue).
    uint32_t countStatus(const std::shared_ptr<Balance>& account);
};

}  // namespace orv
