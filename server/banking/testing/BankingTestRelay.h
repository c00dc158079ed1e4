/*
 * Brings up a test server with the identity, object, push, sync and banking services on one store,
 * and gives tests the calls to drive them. Setup builds the services in order of dependence,
 * registers their routes and then starts the server; teardown stops it before releasing anything.
 * Signed calls and page reads run curl as a separate process and cut its output back into status
 * and text. The other helpers build on these two to open sessions, connect and poll connections,
 * while control calls go through the test server's own client.
 */
#pragma once

// Test support: the relay on one store back end beside the identity pool (test logins), the
// object store, push delivery and the sync service, with calls signed by curl --aws-sigv4 (never
// by the server's code) and their replies kept as the raw text the server sent, so that python3
// can read the same bytes.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "server/banking/BankingService.h"
#include "server/common/testing/TestServer.h"
#include "server/identity/IdentityService.h"
#include "server/objects/ObjectService.h"
#include "server/push/PushService.h"
#include "server/store/SqlStore.h"
#include "server/store/testing/StoreFixture.h"
#include "server/sync/SyncService.h"
#include "server/sync/testing/SyncTestClient.h"

namespace orvc::testing {

// Shared by the identity service and the test clients, which must name the same pool for a login
// to work.
inline constexpr const char* kBankingPool = "local-1:00000000-0000-4000-8000-0000000000b1";

// A reply of the relay: the envelope as the sync tests read it, and the text it came as.
struct RelayReply : SyncTestReply {
    std::string text;
    // Answers "" both for another kind of error and for a provider error that carries no class, so
    // a test comparing with a class name fails plainly instead of throwing.
    std::string providerErrorClass() const {
        if (errorType() != "ObBase/ProviderError") return "";
        return body["Error"].contains("ProviderError") ? body["Error"]["ProviderError"].value("class", "")
                                                       : "";
    }
};

// The test parameter names the store back end, so a suite built on this class runs unchanged on
// each one it is instantiated with.
class BankingTestRelay : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        backend_ = std::make_unique<BackendStore>(GetParam());
        if (!backend_->available()) {
            // The skip returns from SetUp at once, leaving the services and client_ null; TearDown
            // checks for the same condition.
            GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
        }
        SqlStore& store = backend_->store();
        ServerClock& clock = test_.server().clock();
        IdentityPoolSettings identity;
        identity.poolId = kBankingPool;
        identity.allowTestLogins = true;
        identity_ = std::make_unique<IdentityService>(store, clock, identity, test_.dataDir());
        identity_->registerWith(test_.server());
        objects_ = std::make_unique<ObjectService>(store, clock, test_.dataDir(),
                                                   std::vector<std::string>{"orvane-banking-test"});
        objects_->registerWith(test_.server());
        push_ = std::make_unique<PushService>(store, clock);
        push_->registerWith(test_.server());
        SyncPeers peers;
        // The sync service is handed plain pointers, so objects_ and push_ have to exist before it
        // and be released after it.
        peers.objects = objects_.get();
        peers.bucket = "orvane-banking-test";
        peers.push = push_.get();
        peers.dataDir = test_.dataDir();
        sync_ = std::make_unique<SyncService>(store, clock, SyncSettings{}, peers);
        sync_->registerWith(test_.server());
        // plaidSettings() is virtual and is called here rather than in a constructor, so a derived
        // fixture's override takes effect.
        banking_ = std::make_unique<BankingService>(store, clock, test_.dataDir(), push_.get(),
                                                    plaidSettings());
        banking_->registerWith(test_.server());
        // Starts after the last service has registered, so no request can arrive while routes are
        // still being added.
        test_.start();
        client_ = std::make_unique<SyncTestClient>(test_, kBankingPool);
    }
    void TearDown() override {
        // After a skipped SetUp the server was never started and there is nothing to stop.
        if (!backend_ || !backend_->available()) return;
        // Route handlers refer to the services, so the server must have stopped and finished
        // before the first of them is destroyed.
        test_.server().stop();
        test_.server().wait();
        // Released in reverse order of creation: banking_ and sync_ point to push_, sync_ also
        // points to objects_, and the services use the store that backend_ owns.
        banking_.reset();
        sync_.reset();
        push_.reset();
        objects_.reset();
        identity_.reset();
        backend_.reset();
    }

    // The Plaid side's settings the relay is made with.
    virtual PlaidSettings plaidSettings() const { return {}; }

    SqlStore& store() { return backend_->store(); }
    // A push device's token, signed in to the sync service as `deviceId` of `user`.
    std::string deviceOf(const SyncTestUser& user, const std::string& deviceId) {
        const auto made = test_.client()->Post("/push/v1/devices", "", "application/json");
        const std::string token = nlohmann::json::parse(made->body)["token"];
        SyncTestClient(test_, kBankingPool)
            .call(user, "POST", "/api/sync/signin",
                  {{"CognitoUserId", user.subject},
                   {"Device", {{"Id", deviceId}, {"Name", deviceId}, {"Type", "Linux"}, {"PushToken", token}}}});
        return token;
    }
    // The pushes waiting for each device: token → payloads.
    std::map<std::string, std::vector<nlohmann::json>> waitingPushes() {
        std::map<std::string, std::vector<nlohmann::json>> pushes;
        store().transaction([&](SqlTransaction& tx) {
            // Cleared inside the body so that running the transaction again would not add the same
            // payloads twice.
            pushes.clear();
            // Sorting by seq within a token keeps each device's payloads in the order of their
            // sequence numbers.
            for (const SqlRow& row : tx.query("SELECT token, payload FROM push_pending ORDER BY token, seq")) {
                pushes[sqlText(row[0])].push_back(nlohmann::json::parse(sqlText(row[1])));
            }
        });
        return pushes;
    }
    SyncTestUser login(const std::string& subject) { return client_->login(subject); }

    // A signed call of the relay ("/ob/..." under "/api"); an empty user sends it unsigned.
    RelayReply call(const SyncTestUser* user, const std::string& method, const std::string& path,
                    const nlohmann::json& body = nullptr) {
        std::string line = "-X " + method +
                           " -H 'Content-Type: application/json' -H 'X-App-Version: 2.4' "
                           "-H 'X-App-Platform: iOS' ";
        if (user != nullptr) {
            // curl computes the signature itself, for region local-1 and the service name
            // execute-api, the name the signed Plaid routes are declared with. The session token
            // travels as a header of its own beside the key pair.
            line += "--aws-sigv4 'aws:amz:local-1:execute-api' --user " +
                    shellQuote(user->accessKeyId + ":" + user->secretKey) + " -H " +
                    shellQuote("x-amz-security-token: " + user->sessionToken) + " ";
        }
        std::filesystem::path file;
        // A null body sends no data at all, while an empty object is sent as "{}".
        if (!body.is_null()) {
            // The counter gives each body a file name of its own within the process.
            static std::atomic<int> counter{0};
            file = test_.dataDir() / ("relay-body-" + std::to_string(++counter));
            // The stream is a temporary, closed at the end of this statement, so the file is
            // complete before curl opens it. Passing a file with --data-binary also keeps the JSON
            // bytes exactly as dumped.
            std::ofstream(file, std::ios::binary) << body.dump();
            line += "--data-binary @" + shellQuote(file.string()) + " ";
        }
        const std::string out = test_.curl(line + shellQuote(test_.url() + "/api" + path)).out;
        if (!file.empty()) std::filesystem::remove(file);
        RelayReply reply;
        // The status stands on the last line of the output, so the split is made from the end:
        // `{"Status":0}`, a newline and `200` give status 200 and the JSON as text, even when the
        // text has line breaks of its own.
        const size_t newline = out.rfind('\n');
        reply.status = std::stoi(out.substr(newline + 1));
        reply.text = out.substr(0, newline);
        // Parsing without exceptions turns a reply that is not JSON into a discarded value, so a
        // test can still look at its status and text.
        reply.body = nlohmann::json::parse(reply.text, nullptr, false);
        return reply;
    }
    RelayReply provider(const SyncTestUser& user, const std::string& type, const std::string& call,
                        const nlohmann::json& parameters = nullptr, bool one = true) {
        nlohmann::json body = {{"Provider", type}, {"APIRequest", call}};
        if (!parameters.is_null()) body["Parameters"] = parameters;
        // `this->` is needed because the parameter `call` hides the method of the same name.
        return this->call(&user, "POST", one ? "/ob/request-to-provider/a" : "/ob/request-to-provider",
                          body);
    }
    // A session call with the parameters the app sends for a new connection of `code`.
    RelayReply session(const SyncTestUser& user, const std::string& path, const std::string& code,
                       const std::string& returnTo = "orvane-se://localhost") {
        return call(&user, "POST", path,
                    {{"Parameters",
                      {{"consent", {{"scopes", {"account_details", "transactions_details"}}}},
                       {"attempt", {{"return_to", returnTo}, {"locale", "en"}}},
                       {"provider_code", code},
                       {"disable_provider_search", true},
                       {"skip_provider_select", true},
                       {"daily_refresh", false},
                       {"return_connection_id", true},
                       {"provider_modes", {"oauth", "web", "api"}},
                       {"include_fake_providers", false},
                       {"return_error_class", true}}}});
    }
    RelayReply refreshSession(const SyncTestUser& user, const std::string& path,
                              const std::string& connectionId,
                              const std::string& returnTo = "orvane-se://localhost") {
        // Forwards to the pointer form, where a null user makes the call unsigned.
        return refreshSession(&user, path, connectionId, returnTo);
    }
    // The same, unsigned for no user.
    RelayReply refreshSession(const SyncTestUser* user, const std::string& path,
                              const std::string& connectionId,
                              const std::string& returnTo = "orvane-se://localhost") {
        return call(user, "POST", path,
                    {{"Parameters",
                      {{"connection_id", connectionId},
                       {"attempt", {{"return_to", returnTo}, {"locale", "en"}}},
                       {"daily_refresh", false},
                       {"return_connection_id", true},
                       {"include_fake_providers", false},
                       {"return_error_class", true}}}});
    }
    // GET of an address with a plain client that follows nothing: status, Location and body.
    struct PageReply {
        int status = 0;
        std::string location;
        std::string body;
    };
    PageReply page(const std::string& url) {
        // Leaves out curl's option to follow redirects, because the Location of a 302 is what
        // callers want to read. The -w format adds the status and the Location as two lines after
        // the body, and errors from curl itself land in the same output.
        const std::string out = runCommand("curl -sS --max-time 10 --cacert " +
                                           shellQuote(test_.caFile()) +
                                           " -w '\\n%{http_code}\\n%header{location}' " + shellQuote(url) + " 2>&1")
                                    .out;
        PageReply reply;
        // Cut from the end, so line breaks in the body do no harm. For the body `hi` with status
        // 302 and Location `/next`, the output is `hi`, `302` and `/next` on three lines: `second`
        // is the break before `/next`, `first` the one before `302`. Without a Location the last
        // line is empty.
        const size_t second = out.rfind('\n');
        const size_t first = out.rfind('\n', second - 1);
        reply.location = out.substr(second + 1);
        reply.status = std::stoi(out.substr(first + 1, second - first - 1));
        reply.body = out.substr(0, first);
        return reply;
    }
    // The query value `name` of an address ("" without one).
    static std::string queryOf(const std::string& url, const std::string& name) {
        const size_t q = url.find('?');
        if (q == std::string::npos) return "";
        // When a name occurs more than once, the first value in the parsed order is answered.
        for (const auto& [key, value] : parseQuery(url.substr(q + 1))) {
            if (key == name) return value;
        }
        return "";
    }
    // A new connection of `code` through a session, the page and its callback; answers its id.
    std::string connect(const SyncTestUser& user, const std::string& code,
                        const std::string& path = "/ob/session") {
        const RelayReply made = session(user, path, code);
        EXPECT_EQ(made.body["Status"], 0) << made.text;
        // Opening the session's redirect address stands in for the user's browser; the 302 it
        // answers carries the new connection's id in its query.
        const PageReply back = page(made.response().value("RedirectURL", ""));
        EXPECT_EQ(back.status, 302) << back.body;
        return queryOf(back.location, "connection_id");
    }
    // "Connection/Show" until its attempt is finished (or `limit` calls); answers the last data.
    nlohmann::json showUntilDone(const SyncTestUser& user, const std::string& type,
                                 const std::string& id, int limit = 20) {
        nlohmann::json data;
        for (int i = 0; i < limit; ++i) {
            data = provider(user, type, "Connection/Show", {{"connection_id", id}}).response()["data"];
            const auto& attempt = data["last_attempt"];
            // An attempt is finished once either time is set, whether it succeeded or failed, so
            // callers must check which. The polls follow each other without a pause, and after
            // `limit` calls the last data is returned even if the attempt is still open.
            if (!attempt["success_at"].is_null() || !attempt["fail_at"].is_null()) break;
        }
        return data;
    }
    // Prefixes the path with "/banking", so callers name just the part below it, such as
    // "/plaid/item".
    httplib::Result control(const std::string& method, const std::string& path,
                            const nlohmann::json& body = nlohmann::json::object()) {
        return test_.control(method, "/banking" + path, body.dump());
    }

    // Declared first, so the server, its clock and its data folder exist before SetUp needs them
    // and are destroyed after the members below.
    TestServer test_;
    std::unique_ptr<BackendStore> backend_;
    std::unique_ptr<IdentityService> identity_;
    std::unique_ptr<ObjectService> objects_;
    std::unique_ptr<PushService> push_;
    std::unique_ptr<SyncService> sync_;
    std::unique_ptr<BankingService> banking_;
    std::unique_ptr<SyncTestClient> client_;
};

}  // namespace orvc::testing
