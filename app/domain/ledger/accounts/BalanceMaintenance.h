#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class BalanceLogic;
class Currency;

// Bulk maintenance of the accounts: renames, the move of every account to one currency and
// the neutral copy for a depersonalised profile (BalanceMaintenance.cpp). Part of BalanceLogic,
// whose depersonalizeData runs depersonalizeAccounts.
class BalanceMaintenance {
public:
    using AccountList = std::vector<std::shared_ptr<Balance>>;

    // Renames every account named `oldNames[i]` to `newNames[i]`; moves every account to the
    // currency, its limit multiplied by `rate` and rounded to whole units. Each in one
    // savepoint, without journal or notice; the loaded accounts take the new values.
    fnd::Status updateBalanceName(const std::vector<std::string>& oldNames,
                                  const std::vector<std::string>& newNames);
    fnd::Status updateBalanceCurrency(const std::shared_ptr<Currency>& currency, double rate);
    void depersonalizeBalance(const std::shared_ptr<Balance>& account, const std::string& name);

protected:
    BalanceMaintenance() = default;
    ~BalanceMaintenance() = default;

    // Replaces the personal data of every account by neutral values ("Cash 0", ...), saved
    // without journal, notice, iCloud or delegate.
    void depersonalizeAccounts();

private:
    BalanceLogic& logic();
    // The records of the accounts loaded now (cached or listed), each once.
    AccountList loadedAccounts();
};

}  // namespace orv
