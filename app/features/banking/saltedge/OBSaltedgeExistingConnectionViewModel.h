#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/banking/saltedge/OBSaltedgeBaseLoginViewModel.h"

namespace orv {

class Balance;
class BalanceLogic;
class OBTransactionsDelegate;
namespace banking {
class OBAccount;
}

// What the reconnect, rebind and bank-migration view models share: the open profile's ledger
// accounts, the profile and the requester of the loads they start; the Connect page address
// handed over by the provider once its session answered; a cancel that only closes the page;
// and the failure alert.
class OBSaltedgeExistingConnectionViewModel : public OBSaltedgeBaseLoginViewModel {
public:
    struct Ledger {
        std::shared_ptr<BalanceLogic> balanceLogic;
        ProfilePtr profile;
        std::shared_ptr<OBTransactionsDelegate> transactionsDelegate;
    };

    OBSaltedgeExistingConnectionViewModel(
        Ledger ledger, BankPtr bank, std::shared_ptr<OBConfigurationManager> obConfigurationManager,
        ProviderPtr provider, const std::shared_ptr<OBSaltedgeLoginViewModelDelegate>& delegate);

    const std::shared_ptr<BalanceLogic>& balanceLogic() const { return ledger_.balanceLogic; }
    const ProfilePtr& profile() const { return ledger_.profile; }
    const std::shared_ptr<OBTransactionsDelegate>& transactionsDelegate() const {
        return ledger_.transactionsDelegate;
    }

    // The page address of the session: outside the application for OAuth banks (the activity
    // keeps running), else in the page.
    void openUrlWithUrl(const std::string& url) override;
    // Closes the page; the provider is not told.
    void cancelConnect() override;
    // Ends the connect at the provider and shows the failure alert.
    void failedCreateConnection(const fnd::Error& error) override;

protected:
    // Steps 1 and 2 of every start: the start date moves, and only the first time on, the
    // activity starts. Whether to go on.
    bool beginStart();
    // The router's queued load of the accounts for `profile`, with `transactionsDelegate`.
    void loadTransactionsOf(const std::vector<std::shared_ptr<Balance>>& balances);
    // The shared form of the accounts step's two failures: a loading error is shown, a missing
    // list only logged, and the page closes. Whether the list is there to go on with.
    bool checkLoadedAccounts(
        const std::string& logName, const std::string& purpose,
        const std::optional<std::vector<std::shared_ptr<banking::OBAccount>>>& accounts,
        const std::optional<fnd::Error>& error);
    // The provider of the bank's source through the router, for the accounts step: the bank's
    // accounts are listed, then `step` runs on the main queue with what came back.
    using AccountsStep =
        std::function<void(const std::optional<std::vector<std::shared_ptr<banking::OBAccount>>>&,
                           const std::optional<fnd::Error>&)>;
    bool loadAccountsThenRun(AccountsStep step);

private:
    Ledger ledger_;
};

}  // namespace orv
