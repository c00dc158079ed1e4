/*
 * Runs the connection list controller against scripted services and a recording delegate, and the
 * test service provider against a manual clock. A load is started with reloadData(), the run loop
 * is drained by settle(), and only then are the merged connections, the state, the error and the
 * delegate's record compared. Draining matters because the merge and the delegate calls are queued
 * on the main queue, while state transitions take effect before the call returns. Services with
 * `hold` set keep their answers until release(), which lets a test act between a request and its
 * answer.
 */
#include "app/domain/banking/providers/OBConnectionListController.h"

#include <gtest/gtest.h>

#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/providers/OBTestServiceProvider.h"
#include "app/domain/banking/providers/testing/ScriptedConnectionService.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

using testing::RecordingListDelegate;
using testing::ScriptedConnectionService;
using States = std::vector<OBConnectionListState>;

// The outcome table gives this error to one service and expects a plain Loaded with no error, so a
// user unknown to that service does not turn the whole load into a partial one.
fnd::Error customerNotFound() {
    return fnd::Error("OrvaneErrorDomain", 1, {{"ErrorType", "ObBase/CustomerNotFound"}, {"Message", "m"}});
}

// Runs queued main-queue work until none is left. Without it the merge of a load and the delegate
// calls would still be pending when the expectations run.
void settle() { fnd::RunLoop::main().runUntilIdle(); }

// Gives an empty result both for no list and for a list without connections, so a test that must
// tell the two apart checks has_value() itself.
std::vector<std::string> idsOf(const std::optional<std::vector<std::shared_ptr<OBConnection>>>& list) {
    std::vector<std::string> ids;
    if (list) {
        for (const auto& connection : *list) ids.push_back(connection->connectionId.value_or(""));
    }
    // Sorting keeps the expectations independent of the order in which the answers were merged.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Each row builds one service per answer, loads once and checks the final state, the merged ids,
// the kept error and the two delegate calls.
TEST(ConnectionListControllerTest, LoadOutcomes) {
    // When `error` is set the service is scripted with it and `ids` is ignored; otherwise an empty
    // `ids` still means a successful answer with no connections.
    struct Answer {
        std::vector<std::string> ids;  // a list of these connections
        std::optional<fnd::Error> error;  // or this error
    };
    // An empty `errorCode` requires that the controller holds no error at all after the load.
    struct OutcomeCase {
        const char* name;
        std::vector<Answer> answers;
        OBConnectionListState state;
        std::vector<std::string> connections;
        std::optional<int64_t> errorCode;
    };
    // A partial load keeps both the merged list and the error: a1 and b1 arrive, the third service
    // fails, and code 7 is reported. When all fail, the code expected is 1 from S0, not 2 from S1.
    // With no services there is nothing to wait for, yet the load must still reach Loaded instead
    // of staying in Loading.
    const std::vector<OutcomeCase> cases = {
        {"all answer", {{{"a1", "a2"}, {}}, {{"b1"}, {}}, {{}, {}}}, OBConnectionListStateLoaded,
         {"a1", "a2", "b1"}, std::nullopt},
        {"two answer, one fails", {{{"a1"}, {}}, {{"b1"}, {}}, {{}, fnd::Error("d", 7)}},
         OBConnectionListStatePartiallyLoaded, {"a1", "b1"}, 7},
        {"no customer counts as an empty list", {{{"a1"}, {}}, {{}, customerNotFound()}},
         OBConnectionListStateLoaded, {"a1"}, std::nullopt},
        {"all fail", {{{}, fnd::Error("d", 1)}, {{}, fnd::Error("d", 2)}}, OBConnectionListStateFailed,
         {}, 1},
        {"no services", {}, OBConnectionListStateLoaded, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<OBConnectionListService>> services;
        for (size_t i = 0; i < c.answers.size(); ++i) {
            // The ids S0, S1 and so on must differ, because the controller keeps only the later of
            // two services with the same id and the answers of the other would be lost.
            auto service = std::make_shared<ScriptedConnectionService>("S" + std::to_string(i));
            if (c.answers[i].error) {
                service->error = c.answers[i].error;
            } else {
                // The list is assigned even when it has no entries, so the service answers with an
                // empty list and not with nothing.
                OBConnectionListService::ConnectionList list;
                for (const auto& id : c.answers[i].ids) list.push_back(service->connection(id));
                service->list = list;
            }
            services.push_back(service);
        }
        auto controller = OBConnectionListController::make(services);
        auto delegate = std::make_shared<RecordingListDelegate>();
        controller->setDelegate(delegate);
        // Before the first load there is no list at all, which is distinct from the empty list
        // that a finished load may leave.
        EXPECT_EQ(controller->state(), OBConnectionListStateIdle);
        EXPECT_FALSE(controller->connections().has_value());
        controller->reloadData();
        settle();
        EXPECT_EQ(controller->state(), c.state);
        // This holds for the failed row too: a load in which every service fails leaves an empty
        // list, not none. idsOf() could not show the difference.
        ASSERT_TRUE(controller->connections().has_value());
        EXPECT_EQ(idsOf(controller->connections()), c.connections);
        EXPECT_EQ(controller->error().has_value(), c.errorCode.has_value());
        if (c.errorCode) {
            EXPECT_EQ(controller->error()->code, *c.errorCode);
        }
        // One call for Loading, one for the outcome.
        EXPECT_EQ(delegate->states, (States{OBConnectionListStateLoading, c.state}));
    }
}

// Each row walks a new controller from Idle along `path`, then tries `next` and checks that an
// accepted step has all its effects and a refused one has none.
TEST(ConnectionListControllerTest, TransitionsFollowTheTable) {
    struct TransitionCase {
        std::vector<OBConnectionListState> path;  // taken from Idle, every step allowed
        OBConnectionListState next;
        bool allowed;
    };
    const auto L = OBConnectionListStateLoading;
    const auto D = OBConnectionListStateLoaded;
    const auto F = OBConnectionListStateFailed;
    const auto P = OBConnectionListStatePartiallyLoaded;
    const auto I = OBConnectionListStateIdle;
    // Loaded can be reached straight from Idle, but Failed and PartiallyLoaded only by way of
    // Loading. No row lets a controller return to Idle. After a failure, Loaded is refused and
    // Loading accepted, so a retry has to pass through Loading again.
    const std::vector<TransitionCase> cases = {
        {{}, L, true},  {{}, D, true},  {{}, F, false}, {{}, P, false}, {{}, I, false},
        {{L}, L, false}, {{L}, D, true}, {{L}, F, true}, {{L}, P, true}, {{L}, I, false},
        {{D}, L, true}, {{D}, D, false}, {{D}, I, false}, {{L, F}, L, true}, {{L, F}, D, false},
        {{L, P}, L, true}, {{L, P}, F, false},
    };
    for (const auto& c : cases) {
        auto controller = OBConnectionListController::make({});
        auto delegate = std::make_shared<RecordingListDelegate>();
        controller->setDelegate(delegate);
        // Stops the test if a step of the path is refused, since `next` would then be tried from
        // the wrong state. The null `alongside` also shows that a transition needs no extra work.
        for (auto step : c.path) ASSERT_TRUE(controller->transitionToState(step, nullptr));
        const auto before = controller->state();
        bool ran = false;
        // The lambda may capture `ran` by reference because the transition is synchronous: it has
        // either run or been refused by the time the call returns.
        EXPECT_EQ(controller->transitionToState(c.next, [&] { ran = true; }), c.allowed)
            << before << " -> " << c.next;
        EXPECT_EQ(ran, c.allowed);
        EXPECT_EQ(controller->state(), c.allowed ? c.next : before);
        settle();
        // One delegate call per accepted step: the path Loading, Failed followed by an accepted
        // Loading gives 3, followed by a refused Loaded it stays at 2.
        EXPECT_EQ(delegate->states.size(), c.path.size() + (c.allowed ? 1 : 0));
    }
}

// Holding the answer keeps the controller in Loading, so the second reloadData() meets a load that
// is still running.
TEST(ConnectionListControllerTest, ASecondReloadWhileLoadingIsIgnored) {
    auto held = std::make_shared<ScriptedConnectionService>("Saltedge");
    held->hold = true;
    held->list = OBConnectionListService::ConnectionList{held->connection("c1")};
    auto controller = OBConnectionListController::make({held});
    auto delegate = std::make_shared<RecordingListDelegate>();
    controller->setDelegate(delegate);
    controller->reloadData();
    controller->reloadData();
    // Checked before the run loop is drained: the service is asked within reloadData() itself, and
    // the second call must not have asked again.
    EXPECT_EQ(held->listCalls, 1);
    held->release();
    settle();
    EXPECT_EQ(delegate->states, (States{OBConnectionListStateLoading, OBConnectionListStateLoaded}));
    // From Loaded a reload is a new load.
    controller->reloadData();
    // The count goes from 1 to 2, so the ignored reload was not remembered and run later.
    EXPECT_EQ(held->listCalls, 2);
    held->release();
    settle();
    // Two loads with two calls each, Loading and Loaded; an ignored reload adds none.
    EXPECT_EQ(delegate->states.size(), 4u);
}

// Leaves a load and a delete unanswered, destroys the controller and then lets the answers come.
TEST(ConnectionListControllerTest, AControllerGoneBeforeTheAnswersCallsNothing) {
    auto held = std::make_shared<ScriptedConnectionService>("Saltedge");
    held->hold = true;
    held->list = OBConnectionListService::ConnectionList{};
    auto delegate = std::make_shared<RecordingListDelegate>();
    auto controller = OBConnectionListController::make({held});
    controller->setDelegate(delegate);
    controller->reloadData();
    // Delivers the call for Loading while the controller still exists, so the record later holds
    // exactly that one state.
    settle();
    const auto connection = held->connection("c1");
    bool completed = false;
    // The delete is held by the service as well, so its completion is still pending when the
    // controller goes.
    controller->deleteConnection(connection, [&](bool, const std::optional<fnd::Error>&) { completed = true; });
    std::weak_ptr<OBConnectionListController> weak = controller;
    controller.reset();
    // Expiry right after the last outside reference is dropped proves that the waiting answers do
    // not own the controller. A strong capture in either callback would keep it alive here.
    EXPECT_TRUE(weak.expired());
    held->release();
    settle();
    EXPECT_EQ(delegate->states, (States{OBConnectionListStateLoading}));
    EXPECT_FALSE(completed);
}

// Two services with one delegate: deletes are checked for routing, for their effect on the list
// and for what the completion hears.
TEST(ConnectionListControllerTest, DeletesGoToTheServiceThatListedTheConnection) {
    auto saltedge = std::make_shared<ScriptedConnectionService>("Saltedge");
    auto partners = std::make_shared<ScriptedConnectionService>("SaltedgePartners");
    saltedge->list = OBConnectionListService::ConnectionList{saltedge->connection("s1"),
                                                              saltedge->connection("s2")};
    partners->list = OBConnectionListService::ConnectionList{partners->connection("p1")};
    auto controller = OBConnectionListController::make({saltedge, partners});
    auto delegate = std::make_shared<RecordingListDelegate>();
    controller->setDelegate(delegate);
    controller->reloadData();
    settle();
    ASSERT_EQ(delegate->states.size(), 2u);
    const auto listed = *controller->connections();
    // Takes the object out of the controller's own list, because a successful delete removes that
    // object and not whichever connection has the same id.
    const auto s2 = *std::find_if(listed.begin(), listed.end(),
                                  [](const auto& c) { return c->connectionId == "s2"; });

    // `calls` counts completions across the whole test, so a completion that ran twice or not at
    // all would show in the final count.
    struct Outcome {
        bool success = false;
        std::optional<fnd::Error> error;
        int calls = 0;
    } outcome;
    const auto record = [&](bool success, const std::optional<fnd::Error>& error) {
        outcome = {success, error, outcome.calls + 1};
    };
    // No settle() is needed before the checks: the scripted service answers at once, and the list
    // is already updated when the call returns.
    controller->deleteConnection(s2, record);
    EXPECT_EQ(saltedge->deleted, (std::vector<std::string>{"s2"}));
    EXPECT_TRUE(partners->deleted.empty());
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(idsOf(controller->connections()), (std::vector<std::string>{"p1", "s1"}));

    // An equal connection made by the caller is sent, but only the listed object leaves the list.
    partners->error = fnd::Error("d", 5);
    // The failing service's own error, code 5, reaches the caller, and the list stays as it was.
    controller->deleteConnection(partners->connection("p1"), record);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.error->code, 5);
    EXPECT_EQ(idsOf(controller->connections()), (std::vector<std::string>{"p1", "s1"}));

    // This controller has no service with the id Plaid, so the delete cannot be routed and must
    // end in an error made by the controller.
    auto stranger = std::make_shared<OBConnection>();
    stranger->serviceProviderId = "Plaid";
    stranger->connectionId = "x";
    controller->deleteConnection(stranger, record);
    EXPECT_FALSE(outcome.success);
    // Turns the general error back into the provider error to read its case and message.
    const auto unknown = OBPartnersProviderError::fromError(*outcome.error);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->errorCase(), OBPartnersProviderError::Case::unknown);
    EXPECT_EQ(unknown->message(), "Unknown service provider");
    EXPECT_EQ(outcome.calls, 3);
    // A delete may be given no completion; the controller must not call the null function.
    controller->deleteConnection(saltedge->connection("s1"), nullptr);
    settle();
    // Still Loaded with the two calls of the first load, so none of the deletes caused a
    // transition.
    EXPECT_EQ(controller->state(), OBConnectionListStateLoaded);
    EXPECT_EQ(delegate->states.size(), 2u);
}

// The test provider on the run loop's clock.
class TestServiceProviderTest : public ::testing::Test {
protected:
    // Time then moves only when a test advances it, so the provider's delay costs no real waiting.
    void SetUp() override { fnd::Clock::install(clock_); }
    // Ten seconds is well past the provider's two-second delay, so no timed answer is left over
    // for the next test. This has to happen before the manual clock is taken out.
    void TearDown() override {
        clock_->advance(10);
        settle();
        fnd::Clock::install(nullptr);
    }
    // Advancing makes timed work due, and draining the run loop lets it run; both are needed
    // before an answer is heard.
    void pass(double seconds) {
        clock_->advance(seconds);
        settle();
    }
    std::shared_ptr<fnd::ManualClock> clock_ = std::make_shared<fnd::ManualClock>();
};

// Records each answer as text, so that order, kind and count are compared together.
TEST_F(TestServiceProviderTest, AnswersAfterTwoSecondsAsItsSwitchSays) {
    OBTestServiceProvider provider;
    EXPECT_EQ(provider.serviceProviderId(), "FailedServiceProvider");
    EXPECT_FALSE(provider.isFailed());
    std::vector<std::string> heard;
    const auto list = [&](const std::optional<OBConnectionListService::ConnectionList>& connections,
                          const std::optional<fnd::Error>& error) {
        EXPECT_TRUE(fnd::isMainThread());
        // `error` is read only when there is no list, relying on the rule that an answer carries
        // one or the other.
        heard.push_back(connections ? "list " + std::to_string(connections->size())
                                    : "error " + error->localizedDescription());
    };
    const auto removal = [&](bool success, const std::optional<fnd::Error>& error) {
        heard.push_back(success ? "deleted" : "refused " + error->localizedDescription());
    };
    provider.connectionListWithCompletionHandler(list);
    provider.deleteConnectionWithId("any", removal);
    // The two steps bracket the delay: nothing at 1.99 seconds, both answers at 2.01.
    pass(1.99);
    EXPECT_TRUE(heard.empty());
    pass(0.02);
    EXPECT_EQ(heard, (std::vector<std::string>{"list 0", "deleted"}));

    provider.setFailed(true);
    provider.connectionListWithCompletionHandler(list);
    provider.deleteConnectionWithId("any", removal);
    pass(2.01);
    ASSERT_EQ(heard.size(), 4u);
    // Cutting off "error " (6 characters) and "refused " (8) leaves the descriptions, which must
    // be the same for a failed list and a failed delete.
    EXPECT_EQ(heard[2].substr(6), heard[3].substr(8));
    EXPECT_NE(heard[2].find("serviceProviderId"), std::string::npos);

    // Failing is a switch and not a final state: once it is off again the provider answers with an
    // empty list.
    provider.setFailed(false);
    provider.connectionListWithCompletionHandler(list);
    pass(2.01);
    EXPECT_EQ(heard.back(), "list 0");
}

}  // namespace
}  // namespace orv
