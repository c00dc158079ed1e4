/*
 * Drives the API client end to end against a loopback HTTP server and checks what travels, how
 * replies are read, who hears of failures and what reaches the log. Most tests script a reply for
 * a path, call send, which blocks until the completion has run, and then look at the reply object,
 * the requests the server received or the captured log. Small request, response, delegate and
 * session classes record what the client hands them. The client's callbacks come on other threads,
 * so shared records are locked or atomic, and notifications arrive only once the test runs the
 * main run loop.
 */
#include "app/domain/sync/cloud/api/OVAPIClient.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/services/AppInfo.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIClientDelegateImpl.h"
#include "app/domain/sync/cloud/api/OVIdentityProviderManager.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/DeviceScope.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"

namespace orv {
namespace {

using nlohmann::json;

// Long, distinctive values, so that the log test can search the whole log for them without chance
// matches; the token is also compared with the security token header.
constexpr const char* kScriptedSecret = "scripted-secret-key-0123456789";
constexpr const char* kScriptedToken = "scripted-session-token-abcdef";

// Answers at once on the calling thread with fixed credentials that expire an hour from now, so
// signing needs no identity service and no renewal during a test.
class ScriptedCredentials : public aws::CredentialsProvider {
public:
    void credentials(aws::CredentialsCompletion completion) override {
        completion(aws::Credentials{"AKIDSCRIPTED", kScriptedSecret, kScriptedToken,
                                    fnd::Date::now().addingTimeInterval(3600)},
                   std::nullopt);
    }
};

// A request of any shape.
class ScriptedRequest : public OVAPIRequest {
public:
    // Without a fourth argument the reply is a plain OVAPIResponse; tests pass another factory, or
    // an empty one, to steer which class the client creates.
    ScriptedRequest(std::string method, std::string path, fnd::Value::Dictionary parameters,
                    OVAPIResponseClass responseClass = responseClassOf<OVAPIResponse>())
        : method_(std::move(method)),
          path_(std::move(path)),
          parameters_(std::move(parameters)),
          responseClass_(std::move(responseClass)) {}
    std::string method() const override { return method_; }
    std::string resourcePath() const override { return path_; }
    fnd::Value::Dictionary parameters() const override { return parameters_; }
    OVAPIResponseClass responseClass() const override { return responseClass_; }

private:
    std::string method_;
    std::string path_;
    fnd::Value::Dictionary parameters_;
    OVAPIResponseClass responseClass_;
};

// A reply that keeps its body out of the log altogether.
class QuietResponse : public OVAPIResponse {
public:
    bool isLoggingAllowed() const override { return false; }
};

class WhiteListedResponse : public OVAPIResponse {
public:
    // Turns the log rule round for this reply: the log test expects the value under a listed key
    // to be shown and that of an unlisted one, such as Iban, to be hidden. Accounts is listed as
    // well as Id because the Id values lie inside it.
    bool isLoggingByWhiteList() const override { return true; }
    std::optional<fnd::Value> loggingWhiteList() const override {
        return fnd::Value(fnd::Value::Array{fnd::Value("Accounts"), fnd::Value("Id")});
    }
};

// Records failures and API errors in separate lists, so a test can tell which of the two callbacks
// the client chose. The request check is not overridden here. The mutex guards both lists while
// callbacks add to them.
class RecordingDelegate : public OVAPIClientDelegate {
public:
    void apiClientDidFailSendRequestWithError(OVAPIClientProtocol&, const fnd::Error& error) override {
        std::lock_guard lock(mutex);
        failures.push_back(error);
    }
    void apiClientDidReceiveAPIError(OVAPIClientProtocol&,
                                     const std::shared_ptr<OVAPIError>& error) override {
        std::lock_guard lock(mutex);
        // A null error is recorded as "(none)", so the call still shows up in the list.
        apiErrors.push_back(error ? error->type() : "(none)");
    }
    std::mutex mutex;
    std::vector<fnd::Error> failures;
    std::vector<std::string> apiErrors;
};

// What send observed about one call: the reply, the thread its first completion ran on, and how
// many completions came in all.
struct Sent {
    std::shared_ptr<OVAPIResponse> response;
    bool onCallingThread = false;
    bool onMainThread = false;
    int completions = 0;
};

// The interface client over a scripted loopback server: each path answers what the test set.
class ScriptedServerTest : public ::testing::Test {
protected:
    ScriptedServerTest()
        : server_([this](const std::string& target) {
              std::lock_guard lock(mutex_);
              // Replies are keyed by path without the query: "/api/sync/thing?Count=3" is looked
              // up as "/api/sync/thing". Without a question mark find gives npos and substr keeps
              // the whole target.
              const std::string path = target.substr(0, target.find('?'));
              const auto found = replies_.find(path);
              // A path nobody scripted answers 200 with status 0, so tests that look only at the
              // request need no script.
              return found != replies_.end() ? found->second
                                             : fnd::testing::LoopbackHTTPServer::Reply{200, R"({"Status":0})", "application/json"};
          }) {
        client_ = makeClient(server_.baseURL() + "/api");
    }

    // Builds a client that signs with the scripted credentials and logs through a filter. The
    // endpoint is a parameter so that tests can also point it at an empty address or a closed
    // port.
    static std::shared_ptr<OVAPIClient> makeClient(const std::string& endpoint) {
        auto configuration = std::make_shared<aws::ServiceConfiguration>(
            aws::RegionType::Local1, aws::ServiceEndpoint{endpoint, ""},
            std::make_shared<ScriptedCredentials>());
        return std::make_shared<OVAPIClient>(std::make_shared<aws::APIGatewayClient>(configuration),
                                             nullptr, nullptr,
                                             std::make_shared<OVAPILoggingFilter>());
    }

    // The path is the one the server sees, with the "/api" of the base address: a request for
    // "/read" is scripted as "/api/read". A second call for the same path replaces the first
    // reply. The lock is needed because the server's handler reads the map too.
    void script(const std::string& path, int status, const std::string& body) {
        std::lock_guard lock(mutex_);
        replies_[path] = {status, body, "application/json"};
    }

    // Sends and waits for the completion (a second completion would be counted too).
    Sent send(const std::shared_ptr<OVAPIRequestProtocol>& request,
              const std::shared_ptr<OVAPIClient>& client = nullptr) {
        // The result, the promise and the counter live on the heap and the callback captures them
        // by value, so a completion that arrives after send has given up still writes to live
        // objects.
        auto sent = std::make_shared<Sent>();
        auto done = std::make_shared<std::promise<void>>();
        const auto caller = std::this_thread::get_id();
        auto count = std::make_shared<std::atomic<int>>(0);
        (client ? client : client_)->sendRequest(request, [=](const std::shared_ptr<OVAPIResponse>& response) {
            // fetch_add returns the earlier count, so the first completion sees 0 and goes on,
            // while a second sees 1 and is merely counted. Without the early return it would
            // overwrite the reply, and set_value would throw on a promise already satisfied.
            if (count->fetch_add(1) > 0) {
                return;
            }
            sent->response = response;
            // An equal thread id means the client completed inside sendRequest or later on this
            // same thread; tests use it to tell calls refused at once from those that went over
            // the network.
            sent->onCallingThread = std::this_thread::get_id() == caller;
            sent->onMainThread = fnd::isMainThread();
            done->set_value();
        });
        // A missing completion is reported after 20 seconds but does not end the test here; the
        // reply then stays null, which is why callers check the response before using it.
        EXPECT_EQ(done->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        // Room for a second completion to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sent->completions = count->load();
        return *sent;
    }

    fnd::testing::LoopbackHTTPServer server_;
    std::shared_ptr<OVAPIClient> client_;
    std::mutex mutex_;
    // Guarded by mutex_: tests write it through script while the server's handler reads it.
    std::map<std::string, fnd::testing::LoopbackHTTPServer::Reply> replies_;
};

// Runs the same three parameters through GET, DELETE and POST. The first two must put them in the
// query and leave the body empty, while POST must send them as a JSON body with the types kept and
// no query.
TEST_F(ScriptedServerTest, ParametersTravelInTheQueryOrTheBodyWithTheFourHeaderFields) {
    const fnd::Value::Dictionary parameters{{"Email", fnd::Value("a b@example.com")},
                                            {"Count", fnd::Value(3)},
                                            {"On", fnd::Value(true)}};
    for (const char* method : {"GET", "DELETE", "POST"}) {
        // Counted afresh in each round, so the check below proves that exactly one request was
        // sent for this method and that back() is the one it sent.
        const size_t before = server_.requestCount();
        const Sent sent = send(std::make_shared<ScriptedRequest>(method, "/sync/thing", parameters));
        ASSERT_EQ(server_.requestCount(), before + 1) << method;
        const auto request = server_.receivedRequests().back();
        EXPECT_EQ(request.method, method);
        const bool post = std::string(method) == "POST";
        if (post) {
            EXPECT_EQ(request.target, "/api/sync/thing");
            // Both sides are parsed, so the comparison does not depend on the order of the keys or
            // on spacing in the body.
            EXPECT_EQ(json::parse(request.body),
                      json::parse(R"({"Email":"a b@example.com","Count":3,"On":true})"));
        } else {
            EXPECT_EQ(request.target, "/api/sync/thing?Count=3&Email=a%20b%40example.com&On=true")
                << method;
            EXPECT_TRUE(request.body.empty()) << method;
        }
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("X-App-Version"), AppInfo::appVersion());
        EXPECT_EQ(request.header("X-App-Platform"), "iOS");
        // rfind with position 0 can match only at the start, so a result of 0 means the header
        // begins with this text. The rest of the signature changes with the time and is left
        // unchecked.
        EXPECT_EQ(request.header("Authorization").rfind("AWS4-HMAC-SHA256 Credential=AKIDSCRIPTED/", 0), 0u);
        EXPECT_EQ(request.header("X-Amz-Security-Token"), kScriptedToken);
        EXPECT_EQ(sent.completions, 1);
        // Replies that came over the network complete neither on the sender's thread nor on the
        // main thread, so a completion that touches the interface has to switch threads itself.
        EXPECT_FALSE(sent.onCallingThread);
        EXPECT_FALSE(sent.onMainThread);
    }
    // From here to the end of the test the device counts as a tablet, and the platform header must
    // follow it from "iOS" to "iPadOS".
    fnd::testing::DeviceScope pad(fnd::UserInterfaceIdiom::Pad);
    send(std::make_shared<ScriptedRequest>("GET", "/sync/thing", fnd::Value::Dictionary{}));
    EXPECT_EQ(server_.receivedRequests().back().header("X-App-Platform"), "iPadOS");
    // An empty dictionary adds no query, not even a bare question mark.
    EXPECT_EQ(server_.receivedRequests().back().target, "/api/sync/thing");
}

// A table of HTTP status and body pairs with the reply each must produce. It fixes the order of
// reading: the body is parsed first, so a broken one yields a JSON error even under status 502;
// then the HTTP status is judged, and last the Status or Error fields of the envelope.
TEST_F(ScriptedServerTest, RepliesAreReadBodyFirstThenStatusThenEnvelope) {
    struct Case {
        const char* name;
        int http;
        const char* body;
        bool failed;
        int64_t status;
        const char* apiErrorType;    // "" for none
        const char* errorDomain;     // "" for none
        int64_t errorCode;
        const char* responseJSON;    // "" for none
    };
    // Some rows are easy to misread. With no Response key the whole object becomes the payload, as
    // in "no payload". In the older envelope Error is a number and serves as the status, and no
    // payload is kept. The empty body under 200 fails without any error object, whereas under 502
    // it gives the empty input error. The 404 and the 503 differ in error code, 1 and 2, and their
    // server text may stand under message or Message.
    const Case cases[] = {
        {"payload", 200, R"({"Status":0,"Response":{"A":1}})", false, 0, "", "", 0, R"({"A":1})"},
        {"no payload", 200, R"({"Status":0,"Extra":2})", false, 0, "", "", 0, R"({"Status":0,"Extra":2})"},
        {"api error", 200, R"({"Status":1,"Error":{"ErrorType":"Sync/ChainGuard","Line":12}})", true, 1,
         "Sync/ChainGuard", "OrvaneErrorDomain", -1, R"({"Status":1,"Error":{"ErrorType":"Sync/ChainGuard","Line":12}})"},
        {"status 2", 200, R"({"Status":2,"Error":{"ErrorType":"Auth/UserDeleted"}})", true, 2,
         "Auth/UserDeleted", "OrvaneErrorDomain", -1, R"({"Status":2,"Error":{"ErrorType":"Auth/UserDeleted"}})"},
        {"older envelope", 200, R"({"Error":1,"ErrorType":"Sync/UserNotFound","Message":"m"})", false, 1,
         "Sync/UserNotFound", "OrvaneErrorDomain", -1, ""},
        {"older without type", 200, R"({"Error":1})", false, 1, "UnknowErrorType", "OrvaneErrorDomain", -1, ""},
        {"older success", 200, R"({"Error":0})", false, 0, "", "", 0, ""},
        {"older nothing", 200, R"({"Other":0})", false, 0, "", "", 0, ""},
        {"404 message", 404, R"({"message":"gone"})", true, 0, "", "com.kestrix.OVAPIClientErrorDomain", 1, ""},
        {"503 Message", 503, R"({"Message":"down","Status":0})", true, 0, "", "com.kestrix.OVAPIClientErrorDomain", 2, ""},
        {"502 not JSON", 502, "<html>bad gateway</html>", true, 0, "", OVJSON::kErrorDomain, OVJSON::kErrorInvalidJSON, ""},
        {"502 empty", 502, "", true, 0, "", OVJSON::kErrorDomain, OVJSON::kErrorEmptyInput, ""},
        {"200 empty", 200, "", true, 0, "", "", 0, ""},
        {"200 not JSON", 200, "oops", true, 0, "", OVJSON::kErrorDomain, OVJSON::kErrorInvalidJSON, ""},
        {"200 array", 200, "[1,2]", true, 0, "", OVJSON::kErrorDomain, OVJSON::kErrorNotDictionary, ""},
    };
    auto delegate = std::make_shared<RecordingDelegate>();
    // One delegate hears all the rows, so its list at the end shows which of them were reported
    // and in what order.
    client_->setDelegate(delegate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script("/api/read", c.http, c.body);
        const Sent sent = send(std::make_shared<ScriptedRequest>("GET", "/read", fnd::Value::Dictionary{}));
        // Even a call that failed hands over a reply object, so the fatal check comes before the
        // reference is taken.
        ASSERT_TRUE(sent.response);
        const auto& r = *sent.response;
        EXPECT_EQ(sent.completions, 1);
        EXPECT_EQ(r.isFailed(), c.failed);
        EXPECT_EQ(r.status(), c.status);
        EXPECT_EQ(r.apiError() ? r.apiError()->type() : "", c.apiErrorType);
        EXPECT_EQ(r.error() ? r.error()->domain : "", c.errorDomain);
        // The domain check above already fails when an error is expected and absent, so the code
        // is compared only when there is one to read.
        if (r.error()) {
            EXPECT_EQ(r.error()->code, c.errorCode);
        }
        // Absent payloads are compared as a null JSON value on both sides. The empty expectation
        // is handled apart because json::parse throws on an empty string.
        EXPECT_EQ(r.responseJSON() ? json::parse(*r.responseJSON()->jsonStringWithError()) : json(),
                  std::string(c.responseJSON).empty() ? json() : json::parse(c.responseJSON));
    }
    // Only the replies of status exactly 1 reached the delegate, the older envelope's too; no
    // transport failure did.
    EXPECT_EQ(delegate->apiErrors,
              (std::vector<std::string>{"Sync/ChainGuard", "Sync/UserNotFound", "UnknowErrorType"}));
    EXPECT_TRUE(delegate->failures.empty());

    // An HTTP error keeps the server's text, the headers and the body; its description is the
    // platform's text for the status.
    script("/api/read", 404, R"({"message":"gone","Message":"second"})");
    // The body holds both spellings, and the text kept below is "gone", so the lower-case key wins
    // over Message.
    auto notFound = send(std::make_shared<ScriptedRequest>("GET", "/read", fnd::Value::Dictionary{}));
    const fnd::Error& error = *notFound.response->error();
    EXPECT_EQ(error.userInfo.at("NSDebugDescription").stringOr(""), "gone");
    EXPECT_EQ(error.localizedDescription(), GeneralErrors::localizedStringForStatusCode(404));
    EXPECT_TRUE(error.userInfo.at(aws::APIGatewayClient::kHTTPBodyKey).dictionary());
    EXPECT_TRUE(error.userInfo.at(aws::APIGatewayClient::kHTTPHeaderFieldsKey).dictionary());
    // No envelope was read from an HTTP error, so the status stays at 0 although the reply failed.
    // Callers cannot take a status of 0 alone for success.
    EXPECT_EQ(notFound.response->status(), 0);
    EXPECT_FALSE(notFound.response->apiError());
}

// The client creates the reply through the request's factory. The test covers a proper reply
// class, a factory that makes something else, and an empty factory; the last two must fall back to
// the plain reply and not lose the answer.
TEST_F(ScriptedServerTest, TheReplyClassIsTheRequestsOnlyWhenItIsAReplyClass) {
    script("/api/notifications/subscribe", 200, R"({"Status":0,"Response":{"SalesAndPromotions":true}})");
    const auto mailing = send(std::make_shared<OVAPIMailingSubscribeRequest>());
    const auto typed = std::dynamic_pointer_cast<OVAPIMailingSubscribeResponse>(mailing.response);
    ASSERT_TRUE(typed);
    EXPECT_TRUE(typed->salesAndPromotions);
    // The scripted reply does not name this field, so true is the value the class starts with,
    // kept when the key is absent.
    EXPECT_TRUE(typed->tipsAndRecommendations);

    // Converts to the factory type but produces an error object, so the mistake shows only at run
    // time, when the client looks at what was made.
    const OVAPIResponseClass notAReply = [] { return std::make_shared<OVAPIError>(); };
    for (const OVAPIResponseClass& responseClass : {notAReply, OVAPIResponseClass()}) {
        const Sent sent = send(std::make_shared<ScriptedRequest>("GET", "/any", fnd::Value::Dictionary{},
                                                                 responseClass));
        ASSERT_TRUE(sent.response);
        EXPECT_EQ(sent.response->className(), "OVAPIResponse");
        EXPECT_FALSE(sent.response->isFailed());
    }
}

// A reply that parses its own body, as a page of records does, and says what it was handed.
class SelfParsingResponse : public OVAPIResponse {
public:
    // Notes the body and the log flag, then leaves the parsing to the base class. The parsed
    // object is remembered so that initWithJSON can tell whether it is given that very one; a
    // failed parse leaves null.
    fnd::Result<std::shared_ptr<OVJSON>> parseJSONData(const fnd::Data& body, bool logged) override {
        parsedBodies.push_back(body.toString());
        loggedFlags.push_back(logged);
        auto parsed = OVAPIResponse::parseJSONData(body, logged);
        answered = parsed.ok() ? *parsed : nullptr;
        return parsed;
    }
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override {
        // Compares pointers, not contents: it is true only if the client passed on the object
        // parsed here and did not parse the body a second time.
        readAnswered = json && json == answered;
        OVAPIResponse::initWithJSON(json);
    }
    std::vector<std::string> parsedBodies;
    std::vector<bool> loggedFlags;
    std::shared_ptr<OVJSON> answered;
    bool readAnswered = false;
};

// Records like its parent but refuses logging, to show that the flag handed to parseJSONData turns
// false.
class QuietSelfParsingResponse : public SelfParsingResponse {
public:
    bool isLoggingAllowed() const override { return false; }
};

// Under 200 and 201 a non-empty body goes to the reply's own parser, once. An error status keeps
// the body away from it, so what the server sent as an error is never read as a page of data, and
// an empty body has nothing to parse.
TEST_F(ScriptedServerTest, ARepliedBodyIsParsedByItsReplyOutsideTheErrorStatuses) {
    struct Case {
        const char* name;
        int http;
        const char* body;
        bool parsedByTheReply;
        int64_t errorCode;  // 0: none
    };
    // The 502 row expects the same invalid JSON code as the "oops" row, yet with the reply's
    // parser unused: there the body was parsed elsewhere. The 1 in the 404 row is the client's own
    // HTTP error code.
    const Case cases[] = {
        {"payload", 200, R"({"Status":0,"Response":{"A":1}})", true, 0},
        {"not JSON", 200, "oops", true, OVJSON::kErrorInvalidJSON},
        {"an array", 201, "[1]", true, OVJSON::kErrorNotDictionary},
        {"empty", 200, "", false, 0},
        {"an error status", 404, R"({"message":"gone"})", false, 1},
        {"an error status without JSON", 502, "<html/>", false, OVJSON::kErrorInvalidJSON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script("/api/own", c.http, c.body);
        const Sent sent = send(std::make_shared<ScriptedRequest>(
            "GET", "/own", fnd::Value::Dictionary{}, responseClassOf<SelfParsingResponse>()));
        const auto reply = std::dynamic_pointer_cast<SelfParsingResponse>(sent.response);
        ASSERT_TRUE(reply);
        // Comparing the whole list catches a second parse as well as a missing one.
        EXPECT_EQ(reply->parsedBodies,
                  c.parsedByTheReply ? std::vector<std::string>{c.body} : std::vector<std::string>{});
        // The reply is initialised from its own parsed object exactly when its parser ran and
        // succeeded.
        EXPECT_EQ(reply->readAnswered, c.parsedByTheReply && c.errorCode == 0);
        // An absent error reads as 0, the table's mark for none.
        EXPECT_EQ(reply->error() ? reply->error()->code : 0, c.errorCode);
    }

    // The reply hears whether the log line shows its body: with the client's filter, unless
    // it keeps itself out of the log.
    script("/api/own", 200, R"({"Status":0,"Response":{"A":1}})");
    const auto logged = send(std::make_shared<ScriptedRequest>(
        "GET", "/own", fnd::Value::Dictionary{}, responseClassOf<SelfParsingResponse>()));
    EXPECT_EQ(std::dynamic_pointer_cast<SelfParsingResponse>(logged.response)->loggedFlags,
              std::vector<bool>{true});
    const auto quiet = send(std::make_shared<ScriptedRequest>(
        "GET", "/own", fnd::Value::Dictionary{}, responseClassOf<QuietSelfParsingResponse>()));
    EXPECT_EQ(std::dynamic_pointer_cast<SelfParsingResponse>(quiet.response)->loggedFlags,
              std::vector<bool>{false});
}

// With an empty endpoint the client fails the call inside sendRequest: the completion runs once,
// on the calling thread, with a URL error. Callers must therefore be ready for a completion before
// sendRequest returns, for instance when they hold a lock.
TEST_F(ScriptedServerTest, AnUnconfiguredEndpointAnswersAtOnceWithoutTraffic) {
    auto unconfigured = makeClient("");
    const Sent sent = send(std::make_shared<ScriptedRequest>("GET", "/read", fnd::Value::Dictionary{}),
                           unconfigured);
    ASSERT_TRUE(sent.response);
    EXPECT_TRUE(sent.onCallingThread);
    EXPECT_EQ(sent.completions, 1);
    EXPECT_TRUE(sent.response->isFailed());
    EXPECT_EQ(sent.response->error()->domain, kURLErrorDomain);
    EXPECT_EQ(sent.response->error()->code, -1000);
    // Each test has a server of its own, so the count starts at 0 and stays there.
    EXPECT_EQ(server_.requestCount(), 0u);
}

// The delegate and the caller see the same failure in two forms. The delegate gets the gateway's
// error with its original domain, which it needs to recognise credential errors; the reply carries
// the application's domain with the same code.
TEST_F(ScriptedServerTest, TransportFailuresReachTheDelegateAsTheGatewayGaveThem) {
    int closedPort = 0;
    {
        // This server lives only for the inner block. Its port is noted before it goes away, which
        // leaves an address where a connection should be refused at once and no test has to wait
        // for a timeout.
        fnd::testing::LoopbackHTTPServer gone([](const std::string&) {
            return fnd::testing::LoopbackHTTPServer::Reply{};
        });
        closedPort = gone.port();
    }
    auto unreachable = makeClient("http://127.0.0.1:" + std::to_string(closedPort) + "/api");
    auto delegate = std::make_shared<RecordingDelegate>();
    unreachable->setDelegate(delegate);
    const Sent sent = send(std::make_shared<ScriptedRequest>("GET", "/read", fnd::Value::Dictionary{}),
                           unreachable);
    ASSERT_TRUE(sent.response);
    EXPECT_EQ(sent.completions, 1);
    EXPECT_TRUE(sent.response->isFailed());
    // Fatal, because the checks below read the first element.
    ASSERT_EQ(delegate->failures.size(), 1u);
    // The reply carries the application's form of the same code.
    EXPECT_EQ(sent.response->error()->domain, kOrvaneMessageErrorDomain);
    EXPECT_EQ(sent.response->error()->code, delegate->failures[0].code);
    EXPECT_NE(delegate->failures[0].domain, kOrvaneMessageErrorDomain);
}

// A request whose path follows the signed-in state.
class AccessRequest : public OVAPIRequest, public OVAPIAuthorizableRequestProtocol {
public:
    std::string method() const override { return "POST"; }
    // The path is worked out anew on each call, so it depends on when the provider is set: without
    // one, or with one that is not authorised, the plain path is used.
    std::string resourcePath() const override {
        auto provider = authorizationProvider();
        return provider && provider->isAuthorized() ? "/ob/access/a" : "/ob/access";
    }
    fnd::Value::Dictionary parameters() const override { return {}; }
    std::shared_ptr<OVAPIAuthorizationProviderProtocol> authorizationProvider() const override {
        return provider_;
    }
    // The test does not call this, so the signed-in path in the test can only come about if the
    // client hands over a provider before it reads the path.
    void setAuthorizationProvider(std::shared_ptr<OVAPIAuthorizationProviderProtocol> provider) override {
        provider_ = std::move(provider);
    }

private:
    std::shared_ptr<OVAPIAuthorizationProviderProtocol> provider_;
};

class FixedLoginSource : public OVIdentityLoginSource {
public:
    explicit FixedLoginSource(bool signedIn) : signedIn_(signedIn) {}
    bool isSignedIn() override { return signedIn_; }
    // Returns a login even when isSignedIn is false. An empty result from the manager for such a
    // source thus proves that it asks isSignedIn and does not rely on the map being empty.
    std::map<std::string, std::string> logins() override { return {{"test.orvane-cloud", "dana"}}; }

private:
    bool signedIn_;
};

// The signed-in state comes from the registered login source (the user pool alone signs no
// A client without a logging filter logs no parameter of a request, as it logs no payload of
// a reply: passwords and codes never reach the log unmasked.
TEST(OVAPIClientLogTest, WithoutAFilterNoParameterIsLogged) {
    // All the collaborators are null: the test only builds the log line and sends nothing, so no
    // gateway is needed.
    auto client = std::make_shared<OVAPIClient>(nullptr, nullptr, nullptr, nullptr);
    const ScriptedRequest request("POST", "/auth/check",
                                  {{"Email", fnd::Value("ann@example.com")},
                                   {"Secret", fnd::Value("s3cr3t-value")}});
    const std::string line = client->logStringForRequest(request, "r-1");
    // The parameters are shown as absent, not masked one by one, so neither the secret nor the
    // address may appear anywhere in the line.
    EXPECT_NE(line.find("Parameters = (null);"), std::string::npos) << line;
    EXPECT_EQ(line.find("s3cr3t-value"), std::string::npos) << line;
    EXPECT_EQ(line.find("ann@example.com"), std::string::npos) << line;
}

// one in yet); an authorisable request reads it through the client that sends it.
TEST_F(ScriptedServerTest, AuthorisableRequestsFollowTheSignedInState) {
    // The fixture's client is built without a provider manager, so this test makes its own pair
    // and keeps the manager to question it directly.
    auto manager = std::make_shared<OVIdentityProviderManager>(nullptr);
    auto configuration = std::make_shared<aws::ServiceConfiguration>(
        aws::RegionType::Local1, aws::ServiceEndpoint{server_.baseURL() + "/api", ""},
        std::make_shared<ScriptedCredentials>());
    auto client = std::make_shared<OVAPIClient>(std::make_shared<aws::APIGatewayClient>(configuration),
                                                manager, nullptr, nullptr);
    struct Case {
        std::shared_ptr<OVIdentityLoginSource> source;
        bool signedIn;
        const char* target;
    };
    // No source and a source that is not signed in must behave alike; only the third row may
    // choose the "/a" path.
    const Case cases[] = {{nullptr, false, "/api/ob/access"},
                          {std::make_shared<FixedLoginSource>(false), false, "/api/ob/access"},
                          {std::make_shared<FixedLoginSource>(true), true, "/api/ob/access/a"}};
    for (const Case& c : cases) {
        // The source is set while the same client and manager stay in use, so each round also
        // proves that the state is read at the time of the call and not kept from an earlier one.
        OVIdentityProviderManager::setLoginSource(c.source);
        EXPECT_EQ(client->isAuthorized(), c.signedIn);
        EXPECT_EQ(manager->logins().empty(), !c.signedIn);
        send(std::make_shared<AccessRequest>(), client);
        EXPECT_EQ(server_.receivedRequests().back().target, c.target);
    }
    // The source is registered through a static function and outlives the manager made here, so it
    // is taken out again before other tests run.
    OVIdentityProviderManager::setLoginSource(nullptr);
}

// Stands for a signed-in user and records the errors it is asked to handle. It reports success at
// once, which makes the delegate write its "Deleted user handled" line before the call returns.
class RecordingSession : public CloudAccountSession {
public:
    bool isLoggedIn() const override { return true; }
    std::optional<std::string> userId() const override { return "user-1"; }
    void localSignOut(std::function<void()> completion) override { completion(); }
    void setSyncManager(const std::weak_ptr<fnd::Object>&) override {}
    void handleUserDeletedError(const fnd::Error& error, DeletedUserCompletion completion) override {
        handled.push_back(error);
        completion(true, std::nullopt);
    }
    std::vector<fnd::Error> handled;
};

// A transport failure other than the identity pool's "not authorised" goes to the account
// session; without one, nobody is signed out and the log says so.
TEST_F(ScriptedServerTest, OtherTransportFailuresGoToTheAccountSession) {
    // As in the transport test above, a server that has gone leaves a port where the connection
    // fails.
    int closedPort = 0;
    {
        fnd::testing::LoopbackHTTPServer gone([](const std::string&) {
            return fnd::testing::LoopbackHTTPServer::Reply{};
        });
        closedPort = gone.port();
    }
    auto unreachable = makeClient("http://127.0.0.1:" + std::to_string(closedPort) + "/api");
    auto session = std::make_shared<RecordingSession>();
    // The credentials provider is null because a refused connection does not take the renewal
    // branch, as the last check confirms.
    auto delegate = std::make_shared<OVAPIClientDelegateImpl>(OVAppSessionSettings::create(),
                                                              session, nullptr);
    unreachable->setDelegate(delegate);
    testing::LogCapture log;
    send(std::make_shared<ScriptedRequest>("GET", "/read", fnd::Value::Dictionary{}), unreachable);
    ASSERT_EQ(session->handled.size(), 1u);
    // The session receives the gateway's error, not the application's form of it that the reply
    // carries.
    EXPECT_NE(session->handled[0].domain, kOrvaneMessageErrorDomain);
    EXPECT_TRUE(log.contains("APIClientDelegate: Try handle deleted user"));
    EXPECT_TRUE(log.contains("APIClientDelegate: Deleted user handled"));

    // With no session of its own the delegate turns to the registered one. The failure line
    // expected below depends on none being registered while this test runs.
    delegate->setAuth(nullptr);
    send(std::make_shared<ScriptedRequest>("GET", "/read", fnd::Value::Dictionary{}), unreachable);
    // Still one: the first session was let go by the delegate and hears nothing of the second
    // failure.
    EXPECT_EQ(session->handled.size(), 1u);
    EXPECT_TRUE(log.contains("APIClientDelegate: Failed to handle deleted user: "));
    EXPECT_FALSE(log.contains("APIClientDelegate: Get new credentials"));
}

// Sixteen callers meet the out-of-date reply at once: one notification, and from then on every
// call completes at once on its own thread with the deprecated error, without traffic.
TEST_F(ScriptedServerTest, AnOutOfDateReplyIsHeardOnceAndLaterCallsStayHome) {
    auto settings = OVAppSessionSettings::create();
    // Neither a session nor a credentials provider is needed, since the out-of-date answer is an
    // API error inside a 200 reply and not a transport failure.
    auto delegate = std::make_shared<OVAPIClientDelegateImpl>(settings, nullptr, nullptr);
    client_->setDelegate(delegate);
    script("/api/read", 200, R"({"Status":1,"Error":{"ErrorType":"App/NeedUpdateApp"}})");
    std::atomic<int> posted{0};
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        std::string(OVAPIClient::kDeprecatedApiNotification),
        [&](const fnd::Notification&) {
            // The replies arrive on other threads, so this checks that the delegate moved the post
            // to the main thread.
            EXPECT_TRUE(fnd::isMainThread());
            ++posted;
        });
    std::vector<std::thread> threads;
    std::atomic<int> refusedOrOutOfDate{0};
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            const Sent sent = send(std::make_shared<ScriptedRequest>("GET", "/read", fnd::Value::Dictionary{}));
            // Which of two outcomes a thread meets depends on timing. A request already under way
            // gets the server's status 1, while one started after the flag was set is refused with
            // the account error domain. Both count, so the total must be 16 however they are
            // split.
            if (sent.response && (sent.response->status() == 1 ||
                                  (sent.response->error() &&
                                   sent.response->error()->domain == kOrvaneAccountErrorDomain))) {
                ++refusedOrOutOfDate;
            }
        });
    }
    // Joined before the totals are read, and with all the sends finished no new notification can
    // be queued by these threads.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(refusedOrOutOfDate.load(), 16);
    // The post waits on the main queue and the test holds the main thread, so nothing is delivered
    // until the run loop turns. The first run waits up to 5 seconds for one notification; the
    // second drains the queue, so a surplus post would raise the count to 2.
    fnd::RunLoop::main().runUntil([&] { return posted.load() > 0; }, 5.0);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(posted.load(), 1);
    EXPECT_TRUE(settings->isAPIDeprecated());

    // The number of requests that got through above varies with timing, so the later check
    // compares with this count and not with a fixed one.
    const size_t sentSoFar = server_.requestCount();
    // A request of another class and path is used to show that the refusal covers the whole
    // interface and not just the path that answered.
    const Sent later = send(std::make_shared<OVAPIMailingSubscribeRequest>(true, false));
    EXPECT_TRUE(later.onCallingThread);
    EXPECT_EQ(later.completions, 1);
    ASSERT_TRUE(later.response->isFailed());
    EXPECT_EQ(later.response->error()->domain, kOrvaneAccountErrorDomain);
    EXPECT_EQ(later.response->error()->code, 0);
    // Still a reply of the request's class, at its defaults.
    auto mailing = std::dynamic_pointer_cast<OVAPIMailingSubscribeResponse>(later.response);
    ASSERT_TRUE(mailing);
    EXPECT_TRUE(mailing->tipsAndRecommendations);
    EXPECT_EQ(server_.requestCount(), sentSoFar);
    // Drained once more, since a post caused by the refused call would otherwise go unnoticed.
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(posted.load(), 1);
    // The observer refers to the local counter, so it is removed before the test's variables go
    // out of scope.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ScriptedServerTest, OtherErrorTypesLeaveTheVersionServed) {
    auto settings = OVAppSessionSettings::create();
    // The client holds its delegate weakly.
    auto delegate = std::make_shared<OVAPIClientDelegateImpl>(settings, nullptr, nullptr);
    client_->setDelegate(delegate);
    // The last of these types extends a deprecating one by a single letter, so a comparison by
    // prefix would wrongly set the flag. All of them arrive with status 1 and so do reach the
    // delegate.
    for (const char* type : {"Sync/ChainGuard", "Auth/UserDeleted", "App/NeedUpdateAppX"}) {
        // The body is joined from three pieces; for the first type it reads
        // {"Status":1,"Error":{"ErrorType":"Sync/ChainGuard"}}.
        script("/api/read", 200, std::string(R"({"Status":1,"Error":{"ErrorType":")") + type + "\"}}");
        send(std::make_shared<ScriptedRequest>("GET", "/read", fnd::Value::Dictionary{}));
        EXPECT_FALSE(settings->isAPIDeprecated()) << type;
    }
    for (const char* type : {"Base/DeprecatedApi", "App/PlatformNotSupported"}) {
        // The flag stays set once it is raised, and a delegate would then refuse the next send.
        // New settings and a new delegate for each type keep the second round from passing on the
        // result of the first.
        auto fresh = OVAppSessionSettings::create();
        delegate = std::make_shared<OVAPIClientDelegateImpl>(fresh, nullptr, nullptr);
        client_->setDelegate(delegate);
        script("/api/read", 200, std::string(R"({"Status":1,"Error":{"ErrorType":")") + type + "\"}}");
        send(std::make_shared<ScriptedRequest>("GET", "/read", fnd::Value::Dictionary{}));
        EXPECT_TRUE(fresh->isAPIDeprecated()) << type;
    }
    // The two deprecating replies queued notifications on the main queue; they are delivered here
    // so that they do not spill over into a later test.
    fnd::RunLoop::main().runUntilIdle();
}

// Sends three requests with different log rules, joins everything that was logged and searches the
// text both ways: for values that must not appear and for those that must. The second half matters
// as much, since a log left empty would pass the first.
TEST_F(ScriptedServerTest, LogLinesMaskSecretsAndNeverHoldCredentials) {
    // Created before the first send, so that the request lines are captured as well as the
    // replies.
    testing::LogCapture log;
    script("/api/sync/signin", 200,
           R"({"Status":0,"Response":{"Email":"me@example.com","Profile":"{\"Name\":\"x\"}",
               "Items":[{"Object":"secret object","ObjectId":"o-1"}],"Code":null}})");
    // Profile occurs twice on purpose. The outer one holds a dictionary, which is entered and not
    // hidden as a whole, so "visible" under Kept must show; the inner one holds a text, which must
    // be masked. In the reply, Object must be hidden while the similar key ObjectId is shown.
    send(std::make_shared<ScriptedRequest>(
        "POST", "/sync/signin",
        fnd::Value::Dictionary{{"Email", fnd::Value("me@example.com")},
                               {"RecoveryCode", fnd::Value("R-123")},
                               {"Profile", fnd::Value(fnd::Value::Dictionary{
                                               {"Profile", fnd::Value("{\"text\":1}")},
                                               {"Kept", fnd::Value("visible")}})}}));
    // The balance stands under a key of no special kind; it stays out of the log because the reply
    // class refuses logging, and the line carries a note in place of the body.
    script("/api/quiet", 200, R"({"Status":0,"Response":{"Balance":"1000.00"}})");
    send(std::make_shared<ScriptedRequest>("GET", "/quiet", fnd::Value::Dictionary{},
                                           responseClassOf<QuietResponse>()));
    // Under the white list the account's Id, "a-1", is shown and its neighbour Iban is hidden.
    script("/api/listed", 200,
           R"({"Status":0,"Response":{"Accounts":[{"Id":"a-1","Iban":"DE00 1234"}],"Token":"t"}})");
    send(std::make_shared<ScriptedRequest>("GET", "/listed", fnd::Value::Dictionary{},
                                           responseClassOf<WhiteListedResponse>()));

    const std::string mask = "*** IGNORED VALUE (Not Nil) ***";
    std::string all;
    for (const auto& line : log.messages()) all += line + "\n";
    // Besides the masked fields of requests and replies, the list holds the signing credentials
    // and pieces of the Authorization header, which must not be logged from any of the three
    // calls.
    for (const char* hidden : {"me@example.com", "R-123", "secret object", "{\"text\":1}",
                               "{\"Name\":\"x\"}", "1000.00", "DE00 1234", kScriptedSecret,
                               kScriptedToken, "AWS4-HMAC-SHA256", "Signature="}) {
        EXPECT_EQ(all.find(hidden), std::string::npos) << hidden << " reached the log:\n" << all;
    }
    for (const char* shown : {"APIClient: Send a request: <ScriptedRequest: 0x",
                              "RequestId = ", "Method = POST;", "ResourcePath = /sync/signin;",
                              "visible", "o-1", "a-1", "*** Logging disabled! ***",
                              "APIClient: Receive a successful response in "}) {
        EXPECT_NE(all.find(shown), std::string::npos) << shown << " is missing:\n" << all;
    }
    // Shows that hidden values are replaced by the mask; dropping the keys without a trace would
    // pass the search above but not this.
    EXPECT_NE(all.find(mask), std::string::npos);
    EXPECT_EQ(log.flagOf("APIClient: Send a request"), kLogFlagInfo);
}

// A request whose parameters cost what a push's items do to make: one send makes them once,
// and the body and the log line both hold them.
class CountingRequest : public ScriptedRequest {
public:
    using ScriptedRequest::ScriptedRequest;
    // Counts each reading and then answers as its parent does, so the count tells how often the
    // client had the parameters made.
    fnd::Value::Dictionary parameters() const override {
        ++reads;
        return ScriptedRequest::parameters();
    }
    // Mutable because parameters is const, and atomic because the client may read them on another
    // thread than the one that checks the count.
    mutable std::atomic<int> reads{0};
};

// The parameters must show up both in what is sent and in the log line after a single reading. The
// client therefore has to keep the first result and use it for both, for the JSON body of a POST
// and the query of a GET alike.
TEST_F(ScriptedServerTest, ASendReadsTheRequestsParametersOnceForTheBodyAndTheLog) {
    testing::LogCapture log;
    for (const char* method : {"POST", "GET"}) {
        SCOPED_TRACE(method);
        // A new request in each round starts the count at 0, so 1 is the right answer both times.
        auto request = std::make_shared<CountingRequest>(
            method, "/sync/push",
            fnd::Value::Dictionary{{"Kept", fnd::Value("item-one")}, {"Count", fnd::Value(2)}});
        const Sent sent = send(request);
        EXPECT_EQ(1, request->reads.load());
        const auto received = server_.receivedRequests().back();
        if (std::string(method) == "POST") {
            EXPECT_EQ(json::parse(received.body), json::parse(R"({"Kept":"item-one","Count":2})"));
        } else {
            EXPECT_EQ(received.target, "/api/sync/push?Count=2&Kept=item-one");
        }
        std::string line;
        for (const auto& message : log.messages()) {
            // The capture spans both rounds, so the loop runs to the end and keeps the last match:
            // in the second round this is the GET line and not the earlier POST one. The method
            // check below would reveal a mix-up.
            if (message.find("APIClient: Send a request") != std::string::npos) line = message;
        }
        EXPECT_NE(line.find("item-one"), std::string::npos) << line;
        EXPECT_NE(line.find("Method = " + std::string(method) + ";"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace orv
