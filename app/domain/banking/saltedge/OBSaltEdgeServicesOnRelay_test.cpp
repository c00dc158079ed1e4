/*
 * Runs the Salt Edge connection services and the list controller against a real relay process.
 * Connections are first made through a session and its Connect page, then listed through the
 * controller and, in one test, deleted, with the result checked both in the controller and at the
 * relay. Reloads are awaited by running the main run loop, while single service calls block on a
 * promise. The tests repeat for each store the relay can use.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/domain/banking/providers/OBTestServiceProvider.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIUsedRequest.h"
#include "app/domain/banking/providers/testing/ScriptedConnectionService.h"
#include "app/domain/banking/saltedge/OBSaltEdgeCommonServiceProvider.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "server/store/testing/StoreFixture.h"

namespace orv {
namespace {

// A Connect-page session of the relay, as the Salt Edge providers will ask for one (the session
// requests themselves belong to the providers): the bank and the app's callback address.
class RelaySessionRequest : public OVAPIRequest {
public:
    // The path decides which kind of session is asked for: the tests use "/ob/session" for direct
    // connections and "/ob/lead-session" for Partners ones.
    RelaySessionRequest(std::string path, std::string bankCode)
        : path_(std::move(path)), bankCode_(std::move(bankCode)) {}
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return path_; }
    fnd::Value::Dictionary parameters() const override {
        return {{"Parameters",
                 fnd::Value::dictionary(
                     {{"provider_code", bankCode_},
                      {"attempt", fnd::Value::dictionary({{"return_to", "orvane-se://localhost"},
                                                          {"locale", "en"}})},
                      {"return_connection_id", true}})}};
    }

private:
    std::string path_;
    std::string bankCode_;
};

using testing::sendToRelay;

// The controller's states as it tells them, and whether it has settled.
using States = std::vector<OBConnectionListState>;

class SaltEdgeServicesOnRelayTest : public testing::RelayTest {
protected:
    testing::CloudTestUser user(const std::string& subject) { return testing::cloudTestUser(*server_, subject); }

    // A new connection of `bankCode` through a session and its Connect page; its id.
    std::string connect(const testing::CloudTestUser& who, const std::string& path,
                        const std::string& bankCode) {
        // The returned id is what the tests later look for in the lists, so an empty one means the
        // set-up did not work.
        return testing::connectThroughPage(*server_, *who.client,
                                           std::make_shared<RelaySessionRequest>(path, bankCode));
    }

    // The relay's connections of one service, asked through the service itself.
    std::vector<std::string> relayConnections(OBConnectionListService& service) {
        // The callback captures this local by reference, which holds because the function does not
        // return before the value is set. The wait blocks the calling thread, so the reply must
        // not depend on that thread's run loop.
        std::promise<std::vector<std::string>> promise;
        service.connectionListWithCompletionHandler(
            [&](const std::optional<OBConnectionListService::ConnectionList>& list,
                const std::optional<fnd::Error>&) {
                std::vector<std::string> ids;
                // A failed request ends up as an empty list here, so an empty result alone does
                // not prove that the relay has no connections.
                for (const auto& connection : list.value_or(OBConnectionListService::ConnectionList{})) {
                    ids.push_back(connection->connectionId.value_or(""));
                }
                // Sorted so that comparisons do not depend on the order in which the relay lists
                // them.
                std::sort(ids.begin(), ids.end());
                promise.set_value(ids);
            });
        return promise.get_future().get();
    }

};

// Three services feed one controller, two that work and one that fails. The test follows the list
// through loading, one delete and a repeated delete, and checks that the failing service spoils
// neither the others' connections nor the delete.
TEST_P(SaltEdgeServicesOnRelayTest, AListOverBothSourcesAndAFailingServiceIsPartlyLoadedAndDeletesAtTheRelay) {
    const auto alice = user("alice-bank3");
    const std::string direct1 = connect(alice, "/ob/session", "fakebank_three_xf");
    const std::string direct2 = connect(alice, "/ob/session", "fakebank_partial_xf");
    const std::string partner = connect(alice, "/ob/lead-session", "partnerbank_xf");
    // Stops early when a connection could not be made, because the lookups by id below rely on all
    // three.
    ASSERT_FALSE(direct1.empty() || direct2.empty() || partner.empty());

    auto saltedge = std::make_shared<OBSaltEdgeServiceProvider>(alice.client);
    auto partners = std::make_shared<OBSaltEdgePartnersServiceProvider>(alice.client);
    auto failing = std::make_shared<OBTestServiceProvider>();
    failing->setFailed(true);
    auto controller = OBConnectionListController::make({saltedge, partners, failing});
    auto delegate = std::make_shared<testing::RecordingListDelegate>();
    controller->setDelegate(delegate);
    controller->reloadData();
    // The delegate is told of changes while the main run loop runs, so the test drives the loop
    // until two states have arrived or the time limit of 30 is reached.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->states.size() >= 2; }, 30));
    // Partly loaded, not failed: two services delivered and one did not, and the controller keeps
    // the error beside the connections.
    EXPECT_EQ(delegate->states, (States{OBConnectionListStateLoading, OBConnectionListStatePartiallyLoaded}));
    ASSERT_TRUE(controller->error().has_value());
    EXPECT_NE(controller->error()->localizedDescription().find("serviceProviderId"), std::string::npos);

    // Keyed by id because the order across services is not part of what is tested.
    std::map<std::string, std::shared_ptr<OBConnection>> byId;
    const auto listed = controller->connections().value_or(std::vector<std::shared_ptr<OBConnection>>{});
    for (const auto& connection : listed) {
        byId[connection->connectionId.value_or("")] = connection;
    }
    // 2 direct connections and 1 Partners one. An ASSERT, since `at` below would throw on an
    // absent id.
    ASSERT_EQ(byId.size(), 3u);
    EXPECT_EQ(byId.at(direct1)->serviceProviderId, "Saltedge");
    EXPECT_EQ(byId.at(direct1)->bankCode, "fakebank_three_xf");
    EXPECT_EQ(byId.at(direct1)->bankName, "Fake Three Accounts Bank");
    EXPECT_EQ(byId.at(direct2)->bankCode, "fakebank_partial_xf");
    EXPECT_EQ(byId.at(partner)->serviceProviderId, "SaltedgePartners");
    EXPECT_EQ(byId.at(partner)->bankCode, "partnerbank_xf");

    // Marks the end of the request log before the delete, so that the earlier list requests to the
    // same path are not counted.
    const long long since = server_->requestLogEnd();
    std::promise<bool> deleted;
    controller->deleteConnection(byId.at(direct1), [&](bool success, const std::optional<fnd::Error>& error) {
        EXPECT_FALSE(error.has_value());
        deleted.set_value(success);
    });
    // Blocks without running the main run loop, so this relies on the completion arriving without
    // it.
    EXPECT_TRUE(deleted.get_future().get());
    // One request in all: the delete went to a single service and no reload of the list followed.
    // This has to be checked before the relay is asked for its lists below, as those requests use
    // the same path.
    EXPECT_EQ(server_->requestsTo("/api/ob/connections", since), 1);
    // The deleted connection leaves the loaded list at once, 3 - 1 = 2, while the state still
    // reflects the failed service.
    EXPECT_EQ(controller->connections()->size(), 2u);
    EXPECT_EQ(controller->state(), OBConnectionListStatePartiallyLoaded);
    // Asks the relay afresh, so this shows that the connection is gone there and not just in the
    // controller's list.
    EXPECT_EQ(relayConnections(*saltedge), (std::vector<std::string>{direct2}));
    EXPECT_EQ(relayConnections(*partners), (std::vector<std::string>{partner}));

    // Deleting it again: the relay knows it no more, and the list keeps what it has.
    auto gone = std::make_shared<OBConnection>();
    // The service id sends the delete to the direct service again, although the controller's list
    // no longer holds this connection.
    gone->serviceProviderId = "Saltedge";
    gone->connectionId = direct1;
    std::promise<bool> again;
    controller->deleteConnection(gone, [&](bool success, const std::optional<fnd::Error>& error) {
        EXPECT_TRUE(error.has_value());
        again.set_value(success);
    });
    EXPECT_FALSE(again.get_future().get());
    // A failed delete must not remove anything: the count stays at 2.
    EXPECT_EQ(controller->connections()->size(), 2u);

    // The relay reports the Partners provider as used.
    const auto used = std::dynamic_pointer_cast<OVOnlineBankingAPIUsedResponse>(
        sendToRelay(*alice.client, std::make_shared<OVOnlineBankingAPIUsedRequest>("SaltedgePartners")));
    ASSERT_TRUE(used);
    EXPECT_TRUE(used->used());
}

// Having no connections is a normal state, not a failure: both services answer without an error
// and the controller ends fully loaded with an empty list.
TEST_P(SaltEdgeServicesOnRelayTest, AUserWithoutACustomerSeesAnEmptyLoadedList) {
    const auto bob = user("bob-bank3");
    auto controller = OBConnectionListController::make({std::make_shared<OBSaltEdgeServiceProvider>(bob.client),
                                                        std::make_shared<OBSaltEdgePartnersServiceProvider>(bob.client)});
    auto delegate = std::make_shared<testing::RecordingListDelegate>();
    controller->setDelegate(delegate);
    controller->reloadData();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->states.size() >= 2; }, 30));
    EXPECT_EQ(delegate->states, (States{OBConnectionListStateLoading, OBConnectionListStateLoaded}));
    // Dereferenced on purpose: after a successful load there has to be a list, even if it is
    // empty.
    EXPECT_TRUE(controller->connections()->empty());
    EXPECT_FALSE(controller->error().has_value());

    const auto used = std::dynamic_pointer_cast<OVOnlineBankingAPIUsedResponse>(
        sendToRelay(*bob.client, std::make_shared<OVOnlineBankingAPIUsedRequest>("Saltedge")));
    ASSERT_TRUE(used);
    // The counterpart of the first test, where a user with a Partners connection got true.
    EXPECT_FALSE(used->used());
}

// Each of the two tests runs once per store, four runs in all, so that the behaviour is shown not
// to depend on the database behind the relay.
INSTANTIATE_TEST_SUITE_P(Stores, SaltEdgeServicesOnRelayTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
