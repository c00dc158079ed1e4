#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/journal/WriteOptions.h"
#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class BalanceLogic;
class BaseProvider;

// The shared record of an account and its figures lock; closing and reopening an account, and
// the system transactions (opening balances, adjustments) that follow its state
// (BalanceHiding.cpp). Part of BalanceLogic.
class BalanceHiding {
public:
    // The profile's shared record of the account (cached and filed, the one the screens show),
    // or none for an empty or unknown key.
    std::shared_ptr<Balance> sharedAccount(const std::string& primaryKey);

    // The re-entrant lock of one account's figures (`sum`, `clearedSum`) and of the decisions
    // to close or reopen it, by account key. Account locks rank before the connection lock:
    // take them outside any savepoint; of two accounts, the smaller key first
    // (AccountFiguresLock). A recount that stores its result takes it too.
    std::recursive_mutex& figuresMutex(const std::string& primaryKey);

    // Closes the account: marked deleted and hidden and saved with its journal entry sent at
    // once and the observers told (its opening balance is marked deleted on the way), then the
    // observers of the transactions are told. A failure leaves the account as its row is.
    fnd::Status hideObject(const std::shared_ptr<Balance>& account);
    // Makes a deleted or hidden account active again: the flags cleared, a recount asked for,
    // saved like hideObject (its system transactions come back on the way).
    fnd::Status restoreObject(const std::shared_ptr<Balance>& account);
    // Marks the account's live opening balances and adjustments (found by the account in the
    // liability, asset or source column) deleted, or its deleted ones live again, each with
    // an edit journal entry of its own whatever `options.editSync` says (with the received
    // entry and the send of `options`), in one savepoint. The walk stops when the profile
    // closes meanwhile.
    fnd::Status deleteSystemTransactions(const std::shared_ptr<Balance>& account,
                                         const WriteOptions& options);
    fnd::Status restoreSystemTransactions(const std::shared_ptr<Balance>& account,
                                          const WriteOptions& options);

protected:
    BalanceHiding() = default;
    ~BalanceHiding() = default;

    // The system transactions follow the account's state (active, hidden, deleted); part of
    // an account edit's change.
    fnd::Status followSystemTransactions(const std::shared_ptr<Balance>& account);

private:
    BalanceLogic& logic();
    fnd::Status walkSystemTransactions(const std::shared_ptr<Balance>& account, bool markDeleted,
                                       const WriteOptions& options);
    // Saves a closed or reopened account with its journal entry and tells the observers.
    fnd::Status saveState(const std::shared_ptr<Balance>& account);

    std::mutex figuresMutexesGuard_;
    std::map<std::string, std::unique_ptr<std::recursive_mutex>, std::less<>> figuresMutexes_;
};

// Holds the figure locks of one or two accounts (both sides of a transfer), taken in key
// order and once for an account named twice; none for a missing account.
class AccountFiguresLock {
public:
    AccountFiguresLock(BalanceLogic& logic, const Balance* first, const Balance* second = nullptr);
    AccountFiguresLock(const AccountFiguresLock&) = delete;
    AccountFiguresLock& operator=(const AccountFiguresLock&) = delete;

private:
    std::vector<std::unique_lock<std::recursive_mutex>> locks_;
};

// The account's figures lock while its settings or flags are rewritten, which recounts on their
// queue read under it; none when this thread already holds the connection, which the figures
// lock ranks before.
class AccountStateLock {
public:
    AccountStateLock(BalanceLogic& logic, const BaseProvider* owner, const Balance* account);
    AccountStateLock(const AccountStateLock&) = delete;
    AccountStateLock& operator=(const AccountStateLock&) = delete;

private:
    std::optional<AccountFiguresLock> lock_;
};

}  // namespace orv
