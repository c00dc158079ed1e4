// The Connect sessions of both Salt Edge providers over scripted relay replies: the bodies sent
// and what each reply means for the connect flow or the load that asked.

#include "app/domain/banking/saltedge/OBSaltedgeSessionFlow.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/SaltedgePartnersProvider.h"
#include "app/domain/banking/saltedge/SaltedgeProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/loading/testing/ScriptedRelayClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Case = OBPartnersProviderError::Case;
using fnd::Value;

// The scripted client, keeping the path and body of every call.
class BodyRecordingClient : public testing::ScriptedRelayClient {
public:
    // Notes the call first and then lets the scripted client answer it, so a call is already in
    // the list when its reply arrives.
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        {
            // The inner scope frees the lock before the base class runs, so answering a call never
            // happens under this mutex.
            std::lock_guard lock(bodiesMutex_);
            sent_.emplace_back(request->resourcePath(), Value(request->parameters()));
        }
        ScriptedRelayClient::sendRequest(request, std::move(completion));
    }
    // Returns a copy made under the lock, so a test can walk through it while further calls are
    // being recorded.
    std::vector<std::pair<std::string, Value>> sent() {
        std::lock_guard lock(bodiesMutex_);
        return sent_;
    }

private:
    // Guards sent_, which can be written from the thread of a reply, as when the create request
    // follows the loaded bank record.
    std::mutex bodiesMutex_;
    std::vector<std::pair<std::string, Value>> sent_;
};

// Turns each delegate call into a short text. An empty `heard` means nothing has come yet, which
// is what the waiting tests poll for.
class FlowDelegate : public OBConnectionDelegate {
public:
    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>&) override {
        heard = "success";
    }
    // `failure` stays empty unless this runs, so tests can tell an error apart from a page by it
    // alone.
    void failedCreateConnectionWithError(const fnd::Error& error) override {
        heard = "failed";
        failure = error;
    }
    // The address is kept whole behind the "page " prefix, so a test also notices if its query or
    // fragment got lost.
    void openUrlWithUrl(const std::string& url) override { heard = "page " + url; }
    std::string heard;
    std::optional<fnd::Error> failure;
};

// Answers the record lookup that comes before a session is created; its code is the "bank_xf" of
// the banks in these tests.
constexpr const char* kBankRecord =
    R"({"Status": 0, "Error": null, "Response": {"data": {"id": "101", "code": "bank_xf", "name": "Bank",
        "mode": "web", "status": "active", "automatic_fetch": false, "customer_notified_on_sign_in": false,
        "interactive": false, "instruction": "", "home_url": "https://bank.example", "login_url": "https://bank.example",
        "country_code": "XF", "refresh_timeout": 60, "created_at": "2026-01-01T00:00:00Z",
        "updated_at": "2026-01-01T00:00:00Z"}}})";
// Holds both a query and a fragment, to show that the caller receives the full address although
// the log leaves them out.
constexpr const char* kPage =
    R"({"Status": 0, "Error": null, "Response": {"RedirectURL": "https://relay.example/connect/start?token=abc#frag"}})";

// Gives each test both providers, source 1 (direct) and source 2 (partners), over one shared
// recording client.
class SessionFlowTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        // The client has to exist before make() is called, because make() copies the pointer into
        // the provider's environment.
        client_ = std::make_shared<BodyRecordingClient>();
        direct_ = make<SaltedgeProvider>(1);
        partners_ = make<SaltedgePartnersProvider>(2);
    }
    void TearDown() override {
        // Clears the defaults while the sandbox still stands, in the reverse order of SetUp.
        OVUserDefaults::resetStandardUserDefaults();
        SandboxTest::TearDown();
    }
    // Builds a provider of class T for the given source. The source also picks the key of its
    // logins store, so the two providers do not share stored logins. Later changes to client_ do
    // not reach providers already made.
    template <typename T>
    std::shared_ptr<T> make(OBBankSource source) {
        auto logins = std::make_shared<OBLoginsDataManagerV2>(
            OVUserDefaults::standardUserDefaults(),
            OBBankHelper::shortSourceKeyWithBankSource(source));
        return OBSaltedgeBaseProvider::create<T>(
            nullptr, nullptr, std::make_shared<OBTransactionDataManager>(),
            OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), source}, logins, nullptr,
            nullptr, OBSaltedgeLoadingEnvironment{client_, {}});
    }
    // Runs the main queue until `done` holds (the scripted replies come on their own threads).
    static bool waitFor(const std::function<bool()>& done) {
        return fnd::RunLoop::main().runUntil(done, 10);
    }
    // Both fields may be empty at once: that is how a refresh without a page answers.
    struct UrlAnswer {
        std::optional<std::string> url;
        std::optional<fnd::Error> error;
    };
    // Runs one refresh or reconnect of connection "77" and blocks until its answer. The main queue
    // is not run meanwhile, which works because these completions are called straight from the
    // reply handler.
    UrlAnswer refresh(OBSaltedgeBaseProvider& provider, bool reconnect) {
        // Shared with the callback, so the promise stays alive for as long as either side still
        // needs it.
        auto promise = std::make_shared<std::promise<UrlAnswer>>();
        auto done = [promise](const std::optional<std::string>& url,
                              const std::optional<fnd::Error>& error) {
            // A promise takes a single value, so a completion called twice would throw here
            // instead of going unnoticed.
            promise->set_value({url, error});
        };
        if (reconnect) {
            provider.reconnectBank("77", nullptr, done);
        } else {
            provider.refreshConnection("77", nullptr, done);
        }
        auto future = promise->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }

    std::shared_ptr<BodyRecordingClient> client_;
    std::shared_ptr<SaltedgeProvider> direct_;
    std::shared_ptr<SaltedgePartnersProvider> partners_;
};

// Compares path and body of create, refresh and reconnect for both providers, six calls in all.
// Whole dictionaries are compared, so an extra key fails the test just as a missing one does.
TEST_F(SessionFlowTest, TheBodiesOfTheSixCalls) {
    const Value consent =
        Value::dictionary({{"scopes", Value::array({"account_details", "transactions_details"})}});
    const auto attempt = [](const std::string& scheme) {
        return Value::dictionary({{"return_to", scheme + "://localhost"}, {"locale", "en"}});
    };
    // The fields that refresh and reconnect have in common.
    const auto refreshBody = [&](const std::string& scheme) {
        return Value::dictionary({{"connection_id", "77"},
                                  {"attempt", attempt(scheme)},
                                  {"daily_refresh", false},
                                  {"return_connection_id", true},
                                  {"include_fake_providers", false},
                                  {"return_error_class", true}});
    };
    // A reconnect is the refresh body plus the consent. The strategy key must be absent, not null,
    // when the provider has no strategy.
    auto reconnectBody = [&](const std::string& scheme, std::optional<std::string> strategy) {
        auto body = *refreshBody(scheme).dictionary();
        body["consent"] = consent;
        if (strategy)
            body["override_credentials_strategy"] = *strategy;
        return Value(body);
    };
    const auto createBody = [&](const std::string& scheme) {
        return Value::dictionary({{"consent", consent},
                                  {"attempt", attempt(scheme)},
                                  {"provider_code", "bank_xf"},
                                  {"disable_provider_search", true},
                                  {"skip_provider_select", true},
                                  {"daily_refresh", false},
                                  {"return_connection_id", true},
                                  {"provider_modes", Value::array({"oauth", "web", "api"})},
                                  {"include_fake_providers", false},
                                  {"return_error_class", true}});
    };
    // The provider in a row only tells which class to build; the calls themselves go through a
    // fresh one.
    struct Row {
        std::shared_ptr<OBSaltedgeBaseProvider> provider;
        std::string scheme, create, refresh, reconnect;
        std::optional<std::string> strategy;
    };
    // Only the direct provider sends an override strategy, "ask"; the partners' reconnect body
    // must not have the key.
    const std::vector<Row> rows = {
        {direct_, "orvane-saltedge", "/ob/session", "/ob/session-refresh", "/ob/session-reconnect",
         "ask"},
        {partners_, "orvane-saltedge-partners", "/ob/lead-session", "/ob/lead-session-refresh",
         "/ob/lead-session-reconnect", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.create);
        // A new client for each row makes sent() start empty, so the indices below hold for both.
        // The fixture's providers still use the old client, hence the new provider as well.
        client_ = std::make_shared<BodyRecordingClient>();
        const auto provider =
            row.provider->providerSourceType() == 1
                ? std::static_pointer_cast<OBSaltedgeBaseProvider>(make<SaltedgeProvider>(1))
                : std::static_pointer_cast<OBSaltedgeBaseProvider>(
                      make<SaltedgePartnersProvider>(2));
        ASSERT_EQ(provider->customUrlScheme(), row.scheme);
        // Four replies for four calls: the bank record, then one page each for create, refresh and
        // reconnect.
        client_->add("Providers/Show", kBankRecord);
        client_->add("", kPage);
        client_->add("", kPage);
        client_->add("", kPage);
        auto delegate = std::make_shared<FlowDelegate>();
        provider->createConnectionSession(banking::OBBank::bankWithBankCode("bank_xf", "Bank", 1),
                                          delegate);
        // Creating has to finish before the refresh starts, or the calls could be recorded, and
        // the replies used up, in another order.
        ASSERT_TRUE(waitFor([&] { return !delegate->heard.empty(); }));
        // The answers are ignored here; only the recorded requests count.
        refresh(*provider, false);
        refresh(*provider, true);
        const auto sent = client_->sent();
        // An assertion, not an expectation, because the lines below index into the list. Entry 0
        // is the record lookup, so the session calls begin at 1.
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[1].first, row.create);
        // The relay expects the record wrapped in a "Parameters" dictionary.
        EXPECT_EQ(sent[1].second, Value::dictionary({{"Parameters", createBody(row.scheme)}}));
        EXPECT_EQ(sent[2].first, row.refresh);
        EXPECT_EQ(sent[2].second, Value::dictionary({{"Parameters", refreshBody(row.scheme)}}));
        EXPECT_EQ(sent[3].first, row.reconnect);
        EXPECT_EQ(sent[3].second,
                  Value::dictionary({{"Parameters", reconnectBody(row.scheme, row.strategy)}}));
    }
}

// Checks what the delegate hears for each kind of create reply, and whether the provider keeps
// that delegate afterwards.
TEST_F(SessionFlowTest, WhatACreateReplyTellsTheConnectFlow) {
    struct Row {
        const char* name;
        std::string reply;
        std::string heard;
        int64_t code;
        std::optional<std::string> message;
    };
    // A code of -1 stands for "no error". The three replies without a usable address (none, a
    // number, text that is no address) must all end in the same message, while a failed reply
    // without an error gives "Unknown error".
    const std::vector<Row> rows = {
        {"a page", kPage, "page https://relay.example/connect/start?token=abc#frag", -1,
         std::nullopt},
        {"no address", R"({"Status": 0, "Error": null, "Response": {}})", "failed",
         int64_t(Case::unknown), "Create session error. Redirect URL is nil!"},
        {"a number", R"({"Status": 0, "Error": null, "Response": {"RedirectURL": 5}})", "failed",
         int64_t(Case::unknown), "Create session error. Redirect URL is nil!"},
        {"not an address",
         R"({"Status": 0, "Error": null, "Response": {"RedirectURL": "no page"}})", "failed",
         int64_t(Case::unknown), "Create session error. Redirect URL is nil!"},
        {"failed without error", R"({"Status": 1, "Error": null, "Response": null})", "failed",
         int64_t(Case::unknown), "Unknown error"},
    };
    for (const bool partnersRow : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (partnersRow ? " (partners)" : ""));
            // Each attempt uses two replies: the bank record first, then the reply under test.
            client_->add("Providers/Show", kBankRecord);
            client_->add("", row.reply);
            auto delegate = std::make_shared<FlowDelegate>();
            const std::shared_ptr<OBSaltedgeBaseProvider> provider =
                partnersRow ? std::static_pointer_cast<OBSaltedgeBaseProvider>(partners_)
                            : std::static_pointer_cast<OBSaltedgeBaseProvider>(direct_);
            // The providers are reused from row to row, so the delegate left by an earlier page is
            // removed first.
            provider->setConnectionDelegate(nullptr);
            provider->createConnectionSession(
                banking::OBBank::bankWithBankCode("bank_xf", "Bank", 1), delegate);
            // The delegate is called through the main queue, so that queue has to run for anything
            // to be heard.
            ASSERT_TRUE(waitFor([&] { return !delegate->heard.empty(); }));
            EXPECT_EQ(delegate->heard, row.heard);
            EXPECT_EQ(delegate->failure ? delegate->failure->code : -1, row.code);
            if (row.message) {
                ASSERT_TRUE(delegate->failure);
                // The plain error holds only the code that was compared above; it is converted
                // back to reach the message.
                EXPECT_EQ(OBPartnersProviderError::fromError(*delegate->failure)->message(),
                          row.message);
            }
            // Only a page leaves the flow waiting for its callback.
            EXPECT_EQ(provider->connectionDelegate() == delegate, row.code == -1);
        }
    }
}

// Refresh and reconnect share their failure handling and differ when the page is missing, so the
// same replies are tried on both calls.
TEST_F(SessionFlowTest, WhatRefreshAndReconnectRepliesAnswer) {
    struct Row {
        const char* name;
        std::string reply;
        bool reconnect;
        std::optional<std::string> url;
        int64_t code;
        std::optional<std::string> message;
    };
    // The provider's error sits inside a general one. The expected code shows that the inner error
    // is the one reported.
    const std::string providerError =
        R"({"Status": 1, "Response": null, "Error": {"ErrorType": "ObBase/ProviderError", "Message": "m", "Line": 1,
            "ProviderError": {"class": "ConnectionCannotBeRefreshed", "message": "too early"}}})";
    // The reply succeeds, but its address is a dictionary instead of text, which must count as no
    // address.
    const std::string noUrl =
        R"({"Status": 0, "Error": null, "Response": {"RedirectURL": {"a": 1}}})";
    const std::string bare = R"({"Status": 1, "Error": null, "Response": null})";
    // The `noUrl` reply appears twice with different results: a refresh answers with neither
    // address nor error (-1), a reconnect with Case::unknown and its own message.
    const std::vector<Row> rows = {
        {"refresh page", kPage, false, "https://relay.example/connect/start?token=abc#frag", -1,
         std::nullopt},
        {"refresh without page", noUrl, false, std::nullopt, -1, std::nullopt},
        {"refresh too early", providerError, false, std::nullopt,
         int64_t(Case::connectionCannotBeRefreshed), std::nullopt},
        {"refresh failed bare", bare, false, std::nullopt, int64_t(Case::unknown), "Unknown error"},
        {"reconnect page", kPage, true, "https://relay.example/connect/start?token=abc#frag", -1,
         std::nullopt},
        {"reconnect without page", noUrl, true, std::nullopt, int64_t(Case::unknown),
         "Reconnect bank error. Redirect URL is nil!\nPlease contact with support!"},
        {"reconnect failed bare", bare, true, std::nullopt, int64_t(Case::unknown),
         "Unknown error"},
    };
    for (const auto& row : rows) {
        for (const std::shared_ptr<OBSaltedgeBaseProvider>& provider :
             {std::static_pointer_cast<OBSaltedgeBaseProvider>(direct_),
              std::static_pointer_cast<OBSaltedgeBaseProvider>(partners_)}) {
            SCOPED_TRACE(std::string(row.name) + " " +
                         std::to_string(provider->providerSourceType()));
            // One reply is enough, since neither call loads the bank record first.
            client_->add("", row.reply);
            const auto answer = refresh(*provider, row.reconnect);
            EXPECT_EQ(answer.url, row.url);
            // Again -1 means that no error was given, so a row with no address and -1 is the quiet
            // end of a refresh.
            EXPECT_EQ(answer.error ? answer.error->code : -1, row.code);
            if (row.message) {
                ASSERT_TRUE(answer.error);
                EXPECT_EQ(OBPartnersProviderError::fromError(*answer.error)->message(),
                          row.message);
            }
        }
    }
}

// A client that answers every call with a plain reply, of no request's class.
class PlainReplyClient : public OVAPIClientProtocol {
public:
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>&,
                     OVAPICompletion completion) override {
        // The base class passes neither cast in isSessionReply, although the reply is not null. It
        // comes from a thread of its own, so callers meet it asynchronously.
        std::thread([completion] { completion(std::make_shared<OVAPIResponse>()); }).detach();
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}
};

// Goes through the provider's calls one by one to show that a reply of an unexpected class becomes
// a parsing error and does not leave the caller waiting.
TEST_F(SessionFlowTest, AReplyOfAnotherClassIsAParsingError) {
    auto logins =
        std::make_shared<OBLoginsDataManagerV2>(OVUserDefaults::standardUserDefaults(), "Saltedge");
    // Built by hand because make() always uses client_, which can only hold a recording client.
    const auto provider = OBSaltedgeBaseProvider::create<SaltedgeProvider>(
        nullptr, nullptr, std::make_shared<OBTransactionDataManager>(),
        OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), 1}, logins, nullptr, nullptr,
        OBSaltedgeLoadingEnvironment{std::make_shared<PlainReplyClient>(), {}});
    const auto bank = banking::OBBank::bankWithBankCode("bank_xf", "Bank", 1);
    const auto parsing = int64_t(Case::responseParsingError);
    // One promise for each call, since all three are started before the first answer is awaited.
    std::promise<int64_t> connection, record, connections;
    provider->fetchConnection(std::string("77"), [&](const auto&, const auto& error) {
        connection.set_value(error ? error->code : -1);
    });
    provider->loadSaltedgeProvider(
        bank, [&](const auto&, const auto& error) { record.set_value(error ? error->code : -1); });
    provider->loadConnections(
        [&](const auto&, const auto& error) { connections.set_value(error ? error->code : -1); });
    // -2: no answer at all.
    const auto answer = [](std::promise<int64_t>& promise) {
        // Each promise gives out its future only once, so this may be called once for each of
        // them.
        auto future = promise.get_future();
        return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? future.get()
                                                                                      : int64_t(-2);
    };
    EXPECT_EQ(answer(connection), parsing);
    EXPECT_EQ(answer(record), parsing);
    EXPECT_EQ(answer(connections), parsing);
    // Covers the first branch of answeredFailure, where the completion gets the parsing error
    // before the reply is looked into.
    EXPECT_EQ(refresh(*provider, false).error->code, parsing);
    auto delegate = std::make_shared<FlowDelegate>();
    // This overload reports to a delegate instead of a completion, so the test has to run the main
    // queue again while it waits.
    provider->fetchConnection(std::optional<std::string>("77"), delegate, 0);
    ASSERT_TRUE(waitFor([&] { return !delegate->heard.empty(); }));
    EXPECT_EQ(delegate->failure ? delegate->failure->code : -1, parsing);
}

// Needs no fixture: both functions are static and work on the address alone.
TEST(SessionAddressTest, LoggedWithoutItsQueryAndFragment) {
    // A port and a path stay, a query or a fragment goes even if it is the only one, and an
    // address with neither is unchanged. No address is logged as "nil".
    const std::vector<std::pair<std::optional<std::string>, std::string>> rows = {
        {"https://h:1/connect/start?token=secret", "https://h:1/connect/start"},
        {"https://h/connect#token=secret", "https://h/connect"},
        {"https://h/p", "https://h/p"},
        {std::nullopt, "nil"},
    };
    for (const auto& [url, logged] : rows) {
        EXPECT_EQ(OBSaltedgeSessionFlow::loggedUrl(url), logged);
    }
    // The query does not matter for this check; scheme and host decide. Text without them is
    // refused just like an absent address.
    EXPECT_TRUE(OBSaltedgeSessionFlow::isUsableUrl("https://relay.example/connect/start?token=a"));
    EXPECT_FALSE(OBSaltedgeSessionFlow::isUsableUrl("no page"));
    EXPECT_FALSE(OBSaltedgeSessionFlow::isUsableUrl(""));
    EXPECT_FALSE(OBSaltedgeSessionFlow::isUsableUrl(std::nullopt));
}

}  // namespace
}  // namespace orv
