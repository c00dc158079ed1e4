#include "platform/foundation/URLSession.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/Gate.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"

namespace fnd {
namespace {

struct SessionOutcome {
    std::optional<Data> body;
    int64_t status = 0;
    std::optional<Error> error;
    bool onSessionQueue = false;
    bool onMainThread = false;
};

// Starts a GET and waits (bounded) for its completion.
class URLSessionFixture : public ::testing::Test {
protected:
    std::shared_ptr<testing::Gate> released = std::make_shared<testing::Gate>();
    std::shared_ptr<testing::Gate> arrived = std::make_shared<testing::Gate>();

    std::future<SessionOutcome> start(URLSession& session, const std::string& url,
                                      std::shared_ptr<URLSessionDataTask>* keep = nullptr) {
        auto promise = std::make_shared<std::promise<SessionOutcome>>();
        auto future = promise->get_future();
        auto task =
            session.dataTaskWithURL(url, [promise, queue = &session.delegateQueue()](
                                             const std::optional<Data>& body, int64_t status,
                                             const std::optional<Error>& error) {
                promise->set_value({body, status, error, queue->isCurrent(), isMainThread()});
            });
        task->resume();
        if (keep != nullptr) {
            *keep = task;
        }
        return future;
    }
    // A handler that answers only once `released` opens, opening `arrived` when asked.
    testing::LoopbackHTTPServer::Handler slowReply() {
        return [released = released, arrived = arrived](const std::string&) {
            arrived->open();
            released->wait(30);
            return testing::LoopbackHTTPServer::Reply{200, "late"};
        };
    }
    void TearDown() override { released->open(); }
    static SessionOutcome await(std::future<SessionOutcome>& future) {
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return future.get();
    }
};

TEST_F(URLSessionFixture, ReplyArrivesWithBodyAndStatusOnTheSessionQueue) {
    testing::LoopbackHTTPServer server([](const std::string& target) {
        if (target == "/ok") {
            return testing::LoopbackHTTPServer::Reply{200, "USD=1;EUR=0.9"};
        }
        return testing::LoopbackHTTPServer::Reply{500, "broken"};
    });
    auto session = URLSession::sessionWithConfiguration();

    auto ok = start(*session, server.baseURL() + "/ok");
    SessionOutcome first = await(ok);
    ASSERT_FALSE(first.error);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body->toString(), "USD=1;EUR=0.9");
    EXPECT_TRUE(first.onSessionQueue);
    EXPECT_FALSE(first.onMainThread);

    // An error status is a reply, not a transport failure.
    auto failing = start(*session, server.baseURL() + "/missing");
    SessionOutcome second = await(failing);
    ASSERT_FALSE(second.error);
    EXPECT_EQ(second.status, 500);
    EXPECT_EQ(second.body->toString(), "broken");
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/ok", "/missing"}));
}

TEST_F(URLSessionFixture, TransportFailuresCompleteWithAnError) {
    testing::LoopbackHTTPServer server([](const std::string&) {
        return testing::LoopbackHTTPServer::Reply{200, std::string(64, 'x')};
    });
    URLSessionConfiguration small;
    small.maximumBodySize = 16;
    auto capped = URLSession::sessionWithConfiguration(small);
    auto plain = URLSession::sessionWithConfiguration();

    struct Case {
        std::shared_ptr<URLSession> session;
        std::string url;
        int64_t code;
    };
    const std::vector<Case> cases = {
        {capped, server.baseURL() + "/big", URLSession::kErrorDataLengthExceedsMaximum},
        // Only http and https are fetched.
        {plain, "file:///etc/hostname", URLSession::kErrorBadURL},
        {plain, "ftp://127.0.0.1/", URLSession::kErrorBadURL},
        {plain, "http://127.0.0.1:1/", URLSession::kErrorCannotConnectToHost},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.url);
        auto future = start(*each.session, each.url);
        SessionOutcome outcome = await(future);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, URLSession::kErrorDomain);
        EXPECT_EQ(outcome.error->code, each.code);
        EXPECT_FALSE(outcome.body);
    }
}

TEST_F(URLSessionFixture, CancelEndsARunningTransferWithTheCancelledError) {
    testing::LoopbackHTTPServer server(slowReply());
    auto session = URLSession::sessionWithConfiguration();
    std::shared_ptr<URLSessionDataTask> task;
    auto future = start(*session, server.baseURL() + "/slow", &task);
    ASSERT_TRUE(arrived->wait(30));
    EXPECT_EQ(task->state(), URLSessionDataTask::State::Running);
    task->cancel();
    SessionOutcome outcome = await(future);
    released->open();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, URLSession::kErrorCancelled);
    EXPECT_EQ(task->state(), URLSessionDataTask::State::Completed);
    // A second cancel, after completion, changes nothing.
    task->cancel();
    EXPECT_EQ(task->state(), URLSessionDataTask::State::Completed);
}

TEST_F(URLSessionFixture, DestroyingTheSessionCancelsWhatStillRuns) {
    testing::LoopbackHTTPServer server(slowReply());
    auto session = URLSession::sessionWithConfiguration();
    auto future = start(*session, server.baseURL() + "/slow");
    ASSERT_TRUE(arrived->wait(30));
    session.reset();
    SessionOutcome outcome = await(future);
    released->open();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, URLSession::kErrorCancelled);
}

}  // namespace
}  // namespace fnd
