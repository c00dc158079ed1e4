#pragma once

// The online-banking relay of orvane-cloud: the Salt Edge calls of the maker's relay under
// "/api/ob" (signed for "execute-api"; the customer is the signature's identity, never an id
// the request sends), the sessions and the relay's own Connect page ("/connect/..."), the
// downloadable bank-list and migration files ("/ob/files/<token>"), fixture banks copied into
// each user's own connections, and the control calls under "/control/v1/banking".

#include <filesystem>
#include <memory>
#include <vector>

#include "server/banking/plaid/PlaidRelay.h"
#include "server/common/CloudServer.h"
#include "server/store/Migrator.h"

namespace orvc {

class BankingConnect;
class BankingContext;
class BankingControl;
class BankingFiles;
class BankingRelay;
class PlaidService;
class PushService;
class SqlStore;
struct BankingFixtureSet;

const std::vector<Migration>& bankingMigrations();

class BankingService {
public:
    // Migrates the relay's tables (the sync service's must be there already: webhooks reach
    // the devices its users signed in with), writes the shipped fixtures into
    // DIR/banking/fixtures/ when that folder is new, installs the folder and builds the files.
    // Throws StoreTooNew, SqlError, or std::invalid_argument for a malformed fixture folder.
    // `plaid` sets the Plaid side (its sandbox calls, the universal-link scheme); its
    // institutions come from DIR/banking/fixtures/plaid/ (see plaid/PlaidService.h).
    BankingService(SqlStore& store, const ServerClock& clock, const std::filesystem::path& dataDir,
                   PushService* push, PlaidSettings plaid = {});
    ~BankingService();

    void registerWith(CloudServer& server);

    // Reads the fixture folder again and installs it whole (std::invalid_argument when it is
    // malformed; the installed banks stay then).
    void reloadFixtures();

private:
    void install(const BankingFixtureSet& fixtures);
    // Answers the route in the older form when the caller armed an "older-form" fault for it.
    std::optional<HttpResponse> olderForm(const HttpRequest& request);

    std::unique_ptr<BankingContext> context_;
    std::unique_ptr<BankingFiles> files_;
    std::unique_ptr<BankingRelay> relay_;
    std::unique_ptr<BankingConnect> connect_;
    std::unique_ptr<BankingControl> control_;
    std::unique_ptr<PlaidService> plaid_;
};

}  // namespace orvc
