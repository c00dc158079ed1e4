#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

class Balance;

// The statement balance stored for an account by the statement import.
struct StatementBalance {
    double ofxBalance = 0;
    std::optional<fnd::Date> ofxBalanceDate;
    bool ignoreDuplicate = false;
};

// What the account store asks of backups, statement import, online banking and sharing when
// accounts are deleted, opened or looked at (the goals answer through GoalLogicHooks). Each
// subsystem that answers adds its part at start-up; a missing answer passes its step over (no
// goal to tell, no backup, no statement balance, no duplicates, an unshared profile).
struct AccountLifecycleHooks {
    // A silent backup of the profile now; true when it was made.
    std::function<bool(const std::string& profileKey)> createBackupSilentMode;
    // A backup of the profile when its last one is not from today; true when one is there.
    std::function<bool(const std::string& profileKey)> createBackupIfNeed;
    // Online banking disconnects the account from its bank account, removing the connection
    // when asked.
    std::function<void(const std::shared_ptr<Balance>&, bool removeConnection)>
        disconnectAccountFromBalance;
    // The statement balance stored for the account key.
    std::function<std::optional<StatementBalance>(const std::string& accountKey)> statementBalance;
    // Whether the account's last import holds likely duplicates.
    std::function<bool(const std::shared_ptr<Balance>&)> hasLastImportedTransactionsDuplicates;
    // The key of the signed-in user of a shared profile; none when the profile is not shared.
    std::function<std::optional<std::string>()> currentProfileUserKey;

    // The parts added so far, merged: the disconnection is every part's; each question is
    // answered by the first part whose answer is not empty; duplicates by any part.
    static AccountLifecycleHooks shared();
    // Adds a subsystem's part under its name (again: replaces that part); the other parts keep
    // theirs.
    static void add(const std::string& owner, AccountLifecycleHooks part);
    // Replaces every part with this one (tests).
    static void setShared(AccountLifecycleHooks hooks);
    static AccountLifecycleHooks merge(const std::vector<AccountLifecycleHooks>& parts);
};

}  // namespace orv
