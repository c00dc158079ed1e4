#pragma once

// Test support: calls to the banking relay of a running orvane-cloud, and the Connect page
// followed as a browser would.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "app/domain/banking/saltedge/api/OBSaltedgeSessionParams.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "server/store/testing/StoreFixture.h"

namespace orv::testing {

// A new connection's session as the direct provider sends it: {"Parameters": the session's
// dictionary} to "/ob/session".
class NewConnectionSession : public OVAPIRequest {
public:
    explicit NewConnectionSession(std::string bankCode) : bankCode_(std::move(bankCode)) {}
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/ob/session"; }
    fnd::Value::Dictionary parameters() const override {
        const OBSaltedgeSessionParams params(
            OBSaltedgeConsentParams({"account_details", "transactions_details"}, std::nullopt, std::nullopt,
                                    std::nullopt),
            OBSaltedgeAttemptParams("orvane-se://localhost", "en"), std::nullopt, bankCode_, std::nullopt, true,
            true, false, true, std::vector<std::string>{"oauth", "web", "api"}, false, true, std::nullopt);
        return {{"Parameters", params.dictionary()}};
    }

private:
    std::string bankCode_;
};


// What a command printed on its standard output.
using fnd::testing::commandOutput;

inline std::shared_ptr<OVAPIResponse> sendToRelay(OVAPIClientProtocol& client,
                                                  std::shared_ptr<OVAPIRequestProtocol> request) {
    auto promise = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
    auto future = promise->get_future();
    client.sendRequest(std::move(request),
                       [promise](const std::shared_ptr<OVAPIResponse>& reply) { promise->set_value(reply); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the relay did not answer";
        return nullptr;
    }
    return future.get();
}

// Opens the session's Connect page (a redirect page) and answers the connection id of the
// callback; empty when the session or the page failed.
inline std::string connectThroughPage(const fnd::testing::CloudServerProcess& server,
                                      OVAPIClientProtocol& client,
                                      std::shared_ptr<OVAPIRequestProtocol> session) {
    const auto reply = sendToRelay(client, std::move(session));
    if (!reply || reply->isFailed() || !reply->responseJSON()) {
        ADD_FAILURE() << "no session";
        return "";
    }
    const std::string page = reply->responseJSON()->stringForKey("RedirectURL").value_or("");
    const std::string location = commandOutput("curl -s -o /dev/null -w '%{redirect_url}' --cacert '" +
                                               server.caFile() + "' '" + page + "'");
    const auto query = location.substr(location.find('?') + 1);
    for (size_t start = 0; start < query.size();) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string item = query.substr(start, end - start);
        if (item.starts_with("connection_id=")) return item.substr(14);
        start = end + 1;
    }
    ADD_FAILURE() << "no connection in " << location;
    return "";
}

// Starts orvane-cloud on the store named ("sqlite", or "postgresql" when
// ORVANE_TEST_POSTGRES_URI is set; the test is skipped otherwise).
inline void startRelayServer(const std::string& storeName, std::unique_ptr<orvc::testing::BackendStore>& store,
                             std::unique_ptr<fnd::testing::CloudServerProcess>& server) {
    std::vector<std::string> arguments;
    if (storeName == "postgresql") {
        if (orvc::testing::testPostgresUri().empty()) {
            GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
        }
        store = std::make_unique<orvc::testing::BackendStore>("postgresql");
        ASSERT_TRUE(store->available());
        arguments = {"--store", store->uri()};
    }
    server = std::make_unique<fnd::testing::CloudServerProcess>(arguments);
    ASSERT_FALSE(server->url().empty()) << server->startError();
}

// A running orvane-cloud on the store the parameter names ("sqlite", or "postgresql" when
// ORVANE_TEST_POSTGRES_URI is set; skipped otherwise).
class RelayTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { startRelayServer(GetParam(), store_, server_); }
    void TearDown() override {
        fnd::RunLoop::main().runUntilIdle();
        server_.reset();
        store_.reset();
    }

    std::unique_ptr<orvc::testing::BackendStore> store_;
    std::unique_ptr<fnd::testing::CloudServerProcess> server_;
};

}  // namespace orv::testing
