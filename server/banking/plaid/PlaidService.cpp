/*
 * Builds the Plaid relay, its Link pages and its control object over one shared context, installs
 * the institutions read from the fixture folder, and binds the HTTP routes to them. Signed POST
 * calls go to the relay, which notes the request and then answers it, while page GETs go to the
 * Link object. Construction installs the fixtures once, and a reload repeats that step through a
 * callback handed to the control object.
 */
#include "server/banking/plaid/PlaidService.h"

#include "server/banking/BankingContext.h"
#include "server/banking/BankingFiles.h"
#include "server/banking/plaid/PlaidControl.h"
#include "server/banking/plaid/PlaidFixtures.h"
#include "server/banking/plaid/PlaidLink.h"
#include "server/common/CloudServer.h"
#include "server/store/SqlStore.h"

namespace orvc {

// relay_ is built first, following the order in which the class declares its members, because
// link_ and control_ are both given *relay_.
PlaidService::PlaidService(BankingContext& context, BankingFiles& files, PlaidSettings settings)
    : context_(context),
      files_(files),
      relay_(std::make_unique<PlaidRelay>(context, files, std::move(settings))),
      link_(std::make_unique<PlaidLink>(context, *relay_)),
      control_(std::make_unique<PlaidControl>(context, *relay_, [this] { reloadFixtures(); })) {
    const auto folder = context_.dataDir() / "banking" / "fixtures" / "plaid";
    // An existing folder is left as it is, so fixtures edited there outlast a restart.
    if (!std::filesystem::exists(folder)) PlaidFixtures::writeShipped(folder, false);
    reloadFixtures();
}

// Defaulted here, where PlaidLink and PlaidControl are complete types: the header merely declares
// them, and unique_ptr cannot delete an incomplete type.
PlaidService::~PlaidService() = default;

void PlaidService::reloadFixtures() {
    // Reading comes before the transaction, so a folder that fails to parse throws with the
    // installed institutions untouched.
    const auto institutions =
        PlaidFixtures::readFolder(context_.dataDir() / "banking" / "fixtures" / "plaid");
    context_.store().transaction([&](SqlTransaction& tx) { PlaidFixtures::install(tx, institutions); });
    files_.rebuild();
}

void PlaidService::registerWith(CloudServer& server) {
    const RouteSpec signedSpec{"banking", "banking", ErrorShape::ApiGateway, "execute-api"};
    const RouteSpec pageSpec{"banking", "banking-page", ErrorShape::Gateway, ""};
    // Capturing this local by reference binds the handlers to the relay object itself, so they
    // stay valid after this call returns but not after the service is destroyed.
    PlaidRelay& relay = *relay_;
    // Each signed call is noted with what it carried before it is answered.
    server.addRoute("POST", "/api/ob/plaid/access", signedSpec, [&relay](HttpRequest& r) {
        relay.noteRequest(r);
        return relay.access(r);
    });
    server.addRoute("POST", "/api/ob/plaid/access/a", signedSpec, [&relay](HttpRequest& r) {
        relay.noteRequest(r);
        return relay.exchange(r);
    });
    server.addRoute("POST", "/api/ob/plaid/request-to-provider", signedSpec, [&relay](HttpRequest& r) {
        relay.noteRequest(r);
        return relay.listCall(r);
    });
    server.addRoute("POST", "/api/ob/plaid/request-to-provider/a", signedSpec, [&relay](HttpRequest& r) {
        relay.noteRequest(r);
        return relay.oneCall(r);
    });
    PlaidLink& link = *link_;
    const std::string base = PlaidLink::kBase;
    server.addRoute("GET", base + "link.html", pageSpec, [&link](HttpRequest& r) { return link.linkPage(r); });
    server.addRoute("GET", base + "select", pageSpec, [&link](HttpRequest& r) { return link.select(r); });
    server.addRoute("GET", base + "oauth", pageSpec, [&link](HttpRequest& r) { return link.oauth(r); });
    server.addRoute("GET", base + "credentials", pageSpec,
                    [&link](HttpRequest& r) { return link.credentials(r); });
    server.addRoute("GET", base + "done", pageSpec, [&link](HttpRequest& r) { return link.done(r); });
    server.addRoute("GET", "/oauth-bank/authorize", pageSpec,
                    [&link](HttpRequest& r) { return link.bankAuthorize(r); });
    server.addRoute("GET", "/connect/plaid/", pageSpec,
                    [&link](HttpRequest& r) { return link.redirectPage(r); });
}

}  // namespace orvc
