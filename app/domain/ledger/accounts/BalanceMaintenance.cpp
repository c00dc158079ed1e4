/*
 * Makes bulk changes to accounts: renaming, moving all of them to another currency, and replacing
 * personal data with neutral values. The first two write straight to the balance table inside a
 * savepoint and then bring the objects in memory into line, which loadedAccounts gathers from the
 * lists and the provider. That order matters, because a failed write returns before any object is
 * touched. Depersonalizing goes the other way: it changes each object and then saves it through
 * editObject.
 */
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/BalanceMaintenance.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/Statement.h"

namespace orv {

namespace balance_maintenance {

// Supplies the first word of a neutral account name. Types without a case of their own, kCashFlow
// among them, become "Cash".
const char* typeWord(int32_t balanceType) {
    switch (balanceType) {
        case Balance::kCreditCard:
            return "Credit card";
        case Balance::kOtherAsset:
            return "Asset";
        case Balance::kOtherLiability:
            return "Liability";
        default:
            return "Cash";
    }
}

}  // namespace balance_maintenance

namespace bmaint = balance_maintenance;

// Valid only on an object that is a BalanceLogic, whose lists, lock and query helpers the methods
// below use.
BalanceLogic& BalanceMaintenance::logic() {
    return static_cast<BalanceLogic&>(*this);
}

// Collects the objects that must follow a direct table update, first from the active, deleted and
// hidden lists, then by asking the provider for each stored key.
BalanceMaintenance::AccountList BalanceMaintenance::loadedAccounts() {
    AccountList loaded;
    std::set<const Balance*> seen;
    auto take = [&](const std::shared_ptr<Balance>& account) {
        // Duplicates are recognised by address, not by key. If two objects stand for the same
        // account, both are returned and both get updated.
        if (account && seen.insert(account.get()).second) {
            loaded.push_back(account);
        }
    };
    {
        // The lock covers only the walk over the lists; the enclosing block releases it before the
        // database is queried.
        std::lock_guard<std::recursive_mutex> guard(logic().listsMutex_);
        for (const auto* lists : {&logic().lists_.active, &logic().lists_.deleted}) {
            for (const auto& [type, list] : *lists) {
                if (list) {
                    std::for_each(list->begin(), list->end(), take);
                }
            }
        }
        if (logic().lists_.hidden) {
            std::for_each(logic().lists_.hidden->begin(), logic().lists_.hidden->end(), take);
        }
    }
    // Accounts read one by one are cached without being listed.
    auto owner = logic().provider();
    if (!owner) {
        return loaded;
    }
    // The keys are read to the end and the statement finalized before any object is requested, so
    // no lookup runs while this query is open.
    std::vector<std::string> keys;
    StatementPtr statement = owner->prepareStatement("SELECT primaryKey FROM `balance`");
    const StatementPtr keep = statement;
    while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
        keys.push_back(statementColumnString(keep, 0));
    }
    owner->sqlite_finalize(keep);
    for (const std::string& key : keys) {
        // A null result, or an object that is not a Balance, becomes null in the cast and is
        // dropped by `take`.
        take(std::dynamic_pointer_cast<Balance>(owner->getObject(key, "Balance")));
    }
    return loaded;
}

fnd::Status BalanceMaintenance::updateBalanceName(const std::vector<std::string>& oldNames,
                                                  const std::vector<std::string>& newNames) {
    auto owner = logic().provider();
    if (!owner) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
    }
    // Names are paired by index; surplus entries in the longer vector are ignored.
    const size_t pairs = std::min(oldNames.size(), newNames.size());
    fnd::Status status = ledger_statements::inSavepoint(owner, logic().className(), [&] {
        for (size_t i = 0; i < pairs; ++i) {
            fnd::Status renamed = logic().run("UPDATE balance SET name=? WHERE name = ?",
                                              {fnd::Value(newNames[i]), fnd::Value(oldNames[i])});
            // The first failed rename ends the loop, and its error becomes the result of the
            // savepoint.
            if (!renamed.ok()) {
                return renamed;
            }
        }
        return fnd::Status();
    });
    if (!status.ok()) {
        return status;
    }
    // What is loaded follows the rows, so a later save does not write the old names back. The
    // renames run in their order, as the statements did.
    for (const auto& account : loadedAccounts()) {
        for (size_t i = 0; i < pairs; ++i) {
            // There is no break after a match, so renames chain as they do in the table. With the
            // pairs A to B and B to C, an account named A becomes B and then C in both places.
            if (account->name() == oldNames[i]) {
                account->setName(newNames[i]);
            }
        }
    }
    return status;
}

fnd::Status BalanceMaintenance::updateBalanceCurrency(const std::shared_ptr<Currency>& currency,
                                                      double rate) {
    auto owner = logic().provider();
    if (!owner) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
    }
    if (!currency) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    // Both updates have no WHERE clause and reach every row, deleted accounts included. Only the
    // limit is converted with the rate: 250 at a rate of 1.25 is 312.5 and is stored as 313.
    fnd::Status status = ledger_statements::inSavepoint(owner, logic().className(), [&] {
        fnd::Status moved =
            logic().run("UPDATE balance SET currencyKey=?", {fnd::Value(currency->key())});
        return moved.ok() ? logic().run("UPDATE balance SET `limitSum`=round(limitSum*?)",
                                        {fnd::Value(rate)})
                          : moved;
    });
    if (!status.ok()) {
        return status;
    }
    // The loaded accounts take the stored limits as SQLite rounded them.
    std::map<std::string, double> limits;
    // Reading the limits back avoids repeating the rounding in C++, where a different result could
    // later be saved over the stored one.
    StatementPtr statement = owner->prepareStatement("SELECT primaryKey, `limitSum` FROM balance");
    const StatementPtr keep = statement;
    while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
        limits[statementColumnString(keep, 0)] = statementColumnDouble(keep, 1);
    }
    owner->sqlite_finalize(keep);
    for (const auto& account : loadedAccounts()) {
        account->setCurrency(currency);
        // An object without a stored row takes the new currency but keeps its limit.
        if (auto found = limits.find(account->primaryKey()); found != limits.end()) {
            account->setLimit(found->second);
        }
    }
    return status;
}

void BalanceMaintenance::depersonalizeAccounts() {
    AccountList all;
    // Active and deleted accounts of one type are added together, which keeps each type in one
    // run. The numbering below relies on that.
    for (int32_t type : {Balance::kCashFlow, Balance::kOtherAsset, Balance::kCreditCard,
                         Balance::kOtherLiability}) {
        AccountList active = logic().activeAccounts(type, false);
        AccountList deleted = logic().deletedAccounts(type);
        all.insert(all.end(), active.begin(), active.end());
        all.insert(all.end(), deleted.begin(), deleted.end());
    }
    long counter = 0;
    std::optional<int32_t> previousType;
    for (const auto& account : all) {
        // The counter restarts when the type changes, giving names such as "Cash 0", "Cash 1",
        // "Asset 0".
        if (previousType && *previousType != account->balanceType()) {
            counter = 0;
        }
        previousType = account->balanceType();
        depersonalizeBalance(account, std::string(bmaint::typeWord(account->balanceType())) + " " +
                                          std::to_string(counter));
        ++counter;
    }
}

// Overwrites the personal fields in memory and stores them with one editObject call at the end,
// with its sync, perform and iCloud options switched off.
void BalanceMaintenance::depersonalizeBalance(const std::shared_ptr<Balance>& account,
                                              const std::string& name) {
    if (!account) {
        return;
    }
    account->setName(name);
    account->setSum(0);
    // An empty description stays empty, so the data keeps its shape: which accounts had a text is
    // still visible, but not what it said.
    account->setDescription(account->description().empty() ? "" : "description");
    if (const OBAccount* bound = account->onlineBankAccount()) {
        // Works on a copy of the bank values; the account changes only when the rebuilt bank
        // account is set below.
        OBAccountValues values = valuesOfAccount(*bound);
        const std::string label = "OnlineAccount " + name + " " + values.bankName;
        values.name = label;
        values.accountName = label;
        values.customerHash.clear();
        values.loginId.clear();
        // A pending sum of zero stays zero and any other becomes 2000, so accounts with and
        // without one remain distinguishable. The limit below follows the same pattern with 10000.
        if (values.pendingSum != 0) {
            values.pendingSum = 2000;
        }
        // Without online banking to make the neutral bank account, the copy keeps no bank data
        // at all rather than the personal one.
        auto hooks = OnlineBankingHooks::shared();
        account->setOnlineAccount(hooks ? hooks->accountWithValues(values) : nullptr);
    }
    if (account->limit() != 0) {
        account->setLimit(10000);
    }
    // Only a filled id is replaced, so an account without one does not appear to have gained it.
    if (!account->ofxAccountId().empty()) {
        account->setOfxAccountId("OfxAccountId");
    }
    (void)logic().editObject(account,
                             {.editSync = false, .perform = false, .sendICloud = false});
}

}  // namespace orv
