#pragma once

#include "app/features/banking/saltedge/OBSaltedgeExistingConnectionViewModel.h"

namespace orv {

class OBAccount;
class OBConnectionListController;

// A bank moved to another bank record: the user connects the new bank, the ledger's accounts
// bound to the old one move to the matching accounts of the new connection, the old connection
// is deleted at the relay and the old bank released. The base's bank is the new bank.
class OBBanksMigrationViewModel : public OBSaltedgeExistingConnectionViewModel {
public:
    OBBanksMigrationViewModel(Ledger ledger, BankPtr fromBank, BankPtr toBank,
                              std::shared_ptr<OBConnectionListController> connectionListController,
                              std::shared_ptr<OBConfigurationManager> obConfigurationManager,
                              ProviderPtr provider,
                              const std::shared_ptr<OBSaltedgeLoginViewModelDelegate>& delegate);

    const BankPtr& fromBank() const { return fromBank_; }
    const BankPtr& toBank() const { return bank(); }
    const std::shared_ptr<OBConnectionListController>& connectionListController() const {
        return connectionListController_;
    }

    // The first time: a new connection of the new bank through the router's provider.
    void startConnect() override;
    void successCreateConnection(const ConnectionPtr& connection) override;

    // Whether a listed account stands for the bound one: equal types, then equal names or equal
    // account names (two absent values are equal, an absent and a present one are not).
    static bool matches(const banking::OBAccount& listed, const OBAccount& bound);

private:
    void moveAccounts(const std::vector<std::shared_ptr<banking::OBAccount>>& accounts);

    BankPtr fromBank_;
    std::shared_ptr<OBConnectionListController> connectionListController_;
};

}  // namespace orv
