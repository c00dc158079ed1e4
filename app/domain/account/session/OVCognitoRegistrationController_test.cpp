/*
 * Runs the registration controller against a real user pool client whose endpoint is a loopback
 * server, so the tests can check both what the caller is told and what goes over the wire. The
 * fixture answers each request with `reply`, and `registerUser` turns the asynchronous call into a
 * blocking one that also records whether the answer came before the call returned. Two further
 * tests cover the folding of task states and the identity provider's logins while nobody is signed
 * in.
 */
#include "app/domain/account/session/OVCognitoRegistrationController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <future>

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/account/session/OVTaskCompletionState.h"
#include "app/domain/sync/cloud/api/OVIdentityProviderManager.h"
#include "platform/aws/CognitoIdentityUserPool.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"

namespace orv {
namespace {

using fnd::testing::LoopbackHTTPServer;
using nlohmann::json;

struct RegistrationOutcome {
    std::optional<std::string> userId;
    std::optional<fnd::Error> error;
    bool answeredAtOnce = false;
};

// A user pool over a stand-in that answers SignUp with `reply`.
class RegistrationTest : public ::testing::Test {
protected:
    RegistrationTest() {
        // The handler reads `reply` at the time of each request, so a test can replace it after
        // the fixture is built and before it registers.
        server.setRequestHandler([this](const LoopbackHTTPServer::Request&) { return reply; });
        pool = std::make_shared<aws::CognitoIdentityUserPool>(
            aws::RegionType::Local1,
            aws::CognitoIdentityUserPoolConfiguration{"client-1", "", "local-1_abc"},
            aws::ServiceEndpoint{server.baseURL(), ""}, fnd::Keychain(folder / "keychain.plist"));
    }
    ~RegistrationTest() override {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    RegistrationOutcome registerUser(const OVCognitoAttributes& attributes, const std::string& password) {
        OVCognitoRegistrationController controller(pool);
        // Shared, because a `std::function` must be copyable and a promise is not; the
        // completion's copies all point to this one.
        auto promise = std::make_shared<std::promise<RegistrationOutcome>>();
        auto future = promise->get_future();
        std::atomic<bool> returned{false};
        std::atomic<bool> atOnce{false};
        controller.registerUserWithAttributes(attributes, password,
                                              [&, promise](const auto& userId, const auto& error) {
                                                  // Stored before the promise is set, so that once
                                                  // `future.get()` returns, the load below sees the
                                                  // final value. The answer counts as given at once if
                                                  // `returned` is still false here.
                                                  atOnce = !returned;
                                                  promise->set_value({userId, error, false});
                                              });
        returned = true;
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        RegistrationOutcome outcome = future.get();
        // Fills in the `false` that the completion put there as a placeholder.
        outcome.answeredAtOnce = atOnce.load();
        return outcome;
    }

    // The process id keeps test processes running side by side out of each other's keychain file.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("orv-registration-" + std::to_string(::getpid()));
    LoopbackHTTPServer::Reply reply{200, R"({"UserConfirmed": true, "UserSub": "sub-1"})",
                                    "application/x-amz-json-1.1"};
    // Declared after `reply` and before `pool`: members are destroyed in reverse, so the pool goes
    // before the server it talks to, and `reply` outlives the server whose handler reads it. The
    // handler given here is replaced in the constructor.
    LoopbackHTTPServer server{[](const std::string&) { return LoopbackHTTPServer::Reply{}; }};
    std::shared_ptr<aws::CognitoIdentityUserPool> pool;
};

TEST_F(RegistrationTest, RefusesMissingEssentialsInOrderBeforeSendingAnything) {
    // The third case has both an empty password and an empty e-mail and expects the password's
    // message, which pins the order of the checks. The last two show that a missing "email" and an
    // empty one are refused alike.
    const struct {
        OVCognitoAttributes attributes;
        std::string password;
        const char* description;
    } cases[] = {
        {{}, "", "`attributes` can't be empty"},
        {{{"email", "a@example.com"}}, "", "`password` can't be empty"},
        {{{"email", ""}}, "", "`password` can't be empty"},
        {{{"name", "Ann"}}, "password-1", "`email` can't be empty"},
        {{{"email", ""}, {"name", "Ann"}}, "password-1", "`email` can't be empty"},
    };
    for (const auto& c : cases) {
        const auto outcome = registerUser(c.attributes, c.password);
        EXPECT_TRUE(outcome.answeredAtOnce) << c.description;
        EXPECT_FALSE(outcome.userId);
        // Stops the test here when there is no error, since the lines below dereference it.
        ASSERT_TRUE(outcome.error);
        const fnd::Error expected = GeneralErrors::ov_invalidParameterErrorWithDescription(c.description);
        EXPECT_EQ(outcome.error->localizedDescription(), expected.localizedDescription());
        EXPECT_EQ(outcome.error->domain, expected.domain);
        EXPECT_EQ(outcome.error->code, expected.code);
    }
    // Counted after the whole loop, so one request from any of the cases would fail it.
    EXPECT_EQ(server.requestCount(), 0u);
}

// "avatar" is dropped, the other three keep their places, and the capitals in the e-mail survive
// both as user name and as attribute.
TEST_F(RegistrationTest, SendsOnlyTheThreeAttributesInTheDictionarysOrder) {
    const auto outcome = registerUser({{"phone_number", "+15550100"},
                                       {"avatar", "bytes"},
                                       {"email", "Ann@Example.com"},
                                       {"name", "Ann"}},
                                      "password-1");
    EXPECT_EQ(outcome.userId, "sub-1");
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(outcome.answeredAtOnce) << "a sign-up answers on the pool's thread";
    const auto sent = server.receivedRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("X-Amz-Target"), "AWSCognitoIdentityProviderService.SignUp");
    // Comparing parsed JSON ignores spacing and the order of object keys, but the order of the
    // `UserAttributes` array still counts.
    EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"ClientId": "client-1",
        "Username": "Ann@Example.com", "Password": "password-1", "UserAttributes": [
        {"Name": "phone_number", "Value": "+15550100"}, {"Name": "email", "Value": "Ann@Example.com"},
        {"Name": "name", "Value": "Ann"}]})"));
}

// The 400 reply faults the task, which reads as failed, so the controller passes on the pool's own
// error. Domain and code are compared with the pool's constants to show that nothing wrapped it.
TEST_F(RegistrationTest, TheUserPoolsErrorComesBackUnchanged) {
    reply = {400, R"({"__type": "UsernameExistsException", "message": "taken"})",
             "application/x-amz-json-1.1"};
    const auto outcome = registerUser({{"email", "ann@example.com"}}, "password-1");
    EXPECT_FALSE(outcome.userId);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, aws::CognitoIdentityUserPool::kErrorDomain);
    EXPECT_EQ(outcome.error->code, aws::CognitoIdentityUserPool::kErrorUsernameExists);
}

// The first line is the case easily missed: a source that was never completed gives a running
// task, and that reads as failed rather than as a state of its own.
TEST(OVTaskCompletionState, FoldsEveryOutcomeIntoThree) {
    aws::TaskCompletionSource<int> running;
    EXPECT_EQ(ov_completionState(running.task()), OVTaskCompletionStateFailed);
    EXPECT_EQ(ov_completionState(aws::Task<int>::cancelled()), OVTaskCompletionStateCancelled);
    EXPECT_EQ(ov_completionState(aws::Task<int>::faulted(fnd::Error("D", 1))), OVTaskCompletionStateFailed);
    EXPECT_EQ(ov_completionState(aws::Task<int>::completed(0)), OVTaskCompletionStateSucceeded);
}

TEST_F(RegistrationTest, LoginsWhileSignedOutAreATaskAlreadyCompletedWithNoResult) {
    OVIdentityProviderManager manager(pool);
    EXPECT_FALSE(manager.isSignedIn());
    const auto task = manager.loginsTask();
    EXPECT_EQ(ov_completionState(task), OVTaskCompletionStateSucceeded);
    // Two levels are checked: the task holds a result, and the value inside that result is empty.
    ASSERT_TRUE(task.result()) << "completed";
    EXPECT_FALSE(*task.result()) << "with no result";
    EXPECT_TRUE(manager.logins().empty());
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace orv
