/*
 * Unbinds ledger accounts from their online banks and tells the providers about it. The three
 * disconnect methods, for one account, one bank or a whole provider, pick the accounts and pass
 * each to the same detaching method, which changes the ledger inside a savepoint. A provider hears
 * that a bank is unused only after the detaching step, because the search for a bank's users reads
 * the accounts' current bindings. Cash and card accounts are the ones searched.
 */
#include "app/domain/banking/router/OBAccountsLogic.h"

#include <set>
#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Balance.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"

namespace orv {

namespace accounts_logic_detail {

constexpr const char* kAccountsLogicDomain = "OBAccountsLogic";
// Returned for whatever a detachment lacks: the database, one of its logics, the online account or
// the provider.
constexpr int64_t kNoProfileCode = -1;

// Gives null when nothing is bound or the bound object is of another type, so callers must check
// the result.
std::shared_ptr<banking::OBAccount> onlineAccountOf(const Balance& balance) {
    return std::dynamic_pointer_cast<banking::OBAccount>(balance.onlineAccount());
}

// Same source and the same code; two absent codes are equal.
bool sameBank(const banking::OBBank& bank, OBBankSource source,
              const std::optional<std::string>& code) {
    return bank.source() == source && bank.optionalBankCode() == code;
}

}  // namespace accounts_logic_detail

namespace ald = accounts_logic_detail;

OBAccountsLogic::OBAccountsLogic(std::vector<ProviderPtr> bankProviders,
                                 std::shared_ptr<AccountDataProvider> accountDataProvider)
    : bankProviders_(std::move(bankProviders)),
      accountDataProvider_(std::move(accountDataProvider)) {}

void OBAccountsLogic::disconnectBalance(const BalancePtr& balance, const ProfilePtr& profile,
                                        const ProviderPtr& provider, bool isRemoveConnection) {
    const auto online = balance ? ald::onlineAccountOf(*balance) : nullptr;
    // The bank is read before the detachment, which clears the online account it is reached
    // through.
    const BankPtr bank = online ? online->onlineBank() : nullptr;
    if (!detachOnlineAccount(balance, profile, provider).ok()) {
        return;
    }
    // By now this account no longer counts, so the bank is in use only if another account is bound
    // to it.
    if (isRemoveConnection && bank && provider && !isBankUsed(bank)) {
        provider->bankUnusedWithBank(bank, profile);
    }
}

void OBAccountsLogic::disconnectBank(const BankPtr& bank, const ProviderPtr& provider,
                                     const ProfilePtr& profile) {
    if (!bank || !provider) {
        return;
    }
    // The accounts are collected into a list of their own first, so unbinding them does not
    // disturb the loop.
    for (const auto& balance : accountsOf(provider, &bank)) {
        (void)detachOnlineAccount(balance, profile, provider);
    }
    provider->bankUnusedWithBank(bank, profile);
}

void OBAccountsLogic::disconnectProvider(const ProviderPtr& provider, const ProfilePtr& profile) {
    if (!provider) {
        return;
    }
    std::vector<BankPtr> banks;
    // Holds the bank codes already seen, so each bank is reported once: accounts at alpha, alpha
    // and beta give two banks. The code alone is enough because all these accounts share the
    // provider's source, and banks without a code count as one.
    std::set<std::optional<std::string>> codes;
    for (const auto& balance : accountsOf(provider, nullptr)) {
        const auto online = ald::onlineAccountOf(*balance);
        const BankPtr bank = online ? online->onlineBank() : nullptr;
        if (bank && codes.insert(bank->optionalBankCode()).second) {
            banks.push_back(bank);
        }
        (void)detachOnlineAccount(balance, profile, provider);
    }
    for (const auto& bank : banks) {
        provider->bankUnusedWithBank(bank, profile);
    }
}

// Tells the provider first, then makes the ledger changes as one unit: the hidden balance
// adjustment is deleted, pending transactions become registered, the cursor is emptied and the
// binding removed, and the account is saved. If a step reports failure, the savepoint is rolled
// back and the account object gets its old cursor and binding again. The call to the provider lies
// outside the savepoint and is not undone.
fnd::Status OBAccountsLogic::detachOnlineAccount(const BalancePtr& balance,
                                                 const ProfilePtr& profile,
                                                 const ProviderPtr& provider) {
    const auto database = accountDataProvider_ ? accountDataProvider_->dataProvider() : nullptr;
    const auto ledger = database ? database->getLogic<TransactionLogic>() : nullptr;
    const auto balances = database ? database->getLogic<BalanceLogic>() : nullptr;
    const auto online = balance ? ald::onlineAccountOf(*balance) : nullptr;
    if (!ledger || !balances || !online || !provider) {
        return fnd::Error(ald::kAccountsLogicDomain, ald::kNoProfileCode);
    }
    provider->disconnectAccountWithAccount(online, profile);

    // Taken before any change, since a database rollback does not restore the fields of the object
    // in memory.
    const std::string previousCursor = balance->cursor();
    const fnd::ObjectPtr previousOnline = balance->onlineAccount();
    const auto putBack = [balance, previousCursor, previousOnline] {
        balance->setCursor(previousCursor);
        balance->setOnlineAccount(previousOnline);
    };
    // Kept whole: a pending transaction registered while the account stays bound would never
    // be replaced by its posted form.
    const fnd::Status status =
        ledger_statements::inWholeSavepoint(database, ald::kAccountsLogicDomain, [&] {
            // Registered before the first change, so that a failure in any later step finds it in
            // place.
            ledger_statements::onRollback(database, putBack);
            if (const auto bank = online->bank()) {
                const fnd::Status deleted =
                    ledger->deleteHiddenBalanceAdjasmentForBalance(balance->primaryKey(), *bank);
                if (!deleted.ok()) {
                    return deleted;
                }
            }
            ledger->updateToRegisteredAllPendingTransactionsForAccount(balance->primaryKey());
            balance->setCursor(std::string());
            balance->setOnlineAccount(nullptr);
            return balances->editObject(balance);
        });
    if (!status.ok()) {
        // A savepoint that could not begin or commit runs no rollback work of its own.
        putBack();
        // The cursor and binding are back at this point, but the steps that were undone may have
        // moved the sum, so it is fetched again.
        balance->setSum(balances->getSumForObject(balance, false));
        OV_OB_LOG_WARN("OBAccountsLogic: the account " + balance->primaryKey() +
                       " stays bound: " + status.error().localizedDescription());
        return status;
    }
    return {};
}

// A bank counts as used when a cash or card account is bound to one with the same source and code;
// the same code under another source does not count. A null bank is never in use.
bool OBAccountsLogic::isBankUsed(const BankPtr& bank) {
    if (!bank) {
        return false;
    }
    for (const auto& balance : cashAndCardBalances()) {
        const auto online = ald::onlineAccountOf(*balance);
        const auto other = online ? online->onlineBank() : nullptr;
        if (other && ald::sameBank(*other, bank->source(), bank->optionalBankCode())) {
            return true;
        }
    }
    return false;
}

// Cash accounts come first, then cards. Without a database the list is empty, which makes a bank
// look unused and leaves the disconnect methods nothing to detach.
std::vector<OBAccountsLogic::BalancePtr> OBAccountsLogic::cashAndCardBalances() {
    const auto database = accountDataProvider_ ? accountDataProvider_->dataProvider() : nullptr;
    const auto balances = database ? database->getLogic<BalanceLogic>() : nullptr;
    if (!balances) {
        return {};
    }
    auto all = balances->getArrayByBalanceTypeIsList(Balance::kCashFlow, false);
    auto cards = balances->getArrayByBalanceTypeIsList(Balance::kCreditCard, false);
    all.insert(all.end(), cards.begin(), cards.end());
    return all;
}

// A null bank pointer means all banks of the provider. The provider itself must not be null; both
// callers check that first.
std::vector<OBAccountsLogic::BalancePtr> OBAccountsLogic::accountsOf(const ProviderPtr& provider,
                                                                     const BankPtr* bank) {
    std::vector<BalancePtr> found;
    const OBBankSource source = provider->providerSourceType();
    for (const auto& balance : cashAndCardBalances()) {
        const auto online = ald::onlineAccountOf(*balance);
        const auto other = online ? online->onlineBank() : nullptr;
        if (!other || other->source() != source) {
            continue;
        }
        // The source was matched against the provider above, so only the code can still differ
        // here.
        if (bank && !ald::sameBank(*other, source, (*bank)->optionalBankCode())) {
            continue;
        }
        found.push_back(balance);
    }
    return found;
}

}  // namespace orv
