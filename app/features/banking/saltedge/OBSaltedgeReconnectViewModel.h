#pragma once

#include "app/features/banking/saltedge/OBSaltedgeExistingConnectionViewModel.h"

namespace orv {

// The user renews a bank's access; afterwards the bank's accounts that can update their
// transactions are loaded again.
class OBSaltedgeReconnectViewModel : public OBSaltedgeExistingConnectionViewModel {
public:
    using OBSaltedgeExistingConnectionViewModel::OBSaltedgeExistingConnectionViewModel;

    // The first time: a reconnect session when the bank is connected for the profile, else a
    // new connection.
    void startConnect() override;
    void successCreateConnection(const ConnectionPtr& connection) override;
};

// After a new connection of the same bank, the ledger's accounts of the bank take the
// identifiers of the new connection's accounts of the same name; then all of them load.
class OBSaltedgeRebindAccountViewModel : public OBSaltedgeReconnectViewModel {
public:
    using OBSaltedgeReconnectViewModel::OBSaltedgeReconnectViewModel;

    void successCreateConnection(const ConnectionPtr& connection) override;
    // A bank without a connection to reconnect is connected anew on the same page.
    void failedCreateConnection(const fnd::Error& error) override;

protected:
    void failedWithForeignConnection(const fnd::Error& error) override;
};

}  // namespace orv
