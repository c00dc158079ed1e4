/*
 * Runs URLSession's data, upload, download, line-stream and synchronous requests against real
 * local servers and checks what each one answers. The first fixture talks to an in-process
 * loopback server and uses two gates to hold a reply back, so that cancelling or destroying a
 * session hits a transfer known to be running. The second talks to a separate cloud server process
 * over a trusted certificate, arms faults in it, and points TMPDIR at a private folder to count
 * leftover files. In both, completions pass their result through a shared promise to the test
 * thread, which waits on the future before it checks anything.
 */
#include "platform/foundation/URLSession.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Progress.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/Gate.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/foundation/testing/PipedProgram.h"

namespace fnd {
namespace {

// What a completion saw. The two thread flags are taken inside the completion itself, because
// asking later from the test's thread would describe the wrong thread.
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
    // Both gates are shared pointers because the server's handler keeps its own copies, so a
    // handler still running does not depend on the fixture's members.
    std::shared_ptr<testing::Gate> released = std::make_shared<testing::Gate>();
    std::shared_ptr<testing::Gate> arrived = std::make_shared<testing::Gate>();

    // The session's queue is captured as a raw pointer, so the completion has to run while that
    // queue still exists. A task handed out through `keep` has already been resumed and may even
    // have completed by the time the caller sees it.
    std::future<SessionOutcome> start(URLSession& session, const std::string& url,
                                      std::shared_ptr<URLSessionDataTask>* keep = nullptr) {
        // A std::promise cannot be copied, so the completion shares it through a pointer. It can
        // be fulfilled once; a second set_value would throw.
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
        // `arrived` opens before the wait, which tells the test that its request has reached the
        // server. The result of the bounded wait is ignored, so the reply goes out even if nobody
        // opens `released`.
        return [released = released, arrived = arrived](const std::string&) {
            arrived->open();
            released->wait(30);
            return testing::LoopbackHTTPServer::Reply{200, "late"};
        };
    }
    // A failed ASSERT returns from the test body before its own `released->open()`, so the gate is
    // opened here too. Locals of the body are already destroyed at this point, which is why the
    // tests that finish normally open it themselves.
    void TearDown() override { released->open(); }
    // Takes the value out of the future, so a given future can be awaited once.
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
    // Fatal on purpose: `first.body` is dereferenced below, and a transfer that ended in an error
    // has none to offer.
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
    // The order is certain because the first reply was awaited before the second request started.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/ok", "/missing"}));
}

TEST_F(URLSessionFixture, ASessionThatFollowsNoRedirectAnswersTheRedirectItself) {
    testing::LoopbackHTTPServer server([](const std::string& target) {
        if (target == "/from") {
            // The Location is relative, so the client has to resolve it against the address it
            // asked for.
            return testing::LoopbackHTTPServer::Reply{302, "", "text/html", {{"Location", "/to?x=1"}}};
        }
        return testing::LoopbackHTTPServer::Reply{200, "arrived"};
    });
    // The default follows a plain GET's redirect.
    auto following = URLSession::sessionWithConfiguration();
    auto followed = start(*following, server.baseURL() + "/from");
    SessionOutcome first = await(followed);
    ASSERT_FALSE(first.error);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body->toString(), "arrived");

    URLSessionConfiguration configuration;
    configuration.followsRedirects = false;
    auto session = URLSession::sessionWithConfiguration(configuration);
    // The `start` helper passes on a bare status, and this check needs the reply's header fields,
    // so the request form of the task is used with its own promise.
    auto promise = std::make_shared<std::promise<std::optional<HTTPURLResponse>>>();
    auto future = promise->get_future();
    session
        ->dataTaskWithRequest(URLRequest::requestWithURL(server.baseURL() + "/from"),
                              [promise](const auto&, const std::optional<HTTPURLResponse>& response,
                                        const auto&) { promise->set_value(response); })
        ->resume();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto response = future.get();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode, 302);
    EXPECT_EQ(response->valueForHTTPHeaderField("location").value_or(""), "/to?x=1");
    // The redirect's own fields, its content type among them (a caller reads the page itself).
    EXPECT_EQ(response->valueForHTTPHeaderField("content-type").value_or(""), "text/html");
    // The following session accounts for `/from` and `/to?x=1`, and the other one for the last
    // `/from` alone. A fourth entry would mean the redirect was followed after all.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/from", "/to?x=1", "/from"}));
}

TEST_F(URLSessionFixture, TransportFailuresCompleteWithAnError) {
    testing::LoopbackHTTPServer server([](const std::string&) {
        return testing::LoopbackHTTPServer::Reply{200, std::string(64, 'x')};
    });
    URLSessionConfiguration small;
    // The server always sends 64 bytes, so a limit of 16 is bound to be exceeded. The table below
    // expects an error and no body at all, not the first 16 bytes.
    small.maximumBodySize = 16;
    auto capped = URLSession::sessionWithConfiguration(small);
    auto plain = URLSession::sessionWithConfiguration();

    struct Case {
        std::shared_ptr<URLSession> session;
        std::string url;
        int64_t code;
    };
    // The last case relies on nothing listening on loopback port 1. The two refused schemes share
    // the code of a bad URL, so they can be told apart from a failed connection.
    const std::vector<Case> cases = {
        {capped, server.baseURL() + "/big", URLSession::kErrorDataLengthExceedsMaximum},
        // Only http and https are fetched.
        {plain, "file:///etc/hostname", URLSession::kErrorBadURL},
        {plain, "ftp://127.0.0.1/", URLSession::kErrorBadURL},
        {plain, "http://127.0.0.1:1/", URLSession::kErrorCannotConnectToHost},
    };
    for (const Case& each : cases) {
        // Names the URL in any failure message, since the cases share the same assertions.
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
    // Without this wait the cancel could strike before the request was sent, and the test would
    // not cover a transfer in progress.
    ASSERT_TRUE(arrived->wait(30));
    EXPECT_EQ(task->state(), URLSessionDataTask::State::Running);
    task->cancel();
    SessionOutcome outcome = await(future);
    // Opened after the outcome is in, so the held reply cannot race the cancel and turn the result
    // into a 200.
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
    // No handle on the task was kept, so its completion is the one way to learn that it ended. The
    // session's destruction has to deliver that completion rather than drop it.
    session.reset();
    SessionOutcome outcome = await(future);
    released->open();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, URLSession::kErrorCancelled);
}

// A synchronous send runs on its caller's thread: it answers while the session's queue is
// held up, and with the same outcomes a data task's completion hears.
TEST_F(URLSessionFixture, ASynchronousSendAnswersOnTheCallersThread) {
    testing::LoopbackHTTPServer server([](const std::string& target) {
        if (target == "/ok") {
            return testing::LoopbackHTTPServer::Reply{200, "USD=1;EUR=0.9"};
        }
        return testing::LoopbackHTTPServer::Reply{500, "broken"};
    });
    auto session = URLSession::sessionWithConfiguration();
    auto queueHeld = std::make_shared<testing::Gate>();
    // Occupies the session's queue until the end of the test. A synchronous send that passed its
    // answer through this queue would be stuck behind this block.
    session->delegateQueue().async([queueHeld] { queueHeld->wait(30); });

    const auto ok = session->sendSynchronousRequest(URLRequest::requestWithURL(server.baseURL() + "/ok"));
    ASSERT_FALSE(ok.error) << ok.error->localizedDescription();
    // Response and body are checked together because both are dereferenced right after.
    ASSERT_TRUE(ok.response && ok.body);
    EXPECT_EQ(ok.response->statusCode, 200);
    EXPECT_EQ(ok.body->toString(), "USD=1;EUR=0.9");
    // An error reply is a reply, not a failure.
    const auto broken =
        session->sendSynchronousRequest(URLRequest::requestWithURL(server.baseURL() + "/other"));
    ASSERT_FALSE(broken.error);
    EXPECT_EQ(broken.response->statusCode, 500);
    EXPECT_EQ(broken.body->toString(), "broken");

    URLRequest splitting = URLRequest::requestWithURL(server.baseURL() + "/ok");
    // Written out as it stands, this value would end its line and add a second header field to the
    // request. The send is expected to refuse it with the bad URL code, as it does a scheme it
    // does not fetch.
    splitting.setValue("a\r\nX-Injected: 1", "X-Note");
    struct Case {
        URLRequest request;
        int64_t code;
    };
    const std::vector<Case> cases = {
        {URLRequest::requestWithURL("http://127.0.0.1:1/"), URLSession::kErrorCannotConnectToHost},
        {URLRequest::requestWithURL("ftp://127.0.0.1/"), URLSession::kErrorBadURL},
        {splitting, URLSession::kErrorBadURL},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.request.url);
        const auto failed = session->sendSynchronousRequest(each.request);
        ASSERT_TRUE(failed.error);
        EXPECT_EQ(failed.error->domain, URLSession::kErrorDomain);
        EXPECT_EQ(failed.error->code, each.code);
        // A failed send carries the error alone; callers can tell a failure from an error status
        // by the missing response.
        EXPECT_FALSE(failed.response);
        EXPECT_FALSE(failed.body);
    }
    // Frees the queue before the session goes out of scope.
    queueHeld->open();
}

TEST_F(URLSessionFixture, ASynchronousSendIsCancelledWithTheSessionsTasks) {
    testing::LoopbackHTTPServer server(slowReply());
    auto session = URLSession::sessionWithConfiguration();
    // The send blocks its caller, so it needs a thread of its own while this one cancels. The
    // lambda borrows `session` and `server` by reference; that holds because the future is
    // declared after them and, coming from std::async, waits for the thread when it is destroyed.
    auto sent = std::async(std::launch::async, [&] {
        return session->sendSynchronousRequest(URLRequest::requestWithURL(server.baseURL() + "/slow"));
    });
    ASSERT_TRUE(arrived->wait(30));
    // The session is invalidated rather than released, because the other thread is still inside a
    // call on it.
    session->invalidateAndCancel();
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto outcome = sent.get();
    released->open();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, URLSession::kErrorCancelled);
}

// What a task of the richer forms answered.
struct TaskOutcome {
    std::optional<Data> body;
    std::optional<HTTPURLResponse> response;
    std::optional<Error> error;
    // Path of the downloaded file. It is of use during the completion alone, as the file is
    // removed afterwards; later checks go by `downloaded`.
    std::optional<std::string> location;
    // The downloaded file's bytes, read while the completion ran.
    std::string downloaded;
    // Which completion of its own task this was. `download` counts it per task, while data and
    // upload tasks simply write 1.
    int calls = 0;
};

// Runs tasks against the built orvane-cloud; downloads land in a private temporary folder so a
// test sees every file a session left behind.
class URLSessionCloudFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty URL is how the server process reports that it did not start; the reason is
        // added to the failure.
        ASSERT_FALSE(server.url().empty()) << server.startError();
        tmp = server.dataFolder() + "/tmp";
        std::filesystem::create_directories(tmp);
        const char* old = ::getenv("TMPDIR");
        // The old value is copied into a string because the pointer from getenv may not survive
        // the setenv below. An optional keeps "was not set" apart from "was set to nothing", so
        // TearDown can restore either.
        oldTmp = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        if (oldTmp) {
            ::setenv("TMPDIR", oldTmp->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    // Takes the configuration by value and replaces just the trusted certificates file, so limits
    // the caller has set, such as `stallInterval`, stay in force.
    std::shared_ptr<URLSession> trustingSession(URLSessionConfiguration configuration = {}) {
        configuration.trustedCertificatesFile = server.caFile();
        return URLSession::sessionWithConfiguration(configuration);
    }
    // An unsigned call of the identity pool: answers a fresh identity id.
    URLRequest getIdRequest() const {
        URLRequest request = URLRequest::requestWithURL(server.url() + "/", "POST");
        request.setValue("application/x-amz-json-1.1", "Content-Type");
        request.setValue("AWSCognitoIdentityService.GetId", "X-Amz-Target");
        // The raw string ends right after the opening quote of the value, and the last piece
        // closes it: a pool id of `p` gives `{"IdentityPoolId": "p"}`. The id is inserted without
        // escaping.
        request.httpBody = Data::fromString(R"({"IdentityPoolId": ")" +
                                            server.clientConfig("AWS_IDENTITY_POOL_ID") + "\"}");
        return request;
    }
    // Files under the private temporary folder, the sessions' folders themselves apart.
    size_t filesLeft() const {
        size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp)) {
            // Directories are not counted, so a folder that a session made for itself does not
            // count as something left behind.
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    }
    static TaskOutcome awaitOutcome(std::future<TaskOutcome>& future, double seconds = 30) {
        EXPECT_EQ(future.wait_for(std::chrono::duration<double>(seconds)),
                  std::future_status::ready);
        return future.get();
    }
    // Starts a download; the future holds its first completion, and `calls` counts every
    // completion of every download.
    std::future<TaskOutcome> download(URLSession& session, URLRequest request,
                                      std::shared_ptr<URLSessionTask>* keep = nullptr) {
        auto promise = std::make_shared<std::promise<TaskOutcome>>();
        auto future = promise->get_future();
        // The lambda holds two counters: `calls`, shared by all downloads of the fixture, and
        // `mine`, made anew for this task. Both are held by shared pointer, so a late completion
        // can still count itself.
        auto task = session.downloadTaskWithRequest(
            std::move(request),
            [promise, calls = calls, mine = std::make_shared<std::atomic<int>>(0)](
                const std::optional<std::string>& location,
                const std::optional<HTTPURLResponse>& response, const std::optional<Error>& error) {
                // Counted before the promise is fulfilled, so a test that has awaited the future
                // sees this completion in `calls`.
                ++*calls;
                TaskOutcome outcome{std::nullopt, response, error, location, {}, ++*mine};
                // The file has to be read here, while the completion runs; a test that opened it
                // after awaiting the future could find it gone.
                if (location) {
                    std::ifstream in(*location, std::ios::binary);
                    outcome.downloaded.assign(std::istreambuf_iterator<char>(in), {});
                }
                // A second completion must not touch the promise, where it would throw. It shows
                // up in `calls` instead, where a test can check for it.
                if (outcome.calls == 1) promise->set_value(outcome);
            });
        task->resume();
        if (keep != nullptr) *keep = task;
        return future;
    }
    std::future<TaskOutcome> data(URLSession& session, URLRequest request) {
        auto promise = std::make_shared<std::promise<TaskOutcome>>();
        auto future = promise->get_future();
        session
            .dataTaskWithRequest(std::move(request),
                                 [promise](const std::optional<Data>& body,
                                           const std::optional<HTTPURLResponse>& response,
                                           const std::optional<Error>& error) {
                                     promise->set_value({body, response, error, {}, {}, 1});
                                 })
            ->resume();
        return future;
    }

    testing::CloudServerProcess server;
    std::string tmp;
    std::optional<std::string> oldTmp;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
};

TEST_F(URLSessionCloudFixture, RequestsUploadsAndDownloadsReachTheServerOverOneConnection) {
    // One session serves the whole test, because the number of opened connections checked at the
    // end is kept per session.
    auto session = trustingSession();
    // A request with a body and header fields; reply fields are read without regard to case.
    auto first = data(*session, getIdRequest());
    TaskOutcome reply = awaitOutcome(first);
    ASSERT_FALSE(reply.error) << reply.error->localizedDescription();
    EXPECT_EQ(reply.response->statusCode, 200);
    EXPECT_NE(reply.body->toString().find("\"IdentityId\""), std::string::npos);
    EXPECT_EQ(reply.response->valueForHTTPHeaderField("content-TYPE"),
              reply.response->valueForHTTPHeaderField("Content-Type"));
    // The comparison above would also hold if both lookups found nothing, so this makes sure that
    // the field is really there.
    ASSERT_TRUE(reply.response->valueForHTTPHeaderField("content-type"));

    // The same body sent from a file.
    const std::string bodyFile = tmp + "/body.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the upload reads it.
    std::ofstream(bodyFile, std::ios::binary) << getIdRequest().httpBody.toString();
    auto promise = std::make_shared<std::promise<TaskOutcome>>();
    auto uploaded = promise->get_future();
    URLRequest fromFile = getIdRequest();
    // With the request's own body emptied, a good reply proves that the bytes came from the file.
    fromFile.httpBody = Data();
    auto upload = session->uploadTaskWithRequest(
        fromFile, bodyFile,
        [promise](const std::optional<Data>& body, const std::optional<HTTPURLResponse>& response,
                  const std::optional<Error>& error) {
            promise->set_value({body, response, error, {}, {}, 1});
        });
    upload->resume();
    reply = awaitOutcome(uploaded);
    ASSERT_FALSE(reply.error) << reply.error->localizedDescription();
    EXPECT_EQ(reply.response->statusCode, 200) << reply.body->toString();
    // An upload's progress counts the bytes sent, so it ends at the size of the file and not at
    // that of the reply.
    EXPECT_EQ(upload->progress()->completedUnitCount(),
              static_cast<int64_t>(std::filesystem::file_size(bodyFile)));
    // Removed so that the count of leftover files below sees nothing but what the session made.
    std::filesystem::remove(bodyFile);

    // A download of a 300 kB reply: the file holds it while the completion runs, and is gone
    // after; its progress counted every byte.
    const std::string big(300 * 1024, 'q');
    // The armed body replaces the service's real answer. It is 307200 letters `q`, which need no
    // escaping inside the JSON.
    ASSERT_TRUE(server.armFault(R"({"match": {"service": "identity"}, "action": "status",
                                   "status": 200, "body": ")" + big + "\"}"));
    std::shared_ptr<URLSessionTask> task;
    auto downloaded = download(*session, getIdRequest(), &task);
    reply = awaitOutcome(downloaded);
    ASSERT_FALSE(reply.error) << reply.error->localizedDescription();
    ASSERT_TRUE(reply.location);
    EXPECT_EQ(reply.downloaded, big);
    // The future is fulfilled from inside the completion, so the file may still exist when the
    // test wakes up. An empty block run through the same queue comes back after the completion has
    // returned and the file has been dealt with.
    session->delegateQueue().sync([] {});
    EXPECT_FALSE(std::filesystem::exists(*reply.location));
    EXPECT_EQ(task->progress()->totalUnitCount(), static_cast<int64_t>(big.size()));
    EXPECT_DOUBLE_EQ(task->progress()->fractionCompleted(), 1.0);
    EXPECT_EQ(filesLeft(), 0u);

    // Four tasks, one after another, went over the first connection.
    EXPECT_EQ(session->connectionsOpened(), 1);
}

TEST_F(URLSessionCloudFixture, OnlyTheTrustedAuthorityIsAccepted) {
    const std::string otherKey = tmp + "/other.key";
    const std::string otherCA = tmp + "/other.pem";
    // Makes a self-signed authority that has nothing to do with the server's certificate. It needs
    // the openssl program on the path; `-nodes` leaves the key unencrypted, so no passphrase is
    // asked for.
    ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                           "-nodes -subj /CN=other-authority -days 2 -keyout " +
                           otherKey + " -out " + otherCA + " 2>/dev/null")
                              .c_str()),
              0);
    const std::string notPem = tmp + "/not.pem";
    std::ofstream(notPem) << "not a certificate\n";
    struct Case {
        std::string name;
        std::string trusted;
    };
    const Case cases[] = {
        {"another authority", otherCA},
        {"the system's authorities", ""},
        {"a file that is no certificate", notPem},
        {"a missing file", tmp + "/missing.pem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        URLSessionConfiguration configuration;
        configuration.trustedCertificatesFile = c.trusted;
        auto session = URLSession::sessionWithConfiguration(configuration);
        auto future = data(*session, getIdRequest());
        TaskOutcome outcome = awaitOutcome(future);
        ASSERT_TRUE(outcome.error);
        // A trust file that is missing or holds no certificate fails in the same way as a wrong
        // authority; the session does not carry on without the check.
        EXPECT_EQ(outcome.error->code, URLSession::kErrorSecureConnectionFailed)
            << outcome.error->localizedDescription();
        // The connection fails before any HTTP is exchanged, so there is no response to report.
        EXPECT_FALSE(outcome.response);
    }
}

TEST_F(URLSessionCloudFixture, AStallPastTheLimitTimesOutAndADroppedReplyFails) {
    URLSessionConfiguration configuration;
    // Half a second of silence is allowed, against a server delay of 4000 ms armed below.
    configuration.stallInterval = 0.5;
    auto session = trustingSession(configuration);
    ASSERT_TRUE(server.armFault(
        R"({"match": {"service": "identity"}, "action": "delay", "ms": 4000, "times": 1})"));
    const auto started = std::chrono::steady_clock::now();
    auto stalled = download(*session, getIdRequest());
    TaskOutcome outcome = awaitOutcome(stalled);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, URLSession::kErrorTimedOut);
    // The bound lies between the two times: finishing within 3000 ms shows that the client gave up
    // by itself and did not wait for the reply due at 4000 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000));
    EXPECT_FALSE(outcome.location);

    // The reply promises its whole length and is cut after ten bytes.
    ASSERT_TRUE(server.armFault(
        R"({"match": {"service": "identity"}, "action": "drop", "afterBytes": 10, "times": 2})"));
    auto dropped = download(*session, getIdRequest());
    outcome = awaitOutcome(dropped);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, URLSession::kErrorNetworkConnectionLost)
        << outcome.error->localizedDescription();
    EXPECT_FALSE(outcome.location);
    // Uses the second of the two armed drops. The bytes that came before the cut must not be
    // handed on as a body.
    auto droppedData = data(*session, getIdRequest());
    outcome = awaitOutcome(droppedData);
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.body);

    // A request time-out counts to the reply's first byte.
    URLRequest patient = getIdRequest();
    patient.timeoutInterval = 0.4;
    ASSERT_TRUE(server.armFault(
        R"({"match": {"service": "identity"}, "action": "delay", "ms": 3000, "times": 1})"));
    // A fresh session without the 0.5 second stall limit, so that the request's own 0.4 seconds is
    // the time-out being tested.
    auto patientSession = trustingSession();
    auto late = data(*patientSession, patient);
    outcome = awaitOutcome(late);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, URLSession::kErrorTimedOut);

    session->delegateQueue().sync([] {});
    EXPECT_EQ(filesLeft(), 0u);
    // The stalled and the dropped download, once each. The two data tasks do not touch this
    // counter.
    EXPECT_EQ(*calls, 2);
}

TEST_F(URLSessionCloudFixture, ACancelledDownloadCompletesOnceAndLeavesNoFile) {
    auto session = trustingSession();
    ASSERT_TRUE(server.armFault(
        R"({"match": {"service": "identity"}, "action": "delay", "ms": 5000, "times": 2})"));
    std::shared_ptr<URLSessionTask> task;
    auto future = download(*session, getIdRequest(), &task);
    // This server has no gate to say that a request has arrived, so a pause gives it time. 300 ms
    // is well short of the 5000 ms delay, which leaves the transfer waiting when it is cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto cancelled = std::chrono::steady_clock::now();
    task->cancel();
    TaskOutcome outcome = awaitOutcome(future);
    // An end within 2500 ms cannot be the delayed reply, so it was the cancel that ended the
    // transfer.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(2500));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, URLSession::kErrorCancelled);
    task->cancel();

    // Cancelling a task's progress cancels the task.
    *calls = 0;
    auto second = download(*session, getIdRequest(), &task);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    task->progress()->cancel();
    outcome = awaitOutcome(second);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, URLSession::kErrorCancelled);
    // The session is destroyed before the count is read, so a completion delivered during its
    // shutdown is included. The counter was set to zero after the first download, which leaves one
    // for the second.
    session.reset();
    EXPECT_EQ(*calls, 1);
    EXPECT_EQ(filesLeft(), 0u);
}

TEST_F(URLSessionFixture, LineStreamsHandEachLineOnInOrder) {
    testing::LoopbackHTTPServer server([](const std::string& target) {
        if (target == "/stream") {
            // Covers the edge cases of splitting: `\r\n` loses both characters, `\n\n` yields an
            // empty line, and `last` is handed on though no line break follows it.
            return testing::LoopbackHTTPServer::Reply{200, "{\"id\":1}\r\n{}\n\n{\"id\":2}\nlast"};
        }
        return testing::LoopbackHTTPServer::Reply{401, "no\nlines\n"};
    });
    auto session = URLSession::sessionWithConfiguration();
    struct Heard {
        std::vector<std::string> lines;
        std::optional<HTTPURLResponse> response;
        std::optional<Error> error;
    };
    // Runs one stream to its end and returns a copy of what it heard. The promise is fulfilled
    // last in the completion, after response and error are stored, so reading them after the wait
    // is free of races.
    const auto stream = [&](const std::string& path) {
        auto heard = std::make_shared<Heard>();
        auto promise = std::make_shared<std::promise<void>>();
        auto done = promise->get_future();
        session
            ->lineStreamTaskWithRequest(
                URLRequest::requestWithURL(server.baseURL() + path),
                [heard](const std::string& line) { heard->lines.push_back(line); },
                [heard, promise](const std::optional<HTTPURLResponse>& response,
                                 const std::optional<Error>& error) {
                    heard->response = response;
                    heard->error = error;
                    promise->set_value();
                })
            ->resume();
        EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return *heard;
    };
    const Heard ok = stream("/stream");
    ASSERT_FALSE(ok.error);
    EXPECT_EQ(ok.response->statusCode, 200);
    EXPECT_EQ(ok.lines, (std::vector<std::string>{"{\"id\":1}", "{}", "", "{\"id\":2}", "last"}));
    const Heard refused = stream("/other");
    ASSERT_FALSE(refused.error);
    EXPECT_EQ(refused.response->statusCode, 401);
    // The body of the 401 has two lines, yet neither reaches the line handler; the caller learns
    // of the refusal from the status alone.
    EXPECT_TRUE(refused.lines.empty());
}

// A transfer counts as in flight from its start until its reply is on the session's queue (a
// program's exit waits for none to be left); a line stream, which lasts as long as its server
// keeps it open, never counts.
TEST_F(URLSessionFixture, TransfersInFlightCountTasksUntilTheirReplyIsQueuedButNoStreams) {
    testing::LoopbackHTTPServer server(slowReply());
    auto session = URLSession::sessionWithConfiguration();
    // The count is shared by all sessions of the process, so the test compares with this starting
    // value instead of with zero.
    const int64_t before = URLSession::transfersInFlight();
    auto future = start(*session, server.baseURL() + "/slow");
    ASSERT_TRUE(arrived->wait(30));
    EXPECT_EQ(URLSession::transfersInFlight(), before + 1);
    auto stream = session->lineStreamTaskWithRequest(
        URLRequest::requestWithURL(server.baseURL() + "/stream"), [](const std::string&) {},
        [](const std::optional<HTTPURLResponse>&, const std::optional<Error>&) {});
    stream->resume();
    EXPECT_EQ(URLSession::transfersInFlight(), before + 1);
    released->open();
    const SessionOutcome outcome = await(future);
    EXPECT_FALSE(outcome.error);
    // The reply is queued before the count goes down, so the completion can be heard while the
    // transfer still counts. The loop allows 3000 turns of 10 ms, about 30 seconds.
    for (int turn = 0; turn < 3000 && URLSession::transfersInFlight() != before; ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(URLSession::transfersInFlight(), before);
    stream->cancel();
}

TEST_F(URLSessionFixture, HeaderFieldsThatCouldSplitTheRequestAreRefusedUnsent) {
    testing::LoopbackHTTPServer server([](const std::string&) {
        return testing::LoopbackHTTPServer::Reply{200, "ok"};
    });
    auto session = URLSession::sessionWithConfiguration();
    // In turn: a line break in the value, a NUL in the value, then a space, a colon and nothing at
    // all in the name. The NUL case gives its length of 3, because a plain literal would be cut at
    // the NUL.
    const HTTPHeaderFields refused[] = {
        {{"X-Note", "a\r\nX-Injected: 1"}},
        {{"X-Note", std::string("a\0b", 3)}},
        {{"X-Bad Name", "a"}},
        {{"X-Bad:Name", "a"}},
        {{"", "a"}},
    };
    for (const auto& fields : refused) {
        URLRequest request = URLRequest::requestWithURL(server.baseURL() + "/x");
        request.allHTTPHeaderFields = fields;
        auto promise = std::make_shared<std::promise<std::optional<Error>>>();
        auto future = promise->get_future();
        session
            ->dataTaskWithRequest(request, [promise](const auto&, const auto&, const auto& error) {
                promise->set_value(error);
            })
            ->resume();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const auto error = future.get();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, URLSession::kErrorBadURL);
    }
    // The server would have answered 200 to anything, so a count of zero proves that the fields
    // were refused before a request went out.
    EXPECT_EQ(server.requestCount(), 0u);
}

// Many tasks cancelled while they wait, then the session destroyed: each completes once.
TEST_F(URLSessionFixture, EveryTaskCompletesExactlyOnceWhateverEndsIt) {
    testing::LoopbackHTTPServer server(slowReply());
    auto session = URLSession::sessionWithConfiguration();
    constexpr int kTasks = 24;
    // Sized at construction because atomics cannot be moved; each task has its own slot, starting
    // at zero.
    auto counts = std::make_shared<std::vector<std::atomic<int>>>(kTasks);
    std::vector<std::shared_ptr<URLSessionTask>> tasks;
    for (int i = 0; i < kTasks; ++i) {
        auto task = session->downloadTaskWithRequest(
            URLRequest::requestWithURL(server.baseURL() + "/slow/" + std::to_string(i)),
            [counts, i](const auto&, const auto&, const auto&) { ++(*counts)[i]; });
        if (i % 3 != 2) task->resume();  // every third stays suspended until cancelled
        tasks.push_back(task);
    }
    ASSERT_TRUE(arrived->wait(30));
    // Together with the resumes, this gives six kinds of task by `i % 6`: 0 and 4 are resumed and
    // cancelled, 2 is cancelled without ever running, 1 and 3 are resumed (of these, task 1 is
    // cancelled twice below), and 5 is neither resumed nor cancelled.
    for (int i = 0; i < kTasks; i += 2) tasks[i]->cancel();
    tasks[1]->cancel();
    tasks[1]->cancel();
    // This also reaches 3, 9, 15 and 21, which were resumed before and not cancelled, so a
    // repeated resume must not lead to a second completion either.
    for (int i = 0; i < kTasks; i += 3) tasks[i]->resume();  // resuming after cancel does nothing
    session->delegateQueue().sync([] {});
    // From here a running task may end with its reply or with the cancel that follows. The test
    // accepts both, as long as it completes once.
    released->open();
    session.reset();  // cancels the rest and waits for the workers
    const auto settled = [&] {
        int total = 0;
        for (const auto& count : *counts) total += count;
        return total;
    };
    const int expected = kTasks - kTasks / 6;  // the tasks never resumed nor cancelled: 5, 11, ...
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Stops at 20 completions, which is 24 less the four tasks 5, 11, 17 and 23, or when the time
    // is up.
    while (settled() < expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // and no second completion
    // Checked task by task, because a total of 20 could hide one task that completed twice and
    // another that never did.
    for (int i = 0; i < kTasks; ++i) {
        if (i % 3 == 2 && i % 2 == 1) {
            EXPECT_EQ((*counts)[i], 0) << "task " << i << " was never resumed";
        } else {
            EXPECT_EQ((*counts)[i], 1) << "task " << i;
        }
    }
}

}  // namespace
}  // namespace fnd
