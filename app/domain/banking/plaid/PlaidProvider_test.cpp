// The Plaid provider over scripted relay replies and a real profile database: connect, reuse and
// renewal with the threads each answer arrives on, the item's statuses, webhook registration,
// the accounts fallbacks, and the branches of a load up to a completed sync with its restarts.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/plaid/OBPlaidServiceProvider.h"
#include "app/domain/banking/plaid/PlaidBanksLogic.h"
#include "app/domain/banking/plaid/PlaidProvider.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidFireWebhookRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsSyncRequest.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/plaid/loading/testing/PlaidRelay.h"
#include "app/domain/banking/plaid/loading/testing/PlaidScriptedReplies.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBInternalRefreshConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/providers/testing/RecordingBankProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/banking/providers/testing/EndedStatuses.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/ui/BackgroundTasks.h"

namespace orv {
namespace {

using Err = OBPartnersProviderError::Case;
using testing::codeOf;
using testing::EndedStatuses;
using testing::PlaidRow;

// The provider's own errors by case, any other (the relay's, the client's) as kRelay.
constexpr int64_t kRelay = -10;
// Gives the tables one number to compare: -1 for no error, the case's code for a provider error,
// -10 for anything else. A relay refusal such as ObBase/Unavailable therefore shows as -10
// whatever code it carries, while connectionInactive keeps its own value.
int64_t kindOf(const std::optional<fnd::Error>& error) {
    if (!error) return -1;
    return OBPartnersProviderError::isProviderError(*error) ? error->code : kRelay;
}

// The reply text is pasted in as it stands, so it must itself be valid JSON: an object for most
// calls, "{}" where only success matters.
std::string ok(const std::string& response) { return R"({"Status": 0, "Error": null, "Response": )" + response + "}"; }
// The counterpart of ok(): Status 1, no Response, and the given type as ErrorType. The type is
// what a test varies, since ObBase/PlaidUserNotFound is answered differently from other refusals;
// message and line stay constant.
std::string refused(const std::string& type) {
    return R"({"Status": 1, "Response": null, "Error": {"ErrorType": ")" + type + R"(", "Message": "refused", "Line": 1}})";
}
// Empty strings stand for JSON null here: no errorCode makes "error": null, an active item, and an
// empty webhook makes "webhook": null, an item still to be registered. item("item-1", "ins_1",
// "ITEM_LOGIN_REQUIRED") keeps the default webhook and carries an ITEM_ERROR with that code.
std::string item(const std::string& id, const std::string& institution, const std::string& errorCode = "",
                 const std::string& webhook = "https://hooks.test/plaid") {
    return R"({"item": {"item_id": ")" + id + R"(", "institution_id": ")" + institution + R"(", "webhook": )" +
           (webhook.empty() ? "null" : "\"" + webhook + "\"") + R"(, "error": )" +
           (errorCode.empty() ? "null" : R"({"error_type": "ITEM_ERROR", "error_code": ")" + errorCode + "\"}") + "}}";
}
// Joins the items with commas into the Items array of a successful reply. An empty vector gives
// "Items": [], a user with no item, which is a different reply from ok("{}"), where the key is
// absent.
std::string items(const std::vector<std::string>& list) {
    std::string all;
    for (const auto& one : list) all += (all.empty() ? "" : ",") + one;
    return ok(R"({"Items": [)" + all + "]}");
}
// An id that starts with "loan" becomes an account of type loan and any other a depository one, so
// {"a1", "loan-1"} mixes both kinds in one reply. With an empty institution the key is left out
// altogether rather than sent empty, which is how a test checks that the bank keeps its own code.
std::string accountsReply(const std::vector<std::string>& ids, const std::string& institution = "ins_1") {
    std::string all;
    for (const auto& id : ids) {
        const bool loan = id.rfind("loan", 0) == 0;
        all += (all.empty() ? "" : ",") + std::string(R"({"account_id": ")") + id + R"(", "name": ")" + id +
               R"(", "type": ")" + (loan ? "loan" : "depository") +
               R"(", "balances": {"available": 10, "current": 12, "iso_currency_code": "USD"}})";
    }
    return ok(R"({"accounts": [)" + all + R"(], "item": {"item_id": "item-1")" +
              (institution.empty() ? "" : R"(, "institution_id": ")" + institution + "\"") + "}}");
}

// The relay as a script: answers by call name, each on a thread of its own. A call is named by
// its Plaid request ("Accounts/List item-1", "Webhook/Update item-2", "Sync '<cursor>'") or its
// class ("OVOnlineBankingAPIPlaidAccessRequest").
class PlaidRelayScript : public OVAPIClientProtocol {
public:
    // Answers for the same call queue up: sendRequest takes the first one that matches and removes
    // it. A call expected three times has to be added three times, and its answers come in the
    // order they were added.
    void add(std::string call, std::string envelope) {
        std::lock_guard lock(mutex_);
        script_.push_back({std::move(call), std::move(envelope), std::nullopt});
    }
    // An answer that never reached the relay, or a server failure, as the client reports it.
    void addError(std::string call, fnd::Error error) {
        std::lock_guard lock(mutex_);
        script_.push_back({std::move(call), "", std::move(error)});
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Matches by prefix, so "Webhook/Update" counts the registrations of all items together. It
    // works on the copy that calls() returns and takes no lock itself; holding mutex_ here would
    // deadlock, as calls() locks it too.
    size_t count(const std::string& prefix) {
        size_t n = 0;
        for (const auto& c : calls()) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // Names the request, records the name, picks the first matching answer and delivers it from a
    // new thread. The caller gets control back without waiting for the answer, so a test has to
    // wait for the outcome before it checks anything.
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request, OVAPICompletion completion) override {
        std::string name = request->className();
        // Tested before the general Plaid request, so a sync is named by its cursor. The first
        // page of an account without a cursor is "Sync ''" and a continued one is, for example,
        // "Sync 'c1'", which lets a script tell from which position a run reads.
        if (const auto* sync = dynamic_cast<const OVOBAPIPlaidTransactionsSyncRequest*>(request.get())) {
            name = "Sync '" + sync->cursor() + "'";
        } else if (const auto* plaid = dynamic_cast<const OVOBAPIPlaidRequest*>(request.get())) {
            name = plaid->apiRequest();
            const auto parameters = plaid->apiParameters();
            // The item id is appended only when the request has that parameter, giving names such
            // as "Item/Remove item-9". A value that is not a string shows as "?" and so matches no
            // scripted item.
            if (parameters && parameters->count("item_id")) name += " " + parameters->at("item_id").stringOr("?");
        }
        // A call nobody scripted is refused with Test/NoScript instead of being left without a
        // reply. An unexpected request then shows up as an error and as an extra name in calls(),
        // not as a test that waits until its time is up.
        Answer answer{name, refused("Test/NoScript"), std::nullopt};
        {
            // Recording the name and taking the answer happen under one lock, since requests can
            // come from several threads and two of them must not take the same entry. The lock
            // ends with this block, before the reply thread starts.
            std::lock_guard lock(mutex_);
            calls_.push_back(name);
            for (auto it = script_.begin(); it != script_.end(); ++it) {
                if (it->call == name) {
                    // The entry is copied before erase() destroys it, and the loop is left at once
                    // because erasing makes the iterator invalid.
                    answer = *it;
                    script_.erase(it);
                    break;
                }
            }
        }
        auto reply = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        // The lambda copies the reply, the answer and the completion, because sendRequest has
        // normally returned by the time the thread runs. Being detached, the thread is joined by
        // nobody.
        std::thread([reply, answer, completion] {
            if (answer.error) {
                reply->initWithError(answer.error);
            } else {
                auto json = OVJSON::jsonWithJSONString(answer.envelope);
                // An envelope that does not parse is passed on as a null JSON value, so a typing
                // error in a script reaches the provider as a reply without content rather than
                // stopping the test here.
                reply->initWithJSON(json.ok() ? json.value() : nullptr);
            }
            completion(reply);
        }).detach();
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

private:
    // One scripted reply. When error is set it wins and the envelope is ignored, which is why
    // addError leaves the envelope empty.
    struct Answer {
        std::string call;
        std::string envelope;
        std::optional<fnd::Error> error;
    };
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::deque<Answer> script_;
};

// A connect flow: Link answers with `link` when the provider asks for it.
class FlowDelegate : public OBConnectionDelegate {
public:
    struct LinkAnswer {
        std::string publicToken, institutionId, institutionName;
    };
    // Without a value openPlaidWithLinkToken records the token and never calls its completion, so
    // the flow stays at Link. Tests whose flow fails before Link can leave it unset.
    std::optional<LinkAnswer> link;

    // The connection is stored and the outcome recorded under the same lock, so once outcomes()
    // counts the success the connection is there to read. The suffix "main" or "other" records the
    // thread the answer arrived on, which is part of what the tests compare.
    void successCreateConnectionWithConnection(const std::shared_ptr<OVAPIOnlineBankingConnection>& made) override {
        std::lock_guard lock(mutex);
        connection = made;
        heard.push_back(std::string("success") + (fnd::isMainThread() ? " main" : " other"));
    }
    void failedCreateConnectionWithError(const fnd::Error& error) override {
        std::lock_guard lock(mutex);
        failure = error;
        heard.push_back(std::string("failed") + (fnd::isMainThread() ? " main" : " other"));
    }
    // The block frees the lock before the completion runs. The completion leads back into the
    // provider, which may report success or failure to this same object, and those methods take
    // the same non-recursive mutex.
    void openPlaidWithLinkToken(const std::string& linkToken, PlaidLinkCompletion completion) override {
        {
            std::lock_guard lock(mutex);
            heard.push_back("link " + linkToken + (fnd::isMainThread() ? " main" : " other"));
        }
        if (link) completion(link->publicToken, link->institutionId, link->institutionName, {});
    }
    // Counts what is not a Link request: {"link link-1 other", "success other"} gives 1, and a
    // lone "failed main" also gives 1. Tests wait for this to reach 1 and then compare the whole
    // list, so a second outcome would still be noticed.
    size_t outcomes() {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (const auto& h : heard) n += h.rfind("link", 0) == 0 ? 0 : 1;
        return n;
    }
    std::mutex mutex;
    std::vector<std::string> heard;
    std::optional<fnd::Error> failure;
    std::shared_ptr<OVAPIOnlineBankingConnection> connection;
};

class RouterRecorder : public OBInternalRefreshConnectionDelegate {
public:
    void refreshConnectionWithRedirectUrl(const std::shared_ptr<OBLoadTransactionsData>&, const std::string&) override {}
    // The suffix " performed" is written only if the load was already marked as refreshed when the
    // router was called, so the text checks the order of the two steps as well: "renew
    // link-update-1 performed".
    void refreshConnectionWithLinkToken(const std::shared_ptr<OBLoadTransactionsData>& data,
                                        const std::string& token) override {
        std::lock_guard lock(mutex);
        heard.push_back("renew " + token + (data && data->isRefreshPerformed() ? " performed" : ""));
    }
    // Compares the load by identity with `expected`, so "cancel 6 this" means the very record the
    // test started was cancelled, with error code 6. The field is set by the test without the lock
    // and therefore has to be in place before the load starts.
    void cancelLoadTransactions(const std::shared_ptr<OBLoadTransactionsData>& data, const fnd::Error& error) override {
        std::lock_guard lock(mutex);
        heard.push_back("cancel " + std::to_string(error.code) + (data == expected ? " this" : " another"));
    }
    void loadNextTransactions() override {}
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex);
        return heard;
    }
    std::mutex mutex;
    std::vector<std::string> heard;
    std::shared_ptr<OBLoadTransactionsData> expected;
};

// Keeps one number per finished load and one "key code" text per account answer, with -1 for no
// error. The lists have no lock, so they may be read only from the thread that turns the main
// queue.
class LoadRequester : public OBTransactionsDelegate {
public:
    void didFinishLoadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>&,
                                           const std::optional<fnd::Error>& error) override {
        loads.push_back(codeOf(error));
    }
    void didFinishLoadTransactionsWithBalance(const std::shared_ptr<Balance>& balance,
                                              const std::optional<fnd::Error>& error) override {
        accounts.push_back(balance->primaryKey() + " " + std::to_string(codeOf(error)));
    }
    void needsRefreshConnectionWithDataRedirectUrl(const std::shared_ptr<OBLoadTransactionsData>&,
                                                   const std::string&) override {}
    void needsRefreshConnectionWithDataLinkToken(const std::shared_ptr<OBLoadTransactionsData>&,
                                                 const std::string&) override {}
    // Main queue only.
    std::vector<int64_t> loads;
    std::vector<std::string> accounts;
};

class PlaidProviderTest : public testing::BankAccountImportTest {
protected:
    // The order matters: the base class prepares the database before accounts are bound in it, the
    // user defaults are emptied before the logins store is built on them, and make() comes last
    // because it wires together the members set above it.
    void SetUp() override {
        BankAccountImportTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        checking = boundAccount("checking", Balance::kCashFlow, 3);
        savings = boundAccount("savings", Balance::kCashFlow, 3);
        relay = std::make_shared<PlaidRelayScript>();
        session = std::make_shared<testing::FixedAccountSession>(std::string("user-1"));
        logins = std::make_shared<OBLoginsDataManagerV2>(OVUserDefaults::standardUserDefaults(), "Plaid");
        statuses = std::make_shared<EndedStatuses>();
        router = std::make_shared<RouterRecorder>();
        profile = std::make_shared<UserAccount>();
        profile->setPrimaryKey("profile-plaid");
        tasks = std::make_unique<ui::BackgroundTasks>();
        make();
    }
    // Operations still running use the relay, the stores and the database of this fixture, so both
    // queues are drained first. The main queue is then emptied of what those operations posted,
    // and only after that are the provider, the manager and finally the base class's state taken
    // down.
    void TearDown() override {
        if (plaid) {
            plaid->loadTransactionsLogic()->loadTransactionsQueue()->waitUntilAllOperationsAreFinished();
            plaid->loadTransactionsLogic()->importTransactionsQueue()->waitUntilAllOperationsAreFinished();
        }
        fnd::RunLoop::main().runUntilIdle();
        plaid.reset();
        manager.reset();
        OVUserDefaults::resetStandardUserDefaults();
        BankAccountImportTest::TearDown();
    }

    // Builds a new manager, load logic and provider around the current relay, logins, statuses,
    // router and tasks. A test that replaces one of those members must call this afterwards, or
    // the provider keeps talking to the old one. The relay's recorded calls and the logins store
    // live on across calls.
    void make(bool configured = true) {
        manager = BackgroundTaskManager::create(*tasks);
        // The loading environment's lambda captures the fixture and reads `provider` when it is
        // called, not when the logic is made. The fixture must therefore outlive the logic, which
        // the waiting in TearDown takes care of.
        auto logic = std::make_shared<PlaidLoadTransactionsLogic>(relay, logins, statuses, OBPlaidHelper{},
                                                                  OBSaltedgeLoadingEnvironment{relay, [this] { return provider; }});
        auto banks = std::make_shared<PlaidBanksLogic>(logins, relay);
        PlaidProvider::Environment environment;
        environment.apiClient = relay;
        environment.backgroundTasks = manager;
        environment.openProfileKey = [] { return std::string("profile-plaid"); };
        environment.linkConfigured = [configured] { return configured; };
        plaid = PlaidProvider::create(session, statuses, std::make_shared<OBTransactionDataManager>(), logins, logic, banks,
                                      OBPlaidHelper{}, environment);
        plaid->setRefreshConnectionDelegate(router);
        // The new cache makes the item ids that an earlier case put only into the cache disappear,
        // while ids in the logins store stay. Cases that depend on the store have to remove or
        // save their id themselves.
        plaid->setLoginsCache(std::make_shared<OBLoginsCache>(logins, session, profile->primaryKey()));
    }

    // Turns the main queue until `done` holds (generous: the replies come from other threads).
    bool waitFor(const std::function<bool()>& done, double seconds = 60) {
        return fnd::RunLoop::main().runUntil(done, seconds);
    }
    // Makes a new object on each call. The provider may change the code and name of the bank it is
    // given, so a test that checks this keeps the object it passed instead of calling bankOf
    // again.
    static std::shared_ptr<banking::OBBank> bankOf(const std::string& code, const std::string& name = "Bank") {
        return banking::OBBank::bankWithBankCode(code, name, OBBankHelper::kPlaid);
    }
    // The load covers both bound accounts, so each outcome is expected twice, once for checking
    // and once for savings. It also becomes the router's expected record; a test that replaces the
    // router must do so before this call.
    std::shared_ptr<OBLoadTransactionsData> loadOf(const std::string& code, bool push = false,
                                                   std::shared_ptr<OBTransactionsDelegate> requester = nullptr) {
        auto data = std::make_shared<OBLoadTransactionsData>(bankOf(code), std::vector{checking, savings}, profile, false,
                                                             std::move(requester), push);
        router->expected = data;
        return data;
    }
    // Reads the persistent store past the cache. Together with connectionWithBank, which also sees
    // the cache, it shows whether an id was merely remembered for the open profile or really
    // saved.
    std::optional<std::string> storedItem(const std::string& code) {
        return logins->connectionId(code, profile->primaryKey(), "user-1");
    }

    testing::LogCapture log;
    std::shared_ptr<Balance> checking, savings;
    std::shared_ptr<PlaidRelayScript> relay;
    std::shared_ptr<testing::FixedAccountSession> session;
    std::shared_ptr<OBLoginsDataManagerV2> logins;
    std::shared_ptr<EndedStatuses> statuses;
    std::shared_ptr<RouterRecorder> router;
    std::shared_ptr<UserAccount> profile;
    std::unique_ptr<ui::BackgroundTasks> tasks;
    std::shared_ptr<BackgroundTaskManager> manager;
    std::shared_ptr<PlaidProvider> plaid;
};

// This request and the next two are known to the script by their class names; no item id is part
// of the name.
const std::string kAccess = "OVOnlineBankingAPIPlaidAccessRequest";
const std::string kItemId = "OVOnlineBankingAPIPlaidGetItemIdRequest";
const std::string kConnections = "OVOBAPIPlaidGetConnectionsRequest";
// Named by its Plaid request and the item it is for, so a script entry under this name answers
// item-1 alone; a renewal of another item would be refused as unscripted.
const std::string kUpdateMode = "LinkToken/UpdateMode item-1";

// Runs a connect for each row and compares the exact calls and the thread of each answer. After an
// exchange the success arrives on the relay reply's thread ("success other"), a reused item is
// reported on the main queue ("success main"), and the failures come on the main queue too.
TEST_F(PlaidProviderTest, EachConnectEndsInOneOutcomeOnTheThreadItsStepAnswersOn) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> script;
        std::string bankCode;  // the bank the connect screen chose
        // What the delegate is told, in order and with its thread. A row that fails before Link
        // has a single entry, so the list also proves that Link was not opened.
        std::vector<std::string> heard;
        std::vector<std::string> calls;
        std::string connection;   // "id code provider", empty for none
        std::string bankAfter;    // the chosen bank object's "code name" afterwards
        std::string failure;      // "reply" (the relay's error), "message", "empty"
        // Text that must appear in the log; an empty string skips the check.
        std::string logged;
    };
    // The exchange with item_id 7 fails because the id is a number and not a string; it yields an
    // error with neither domain nor details, the kind "empty". In the reuse row no exchange is
    // scripted or expected: the item list already holds ins_1, and its ITEM_LOGIN_REQUIRED does
    // not prevent the reuse.
    const Case cases[] = {
        {"a new connection exchanges the public token",
         {{kAccess, ok(R"({"link_token": "link-1"})")}, {kConnections, items({})}, {kItemId, ok(R"({"item_id": "item-1"})")}},
         "ins_1", {"link link-1 other", "success other"}, {kAccess, kConnections, kItemId}, "item-1 ins_1 Plaid",
         "ins_1 Bank"},
        {"a listed item of the institution is reused, whatever its status",
         {{kAccess, ok(R"({"link_token": "link-1"})")}, {kConnections, items({item("item-9", "ins_1", "ITEM_LOGIN_REQUIRED")})}},
         "ins_1", {"link link-1 other", "success main"}, {kAccess, kConnections}, "item-9 ins_1 Plaid", "ins_1 Bank"},
        {"an uncached institution renames the chosen bank object",
         {{kAccess, ok(R"({"link_token": "link-1"})")}, {kConnections, items({})}, {kItemId, ok(R"({"item_id": "item-2"})")}},
         "ins_other", {"link link-1 other", "success other"}, {kAccess, kConnections, kItemId}, "item-2 ins_2 Plaid",
         "ins_2 Second Bank"},
        {"a refused token request", {{kAccess, refused("ObBase/NotAuthorized")}}, "ins_1", {"failed main"}, {kAccess}, "",
         "ins_1 Bank", "reply", "PlaidProvider: Getting link token error: "},
        {"a token reply with only a message", {{kAccess, ok(R"({"link_token": {"errorMessage": "no redirect"}})")}}, "ins_1",
         {"failed main"}, {kAccess}, "", "ins_1 Bank", "message", ""},
        {"an exchange without an item id",
         {{kAccess, ok(R"({"link_token": "link-1"})")}, {kConnections, items({})}, {kItemId, ok(R"({"item_id": 7})")}},
         "ins_1", {"link link-1 other", "failed main"}, {kAccess, kConnections, kItemId}, "", "ins_1 Bank", "empty",
         "PlaidProvider: Getting Item Id error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        for (const auto& [call, envelope] : c.script) relay->add(call, envelope);
        // The relay is shared by all rows and its record only grows. The calls of this row are
        // those after this position, which the comparison below cuts out.
        const size_t before = relay->calls().size();
        auto flow = std::make_shared<FlowDelegate>();
        // Link answers with the chosen institution except for ins_other, where it answers ins_2.
        // The name is "Second Bank" in each row, so a chosen bank that still reads "ins_1 Bank"
        // shows that its name was left alone when the codes agree.
        flow->link = FlowDelegate::LinkAnswer{"public-1", c.bankCode == "ins_other" ? "ins_2" : "ins_1", "Second Bank"};
        auto chosen = bankOf(c.bankCode);
        plaid->connectBankWithBank(chosen, flow);
        ASSERT_TRUE(waitFor([&] { return flow->outcomes() == 1; }));
        // The wait ends at the first outcome. Emptying the main queue afterwards lets a second one
        // that is already queued arrive, and the exact comparison of `heard` would then fail.
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_EQ(flow->heard, c.heard);
        const auto all = relay->calls();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.calls);
        if (c.connection.empty()) {
            EXPECT_FALSE(flow->connection);
            ASSERT_TRUE(flow->failure);
            // Sorts the failure by its shape: a domain means the relay's own error was passed on,
            // no domain but user info means the error was built from the message in the reply, and
            // neither means a bare error. "no redirect" from the token reply is of the second
            // kind.
            const std::string kind = !flow->failure->domain.empty() ? "reply"
                                     : flow->failure->userInfo.empty() ? "empty"
                                                                       : "message";
            EXPECT_EQ(kind, c.failure);
            if (kind == "message") {
                EXPECT_EQ(flow->failure->localizedDescription(), "no redirect");
            }
        } else {
            ASSERT_TRUE(flow->connection);
            EXPECT_EQ(flow->connection->identifier.value_or("") + " " + flow->connection->bankCode.value_or("") + " " +
                          flow->connection->providerName.value_or(""),
                      c.connection);
            // Cached for the institution, stored only when the bank is used; preferred at once.
            const std::string code = flow->connection->bankCode.value_or("");
            EXPECT_EQ(plaid->connectionWithBank(bankOf(code)), flow->connection->identifier);
            EXPECT_FALSE(storedItem(code));
            const auto preferred = logins->preferredBankCodes(profile->primaryKey());
            EXPECT_NE(std::find(preferred.begin(), preferred.end(), code), preferred.end());
            EXPECT_TRUE(plaid->accountIDs().empty());
        }
        // Looks at the object passed to connect, not at a copy: with ins_other chosen and ins_2
        // picked in Link, it must now read "ins_2 Second Bank".
        EXPECT_EQ(chosen->bankCode() + " " + chosen->name(), c.bankAfter);
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
    // Checks the log of all rows together: neither the link token nor the public token may be
    // written to it, since both are credentials of the Link session. A new log line in the connect
    // path must keep them out.
    for (const auto& line : log.messages()) {
        EXPECT_EQ(line.find("link-1"), std::string::npos) << line;
        EXPECT_EQ(line.find("public-1"), std::string::npos) << line;
    }
}

// Two refusals that are decided before any request. Both parts use the same relay, so the one
// check for an empty call list at the end covers the connect without a Link address as well as the
// renewal without an item id.
TEST_F(PlaidProviderTest, WithoutALinkAddressAndWithoutAnItemIdNothingIsAskedOfTheRelay) {
    make(false);
    auto flow = std::make_shared<FlowDelegate>();
    plaid->connectBankWithBank(bankOf("ins_1"), flow);
    ASSERT_TRUE(waitFor([&] { return flow->outcomes() == 1; }));
    ASSERT_TRUE(flow->failure);
    EXPECT_EQ(flow->failure->code, static_cast<int64_t>(Err::unknown));
    EXPECT_NE(flow->failure->localizedDescription().find(PlaidProvider::kNotConfiguredMessage), std::string::npos);

    // With the address configured again, the missing item id is what stops the renewal, and the
    // failure is connectionDoesNotFoundInCache instead of unknown.
    make(true);
    auto renewal = std::make_shared<FlowDelegate>();
    plaid->reconnectBankWithBank(bankOf("ins_1"), renewal);
    ASSERT_TRUE(waitFor([&] { return renewal->outcomes() == 1; }));
    EXPECT_EQ(renewal->heard, (std::vector<std::string>{"failed main"}));
    EXPECT_EQ(codeOf(renewal->failure), static_cast<int64_t>(Err::connectionDoesNotFoundInCache));
    EXPECT_TRUE(relay->calls().empty());
    EXPECT_TRUE(log.contains("PlaidProvider: Reconnect bank error. Connection id is nil!"));
}

TEST_F(PlaidProviderTest, RenewalRunsLinkInUpdateModeOnTheMainQueueAndReportsTheListedItem) {
    // The id is put only into the cache, which is enough for a renewal: the provider does not need
    // it in the persistent store to ask for the update-mode token.
    plaid->loginsCache()->updateConnectionId("ins_1", "item-1");
    relay->add(kUpdateMode, ok(R"({"link_token": "link-update-1"})"));
    relay->add(kConnections, items({item("item-1", "ins_1")}));
    auto flow = std::make_shared<FlowDelegate>();
    flow->link = FlowDelegate::LinkAnswer{"public-x", "ins_1", "First"};
    plaid->reconnectBankWithBank(bankOf("ins_1"), flow);
    ASSERT_TRUE(waitFor([&] { return flow->outcomes() == 1; }));
    EXPECT_EQ(flow->heard, (std::vector<std::string>{"link link-update-1 main", "success main"}));
    // No item id request is among the calls. Link in update mode keeps the existing item, so the
    // public token "public-x" is not exchanged; the provider lists the items again and reports
    // item-1 from that list.
    EXPECT_EQ(relay->calls(), (std::vector<std::string>{kUpdateMode, kConnections}));
    ASSERT_TRUE(flow->connection);
    EXPECT_EQ(flow->connection->identifier, "item-1");

    // The first token answer has been used up, so a second one is scripted, this time a refusal.
    // The flow has no Link answer because it must fail before Link is reached.
    relay->add(kUpdateMode, refused("ObBase/ProviderError"));
    auto failing = std::make_shared<FlowDelegate>();
    plaid->reconnectBankWithBank(bankOf("ins_1"), failing);
    ASSERT_TRUE(waitFor([&] { return failing->outcomes() == 1; }));
    EXPECT_EQ(failing->heard, (std::vector<std::string>{"failed main"}));
}

// Shows how the error code of an item maps to an answer: login required and insufficient
// credentials mean connectionInactive, an internal server error means connectionCannotBeRefreshed.
// In both cases the connection is still handed over next to the error, so a caller must not take a
// connection as proof of success.
TEST_F(PlaidProviderTest, AnItemsStatusDecidesWhatFetchConnectionAnswersOnTheMainQueue) {
    struct Case {
        std::string envelope;
        std::string connection;
        int64_t error;
    };
    // The last three rows have no connection. A list without ins_1 and a relay that knows no Plaid
    // user both become connectionNotFound, while any other refusal keeps the relay's error (-10),
    // so a temporary failure is not mistaken for a removed item.
    const Case cases[] = {
        {items({item("item-0", "ins_0"), item("item-1", "ins_1")}), "item-1", -1},
        {items({item("item-1", "ins_1", "ITEM_LOGIN_REQUIRED")}), "item-1", static_cast<int64_t>(Err::connectionInactive)},
        {items({item("item-1", "ins_1", "INSUFFICIENT_CREDENTIALS")}), "item-1", static_cast<int64_t>(Err::connectionInactive)},
        {items({item("item-1", "ins_1", "INTERNAL_SERVER_ERROR")}), "item-1",
         static_cast<int64_t>(Err::connectionCannotBeRefreshed)},
        {items({item("item-0", "ins_0")}), "", static_cast<int64_t>(Err::connectionNotFound)},
        {refused("ObBase/PlaidUserNotFound"), "", static_cast<int64_t>(Err::connectionNotFound)},
        {refused("ObBase/Unavailable"), "", kRelay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.envelope);
        make();
        relay->add(kConnections, c.envelope);
        bool answered = false;
        bool onMain = false;
        std::string connection;
        // Starts at -2, a value kindOf does not use for "no error" (-1) or for a relay error
        // (-10), so a completion that never set it cannot pass for a success.
        int64_t error = -2;
        plaid->fetchConnection(bankOf("ins_1"), [&](const auto& found, const std::optional<fnd::Error>& failure) {
            answered = true;
            onMain = fnd::isMainThread();
            connection = found ? found->identifier.value_or("") : "";
            error = kindOf(failure);
        });
        ASSERT_TRUE(waitFor([&] { return answered; }));
        EXPECT_TRUE(onMain);
        EXPECT_EQ(connection, c.connection);
        EXPECT_EQ(error, c.error);
        // A listed item is cached, active or not; nothing is stored persistently.
        EXPECT_EQ(plaid->connectionWithBank(bankOf("ins_1")).value_or(""), c.connection);
        EXPECT_FALSE(storedItem("ins_1"));
    }
}

TEST_F(PlaidProviderTest, ItemsWithoutAWebhookAreRegisteredInListOrderAndDeletionReportsTheRelaysAnswer) {
    // Items 1 and 3 have a null webhook and item 2 already has one, so two registrations are
    // expected. The first is refused on purpose: item-3 must still be registered after it, with
    // the refusal showing up only in the log.
    relay->add(kConnections, items({item("item-1", "ins_1", "", ""), item("item-2", "ins_2"), item("item-3", "ins_3", "", "")}));
    relay->add("Webhook/Update item-1", refused("ObBase/ProviderError"));
    relay->add("Webhook/Update item-3", ok("{}"));
    std::optional<OBBankProviderProtocol::ConnectionList> listed;
    plaid->loadConnectionsWithCompletion([&](const auto& connections, const auto&) { listed = connections; });
    ASSERT_TRUE(waitFor([&] { return listed.has_value(); }));
    EXPECT_EQ(listed->size(), 3u);
    // The list is answered without waiting for the registrations, so they need a wait of their own
    // before the calls are compared.
    ASSERT_TRUE(waitFor([&] { return relay->count("Webhook/Update") == 2 && log.contains("institutionId: item-3"); }));
    EXPECT_EQ(relay->calls(), (std::vector<std::string>{kConnections, "Webhook/Update item-1", "Webhook/Update item-3"}));
    EXPECT_TRUE(log.contains("PlaidProvider: Update webHook with error: "));

    relay->add(kConnections, refused("ObBase/PlaidUserNotFound"));
    // The outer optional says whether the completion ran, the inner one holds its error. Here the
    // answer must be an empty list and no error: a user unknown to Plaid simply has no
    // connections.
    std::optional<std::optional<fnd::Error>> answer;
    plaid->loadConnectionsWithCompletion([&](const auto& connections, const auto& error) {
        listed = connections;
        answer = error;
    });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(listed->empty());
    EXPECT_FALSE(*answer);

    // A refused deletion is reported as not done together with the relay's error, even when the
    // reason is that the item is gone already.
    relay->add("Item/Remove item-9", refused("ObBase/ItemNotFound"));
    std::optional<bool> deleted;
    std::optional<fnd::Error> deleteError;
    plaid->deleteConnectionWithId("item-9", bankOf("ins_1"), [&](bool done, const auto& error) {
        deleteError = error;
        deleted = done;
    });
    ASSERT_TRUE(waitFor([&] { return deleted.has_value(); }));
    EXPECT_FALSE(*deleted);
    EXPECT_TRUE(deleteError);
}

// Reloading asks for balances first, otherwise the accounts list is asked directly. From balances
// an out-of-range update time or a server failure leads to the accounts list once; whatever that
// second request answers is final, so a relay that keeps failing costs two requests and not an
// endless loop.
TEST_F(PlaidProviderTest, AccountRepliesFallBackToTheAccountsListAtMostOnceACall) {
    struct Case {
        std::string name;
        bool reloading;
        std::vector<std::pair<std::string, std::string>> script;  // "error" envelope: an HTTP 500
        std::vector<std::string> calls;
        std::vector<std::string> accounts;
        int64_t error;
        std::string bankAfter;
    };
    const std::string accounts = "Accounts/List item-1";
    const std::string balances = "Balances/List item-1";
    // The error that sends a balances request to the accounts list. When the accounts list gives
    // it as well, it is passed on as a relay error.
    const std::string outOfRange = testing::plaidFailure("ITEM_ERROR", "LAST_UPDATED_DATETIME_OUT_OF_RANGE");
    // The bank starts as ins_x and a successful reply naming ins_1 changes its code, while
    // failures and a reply without an institution leave it. From a1, loan-1 and a3 the loan is
    // dropped and the other two are returned in their order, without an error.
    const Case cases[] = {
        {"balances out of range, then the accounts list", true,
         {{balances, outOfRange}, {accounts, accountsReply({"a1", "a2"})}}, {balances, accounts}, {"a1", "a2"}, -1, "ins_1"},
        {"out of range twice: the second answers", true, {{balances, outOfRange}, {accounts, outOfRange}},
         {balances, accounts}, {}, kRelay, "ins_x"},
        {"a server failure after balances falls back once", true, {{balances, "error"}, {accounts, "error"}},
         {balances, accounts}, {}, kRelay, "ins_x"},
        {"a server failure of the accounts list stands", false, {{accounts, "error"}}, {accounts}, {}, kRelay, "ins_x"},
        {"an account that is no bank account is left out", false, {{accounts, accountsReply({"a1", "loan-1", "a3"})}},
         {accounts}, {"a1", "a3"}, -1, "ins_1"},
        {"no institution keeps the bank's code", false, {{accounts, accountsReply({"a1"}, "")}}, {accounts}, {"a1"}, -1,
         "ins_x"},
        {"login required", false, {{accounts, testing::plaidFailure("ITEM_ERROR", "ITEM_LOGIN_REQUIRED")}}, {accounts}, {},
         static_cast<int64_t>(Err::connectionInactive), "ins_x"},
        {"item not found", false, {{accounts, testing::plaidFailure("ITEM_ERROR", "ITEM_NOT_FOUND")}}, {accounts}, {},
         static_cast<int64_t>(Err::connectionNotFound), "ins_x"},
        {"more consent needed", false, {{accounts, testing::plaidFailure("ITEM_ERROR", "ADDITIONAL_CONSENT_REQUIRED")}},
         {accounts}, {}, static_cast<int64_t>(Err::connectionCannotBeRefreshed), "ins_x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        // The item is cached under the code the bank has before the load, since that is the code
        // the provider looks up. With any other key no request would be sent.
        plaid->loginsCache()->updateConnectionId("ins_x", "item-1");
        for (const auto& [call, envelope] : c.script) {
            if (envelope == "error") {
                relay->addError(call, fnd::Error("OrvaneAPIErrorDomain", 2));
            } else {
                relay->add(call, envelope);
            }
        }
        const size_t before = relay->calls().size();
        auto bank = bankOf("ins_x");
        bool answered = false;
        std::vector<std::string> got;
        int64_t error = -2;
        plaid->loadAccountsWithBank(bank, c.reloading, [&](const auto& list, const std::optional<fnd::Error>& failure) {
            // A missing list and an empty one both leave `got` empty, so for failures it is the
            // error code that tells the cases apart.
            for (const auto& account : list.value_or(std::vector<std::shared_ptr<banking::OBAccount>>{})) {
                got.push_back(account->identifier().value_or(""));
            }
            error = kindOf(failure);
            answered = true;
        });
        ASSERT_TRUE(waitFor([&] { return answered; }));
        const auto all = relay->calls();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.calls);
        EXPECT_EQ(got, c.accounts);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(bank->bankCode(), c.bankAfter);
    }
    EXPECT_TRUE(log.contains("PlaidProvider: Can't create obAccount from plaid account!"));

    // Without an item id nothing is sent and the completion runs at once.
    const size_t before = relay->calls().size();
    bool answered = false;
    plaid->loadAccountsWithBank(bankOf("ins_none"), false, [&](const auto& list, const auto& error) {
        // Neither a list nor an error comes back when there is no item id, unlike a renewal, which
        // fails in that situation. Callers have to handle this third answer.
        answered = !list && !error;
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(relay->calls().size(), before);
}

// Covers the ways a load stops before any account or transaction is requested. Each row lists what
// both accounts end with, what the router hears and which calls were made; -1 as an ended status
// means the account finished without an error.
TEST_F(PlaidProviderTest, ALoadThatCannotRunEndsEveryAccountAsItsCaseAsks) {
    const auto notFound = static_cast<int64_t>(Err::connectionNotFound);
    struct Case {
        std::string name;
        std::string connections;
        bool push;
        bool storedId;
        bool noBackgroundTime;
        std::vector<int64_t> ended;  // each account's ended statuses
        std::vector<std::string> router;
        std::vector<std::string> calls;
    };
    // The reply lists item-1 in both inactive rows that are not push loads, yet only the one with
    // a stored id gets a renewal; without it the router is told to cancel and the accounts end
    // with connectionNotFound. A push load never reaches the router, since no user is there to
    // renew a login.
    const Case cases[] = {
        {"a push load of an inactive item reports no error and asks nothing",
         items({item("item-1", "ins_1", "ITEM_LOGIN_REQUIRED")}), true, true, false, {-1}, {}, {kConnections}},
        {"a push load of a removed item", items({}), true, true, false, {notFound}, {}, {kConnections}},
        {"an inactive item with a stored id asks for a renewal in update mode",
         items({item("item-1", "ins_1", "ITEM_LOGIN_REQUIRED")}), false, true, false, {-1}, {"renew link-update-1 performed"},
         {kConnections, kUpdateMode}},
        {"an inactive item without a stored id cancels this load",
         items({item("item-1", "ins_1", "ITEM_LOGIN_REQUIRED")}), false, false, false, {notFound}, {"cancel 6 this"},
         {kConnections}},
        {"a removed item", items({item("item-0", "ins_0")}), false, true, false, {notFound}, {}, {kConnections}},
        {"a failed connection list cancels this load", refused("ObBase/Unavailable"), false, true, false, {notFound},
         {"cancel 6 this"}, {kConnections}},
        {"no background time ends the load as cancelled", items({item("item-1", "ins_1")}), false, true, true,
         {static_cast<int64_t>(Err::operationsCancelled)}, {}, {kConnections}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tasks = std::make_unique<ui::BackgroundTasks>();
        // Refuses the background task when the load asks for one. The row still expects the
        // connection request, which shows that the item is checked before background time is
        // requested.
        tasks->setRefusesNewTasks(c.noBackgroundTime);
        // New recorders keep the counts of one row from adding to the next. They must be in place
        // before make(), which hands them to the provider.
        statuses = std::make_shared<EndedStatuses>();
        router = std::make_shared<RouterRecorder>();
        make();
        // The logins store outlives make(), so the id an earlier row saved is removed first;
        // otherwise the row without a stored id would find it and ask for a renewal.
        logins->removeConnectionIds("ins_1", profile->primaryKey(), "user-1");
        if (c.storedId) logins->saveConnectionId("item-1", "ins_1", profile->primaryKey(), "user-1");
        relay->add(kConnections, c.connections);
        relay->add(kUpdateMode, ok(R"({"link_token": "link-update-1"})"));
        const size_t before = relay->calls().size();
        auto requester = std::make_shared<LoadRequester>();
        const auto data = loadOf("ins_1", c.push, requester);
        // Starts the load from a thread that is not the main one, as a caller may. The join covers
        // the call itself, not the load, whose answers come later and are waited for below.
        std::thread([this, data] { plaid->loadTransactionsWithData(data); }).join();
        ASSERT_TRUE(waitFor([&] {
            return statuses->of(checking->primaryKey()).size() == c.ended.size() &&
                   statuses->of(savings->primaryKey()).size() == c.ended.size() && router->calls().size() == c.router.size();
        }));
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_EQ(statuses->of(checking->primaryKey()), c.ended);
        EXPECT_EQ(statuses->of(savings->primaryKey()), c.ended);
        EXPECT_EQ(router->calls(), c.router);
        const auto all = relay->calls();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.calls);
        // The mark must be set exactly when a renewal was handed to the router; a cancelled load
        // or one that ended by itself must not count as refreshed.
        EXPECT_EQ(data->isRefreshPerformed(), !c.router.empty() && c.router[0].rfind("renew", 0) == 0);
        // With background time refused, the requester is told as well: one final answer for the
        // load with operationsCancelled and one answer for each of the two accounts.
        if (c.noBackgroundTime) {
            EXPECT_EQ(requester->loads, (std::vector<int64_t>{c.ended[0]}));
            EXPECT_EQ(requester->accounts.size(), 2u);
        }
    }
}

TEST_F(PlaidProviderTest, AMutationRestartsTheLoadAfterItsRunEndedAndAtMostThreeTimes) {
    const std::string mutation =
        testing::plaidFailure("TRANSACTIONS_ERROR", PlaidProvider::kMutationErrorCode);
    // One page with a row for each bound account. The cursor is part of the transaction ids, so
    // page("c1") brings "ch-c1" and "sa-c1" and sets c1 as the position to continue from.
    const auto page = [](const std::string& cursor) {
        return testing::syncPage({{"ch-" + cursor, "prov-checking", 5, "2026-11-02"},
                                  {"sa-" + cursor, "prov-savings", 6, "2026-11-03"}},
                                 {}, {}, cursor, false);
    };
    struct Case {
        std::string name;
        int mutations;
        bool completes;
    };
    // The failing case first: it leaves the accounts' cursors where they were.
    const Case cases[] = {
        {"four in a row: the error stands after three restarts", 4, false},
        {"one mutation: one restart, then complete", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tasks = std::make_unique<ui::BackgroundTasks>();
        statuses = std::make_shared<EndedStatuses>();
        // A new relay for each case, because the counts below cover everything it was asked; calls
        // of the case before would be added to them.
        relay = std::make_shared<PlaidRelayScript>();
        make();
        logins->saveConnectionId("item-1", "fakebank_xf", profile->primaryKey(), "user-1");
        // Each mutation but a fourth is followed by another run.
        const int runs = std::min(c.mutations + 1, PlaidProvider::kMaximumMutationRestarts + 1);
        // Four mutations give min(5, 4) = 4 runs, all of which end in the mutation error. One
        // mutation gives min(2, 4) = 2 runs: run 0 fails and run 1 gets the page. Each run needs
        // its own three answers, as a restart begins again with the connection check.
        for (int run = 0; run < runs; ++run) {
            relay->add(kConnections, items({item("item-1", "fakebank_xf")}));
            relay->add("Accounts/List item-1", accountsReply({"prov-checking", "prov-savings"}));
            // Each run is expected to ask with an empty cursor. A run that failed must not move
            // the accounts' cursors, so the restart reads from the same position.
            relay->add("Sync ''", run < c.mutations ? mutation : page("c1"));
        }
        auto requester = std::make_shared<LoadRequester>();
        // The bound accounts' bank.
        const auto data = loadOf("fakebank_xf", false, requester);
        plaid->loadTransactionsWithData(data);
        ASSERT_TRUE(waitFor([&] { return requester->loads.size() == 1; }, 120));
        // The cursor and the stored item are read from the database and the logins store below, so
        // the imports have to be finished before that.
        plaid->loadTransactionsLogic()->importTransactionsQueue()->waitUntilAllOperationsAreFinished();
        fnd::RunLoop::main().runUntilIdle();
        // One final answer; each run checked the item once; the background task of every run
        // was ended by its own final completion.
        // One final answer for the load record; every run checked the item and read the pages
        // once, and the background task of each run was ended by its own final completion.
        ASSERT_EQ(requester->loads.size(), 1u);
        EXPECT_EQ(relay->count(kConnections), static_cast<size_t>(runs));
        EXPECT_EQ(relay->count("Sync ''"), static_cast<size_t>(runs));
        // The background task may still be ending when the requester hears the result, so the test
        // waits for the manager to become idle instead of checking at once.
        ASSERT_TRUE(waitFor([&] { return !manager->isActive(); }));
        EXPECT_TRUE(tasks->runningTasks().empty());
        // Each run held a system task of its own: a restart began after its run's task ended.
        EXPECT_EQ(tasks->endedIdentifiers().size(), static_cast<size_t>(runs));
        // The restarted runs told the accounts nothing; the last run's outcome is what they hear.
        size_t withError = 0;
        for (const auto& account : {checking, savings}) {
            for (const int64_t code : statuses->of(account->primaryKey())) withError += code == -1 ? 0 : 1;
        }
        // Compares whether any account ended with an error, not how often: the completed case must
        // show none even though its first run failed, and the other case must show at least one.
        EXPECT_EQ(withError > 0, !c.completes) << ::testing::PrintToString(requester->accounts);
        EXPECT_EQ(requester->accounts.size(), c.completes ? 4u : 3u) << ::testing::PrintToString(requester->accounts);
        if (c.completes) {
            EXPECT_EQ(storedCursor(checking), "c1");
            EXPECT_EQ(storedItem("fakebank_xf"), "item-1");
        } else {
            // The second case depends on this: with c1 stored after the failure, its first request
            // would be "Sync 'c1'", for which nothing is scripted.
            EXPECT_NE(storedCursor(checking), "c1");
        }
    }
}

// The bank list as the service sees it: a cache, and the fresh list a load brings.
class BankListProvider : public testing::RecordingBankProvider {
public:
    // The value is optional to separate two situations: a code that is absent means the bank is
    // unknown, while a code with no value means a known bank without a name.
    std::map<std::string, std::optional<std::string>> cached, fresh;  // code → name
    std::optional<fnd::Error> loadError;
    std::atomic<int> loads{0};
    std::mutex mutex;
    BankPtr searchBankFromCacheWithBankCode(const std::string& code) override {
        std::lock_guard lock(mutex);
        const auto it = cached.find(code);
        if (it == cached.end()) return nullptr;
        auto bank = banking::OBBank::bankWithBankCode(code, "x", OBBankHelper::kPlaid);
        // Overwrites the "x" given to the factory with the scripted name, which may be no value at
        // all; this is how a nameless bank is made.
        bank->setName(it->second);
        return bank;
    }
    // A failed load is counted too but leaves the cache as it was. The lock is released before the
    // completion runs, because the service then searches the cache and that takes the same mutex.
    // No banks are handed over, so the service can find the new ones only through that search.
    void loadBanksWithCompletion(BanksCompletion completion) override {
        ++loads;
        if (!loadError) {
            std::lock_guard lock(mutex);
            cached = fresh;
        }
        completion(std::nullopt, loadError);
    }
};

TEST_F(PlaidProviderTest, TheConnectionListNamesItemsByTheirBanksLoadingTheListOnlyForAMissingOne) {
    struct Case {
        std::string name;
        std::string envelope;
        std::map<std::string, std::optional<std::string>> cached, fresh;
        bool loadFails;
        std::optional<std::vector<std::string>> listed;  // "id:code:name"
        int loads;
        bool error;
    };
    // The second item needs a login and must be listed all the same: the connection list names
    // items whatever their state.
    const std::string two = items({item("item-1", "ins_1"), item("item-2", "ins_2", "ITEM_LOGIN_REQUIRED")});
    // What triggers the load is a bank missing from the cache, not a missing name: the nameless
    // ins_1 is found and costs no load. If ins_2 is still missing after the one load, the item is
    // listed with an empty name. A failed load gives up the whole list, including item-1, whose
    // bank was known.
    const Case cases[] = {
        {"every bank cached", two, {{"ins_1", "First"}, {"ins_2", "Second"}}, {}, false,
         std::vector<std::string>{"item-1:ins_1:First", "item-2:ins_2:Second"}, 0, false},
        {"a bank missing from the cache is found after one load", two, {{"ins_1", "First"}},
         {{"ins_1", "First"}, {"ins_2", "Second"}}, false,
         std::vector<std::string>{"item-1:ins_1:First", "item-2:ins_2:Second"}, 1, false},
        {"still missing after the load: no name", two, {{"ins_1", "First"}}, {{"ins_1", "First"}}, false,
         std::vector<std::string>{"item-1:ins_1:First", "item-2:ins_2:"}, 1, false},
        {"a failed load gives its error", two, {{"ins_1", "First"}}, {}, true, std::nullopt, 1, true},
        {"a nameless cached bank names nothing", two, {{"ins_1", std::nullopt}, {"ins_2", "Second"}}, {}, false,
         std::vector<std::string>{"item-1:ins_1:", "item-2:ins_2:Second"}, 0, false},
        {"no items: an empty list without a load", items({}), {}, {}, false, std::vector<std::string>{}, 0, false},
        {"a reply without Items is an empty list", ok("{}"), {}, {}, false, std::vector<std::string>{}, 0, false},
        {"no Plaid user at the relay", refused("ObBase/PlaidUserNotFound"), {}, {}, false, std::vector<std::string>{}, 0,
         false},
        {"another failure", refused("ObBase/Unavailable"), {}, {}, false, std::nullopt, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto banks = std::make_shared<BankListProvider>();
        banks->cached = c.cached;
        banks->fresh = c.fresh;
        if (c.loadFails) banks->loadError = fnd::Error("NSURLErrorDomain", -1009);
        OBPlaidServiceProvider service(banks, relay);
        EXPECT_EQ(service.serviceProviderId(), "Plaid");
        relay->add(kConnections, c.envelope);
        // Atomic and set last in the completion, which may run on a reply thread: once the waiting
        // side sees it, the list and the error written before it are visible as well.
        std::atomic<bool> answered{false};
        std::optional<std::vector<std::string>> listed;
        bool error = false;
        service.connectionListWithCompletionHandler([&](const auto& list, const std::optional<fnd::Error>& failure) {
            if (list) {
                // Creates the vector even if the list is empty, so an empty list and no list stay
                // different in the comparison below.
                listed.emplace();
                for (const auto& connection : *list) {
                    EXPECT_EQ(connection->serviceProviderId, "Plaid");
                    listed->push_back(connection->connectionId.value_or("") + ":" + connection->bankCode.value_or("") +
                                      ":" + connection->bankName.value_or(""));
                }
            }
            error = failure.has_value();
            answered = true;
        });
        ASSERT_TRUE(waitFor([&] { return answered.load(); }));
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(banks->loads.load(), c.loads);
    }

    // Two answers for the same call, used in this order: the first deletion is refused and the
    // second succeeds. The loop waits for each answer before it sends the next request, which
    // keeps the outcomes in that order.
    relay->add("Item/Remove item-1", refused("ObBase/ItemNotFound"));
    relay->add("Item/Remove item-1", ok("{}"));
    OBPlaidServiceProvider service(std::make_shared<BankListProvider>(), relay);
    std::vector<std::string> outcomes;
    std::mutex mutex;
    for (int i = 0; i < 2; ++i) {
        std::atomic<bool> answered{false};
        service.deleteConnectionWithId("item-1", [&](bool done, const std::optional<fnd::Error>& failure) {
            std::lock_guard lock(mutex);
            outcomes.push_back(std::string(done ? "deleted" : "kept") + (failure ? " error" : ""));
            answered = true;
        });
        ASSERT_TRUE(waitFor([&] { return answered.load(); }));
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"kept error", "deleted"}));
}

// The provider against the relay of a running orvane-cloud (its Plaid sandbox): accounts bound,
// a first sync into the ledger, then an item whose login was reset hands the load to the
// router with an update-mode token.
class PlaidProviderOnRelayTest : public testing::BankAccountImportTest {
protected:
    void SetUp() override {
        BankAccountImportTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        server = std::make_unique<fnd::testing::CloudServerProcess>(std::vector<std::string>{"--plaid-sandbox"});
        // A failed assertion leaves only SetUp, and TearDown still runs. The members made further
        // down are then empty, which is why TearDown tests `plaid` before using it.
        ASSERT_FALSE(server->url().empty()) << server->startError();
        testing::useCloudServicesOf(*server);
        user = testing::cloudTestUser(*server, "plaid-provider-loads");
        session = std::make_shared<testing::FixedAccountSession>(std::string("user-relay"));
        logins = std::make_shared<OBLoginsDataManagerV2>(OVUserDefaults::standardUserDefaults(), "Plaid");
        statuses = std::make_shared<EndedStatuses>();
        router = std::make_shared<RouterRecorder>();
        profile = std::make_shared<UserAccount>();
        profile->setPrimaryKey("profile-relay");
        auto logic = std::make_shared<PlaidLoadTransactionsLogic>(user.client, logins, statuses, OBPlaidHelper{},
                                                                  OBSaltedgeLoadingEnvironment{user.client, [this] { return provider; }});
        // The background task manager and the URL scheme are left empty, so the provider takes the
        // shared ones, unlike the scripted fixture, which supplies its own manager.
        PlaidProvider::Environment environment;
        environment.apiClient = user.client;
        environment.openProfileKey = [] { return std::string("profile-relay"); };
        environment.linkConfigured = [] { return true; };
        plaid = PlaidProvider::create(session, statuses, std::make_shared<OBTransactionDataManager>(), logins, logic,
                                      std::make_shared<PlaidBanksLogic>(logins, user.client), OBPlaidHelper{}, environment);
        plaid->setRefreshConnectionDelegate(router);
        plaid->setLoginsCache(std::make_shared<OBLoginsCache>(logins, session, profile->primaryKey()));
    }
    // The provider's operations send requests to the server process, so they are waited for and
    // the provider is released before the server is stopped.
    void TearDown() override {
        if (plaid) {
            plaid->loadTransactionsLogic()->loadTransactionsQueue()->waitUntilAllOperationsAreFinished();
            plaid->loadTransactionsLogic()->importTransactionsQueue()->waitUntilAllOperationsAreFinished();
        }
        fnd::RunLoop::main().runUntilIdle();
        plaid.reset();
        aws::CloudServices::setSettingsLookup(nullptr);
        server.reset();
        OVUserDefaults::resetStandardUserDefaults();
        BankAccountImportTest::TearDown();
    }
    static std::shared_ptr<banking::OBBank> harbor() {
        return banking::OBBank::bankWithBankCode("ins_orv_harbor", "Harbor", OBBankHelper::kPlaid);
    }
    // Counts rows of class type 3 that are not deleted. The test asks for more than zero and not
    // for an exact number, because the transactions come from the server's sandbox and not from a
    // script.
    int64_t plaidRows() {
        return count("SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND transactionClassType = 3");
    }

    std::unique_ptr<fnd::testing::CloudServerProcess> server;
    testing::CloudTestUser user;
    std::shared_ptr<testing::FixedAccountSession> session;
    std::shared_ptr<OBLoginsDataManagerV2> logins;
    std::shared_ptr<EndedStatuses> statuses;
    std::shared_ptr<RouterRecorder> router;
    std::shared_ptr<UserAccount> profile;
    std::shared_ptr<PlaidProvider> plaid;
};

// Goes through the whole path in the order a user would: connect the item, list its accounts, bind
// them, mark the bank as used, load, and load again after the login was reset. Later steps need
// the state the earlier ones left, so they cannot be reordered.
TEST_F(PlaidProviderOnRelayTest, AFirstSyncFillsTheLedgerAndAResetLoginAsksForARenewal) {
    const std::string itemId = testing::connectPlaidItem(*server, user, "ins_orv_harbor");
    ASSERT_FALSE(itemId.empty());
    // The item was connected by a test helper and not through the provider, so its id has to be
    // put into the cache by hand; without it the accounts load would answer with no list.
    plaid->loginsCache()->updateConnectionId("ins_orv_harbor", itemId);
    std::optional<std::vector<std::shared_ptr<banking::OBAccount>>> listed;
    bool answered = false;
    plaid->loadAccountsWithBank(harbor(), false, [&](const auto& accounts, const auto&) {
        listed = accounts;
        answered = true;
    });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return answered; }, 60));
    ASSERT_TRUE(listed && !listed->empty());
    std::vector<std::shared_ptr<Balance>> bound;
    for (const auto& account : *listed) {
        // Makes one ledger account per listed account and saves the binding to the database, so
        // the load can match the rows it receives to these accounts.
        auto ledger = addAccount("relay-" + account->identifier().value_or(""), account->balanceType(), 0);
        ledger->setOnlineAccount(account);
        ASSERT_TRUE(balances->editObject(ledger).ok());
        bound.push_back(ledger);
    }
    // Moves the cached id into the persistent store. The second load depends on it, as a renewal
    // is requested only for an item with a stored id.
    plaid->bankUsedWithBank(harbor(), profile);
    ASSERT_EQ(logins->connectionId("ins_orv_harbor", profile->primaryKey(), "user-relay"), itemId);

    auto requester = std::make_shared<LoadRequester>();
    auto data = std::make_shared<OBLoadTransactionsData>(harbor(), bound, profile, false, requester, false);
    plaid->loadTransactionsWithData(data);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return requester->loads.size() == 1; }, 120));
    EXPECT_EQ(requester->loads, (std::vector<int64_t>{-1}));
    EXPECT_GT(plaidRows(), 0);
    for (const auto& account : bound) {
        EXPECT_FALSE(storedCursor(account).empty()) << account->primaryKey();
        // An account can end more than once during a load, so the last status is the one that must
        // be free of an error.
        const auto ended = statuses->of(account->primaryKey());
        ASSERT_FALSE(ended.empty());
        EXPECT_EQ(ended.back(), -1);
    }

    // The item's login is reset at the relay: the next load asks the router for Link in update
    // mode and ends its accounts without an error.
    const auto reset = testing::sendToRelay(*user.client, std::make_shared<OVOBAPIPlaidResetLoginRequest>(itemId));
    // Without a successful reset the item would stay active and the next load would simply sync,
    // leaving the wait for the router to run out.
    ASSERT_TRUE(reset && !reset->isFailed());
    // A second record for the same accounts, this time without a requester: its outcome is read
    // from the router alone. It is set as expected before the load starts.
    router->expected = std::make_shared<OBLoadTransactionsData>(harbor(), bound, profile, false, nullptr, false);
    plaid->loadTransactionsWithData(router->expected);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !router->calls().empty(); }, 60));
    const auto calls = router->calls();
    ASSERT_EQ(calls.size(), 1u);
    // The token is made by the server and differs from run to run, so only its "link-" beginning
    // is compared. The next check asks that the load was already marked as refreshed when the
    // router received it.
    EXPECT_EQ(calls[0].rfind("renew link-", 0), 0u) << calls[0];
    EXPECT_NE(calls[0].find(" performed"), std::string::npos) << calls[0];
}

}  // namespace
}  // namespace orv
