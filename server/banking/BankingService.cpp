/*
 * Builds the objects that answer the banking calls, fills their tables from the fixture folder and
 * binds their methods to the server's routes. One context, made first, is shared by reference
 * among the files, relay, connect, control and Plaid objects, so it has to outlive them. Fixtures
 * travel from the folder through a parsed set into two tables, from which the downloadable files
 * are then rebuilt; start-up and the control side's callback share that path. Signed requests pass
 * a check for an armed fault before they reach their handler, while page and control requests go
 * straight to theirs.
 */
#include "server/banking/BankingService.h"

#include <nlohmann/json.hpp>

#include "server/banking/BankingConnect.h"
#include "server/banking/BankingContext.h"
#include "server/banking/BankingControl.h"
#include "server/banking/BankingFiles.h"
#include "server/banking/BankingFixtures.h"
#include "server/banking/BankingRelay.h"
#include "server/banking/BankingTransactionBlocks.h"
#include "server/banking/plaid/PlaidControl.h"
#include "server/banking/plaid/PlaidService.h"
#include "server/store/SqlStore.h"

namespace orvc {

using nlohmann::json;

// Members are built in the order the header declares them, and later ones take references to
// earlier ones, so reordering the declarations would hand out references to objects not yet made.
// The callback given to the control object holds `this`, which ties it to this instance's address.
BankingService::BankingService(SqlStore& store, const ServerClock& clock,
                               const std::filesystem::path& dataDir, PushService* push,
                               PlaidSettings plaid)
    : context_(std::make_unique<BankingContext>(store, clock, dataDir, push)),
      files_(std::make_unique<BankingFiles>(*context_)),
      relay_(std::make_unique<BankingRelay>(*context_, *files_)),
      connect_(std::make_unique<BankingConnect>(*context_)),
      control_(std::make_unique<BankingControl>(*context_, *connect_,
                                                [this] { reloadFixtures(); })) {
    // Has to come before the steps below: the block building and the fixture install both use
    // banking tables.
    Migrator(store).migrate("banking", bankingMigrations(), clock.nowSeconds());
    // Fills in an account and kind (pending or not) that has transactions but no block at all; one
    // with some blocks is left as it is.
    BankingTransactionBlocks::buildMissing(store);
    context_->readArmedFaults();
    const auto folder = dataDir / "banking" / "fixtures";
    // An existing folder is left alone, even an empty one, so edited fixtures survive a restart.
    if (!std::filesystem::exists(folder)) BankingFixtures::writeShipped(folder, false);
    reloadFixtures();
    plaid_ = std::make_unique<PlaidService>(*context_, *files_, std::move(plaid));
}

// Defined here because the header only forward-declares the owned classes, and unique_ptr needs
// them complete to delete them. Destruction runs in reverse, so the context goes last.
BankingService::~BankingService() = default;

void BankingService::reloadFixtures() {
    // The folder is read in full before install opens its transaction, so a read that throws has
    // deleted nothing.
    install(BankingFixtures::readFolder(context_->dataDir() / "banking" / "fixtures"));
}

void BankingService::install(const BankingFixtureSet& fixtures) {
    // Deleting and refilling share one transaction, so other readers don't meet the tables empty
    // in between.
    context_->store().transaction([&](SqlTransaction& tx) {
        tx.exec("DELETE FROM banking_templates");
        tx.exec("DELETE FROM banking_migration_items");
        for (const BankTemplate& bank : fixtures.banks) {
            tx.exec("INSERT INTO banking_templates (provider, code, record_id, body, generation) "
                    "VALUES ($1, $2, $3, $4, 0)",
                    {bank.provider, bank.code, bank.recordId, bank.body});
        }
        // Positions follow the order of the set and start at 1, since the counter is raised before
        // use.
        std::int64_t position = 0;
        for (const std::string& item : fixtures.migrations) {
            tx.exec("INSERT INTO banking_migration_items (position, body) VALUES ($1, $2)",
                    {++position, item});
        }
    });
    files_->rebuild();
}

std::optional<HttpResponse> BankingService::olderForm(const HttpRequest& request) {
    if (request.caller.identityId.empty()) return std::nullopt;
    // Faults name paths without the "/api" part: "/api/ob/used" is compared as "/ob/used".
    const std::string path = request.path.substr(std::string("/api").size());
    // A fault with no "path" falls back to the current path and so matches whichever signed route
    // is called.
    const auto fault = context_->takeFault(request.caller.identityId, "older-form",
                                           [&](const json& f) { return f.value("path", path) == path; });
    if (!fault) return std::nullopt;
    return bankingOlderFormReply(fault->value("errorType", std::string("ObBase/UnknownError")),
                                 fault->value("message", std::string("The relay failed")));
}

void BankingService::registerWith(CloudServer& server) {
    context_->setServer(&server);
    const RouteSpec signedSpec{"banking", "banking", ErrorShape::ApiGateway, "execute-api"};
    const RouteSpec pageSpec{"banking", "banking-page", ErrorShape::Gateway, ""};
    // The stored handler outlives this function, so it copies `handler` and keeps `this`;
    // `signedSpec` is used only while registering.
    const auto relayRoute = [this, &server, &signedSpec](const char* method, const std::string& path,
                                                         std::function<HttpResponse(HttpRequest&)> handler) {
        server.addRoute(method, "/api/ob" + path, signedSpec, [this, handler](HttpRequest& request) {
            if (auto older = olderForm(request)) return *older;
            return handler(request);
        });
    };
    // Capturing these references by reference binds the owned objects, not the locals, so the
    // handlers stay valid for as long as this service lives.
    BankingRelay& relay = *relay_;
    BankingConnect& connect = *connect_;
    relayRoute("POST", "/request-to-provider", [&relay](HttpRequest& r) { return relay.listCall(r); });
    relayRoute("POST", "/request-to-provider/a", [&relay](HttpRequest& r) { return relay.oneCall(r); });
    PlaidService& plaid = *plaid_;
    relayRoute("GET", "/connections", [&relay, &plaid](HttpRequest& r) {
        // The match is exact, so a missing or differently cased Provider goes to the relay below.
        if (r.queryValue("Provider") == std::optional<std::string>("Plaid")) {
            plaid.relay().noteRequest(r);
            // The identity is read inside the guarded call, so a failure there is handled like one
            // from the connections call.
            return bankingGuarded([&] { return plaid.relay().connections(bankingIdentityOf(r)); });
        }
        return relay.connections(r);
    });
    relayRoute("DELETE", "/connections",
               [&relay](HttpRequest& r) { return relay.deleteConnection(r); });
    relayRoute("GET", "/used", [&relay](HttpRequest& r) { return relay.used(r); });
    const std::vector<std::tuple<const char*, const char*, BankingConnect::Kind>> sessions = {
        {"/session", kSaltedge, BankingConnect::Kind::Create},
        {"/session-refresh", kSaltedge, BankingConnect::Kind::Refresh},
        {"/session-reconnect", kSaltedge, BankingConnect::Kind::Reconnect},
        {"/lead-session", kSaltedgePartners, BankingConnect::Kind::Create},
        {"/lead-session-refresh", kSaltedgePartners, BankingConnect::Kind::Refresh},
        {"/lead-session-reconnect", kSaltedgePartners, BankingConnect::Kind::Reconnect},
    };
    for (const auto& [path, provider, kind] : sessions) {
        // Plain copies, because the handler outlives the table and C++17 lambdas cannot capture
        // structured bindings.
        const std::string type = provider;
        const BankingConnect::Kind k = kind;
        relayRoute("POST", path,
                   [&connect, type, k](HttpRequest& r) { return connect.session(r, type, k); });
    }
    server.addRoute("GET", "/connect/start", pageSpec,
                    [&connect](HttpRequest& r) { return connect.start(r); });
    server.addRoute("GET", "/connect/dashboard_privacy_policy", pageSpec,
                    [&connect](HttpRequest& r) { return connect.privacy(r); });
    server.addRoute("GET", "/connect/continue", pageSpec,
                    [&connect](HttpRequest& r) { return connect.proceed(r); });
    BankingFiles& files = *files_;
    server.addRoute("GET", "/ob/files/*", pageSpec, [&files](HttpRequest& r) { return files.serve(r); });
    BankingControl& control = *control_;
    for (const char* method : {"POST", "DELETE"}) {
        server.addControlRoute(method, "/banking/*", [&control, &plaid](HttpRequest& r) {
            const std::string prefix = "/control/v1/banking/plaid/";
            if (r.path.rfind(prefix, 0) == 0) {
                // Keeps the prefix's last slash: "/control/v1/banking/plaid/x" is handed on as
                // "/x".
                return plaid.control().handle(r, r.path.substr(prefix.size() - 1));
            }
            return control.handle(r);
        });
    }
    plaid.registerWith(server);
}

}  // namespace orvc
