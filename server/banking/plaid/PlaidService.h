#pragma once

// The Plaid side of the banking relay: its calls under "/api/ob/plaid", the Plaid form of
// "/api/ob/connections", the Link pages, the OAuth bank and redirect pages, and the control
// calls under "/control/v1/banking/plaid". Made by BankingService once the store is migrated.

#include <memory>

#include "server/banking/plaid/PlaidRelay.h"

namespace orvc {

class BankingContext;
class BankingFiles;
class CloudServer;
class PlaidControl;
class PlaidLink;

class PlaidService {
public:
    // Writes the shipped institutions into DIR/banking/fixtures/plaid/ when that folder is new
    // and installs the folder (std::invalid_argument for a malformed one).
    PlaidService(BankingContext& context, BankingFiles& files, PlaidSettings settings);
    ~PlaidService();

    // Reads the Plaid fixture folder again and installs it whole, then rebuilds the files.
    void reloadFixtures();
    void registerWith(CloudServer& server);

    PlaidRelay& relay() { return *relay_; }
    PlaidControl& control() { return *control_; }

private:
    BankingContext& context_;
    BankingFiles& files_;
    std::unique_ptr<PlaidRelay> relay_;
    std::unique_ptr<PlaidLink> link_;
    std::unique_ptr<PlaidControl> control_;
};

}  // namespace orvc
