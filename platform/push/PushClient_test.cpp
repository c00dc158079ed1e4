/*
 * Drives PushClient against a CloudServerProcess that each test owns through its fixture, with the
 * sandbox's keychain as the store that outlives a client. A push goes in at the server's control
 * path, travels down the device's stream to the client's worker, and comes out either at a
 * Received, which takes the payload itself, or at the application's delegate and the key-value
 * handler. Received is filled away from the test thread and is awaited with eventually(), while
 * deliveries on the main run loop need runMainUntil(). Handlers and delegates installed
 * process-wide are taken down at the end so that no test inherits them.
 */
#include "platform/push/PushClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Keychain.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/notifications/RemoteNotifications.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

namespace {

using namespace std::chrono_literals;

// The payloads one client handed on, in order.
struct Received {
    // Payloads arrive on the session's queue while the test thread polls snapshot(), so both sides
    // take this lock.
    std::mutex mutex;
    std::vector<std::string> numbers;

    // The function keeps a plain pointer to this object, so a Received has to outlive the client
    // it is given to. The tests declare it before the client, which is then destroyed first and
    // ends its worker.
    std::function<void(const fnd::Value&)> deliver() {
        return [this](const fnd::Value& payload) {
            std::lock_guard lock(mutex);
            numbers.push_back(payload["n"].stringOr("?"));
        };
    }
    // Answers a copy made under the lock, so the caller can compare it while further pushes
    // arrive.
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return numbers;
    }
};

// Polls every 20 ms and looks at the condition before the clock, so one that already holds
// succeeds at once. The calling thread only sleeps here and runs no main loop, so the condition
// must be one that other threads bring about.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class PushClientTest : public fnd::testing::SandboxTest {
protected:
    // The base class goes first here and last in TearDown. A failed ASSERT in SetUp keeps the test
    // body from running, so no test talks to a server that did not start.
    void SetUp() override {
        SandboxTest::SetUp();
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
    }
    void TearDown() override {
        // Both settings are static and would reach into the next test; the key-value handler even
        // refers to a vector local to the test that set it.
        un::RemoteNotifications::reset();
        push::PushClient::setKeyValueStoreHandler(nullptr);
        SandboxTest::TearDown();
    }
    push::PushEndpoint endpoint() const { return {server_.url(), server_.caFile()}; }
    std::unique_ptr<push::PushClient> client(const std::string& account, Received* received) {
        push::PushClient::Options options;
        options.keychainAccount = account;
        // Shorter than the default of 1 s to keep the reconnecting test quick: two failed openings
        // cost about 200 ms and then 400 ms, jitter aside.
        options.firstRetry = 200ms;
        // Without a Received, deliver stays empty and the client routes payloads itself, to the
        // key-value store's handler or un::RemoteNotifications.
        if (received) {
            options.deliver = received->deliver();
        }
        return std::make_unique<push::PushClient>(endpoint(), options);
    }
    // The payload is pasted in unquoted and so must be valid JSON itself: token "ab" and payload
    // {"n": "1"} give {"token": "ab", "payload": {"n": "1"}}. Answers the HTTP status, which the
    // tests expect to be 200 for a registered token and 404 for a forgotten one.
    int push(const std::string& token, const std::string& payload) {
        return server_
            .control("POST", "/push",
                     R"({"token": ")" + token + R"(", "payload": )" + payload + "}")
            .status;
    }

    fnd::testing::CloudServerProcess server_;
};

// A push goes to the device it names only; pushes sent while a device is away arrive in order
// when it comes back, under the token it kept in the keychain.
TEST_F(PushClientTest, APushReachesItsDeviceOnlyAndWaitsInOrderWhileItIsAway) {
    Received atA;
    Received atB;
    auto a = client("a", &atA);
    auto b = client("b", &atB);
    const auto tokenA = a->registeredToken();
    const auto tokenB = b->registeredToken();
    ASSERT_TRUE(tokenA.ok() && tokenB.ok());
    EXPECT_NE(*tokenA, *tokenB);
    a->start();
    b->start();
    // Both streams are open before the first push, so the next checks see live delivery and not
    // the waiting that the second half is about.
    ASSERT_TRUE(eventually([&] { return a->isStreaming() && b->isStreaming(); }));

    ASSERT_EQ(push(*tokenA, R"({"n": "1"})"), 200);
    ASSERT_TRUE(eventually([&] { return atA.snapshot().size() == 1; }));
    ASSERT_EQ(push(*tokenB, R"({"n": "2"})"), 200);
    ASSERT_TRUE(eventually([&] { return atB.snapshot().size() == 1; }));
    // The lists are compared whole, so a push handed to both devices would show up as an extra
    // element.
    EXPECT_EQ(atA.snapshot(), std::vector<std::string>{"1"});
    EXPECT_EQ(atB.snapshot(), std::vector<std::string>{"2"});

    // A goes away (its client ends, as a program killed), two pushes are sent, A comes back.
    a.reset();
    // Destroying the client has ended its worker, so nobody holds this device's stream; the 200
    // shows that the service accepts a push for an absent device.
    ASSERT_EQ(push(*tokenA, R"({"n": "3"})"), 200);
    ASSERT_EQ(push(*tokenA, R"({"n": "4"})"), 200);
    Received atA2;
    // The same account name finds the same keychain item, and with it the old token. A fresh
    // Received keeps "3" and "4" apart from the "1" that came before.
    auto again = client("a", &atA2);
    const auto tokenAgain = again->registeredToken();
    ASSERT_TRUE(tokenAgain.ok());
    EXPECT_EQ(*tokenAgain, *tokenA) << "the registration is kept across restarts";
    again->start();
    ASSERT_TRUE(eventually([&] { return atA2.snapshot().size() == 2; }));
    EXPECT_EQ(atA2.snapshot(), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(atB.snapshot(), std::vector<std::string>{"2"});
}

// Callers asking for the token at once (the application's registration while the stream starts)
// share one registration with the service.
TEST_F(PushClientTest, CallersAtOnceShareOneRegistration) {
    auto device = client("shared", nullptr);
    // Marks the log's end before any caller runs, so that the count below covers this test's
    // registrations.
    const long long since = server_.requestLogEnd();
    // Sized in advance: each thread writes its own element and nothing reallocates, so the vector
    // needs no lock.
    std::vector<std::string> tokens(8);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < tokens.size(); ++i) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and stays alive until the joins.
        callers.emplace_back([&, i] {
            auto token = device->registeredToken();
            // A failure becomes an empty string, which the length check or the comparison with the
            // first token then reports.
            tokens[i] = token.ok() ? *token : std::string();
        });
    }
    // Started while the callers still run, so the worker competes for the registration as well.
    device->start();
    for (auto& caller : callers) {
        caller.join();
    }
    ASSERT_EQ(tokens.front().size(), 64u);
    for (const auto& token : tokens) {
        EXPECT_EQ(token, tokens.front());
    }
    ASSERT_TRUE(eventually([&] { return device->isStreaming(); }));
    EXPECT_EQ(device->currentToken(), tokens.front());
    // Checked once the stream is open, when the callers and the worker all have their registration
    // and none is still to be made.
    EXPECT_EQ(server_.requestsTo("/push/v1/devices", since), 1);
}

// A stream refused or cut is opened again; a device the service forgot registers again.
TEST_F(PushClientTest, AStreamCutOrRefusedIsOpenedAgainAndAForgottenDeviceRegistersAgain) {
    Received received;
    auto device = client("device", &received);
    const auto token = device->registeredToken();
    ASSERT_TRUE(token.ok());
    // The first two openings fail: one answered 503, one cut before its first line.
    ASSERT_TRUE(server_.armFault(
        R"({"match": {"path": "/push/v1/stream"}, "action": "status", "status": 503})"));
    ASSERT_TRUE(server_.armFault(
        R"({"match": {"path": "/push/v1/stream"}, "action": "drop", "afterBytes": 0})"));
    device->start();
    ASSERT_TRUE(eventually([&] { return device->isStreaming(); }));
    ASSERT_EQ(push(*token, R"({"n": "1"})"), 200);
    ASSERT_TRUE(eventually([&] { return received.snapshot().size() == 1; }));

    // The service forgets the device: its stream is refused (401), and it registers again.
    device->stop();
    // The test needs the device's secret to speak to the service in its name, and the keychain
    // item is where it can be read.
    const auto stored = fnd::Keychain::defaultKeychain().passwordForQuery(
        fnd::KeychainQuery{.service = push::PushClient::kKeychainService, .account = "device"});
    ASSERT_TRUE(stored);
    // The item holds the secret after its first space, so "ab cd" gives "cd".
    const std::string secret = stored->substr(stored->find(' ') + 1);
    EXPECT_NE(secret.find_first_not_of("0123456789abcdef"), 0u);
    // Exit status 0 says that curl completed the exchange, whatever HTTP status came back; the 404
    // for the next push is what shows that the device is gone.
    ASSERT_EQ(std::system(("curl -s -o /dev/null --cacert '" + server_.caFile() +
                           "' -X DELETE -H 'Authorization: Bearer " + secret + "' '" +
                           server_.url() + "/push/v1/devices/" + *token + "'")
                              .c_str()),
              0);
    EXPECT_EQ(push(*token, R"({"n": "lost"})"), 404);
    device->start();
    // The old token must have been replaced, and an empty one does not count: it also differs from
    // the old token but means that no registration is known yet.
    ASSERT_TRUE(eventually([&] {
        return device->isStreaming() && !device->currentToken().empty() &&
               device->currentToken() != *token;
    }));
    ASSERT_EQ(push(device->currentToken(), R"({"n": "2"})"), 200);
    ASSERT_TRUE(eventually([&] { return received.snapshot().size() == 2; }));
    EXPECT_EQ(received.snapshot(), (std::vector<std::string>{"1", "2"}));
}

// Records what the application is told. It needs no lock, unlike Received, because the test thread
// itself runs the main loop that brings the callbacks.
class PushDelegate : public ui::ApplicationDelegate {
public:
    bool respondsToCallback(ui::ApplicationDelegateCallback callback) const override {
        using C = ui::ApplicationDelegateCallback;
        // Has to name the same callbacks as the overrides below.
        return callback == C::DidReceiveRemoteNotificationFetchCompletionHandler ||
               callback == C::DidRegisterForRemoteNotificationsWithDeviceToken ||
               callback == C::DidFailToRegisterForRemoteNotificationsWithError;
    }
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        ui::Application&, const fnd::Value& payload,
        ui::BackgroundFetchCompletion completion) override {
        pushes.push_back(payload);
        completion(ui::BackgroundFetchResult::NewData);
    }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        ui::Application&, const fnd::Data& token) override {
        tokens.push_back(token);
    }
    void applicationDidFailToRegisterForRemoteNotificationsWithError(
        ui::Application&, const fnd::Error& error) override {
        errors.push_back(error);
    }
    std::vector<fnd::Value> pushes;
    std::vector<fnd::Data> tokens;
    std::vector<fnd::Error> errors;
};

// Without a delivery of its own the client hands pushes to the application as the system does,
// and those for the key-value store to its handler alone; a registration answers the client's
// token, and an unconfigured client's failure.
TEST_F(PushClientTest, PushesReachTheApplicationAndRegistrationsAnswerTheClientsToken) {
    auto application = ui::Application::sharedApplication();
    auto delegate = std::make_shared<PushDelegate>();
    application->setDelegate(delegate);
    std::vector<fnd::Value> keyValuePushes;
    // The handler refers to the local vector, so the client is stopped before the test ends.
    push::PushClient::setKeyValueStoreHandler(
        [&](const fnd::Value& payload) { keyValuePushes.push_back(payload); });

    // Shared, because the token source below keeps the client as well.
    auto shared = std::shared_ptr<push::PushClient>(client("app", nullptr));
    un::RemoteNotifications::setTokenSource([shared]() -> fnd::Result<fnd::Data> {
        auto token = shared->registeredToken();
        if (!token.ok()) {
            return token.error();
        }
        // The optional can be dereferenced because a successful token is 64 hex digits, which make
        // 32 bytes.
        return *push::PushClient::tokenBytes(*token);
    });
    un::RemoteNotifications::registerForRemoteNotifications();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !delegate->tokens.empty(); }, 10));
    EXPECT_EQ(delegate->tokens.front(), *push::PushClient::tokenBytes(shared->currentToken()));
    EXPECT_EQ(delegate->tokens.front().length(), 32u);
    EXPECT_TRUE(un::RemoteNotifications::isRegisteredForRemoteNotifications());

    shared->start();
    ASSERT_TRUE(eventually([&] { return shared->isStreaming(); }));
    ASSERT_EQ(push(shared->currentToken(), R"({"kvs": {"changed": ["a"]}})"), 200);
    ASSERT_EQ(push(shared->currentToken(), R"({"aps": {"content-available": 1}, "n": 5})"), 200);
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !delegate->pushes.empty(); }, 10));
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !keyValuePushes.empty(); }, 10));
    // The "kvs" push was sent first, so had it gone to the application too, there would be two
    // here.
    ASSERT_EQ(delegate->pushes.size(), 1u);
    EXPECT_EQ(delegate->pushes.front()["n"].type(), fnd::Value::Type::Integer);
    EXPECT_EQ(delegate->pushes.front()["n"].integerValue(), 5);
    EXPECT_EQ(delegate->pushes.front()["aps"]["content-available"].integerValue(), 1);
    ASSERT_EQ(keyValuePushes.size(), 1u);
    const auto* changed = keyValuePushes.front()["kvs"]["changed"].array();
    ASSERT_TRUE(changed && changed->size() == 1);
    EXPECT_EQ(changed->front().stringOr(""), "a");
    shared->stop();

    // Nowhere to register: the registration fails at once, and says why.
    auto unconfigured = std::make_shared<push::PushClient>(push::PushEndpoint{});
    un::RemoteNotifications::setTokenSource([unconfigured]() -> fnd::Result<fnd::Data> {
        auto token = unconfigured->registeredToken();
        if (!token.ok()) {
            return token.error();
        }
        return *push::PushClient::tokenBytes(*token);
    });
    un::RemoteNotifications::registerForRemoteNotifications();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !delegate->errors.empty(); }, 10));
    EXPECT_EQ(delegate->errors.front().code, push::PushClient::kErrorNotConfigured);
    // The failure also ends the registered state that the first registration had set.
    EXPECT_FALSE(un::RemoteNotifications::isRegisteredForRemoteNotifications());
    // The application object is shared and outlasts this test, so the delegate is taken off it.
    application->setDelegate(nullptr);
}

}  // namespace
