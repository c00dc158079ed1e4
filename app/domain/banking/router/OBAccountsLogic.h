#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Result.h"

namespace orv {

class AccountDataProvider;
class Balance;
class OBBankProviderProtocol;
class UserAccount;
namespace banking {
class OBBank;
}

// Undoes the binding of ledger accounts to online accounts: one account, every account of one
// bank, or every account of one provider, and tells the provider when no account uses a bank
// any more. Works on the open profile (the profile-list provider's database provider),
// synchronously on the caller's thread.
class OBAccountsLogic {
public:
    using ProviderPtr = std::shared_ptr<OBBankProviderProtocol>;
    using BalancePtr = std::shared_ptr<Balance>;
    using BankPtr = std::shared_ptr<banking::OBBank>;
    using ProfilePtr = std::shared_ptr<UserAccount>;

    OBAccountsLogic(std::vector<ProviderPtr> bankProviders,
                    std::shared_ptr<AccountDataProvider> accountDataProvider);

    const std::vector<ProviderPtr>& bankProviders() const { return bankProviders_; }
    const std::shared_ptr<AccountDataProvider>& accountDataProvider() const {
        return accountDataProvider_;
    }

    // Detaches the account; with `isRemoveConnection`, a bank no account is bound to any more
    // is reported unused to the provider.
    void disconnectBalance(const BalancePtr& balance, const ProfilePtr& profile,
                           const ProviderPtr& provider, bool isRemoveConnection);
    // Detaches every account of the provider's source bound to the bank's code (two absent codes
    // are equal), then reports the bank unused in every case.
    void disconnectBank(const BankPtr& bank, const ProviderPtr& provider,
                        const ProfilePtr& profile);
    // Detaches every account of the provider's source and reports each of their banks unused
    // once (the first account of each code names the bank).
    void disconnectProvider(const ProviderPtr& provider, const ProfilePtr& profile);
    // The provider forgets the account's load state; then, in one savepoint, the account's
    // hidden adjustments of the bank are deleted, its pending transactions registered and the
    // account saved with an empty cursor and no online account. A failure rolls the savepoint
    // back whole and leaves the account bound; the error is answered.
    fnd::Status detachOnlineAccount(const BalancePtr& balance, const ProfilePtr& profile,
                                    const ProviderPtr& provider);
    // Whether any account of the open profile is bound to a bank of that source and code.
    bool isBankUsed(const BankPtr& bank);
    // The cash-flow accounts, then the credit cards (the two kinds that carry online accounts).
    std::vector<BalancePtr> cashAndCardBalances();

private:
    std::vector<BalancePtr> accountsOf(const ProviderPtr& provider, const BankPtr* bank);

    std::vector<ProviderPtr> bankProviders_;
    std::shared_ptr<AccountDataProvider> accountDataProvider_;
};

}  // namespace orv
