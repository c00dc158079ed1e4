// The manager's query subscriptions, the pushes they bring and the fetch of database changes,
// against orvane-cloud's private database served in this process: its control faults, and
// pages of changes answered from a script where the server would need many zones.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/FetchSubscriptionsOperation.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Operations.h"
#include "platform/cloudkit/QueryNotification.h"
#include "platform/cloudkit/Subscription.h"
#include "platform/cloudkit/testing/InProcessTransport.h"
#include "platform/cloudkit/testing/ScriptedTransport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/clouddb/ClouddbService.h"
#include "server/store/testing/StoreFixture.h"

namespace orv {
namespace manager_subscriptions_test {

using Json = nlohmann::json;
using SubscriptionsByID = std::map<std::string, std::shared_ptr<ck::Subscription>>;

// The service and each device container are made with this same name and token, and the pushes
// built below carry the name too.
constexpr const char* kTestContainer = "iCloud.test.orvane";
constexpr const char* kTestApiToken = "in-process-api-token";
constexpr const char* kSyncType = "OrvaneSync";
constexpr const char* kProfileType = "OrvaneUserAccount";
// The two bits add up to 3, the number SubscriptionAttributes expects from the manager for both
// record types.
constexpr int64_t kCreateAndUpdate =
    ck::QuerySubscription::kFiresOnRecordCreation | ck::QuerySubscription::kFiresOnRecordUpdate;

// Gives the key under which calls are recorded and scripts are looked up. Trailing slashes are cut
// so that "subscriptions/list/" and "subscriptions/list" are one call; the emptiness test comes
// first because back() on an empty string is undefined.
std::string callName(const std::string& url) {
    std::string call = ck::testing::callOf(url);
    while (!call.empty() && call.back() == '/') {
        call.pop_back();
    }
    return call;
}

// The server's handler behind a transport that keeps every call's name and body, and answers
// a call from a script while one is set for its name (the script may pass a call on).
class RecordingTransport : public ck::Transport {
public:
    struct Call {
        std::string name;
        std::string body;
    };
    // A reply (status, body) for the call's body, or none to let the server answer.
    using Script =
        std::function<std::optional<std::pair<int64_t, std::string>>(const std::string& body)>;

    // The service is held by reference through the inner transport, so it has to outlive this
    // object.
    explicit RecordingTransport(orvc::ClouddbService& service) : inner_(service) {}

    std::string baseURL() const { return inner_.baseURL(); }

    // Replaces the script set earlier for the call. Passing nullptr leaves an empty entry in the
    // map, which send() treats like no script, so that is how a test hands the call back to the
    // server.
    void setScript(const std::string& call, Script script) {
        std::lock_guard lock(mutex_);
        scripts_[call] = std::move(script);
    }
    // Returns copies made under the lock, so a test can walk the result while worker threads go on
    // sending.
    std::vector<Call> calls(const std::string& name) {
        std::lock_guard lock(mutex_);
        std::vector<Call> found;
        for (const auto& call : calls_) {
            if (call.name == name) {
                found.push_back(call);
            }
        }
        return found;
    }
    // Drops the record only; scripts stay set. Tests call it after their preparation so that the
    // counts they check start from zero.
    void forgetCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    // Notes the call first and then answers it from the script or from the server. Because the
    // noting comes first, a call that ends in a fault or in a scripted refusal counts like one
    // that succeeds. Name and body are copied out at the start since the request itself is moved
    // to the inner transport at the end.
    void send(ck::TransportRequest request, Completion completion) override {
        const std::string name = callName(request.url);
        const std::string body = request.body.toString();
        Script script;
        {
            // The lock covers only the noting and the copying of the script. Script and completion
            // run without it: a completion may lead straight to the next send(), and a script may
            // read calls(), and either would deadlock on this non-recursive mutex if it were still
            // held.
            std::lock_guard lock(mutex_);
            calls_.push_back({name, body});
            if (const auto found = scripts_.find(name); found != scripts_.end()) {
                script = found->second;
            }
        }
        if (script) {
            // A script that returns none falls through to the server below, which lets one script
            // refuse the first call and pass on the later ones.
            if (auto reply = script(body)) {
                completion(
                    ck::TransportResponse{reply->first, fnd::Data::fromString(reply->second)});
                return;
            }
        }
        inner_.send(std::move(request), std::move(completion));
    }

private:
    ck::testing::InProcessTransport inner_;
    std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, Script> scripts_;
};

// orvane-cloud's private database in this process, over SQLite.
class InProcessCloud {
public:
    explicit InProcessCloud(std::filesystem::path root)
        : root_(std::move(root)),
          store_("sqlite"),
          service_(store_.store(),
                   orvc::ClouddbOptions{kTestContainer, kTestApiToken, store_.folder()}),
          transport_(std::make_shared<RecordingTransport>(service_)) {}

    RecordingTransport& transport() { return *transport_; }

    // The container of the account as the device sees it.
    std::shared_ptr<ck::Container> container(const std::string& account,
                                             const std::string& device) {
        // Every call makes a new container, with its files under root_/device. Containers of one
        // account reach the same database, so a "laptop" can prepare and inspect what the "phone"
        // under test sees. All of them send through the one recording transport, so the laptop's
        // calls show up in the recorded calls as well.
        auto made = ck::testing::makeInProcessContainer(service_, transport_, transport_->baseURL(),
                                                        root_ / device, account, kTestContainer,
                                                        kTestApiToken);
        // Held until the cloud itself goes, so a container stays alive when the caller keeps only
        // its database.
        containers_.push_back(made);
        return made;
    }

    // Arms a control fault ({"kind":"ck-error", ...}); true when taken.
    bool armFault(const Json& fault) {
        // A fault waits in the service for the next call that matches it, whichever device sends
        // it. With "count" 1 it is spent by that one call.
        return service_.control("POST", "/fault", fault.dump()).status == 200;
    }

private:
    // The order of these members matters. The service is built from the store and the transport
    // from the service, and members are destroyed in reverse: containers first, then the
    // transport, the service and the store, so none outlives what it refers to.
    std::filesystem::path root_;
    orvc::testing::BackendStore store_;
    orvc::ClouddbService service_;
    std::shared_ptr<RecordingTransport> transport_;
    std::vector<std::shared_ptr<ck::Container>> containers_;
};

// Builds a subscription as an earlier run might have left it on the server. With both flags true
// it is one the manager accepts as current. alwaysTrue false gives it a comparison on "profileID"
// instead, and withInfo false leaves out the notification info; either one makes the manager save
// it again.
std::shared_ptr<ck::QuerySubscription> subscription(const std::string& id, const std::string& type,
                                                    bool alwaysTrue, bool withInfo) {
    auto made = std::make_shared<ck::QuerySubscription>(
        type,
        alwaysTrue ? ck::Predicate::predicateWithValue(true)
                   : ck::Predicate::comparison("profileID", ck::Predicate::Operator::Equal,
                                               ck::RecordValue(std::string("P1"))),
        id, kCreateAndUpdate);
    if (withInfo) {
        ck::NotificationInfo info;
        info.setShouldSendContentAvailable(true);
        made->setNotificationInfo(info);
    }
    return made;
}

// A push of the service as the application receives it.
fnd::Value pushUserInfo(const std::string& recordName, int64_t firesOn,
                        fnd::Value::Dictionary recordFields = {}) {
    // Builds the nested dictionary that the notification parser reads. In the push cases below
    // firesOn is 1 for a created record, 2 for an updated one and 3 for a deleted one.
    fnd::Value::Dictionary query{{"sid", fnd::Value("subscription-1")},
                                 {"rid", fnd::Value(recordName)},
                                 {"zid", fnd::Value(ck::RecordZoneID::kDefaultZoneName)},
                                 {"fo", fnd::Value(firesOn)},
                                 {"dbs", fnd::Value(2)}};
    // The record's fields are added only when there are some, so an ordinary push has no "af"
    // entry at all. Only the opening test at the end passes fields.
    if (!recordFields.empty()) {
        query["af"] = fnd::Value(std::move(recordFields));
    }
    fnd::Value::Dictionary ck{{"nid", fnd::Value("notification-1")},
                              {"cid", fnd::Value(kTestContainer)},
                              {"qry", fnd::Value(std::move(query))}};
    fnd::Value::Dictionary aps{{"content-available", fnd::Value(1)}};
    return fnd::Value(fnd::Value::Dictionary{{"aps", fnd::Value(std::move(aps))},
                                             {"ck", fnd::Value(std::move(ck))}});
}

// Goes through the library's own parser instead of filling a notification by hand, so the manager
// gets the object a received push would give it.
std::shared_ptr<ck::Notification> push(const std::string& recordName, int64_t firesOn) {
    return ck::Notification::notificationFromRemoteNotificationDictionary(
        pushUserInfo(recordName, firesOn));
}

// A push of the service that is not about a query.
class ZoneNotification : public ck::Notification {
public:
    NotificationType notificationType() const override { return NotificationType::RecordZone; }
};

class ManagerSubscriptionsTest : public fnd::testing::SandboxTest {
protected:
    // Both settings stores are reset before the manager is made, since the change token and the
    // subscription ids live in them and would carry over from an earlier test. The manual clock is
    // installed before the manager too, so the manager's waits pass only when a test moves the
    // clock.
    void SetUp() override {
        SandboxTest::SetUp();
        fnd::UserDefaults::resetStandardUserDefaults();
        OVUserDefaults::resetStandardUserDefaults();
        clock_ = std::make_shared<fnd::ManualClock>();
        fnd::Clock::install(clock_);
        cloud_ = std::make_unique<InProcessCloud>(root());
        std::filesystem::create_directories(root() / "Documents");
        CloudKitSyncManager::Configuration configuration;
        configuration.container = cloud_->container("dana", "phone");
        configuration.documentsFolder = root() / "Documents";
        configuration.deviceID = "phone-device";
        // The manager starts switched off. Tests that need the channel call turnOn(); the others
        // use the manager as it is.
        manager_ = CloudKitSyncManager::make(configuration);
        ASSERT_TRUE(manager_);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed assertion, and then there may be no
        // manager.
        if (manager_) {
            fnd::testing::settleQueues(10);
            // The empty block does nothing but wait its turn on the save queue, so writes of the
            // announced-record file that were queued before it are done before the manager and the
            // sandbox folder go away.
            manager_->privateSyncRecordIDs()->saveQueue()->sync([] {});
        }
        manager_.reset();
        // Work the manager left on the queues may still hold the container, so it gets to end
        // before the cloud, and with it the service, is destroyed.
        fnd::testing::settleQueues(10);
        cloud_.reset();
        fnd::Clock::install(nullptr);
        SandboxTest::TearDown();
    }

    // Runs the main queue and the workers until `condition` holds.
    static bool eventually(const std::function<bool()>& condition, double seconds = 20) {
        // Returns false when the time runs out, so callers wrap it in ASSERT_TRUE. It does not
        // touch clock_: work that waits for a delay does not come due here, and a test has to call
        // advance() for it first.
        return fnd::testing::runMainUntil(
            [&] {
                fnd::testing::settleQueues(0.05);
                return condition();
            },
            seconds);
    }
    // Workers post to the main queue and what runs there may start workers again, hence workers,
    // main queue, workers. Checks that something did not happen rely on this: without it an empty
    // call list could just mean that the work had not run yet.
    void settle() {
        fnd::testing::settleQueues(10);
        fnd::testing::drainMainQueue();
        fnd::testing::settleQueues(10);
    }
    // Moves the clock on and lets what became due run.
    void advance(double seconds) {
        clock_->advance(seconds);
        settle();
    }

    // Switches the channel on and waits until the account is usable and the first
    // subscription update and change fetch have ended.
    void turnOn() {
        // Both states have to be ready: the first update and the first fetch run as part of one
        // chain, and a test that began in the middle of it would count their calls as its own.
        manager_->setEnabled(true);
        ASSERT_TRUE(eventually([&] {
            return manager_->isActive() && manager_->privateSubscriptionsState()->isReady() &&
                   manager_->fetchNotificationChangesState()->isReady();
        })) << "state "
            << manager_->privateSubscriptionsState()->dataState() << " "
            << manager_->fetchNotificationChangesState()->dataState();
        // The success of the first fetch marks other states stale, so more work can follow after
        // both states read ready. It is let out here, before a test forgets the calls and starts
        // counting.
        settle();
    }

    // Asks the server as a second device, so the answer does not depend on what the manager
    // believes. The "subscriptions/list" call it makes is recorded like the manager's own, so
    // tests count the list calls before they use this helper.
    SubscriptionsByID serverSubscriptions() {
        auto database = cloud_->container("dana", "laptop")->privateCloudDatabase();
        auto fetch = std::make_shared<FetchSubscriptionsOperation>();
        database->addOperation(fetch);
        fetch->waitUntilFinished();
        EXPECT_FALSE(fetch->fetchCompletionError());
        return fetch->subscriptionsBySubscriptionID();
    }
    // Leaves the database holding exactly `subscriptions`.
    void replaceSubscriptions(std::vector<std::shared_ptr<ck::Subscription>> subscriptions) {
        // Ids that are to stay are not deleted first: saving a subscription under its id replaces
        // what the server holds. Only ids missing from the new set go on the delete list, and
        // saves and deletes are sent as one operation.
        std::set<std::string> kept;
        for (const auto& held : subscriptions) {
            kept.insert(held->subscriptionID());
        }
        std::vector<std::string> toDelete;
        for (const auto& [id, held] : serverSubscriptions()) {
            if (kept.count(id) == 0) {
                toDelete.push_back(id);
            }
        }
        auto database = cloud_->container("dana", "laptop")->privateCloudDatabase();
        auto modify = std::make_shared<ck::ModifySubscriptionsOperation>(subscriptions, toDelete);
        std::optional<fnd::Error> failure;
        // The block writes to a local variable by reference, so the wait for the operation has to
        // stay in this function.
        modify->setModifySubscriptionsCompletionBlock(
            [&](const auto&, const auto&, const std::optional<fnd::Error>& error) {
                failure = error;
            });
        database->addOperation(modify);
        modify->waitUntilFinished();
        ASSERT_FALSE(failure) << GeneralErrors::descriptionOfError(*failure);
    }

    // The operations of the "subscriptions/modify" calls since the calls were last forgotten,
    // one list a call, each "<operationType> <subscription id or, for a new one, its type>".
    std::vector<std::vector<std::string>> modifyCalls(const std::set<std::string>& knownIDs) {
        // Calls keep their order, because delete before save is part of what is tested. The
        // operations inside one call are sorted, so the test does not depend on the order in which
        // the manager listed the two types.
        std::vector<std::vector<std::string>> found;
        for (const auto& call : cloud_->transport().calls("subscriptions/modify")) {
            std::vector<std::string> operations;
            const Json body = Json::parse(call.body);
            for (const auto& operation : body["operations"]) {
                const auto& made = operation["subscription"];
                const std::string id = made.value("subscriptionID", "");
                // An id the test did not make itself cannot be predicted, so such an operation is
                // named by its record type, for example "create new OrvaneSync". The query is read
                // only in that case, so a delete of a known id needs none in its body.
                operations.push_back(
                    operation["operationType"].get<std::string>() + " " +
                    (knownIDs.count(id) ? id : "new " + made["query"].value("recordType", "")));
            }
            std::sort(operations.begin(), operations.end());
            found.push_back(operations);
        }
        return found;
    }

    std::shared_ptr<fnd::ManualClock> clock_;
    std::unique_ptr<InProcessCloud> cloud_;
    std::shared_ptr<CloudKitSyncManager> manager_;
};

// MARK: The subscriptions

// After the update the database holds, for each of the two record types, one subscription that
// fires on creation and update, with the always-true predicate and a silent push.
void expectOneCurrentSubscriptionPerType(const SubscriptionsByID& subscriptions) {
    std::map<std::string, int> perType;
    for (const auto& [id, held] : subscriptions) {
        const auto query = std::dynamic_pointer_cast<ck::QuerySubscription>(held);
        ASSERT_TRUE(query) << id;
        ++perType[query->recordType()];
        EXPECT_EQ(query->predicate(), ck::Predicate::predicateWithValue(true)) << id;
        ASSERT_TRUE(query->notificationInfo()) << id;
        EXPECT_TRUE(query->notificationInfo()->shouldSendContentAvailable()) << id;
        EXPECT_FALSE(query->notificationInfo()->shouldBadge()) << id;
        EXPECT_TRUE(query->notificationInfo()->alertBody().empty()) << id;
        EXPECT_EQ(query->querySubscriptionOptions(), kCreateAndUpdate) << id;
    }
    // Comparing the whole map catches a missing type, a third type and a duplicate alike: two
    // subscriptions for entries would give OrvaneSync the count 2.
    EXPECT_EQ(perType, (std::map<std::string, int>{{kProfileType, 1}, {kSyncType, 1}}));
}

struct RepairCase {
    const char* name;
    std::vector<std::shared_ptr<ck::Subscription>> existing;
    // The "subscriptions/modify" calls in order (see modifyCalls).
    std::vector<std::vector<std::string>> calls;
    // Ids the database still holds afterwards.
    std::set<std::string> kept;
};

// Runs the update against five starting points on one manager and one database. They show the rule
// the update follows: for each type the first subscription is kept and further ones are deleted, a
// kept one that is out of date is saved again under its own id, a missing one is created, and
// nothing is sent when both are current.
TEST_F(ManagerSubscriptionsTest, UpdateBringsTheDatabaseToOneCurrentSubscriptionPerType) {
    turnOn();
    const std::vector<RepairCase> cases = {
        {"nothing on the server: both made in one save",
         {},
         {{"create new OrvaneSync", "create new OrvaneUserAccount"}},
         {}},
        {"two for entries, none for profiles: the second deleted before one is saved",
         {subscription("a-sync", kSyncType, true, true),
          subscription("b-sync", kSyncType, true, true)},
         {{"delete b-sync"}, {"create new OrvaneUserAccount"}},
         {"a-sync"}},
        {"one without notification info: saved again under its id",
         {subscription("a-sync", kSyncType, true, false),
          subscription("a-profile", kProfileType, true, true)},
         {{"create a-sync"}},
         {"a-sync", "a-profile"}},
        {"another predicate and a stale second one",
         {subscription("a-sync", kSyncType, false, true),
          subscription("b-sync", kSyncType, false, false),
          subscription("a-profile", kProfileType, true, true)},
         {{"delete b-sync"}, {"create a-sync"}},
         {"a-sync", "a-profile"}},
        {"both current: nothing sent",
         {subscription("a-sync", kSyncType, true, true),
          subscription("a-profile", kProfileType, true, true)},
         {},
         {"a-sync", "a-profile"}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        // Has to come before forgetCalls(), since it lists and modifies through the recorded
        // transport itself.
        replaceSubscriptions(one.existing);
        // These ids let modifyCalls() tell a subscription saved again under its id from a newly
        // created one.
        std::set<std::string> known;
        for (const auto& held : one.existing) {
            known.insert(held->subscriptionID());
        }
        cloud_->transport().forgetCalls();
        testing::LogCapture log;

        // Marking the state is enough to start the update; the manager reacts to the change of its
        // own state.
        manager_->privateSubscriptionsState()->setNeedsUpdate();
        ASSERT_TRUE(eventually([&] { return manager_->privateSubscriptionsState()->isReady(); }));
        settle();

        // Both call checks stand before serverSubscriptions(), which would add a second list call
        // to the record.
        EXPECT_EQ(cloud_->transport().calls("subscriptions/list").size(), 1u);
        EXPECT_EQ(modifyCalls(known), one.calls);
        const auto after = serverSubscriptions();
        expectOneCurrentSubscriptionPerType(after);
        for (const auto& id : one.kept) {
            EXPECT_TRUE(after.count(id)) << id;
        }
        EXPECT_TRUE(log.contains("CloudKitSyncManager: UpdateSubscriptions. Start"));
        EXPECT_EQ(log.flagOf("CloudKitSyncManager: UpdateSubscriptions. Start"), kLogFlagInfo);
        // A run that repairs things is no failure, so no line of the log may mention an error, not
        // even in the case where stale subscriptions were found.
        for (const auto& message : log.messages()) {
            EXPECT_EQ(message.find("UpdateSubscriptions. Set update failed"), std::string::npos)
                << message;
            EXPECT_EQ(message.find("error"), std::string::npos) << message;
        }
        // Nothing fails later either.
        advance(6);
        // The six seconds above go past the five after which a state marked as failed needs an
        // update again. A failure noted late would show here as a state that is no longer ready.
        EXPECT_TRUE(manager_->privateSubscriptionsState()->isReady());
    }
}

TEST_F(ManagerSubscriptionsTest, UpdateStartsOnlyWhenActiveAndNotAlreadyUpdating) {
    // Switched off: nothing is asked.
    manager_->updatePrivateSubscriptions();
    settle();
    EXPECT_TRUE(cloud_->transport().calls("subscriptions/list").empty());

    turnOn();
    cloud_->transport().forgetCalls();
    // Already updating: a second request starts nothing.
    manager_->privateSubscriptionsState()->setUpdating();
    manager_->updatePrivateSubscriptions();
    settle();
    EXPECT_TRUE(cloud_->transport().calls("subscriptions/list").empty());
    // Ends the pretended update, so that the direct call below finds the state free and does start
    // a listing.
    manager_->privateSubscriptionsState()->setSuccessfullyUpdated();
    settle();

    manager_->updatePrivateSubscriptions();
    ASSERT_TRUE(eventually([&] { return manager_->privateSubscriptionsState()->isReady(); }));
    EXPECT_EQ(cloud_->transport().calls("subscriptions/list").size(), 1u);
}

// One way for a step to fail, with what the log, the calls and the state should show. The two log
// lines stand for two moments: errorLine when the server's error arrives, failedLine when the
// server's wait is over.
struct SubscriptionFailureCase {
    const char* name;
    Json fault;
    std::vector<std::shared_ptr<ck::Subscription>> existing;
    // Logged at ERROR when the failure is met.
    std::string errorLine;
    // Logged at ERROR when the state is marked failed (after `wait` seconds).
    std::string failedLine;
    // Seconds the server asks for in "retryAfter"; 0 when the fault names none, and then
    // failedLine follows without any move of the clock.
    double wait;
    // The calls of the failed attempt.
    size_t modifyCalls;
    // The state until the failure lands: updated when the failure cancelled the save, still
    // updating when the save itself failed.
    uint64_t meanwhile;
};

// A failed step marks the state failed, after the server's wait when it names one; the save
// that the failure cancelled marks it updated first. Five seconds after the mark the update
// runs again and, the fault spent, ends with the subscriptions current.
TEST_F(ManagerSubscriptionsTest, FailedStepMarksTheStateFailedAfterTheServersWait) {
    // The four cases fail the listing twice, the delete once and the save once. In the first three
    // the save depends on the failed step and is cancelled, which already marks the state updated;
    // in the last the save itself fails and the state stays updating.
    turnOn();
    const std::vector<SubscriptionFailureCase> cases = {
        {"listing throttled with a wait of 30 s",
         {{"kind", "ck-error"},
          {"serverErrorCode", "THROTTLED"},
          {"retryAfter", 30},
          {"call", "subscriptions/list"},
          {"count", 1}},
         {},
         "CloudKitSyncManager: UpdateSubscriptions. Fetching all subscriptions operation error:",
         "CloudKitSyncManager: UpdateSubscriptions. FetchAllSubscriptionsOperation. Set update "
         "failed after 30",
         30,
         0,
         DataStateObject::kSuccessfullyUpdated},
        {"listing fails without a wait",
         {{"kind", "ck-error"},
          {"serverErrorCode", "INTERNAL_ERROR"},
          {"status", 500},
          {"call", "subscriptions/list"},
          {"count", 1}},
         {},
         "CloudKitSyncManager: UpdateSubscriptions. Fetching all subscriptions operation error:",
         "CloudKitSyncManager: UpdateSubscriptions. FetchAllSubscriptionsOperation. Retry after "
         "is nil. Set update failed",
         0,
         0,
         DataStateObject::kSuccessfullyUpdated},
        {"the delete fails: the save is not sent",
         {{"kind", "ck-error"},
          {"serverErrorCode", "THROTTLED"},
          {"retryAfter", 12},
          {"call", "subscriptions/modify"},
          {"count", 1}},
         {subscription("a-sync", kSyncType, true, true),
          subscription("b-sync", kSyncType, true, true)},
         "CloudKitSyncManager: UpdateSubscriptions. Deleting 'Private' subscriptions operation "
         "cancelled error:",
         "CloudKitSyncManager: UpdateSubscriptions. DeleteSubscriptionsOperation. Set update "
         "failed after 12",
         12,
         1,
         DataStateObject::kSuccessfullyUpdated},
        {"the save fails without a wait",
         {{"kind", "ck-error"},
          {"serverErrorCode", "INTERNAL_ERROR"},
          {"status", 500},
          {"call", "subscriptions/modify"},
          {"count", 1}},
         {},
         "CloudKitSyncManager: UpdateSubscriptions. Saving subscriptions operation cancelled "
         "error:",
         "CloudKitSyncManager: UpdateSubscriptions. Retry after is nil. Set update failed",
         0,
         1,
         DataStateObject::kUpdating},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        // The database is prepared before the fault is armed. The other way round, the fault would
        // be spent on this helper's own list or modify call and the manager would meet none.
        replaceSubscriptions(one.existing);
        cloud_->transport().forgetCalls();
        ASSERT_TRUE(cloud_->armFault(one.fault));
        testing::LogCapture log;

        manager_->privateSubscriptionsState()->setNeedsUpdate();
        // Waits for the log line and not for the state: a cancelled save marks the state updated,
        // so in three of the four cases ready does not tell a failed run from a good one.
        ASSERT_TRUE(eventually([&] { return log.contains(one.errorLine); }));
        settle();
        EXPECT_EQ(log.flagOf(one.errorLine), kLogFlagError);
        EXPECT_EQ(cloud_->transport().calls("subscriptions/modify").size(), one.modifyCalls);
        EXPECT_EQ(manager_->privateSubscriptionsState()->dataState(), one.meanwhile);
        // Checks the wait from both sides. For a wait of 30 the clock moves 29 seconds and the
        // line must still be missing; one more second and it must come. A failure that ignored the
        // server's wait would be caught by the first two checks.
        if (one.wait > 0) {
            EXPECT_FALSE(log.contains(one.failedLine));
            advance(one.wait - 1);
            EXPECT_FALSE(log.contains(one.failedLine));
            advance(1);
        }
        ASSERT_TRUE(eventually([&] { return log.contains(one.failedLine); }));
        EXPECT_EQ(log.flagOf(one.failedLine), kLogFlagError);
        // Half a second short of the five that follow the mark: the log already says failed, but
        // the state has not changed and no second listing has gone out.
        advance(4.5);
        EXPECT_EQ(manager_->privateSubscriptionsState()->dataState(), one.meanwhile);
        EXPECT_EQ(cloud_->transport().calls("subscriptions/list").size(), 1u);

        // The failure lands and needs an update again: the next run repairs.
        advance(0.5);
        // The half second above completes the five. The count is checked together with the state
        // because the state may read ready from the cancelled save, before the second run has
        // begun. That run meets no fault.
        ASSERT_TRUE(eventually([&] {
            return cloud_->transport().calls("subscriptions/list").size() == 2 &&
                   manager_->privateSubscriptionsState()->isReady();
        }));
        settle();
        expectOneCurrentSubscriptionPerType(serverSubscriptions());
    }
}

// Here the call as a whole succeeds and single items in its answer carry an error. itemLine is the
// log of the refused item, failedLine the mark on the state that follows from it.
struct PartialFailureCase {
    const char* name;
    std::vector<std::shared_ptr<ck::Subscription>> existing;
    std::string itemLine;
    std::string failedLine;
};

// An item the server refuses is logged with its error and fails the state; the next run,
// which the server accepts, repairs.
TEST_F(ManagerSubscriptionsTest, RefusedItemIsLoggedAndFailsTheState) {
    // In the first case only the missing profile subscription has to be saved; in the second only
    // b-sync has to be deleted. So each case makes exactly one modify call before it fails.
    turnOn();
    const std::vector<PartialFailureCase> cases = {
        {"a refused save",
         {subscription("a-sync", kSyncType, true, true)},
         "CloudKitSyncManager: UpdateSubscriptions. Saving subscriptions partial failure error: ",
         "CloudKitSyncManager: UpdateSubscriptions. Retry after is nil. Set update failed"},
        {"a refused delete",
         {subscription("a-sync", kSyncType, true, true),
          subscription("b-sync", kSyncType, true, true),
          subscription("a-profile", kProfileType, true, true)},
         "CloudKitSyncManager: UpdateSubscriptions. Deleting 'Private' subscriptions operation "
         "partial error: ",
         "CloudKitSyncManager: UpdateSubscriptions. DeleteSubscriptionsOperation. Retry after is "
         "nil. Set update failed"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        replaceSubscriptions(one.existing);
        cloud_->transport().forgetCalls();
        // The first modify call: every item refused.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        // Set after replaceSubscriptions(), whose own modify call would otherwise use up the
        // single refusal.
        cloud_->transport().setScript(
            "subscriptions/modify",
            [answered](const std::string& body) -> std::optional<std::pair<int64_t, std::string>> {
                // exchange() returns the old value: false for the first call, which is refused,
                // and true from then on, so later calls reach the server. The flag is shared
                // because send() works on a copy of the script, and a flag inside the copy would
                // be fresh each time.
                if (answered->exchange(true)) {
                    return std::nullopt;
                }
                Json items = Json::array();
                const Json asked = Json::parse(body);
                // One refused entry is returned for each operation asked, under the same
                // subscription id, so the answer fits whatever the manager sent.
                for (const auto& operation : asked["operations"]) {
                    items.push_back(
                        {{"subscriptionID", operation["subscription"].value("subscriptionID", "")},
                         {"serverErrorCode", "QUOTA_EXCEEDED"},
                         {"reason", "no room"}});
                }
                // The status is 200 on purpose: with an error status the whole call would fail,
                // which is the other test's subject.
                return std::pair<int64_t, std::string>{200, Json{{"subscriptions", items}}.dump()};
            });
        testing::LogCapture log;

        manager_->privateSubscriptionsState()->setNeedsUpdate();
        ASSERT_TRUE(eventually([&] { return log.contains(one.failedLine); }));
        EXPECT_EQ(log.flagOf(one.itemLine), kLogFlagError);
        EXPECT_TRUE(log.contains("no room"));
        EXPECT_EQ(cloud_->transport().calls("subscriptions/modify").size(), 1u);

        // The refusals name no wait, so the state is marked at once and five seconds lead to the
        // second run.
        advance(5);
        ASSERT_TRUE(eventually([&] {
            return cloud_->transport().calls("subscriptions/list").size() == 2 &&
                   manager_->privateSubscriptionsState()->isReady();
        }));
        settle();
        expectOneCurrentSubscriptionPerType(serverSubscriptions());
        cloud_->transport().setScript("subscriptions/modify", nullptr);
    }
}

// MARK: Pushes

// Records which of the manager's states were asked to update while it lives.
class StaleStatesRecorder {
public:
    // Adds the name each time the state reports a value with the needs-update bit, so asked()
    // lists the requests in order and repeats a name that was asked twice. Changes without the
    // bit, such as updating or updated, are passed over.
    void watch(const std::string& name, const std::shared_ptr<DataStateObject>& state) {
        // The reported value: the state's own block may already have moved it on.
        observers_.push_back(KeyValueObserver::observeObject(
            state, DataStateObject::kDataStateKey, fnd::kKeyValueObservingOptionNew,
            [this, name](const KeyValueObserver::Change& change) {
                const auto reported = change.find(fnd::kKeyValueChangeNewKey);
                if (reported == change.end() || !reported->second.isValue() ||
                    (reported->second.value().unsignedValue() & DataStateObject::kNeedsUpdate) ==
                        0) {
                    return;
                }
                // States may change on worker threads, so the list is guarded and asked() hands
                // out a copy.
                std::lock_guard lock(mutex_);
                asked_.push_back(name);
            }));
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    bool wasAsked(const std::string& name) {
        const auto all = asked();
        return std::find(all.begin(), all.end(), name) != all.end();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> asked_;
    // Declared last so that it is destroyed first: the observers' blocks use mutex_ and asked_
    // through this object and have to be gone before those are.
    std::vector<std::shared_ptr<KeyValueObserver>> observers_;
};

struct PushCase {
    const char* name;
    std::shared_ptr<ck::Notification> notification;
    bool taken;
    // The announced-record file afterwards (record names).
    std::vector<std::string> announced;
};

// The cases build on each other, since the announced-record file is not cleared between them.
// After the third it holds item-1 and item-2, after the fourth only item-2, and the remaining
// pushes must leave it alone. Moving a case changes what the later ones should expect.
TEST_F(ManagerSubscriptionsTest, PushesOfTheTwoTypesAreTakenAndKeepTheAnnouncedRecords) {
    turnOn();
    const std::string entry = "OrvaneSync.P1._owner._owner.item-1";
    const std::string other = "OrvaneSync.P1._owner._owner.item-2";
    const std::vector<PushCase> cases = {
        {"an entry created", push(entry, 1), true, {entry}},
        {"the same entry updated: kept once", push(entry, 2), true, {entry}},
        {"another entry created", push(other, 1), true, {entry, other}},
        {"the first entry deleted", push(entry, 3), true, {other}},
        {"a profile changed: nothing announced",
         push("OrvaneUserAccount.P1._owner", 2),
         true,
         {other}},
        {"a file record: not taken", push("OrvaneFile.0F1C", 1), false, {other}},
        {"a record name without a type", push("nameWithoutPoint", 1), false, {other}},
        {"a push without a record", nullptr, false, {other}},
        {"a zone push", std::make_shared<ZoneNotification>(), false, {other}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        cloud_->transport().forgetCalls();
        EXPECT_EQ(manager_->handleSubscriptionNotification(one.notification), one.taken);
        if (one.taken) {
            // Every taken push fetches the changes once more.
            ASSERT_TRUE(eventually([&] {
                // Calls are forgotten for each case, so one call here means one fetch for this
                // push. The state is checked too, so that the next push does not arrive while this
                // fetch is still running.
                return cloud_->transport().calls("changes/database").size() == 1 &&
                       manager_->fetchNotificationChangesState()->isReady();
            }));
        }
        settle();
        // The settling before this line gives the zero for a refused push its meaning, and for a
        // taken one shows that no second fetch follows.
        EXPECT_EQ(cloud_->transport().calls("changes/database").size(), one.taken ? 1u : 0u);
        std::vector<std::string> names;
        // The file holds archived values; each has to turn back into a record id before its name
        // can be compared. The comparison is by order as well, oldest first.
        for (const auto& held : manager_->privateSyncRecordIDs()->allObjects()) {
            const auto id = CloudKitSyncManager::recordIDForArchiveValue(held);
            ASSERT_TRUE(id);
            names.push_back(id->recordName());
        }
        EXPECT_EQ(names, one.announced);
    }
}

TEST_F(ManagerSubscriptionsTest, PushWhileTheFetchIsPendingRunsTheChainInstead) {
    turnOn();
    cloud_->transport().forgetCalls();
    // A need for a fetch noted earlier (and not yet started): the push moves the chain on,
    // which starts that one fetch.
    manager_->fetchNotificationChangesState()->reset();
    EXPECT_TRUE(manager_->handleSubscriptionNotification(push("OrvaneSync.P1.o.o.i", 1)));
    ASSERT_TRUE(eventually([&] { return manager_->fetchNotificationChangesState()->isReady(); }));
    settle();
    // Exactly one: the fetch that was already pending serves the push too, and a second one would
    // only repeat it.
    EXPECT_EQ(cloud_->transport().calls("changes/database").size(), 1u);
}

// Pushes arrive in bursts (a device's batch of records, one push each). Their hand-offs to the
// fetch read the settings on worker threads; a settings save queued among them waits for a
// worker of its own, so a hand-off per push would take every worker and wait for ever. One
// hand-off covers the pushes before it starts: every push is announced, the changes are
// fetched, and a push after the hand-off ran fetches again.
TEST_F(ManagerSubscriptionsTest, ABurstOfPushesIsHandedOnOnceAndLosesNoPush) {
    turnOn();
    cloud_->transport().forgetCalls();
    constexpr int kBurst = 400;
    std::vector<std::thread> senders;
    // Four threads share the numbers in steps of four: sender 1 sends 1, 5, 9 and so on. Together
    // they cover 0 to 399 once each, so all record names differ and none is dropped as a
    // duplicate.
    for (int sender = 0; sender < 4; ++sender) {
        senders.emplace_back([&, sender] {
            for (int i = sender; i < kBurst; i += 4) {
                EXPECT_TRUE(manager_->handleSubscriptionNotification(
                    push("OrvaneSync.P1._owner._owner.item-" + std::to_string(i), 1)));
                // Puts eight settings saves among the pushes, at 0, 50, 100 up to 350. These are
                // the saves that need a worker of their own while the hand-offs are running.
                if (i % 50 == 0) {
                    OVUserDefaults::standardUserDefaults().setObject(
                        fnd::Value(static_cast<int64_t>(i)), "BurstTestSetting");
                }
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    // Asks for at least one fetch and not for an exact number, since how many pushes one hand-off
    // covers depends on the timing of the threads.
    ASSERT_TRUE(eventually([&] {
        return !cloud_->transport().calls("changes/database").empty() &&
               manager_->fetchNotificationChangesState()->isReady();
    }));
    settle();
    // The hand-offs may be merged but the announcements may not: all 400 names have to be in the
    // store.
    EXPECT_EQ(manager_->privateSyncRecordIDs()->count(), static_cast<uint64_t>(kBurst));

    // With the burst settled the count can be exact again: a push that comes after the last
    // hand-off must start a new one and not be taken as already covered.
    cloud_->transport().forgetCalls();
    EXPECT_TRUE(
        manager_->handleSubscriptionNotification(push("OrvaneSync.P1._owner._owner.late", 1)));
    ASSERT_TRUE(eventually([&] {
        return cloud_->transport().calls("changes/database").size() == 1 &&
               manager_->fetchNotificationChangesState()->isReady();
    }));
}

// taken is the answer of the call. The two stale flags say which state must be asked first; with
// both false none may be asked at all.
struct RecordTypeCase {
    const char* recordType;
    bool needsPerformAction;
    bool taken;
    bool profilesStale;
    bool privateRecordsStale;
};

// Runs without turnOn(), as only the marking of the states matters here. A known type without the
// action is still taken, but leaves every state alone; an unknown or empty type is not taken even
// when the action is asked for.
TEST_F(ManagerSubscriptionsTest, RecordTypeOfAPushNamesTheStateToRefresh) {
    const std::vector<RecordTypeCase> cases = {
        {kProfileType, true, true, true, false},   {kProfileType, false, true, false, false},
        {kSyncType, true, true, false, true},      {kSyncType, false, true, false, false},
        {"OrvaneFile", true, false, false, false}, {"", true, false, false, false},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(std::string(one.recordType) + (one.needsPerformAction ? " acted" : ""));
        // Lets the work of the previous case end before new observers are attached, or its late
        // requests would be counted for this case.
        settle();
        StaleStatesRecorder recorder;
        recorder.watch("profiles", manager_->profilesSynchronizationState());
        recorder.watch("private records", manager_->privateSyncRecordsState());
        EXPECT_EQ(manager_->handleSubscriptionNotificationWithRecordType(one.recordType,
                                                                         one.needsPerformAction),
                  one.taken);
        // The first state asked names the type; what its work then asks is the chain's.
        const auto asked = recorder.asked();
        std::string expected;
        if (one.profilesStale) {
            expected = "profiles";
        } else if (one.privateRecordsStale) {
            expected = "private records";
        }
        EXPECT_EQ(asked.empty() ? std::string() : asked.front(), expected);
    }
}

// MARK: Fetching changes

// Pages of changes answered from a script: each page names the token it was asked from.
std::pair<int64_t, std::string> changesPage(const std::string& token, bool moreComing) {
    // The zone and the whole page carry the same token, so the expected token is the same
    // whichever of the two the fetch stores.
    return {200, Json{{"zones", Json::array({Json{{"zoneID", {{"zoneName", "_defaultZone"}}},
                                                  {"syncToken", token}}})},
                      {"syncToken", token},
                      {"moreComing", moreComing}}
                     .dump()};
}

// Traces the token through the pages: asked from T0 the script answers T1 with more to come, from
// T1 it answers T2 with more to come, and from T2 it answers T3 as the last page. So the requests
// carry T0, T1 and T2, and T3 is what stays stored.
TEST_F(ManagerSubscriptionsTest, MoreComingTwiceMakesThreePassesEachFromTheStoredToken) {
    turnOn();
    manager_->setPreviousServerChangeToken(ck::ServerChangeToken("T0"));
    std::mutex mutex;
    std::vector<std::string> askedFrom;
    cloud_->transport().setScript("changes/database", [&](const std::string& body) {
        const auto asked = Json::parse(body);
        // The script may run on a worker while the test reads the list, so both sides take the
        // mutex.
        std::lock_guard lock(mutex);
        askedFrom.push_back(asked.value("syncToken", "(none)"));
        // The list has already grown by this request, so its size is the number of the pass: 1 and
        // 2 report more to come, 3 does not.
        const size_t pass = askedFrom.size();
        return std::optional(changesPage("T" + std::to_string(pass), pass < 3));
    });
    // The calls of turnOn() are still in the record, so the check at the end compares with this
    // count instead of with zero.
    const auto accountCalls = cloud_->transport().calls("account/status").size();
    testing::LogCapture log;

    manager_->fetchNotificationChangesState()->setNeedsUpdate();
    ASSERT_TRUE(eventually([&] { return log.contains("Fetch notification changes, success."); }));
    settle();

    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(askedFrom, (std::vector<std::string>{"T0", "T1", "T2"}));
    }
    ASSERT_TRUE(manager_->previousServerChangeToken());
    EXPECT_EQ(manager_->previousServerChangeToken()->tokenText(), "T3");
    const auto messages = log.messages();
    // Three passes start but only two of them are followed by another, so "more" is logged once
    // less than "start".
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "CloudKitSyncManager: Fetch notification changes, start."),
              3);
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "CloudKitSyncManager: Fetch notification changes, more."),
              2);
    EXPECT_EQ(log.flagOf("Fetch notification changes, more."), kLogFlagInfo);
    // Success marks the account, the user, the profiles and the private records stale: the
    // chain asks for the account again.
    EXPECT_TRUE(manager_->fetchNotificationChangesState()->isReady());
    EXPECT_GT(cloud_->transport().calls("account/status").size(), accountCalls);
}

TEST_F(ManagerSubscriptionsTest, SuccessMarksTheAccountUserProfilesAndRecordsStale) {
    turnOn();
    StaleStatesRecorder recorder;
    recorder.watch("account", manager_->accountStatusState());
    recorder.watch("user", manager_->userRecordIDState());
    recorder.watch("profiles", manager_->profilesSynchronizationState());
    recorder.watch("private records", manager_->privateSyncRecordsState());
    cloud_->transport().forgetCalls();

    manager_->fetchNotificationChangesState()->setNeedsUpdate();
    // The fetch state alone can read ready from before the request; waiting for "private records"
    // too ensures that this fetch has succeeded.
    ASSERT_TRUE(eventually([&] {
        return manager_->fetchNotificationChangesState()->isReady() &&
               recorder.wasAsked("private records");
    })) << ::testing::PrintToString(recorder.asked());
    settle();
    // In this order (the chain asks for the profile pass too, so it may also come earlier):
    // "private records" is only ever asked by the fetch's success.
    const std::vector<std::string> expected = {"account", "user", "profiles", "private records"};
    const auto asked = recorder.asked();
    // Looks for the four names as a subsequence: next moves on only at the name that is due, and
    // anything else is skipped. With "profiles, account, user, profiles, private records" the
    // first "profiles" is passed over and next still reaches 4; with "user" ahead of the only
    // "account" it would stop at 1.
    size_t next = 0;
    for (const auto& name : asked) {
        if (next < expected.size() && name == expected[next]) {
            ++next;
        }
    }
    EXPECT_EQ(next, expected.size()) << ::testing::PrintToString(asked);
    // The account is asked for again, and the chain runs back to ready.
    EXPECT_FALSE(cloud_->transport().calls("account/status").empty());
    ASSERT_TRUE(eventually([&] {
        return manager_->accountStatusState()->isReady() &&
               manager_->userRecordIDState()->isReady();
    }));
    // The chain that the success sets off must not lead back to another fetch, or it would never
    // come to rest.
    EXPECT_EQ(cloud_->transport().calls("changes/database").size(), 1u);
    const auto token = manager_->previousServerChangeToken();
    ASSERT_TRUE(token);
    EXPECT_FALSE(token->tokenText().empty());
}

// An expired token is repaired within the same update: the clock is not moved here, so the second
// request cannot come from the five-second retry.
TEST_F(ManagerSubscriptionsTest, ExpiredTokenStartsOverWithoutAToken) {
    turnOn();
    const auto stored = manager_->previousServerChangeToken();
    ASSERT_TRUE(stored) << "the first fetch stores the server's token";
    cloud_->transport().forgetCalls();
    ASSERT_TRUE(cloud_->armFault({{"kind", "ck-error"},
                                  {"serverErrorCode", "CHANGE_TOKEN_EXPIRED"},
                                  {"status", 400},
                                  {"call", "changes/database"},
                                  {"count", 1}}));
    testing::LogCapture log;

    manager_->fetchNotificationChangesState()->setNeedsUpdate();
    ASSERT_TRUE(eventually([&] { return log.contains("Fetch notification changes, success."); }));
    settle();

    EXPECT_EQ(log.flagOf("CloudKitSyncManager: Resetting invalid server change token."),
              kLogFlagError);
    const auto calls = cloud_->transport().calls("changes/database");
    ASSERT_EQ(calls.size(), 2u);
    // The first request still carries the stored token, which the fault rejects. The second must
    // leave the key out altogether; an empty token in its place would fail the check below.
    EXPECT_EQ(Json::parse(calls[0].body).value("syncToken", ""), stored->tokenText());
    EXPECT_FALSE(Json::parse(calls[1].body).contains("syncToken"));
    EXPECT_TRUE(manager_->previousServerChangeToken());
    EXPECT_TRUE(manager_->fetchNotificationChangesState()->isReady());
}

// Unlike an expired token, another error does not start over at once. The token is dropped, and
// the state goes on reading updating until the five seconds have passed.
TEST_F(ManagerSubscriptionsTest, OtherFetchErrorLeavesNoTokenAndFailsTheState) {
    turnOn();
    ASSERT_TRUE(manager_->previousServerChangeToken());
    cloud_->transport().forgetCalls();
    ASSERT_TRUE(cloud_->armFault({{"kind", "ck-error"},
                                  {"serverErrorCode", "INTERNAL_ERROR"},
                                  {"status", 500},
                                  {"call", "changes/database"},
                                  {"count", 1}}));
    testing::LogCapture log;

    manager_->fetchNotificationChangesState()->setNeedsUpdate();
    ASSERT_TRUE(eventually(
        [&] { return log.contains("CloudKitSyncManager: Fetch notification changes, error: "); }));
    settle();
    EXPECT_EQ(log.flagOf("Fetch notification changes, error: "), kLogFlagError);
    EXPECT_FALSE(manager_->previousServerChangeToken());
    EXPECT_EQ(cloud_->transport().calls("changes/database").size(), 1u);
    EXPECT_TRUE(manager_->fetchNotificationChangesState()->isUpdating());

    // Five seconds later the state fails, needs an update and fetches from the beginning.
    advance(5);
    // The retry finds no stored token, so its request has none and the server answers from the
    // beginning, which also gives the manager a token to store again.
    ASSERT_TRUE(eventually([&] { return manager_->fetchNotificationChangesState()->isReady(); }));
    settle();
    const auto calls = cloud_->transport().calls("changes/database");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(Json::parse(calls[1].body).contains("syncToken"));
    EXPECT_TRUE(manager_->previousServerChangeToken());
}

TEST_F(ManagerSubscriptionsTest, FetchWaitsForTheProfilePassAndTheRecordCheck) {
    manager_->fetchNotificationChanges();
    settle();
    EXPECT_TRUE(cloud_->transport().calls("changes/database").empty()) << "switched off";

    turnOn();
    // Marks one of the three states as updating at a time. Each alone must hold the fetch back,
    // the last one being the fetch's own state, which keeps a second fetch from starting beside a
    // running one.
    for (const auto& busy :
         {manager_->profilesSynchronizationState(), manager_->privateSyncRecordsState(),
          manager_->fetchNotificationChangesState()}) {
        cloud_->transport().forgetCalls();
        busy->setUpdating();
        manager_->fetchNotificationChanges();
        settle();
        EXPECT_TRUE(cloud_->transport().calls("changes/database").empty());
        // A fetch that was held back must not mark its state updating. The last round is left out
        // because there the test itself has set that mark.
        EXPECT_FALSE(manager_->fetchNotificationChangesState()->isUpdating() &&
                     busy != manager_->fetchNotificationChangesState());
        // Frees the state before the next round, so that only one is busy at a time. Fetches this
        // sets off are settled here and their calls forgotten at the top of the loop.
        busy->setSuccessfullyUpdated();
        settle();
    }
}

// MARK: The stored token and the id store

TEST_F(ManagerSubscriptionsTest, TokenIsKeptAsAKeyedArchiveInTheAppWideSettings) {
    manager_->setPreviousServerChangeToken(ck::ServerChangeToken("page-7"));
    const fnd::Value stored = OVUserDefaults::standardUserDefaults().objectForKey(
        CloudKitSyncManager::kPreviousServerChangeTokenKey);
    ASSERT_TRUE(stored.isData());
    // Unpacks the stored bytes apart from the manager, so the test pins the stored form and not
    // only that the manager can read back what it wrote.
    auto root = fnd::KeyedUnarchiver::unarchiveObjectWithData(*stored.data());
    ASSERT_TRUE(root.ok());
    const auto token = root->objectAs<ck::ServerChangeToken>();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->tokenText(), "page-7");
    ASSERT_TRUE(manager_->previousServerChangeToken());
    EXPECT_EQ(manager_->previousServerChangeToken()->tokenText(), "page-7");

    // A reset stores an archive of nothing.
    manager_->setPreviousServerChangeToken(std::nullopt);
    const fnd::Value reset = OVUserDefaults::standardUserDefaults().objectForKey(
        CloudKitSyncManager::kPreviousServerChangeTokenKey);
    // The key stays present after a reset, holding data that unpacks to nothing, so a reader
    // cannot take the presence of the key for the presence of a token.
    ASSERT_TRUE(reset.isData());
    EXPECT_TRUE(fnd::KeyedUnarchiver::unarchiveObjectWithData(*reset.data())->isNone());
    EXPECT_FALSE(manager_->previousServerChangeToken());

    // What is not an archive of a token reads as none.
    for (const fnd::Value& unreadable :
         {fnd::Value("text"), fnd::Value(fnd::Data::fromString("not an archive")),
          fnd::Value(*fnd::KeyedArchiver::archivedDataWithRootObject(fnd::Value("a text")))}) {
        OVUserDefaults::standardUserDefaults().setObject(
            unreadable, CloudKitSyncManager::kPreviousServerChangeTokenKey);
        EXPECT_FALSE(manager_->previousServerChangeToken()) << unreadable.description();
    }
}

TEST_F(ManagerSubscriptionsTest, IdStoreKeysAndEntries) {
    // A key is the record type, then 1 or 0 for the flag, then the third argument if one is given,
    // all joined by points. The flag is 0 when it is left out.
    EXPECT_EQ(manager_->subscriptionKeyForRecordType(kSyncType), "OrvaneSync.0");
    EXPECT_EQ(manager_->subscriptionKeyForRecordType(kSyncType, true, "S9"), "OrvaneSync.1.S9");
    EXPECT_EQ(manager_->subscriptionKeyForRecordType(kProfileType, false, "S9"),
              "OrvaneUserAccount.0.S9");
    auto keys = manager_->subscriptionKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"OrvaneSync.0", "OrvaneUserAccount.0"}));
    // The type is the text before the first point. A key that begins with a point therefore has an
    // empty type, which differs from a key without any point, which has none.
    const std::vector<std::pair<std::string, std::optional<std::string>>> types = {
        {"OrvaneSync.0", "OrvaneSync"},
        {"OrvaneSync.1.S9", "OrvaneSync"},
        {".0", ""},
        {"NoPoint", std::nullopt},
        {"", std::nullopt}};
    for (const auto& [key, type] : types) {
        EXPECT_EQ(manager_->recordTypeForSubscriptionKey(key), type) << key;
    }

    EXPECT_FALSE(manager_->subscriptionIDForSubscriptionKey("OrvaneSync.0"));
    manager_->setSubscriptionID("id-1", "OrvaneSync.0");
    manager_->setSubscriptionID("id-2", "OrvaneUserAccount.0");
    // Puts id-1 under a second key on purpose, so that the lookup from id to key has two answers
    // to choose from.
    manager_->setSubscriptionID("id-1", "OrvaneSync.1.S9");
    EXPECT_EQ(manager_->subscriptionIDForSubscriptionKey("OrvaneSync.0"), "id-1");
    EXPECT_EQ(manager_->subscriptionKeyForSubscriptionID("id-2"), "OrvaneUserAccount.0");
    // The first key (in key order) holding the id.
    EXPECT_EQ(manager_->subscriptionKeyForSubscriptionID("id-1"), "OrvaneSync.0");
    EXPECT_FALSE(manager_->subscriptionKeyForSubscriptionID("id-3"));
    // Setting no id removes the entry. The lookup for id-1 then moves on to the next key that
    // holds it, OrvaneSync.1.S9.
    manager_->setSubscriptionID(std::nullopt, "OrvaneSync.0");
    EXPECT_FALSE(manager_->subscriptionIDForSubscriptionKey("OrvaneSync.0"));
    EXPECT_EQ(manager_->subscriptionKeyForSubscriptionID("id-1"), "OrvaneSync.1.S9");

    // Kept in the app-wide settings under its key, a dictionary of texts.
    const fnd::Value stored = OVUserDefaults::standardUserDefaults().objectForKey(
        CloudKitSyncManager::kSubscriptionIDsBySubscriptionKeyKey);
    EXPECT_EQ(stored,
              fnd::Value(fnd::Value::Dictionary{{"OrvaneSync.1.S9", fnd::Value("id-1")},
                                                {"OrvaneUserAccount.0", fnd::Value("id-2")}}));
}

// The ids share one stored dictionary, so adding an entry means reading it, changing it and
// writing it back. Two writers that interleave there would lose an entry, and the count would fall
// below the 100 distinct keys, from Type0.0 to Type3.24, that the threads write.
TEST_F(ManagerSubscriptionsTest, IdStoreWritersOnSeveralThreadsLoseNoEntry) {
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string key = "Type" + std::to_string(t) + "." + std::to_string(i);
                manager_->setSubscriptionID("id-" + key, key);
                // Also checks that a thread sees its own entry right after writing it, while the
                // others go on writing.
                EXPECT_EQ(manager_->subscriptionIDForSubscriptionKey(key), "id-" + key);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const fnd::Value stored = OVUserDefaults::standardUserDefaults().objectForKey(
        CloudKitSyncManager::kSubscriptionIDsBySubscriptionKeyKey);
    EXPECT_EQ(stored.count(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(ManagerSubscriptionsTest, SubscriptionAttributes) {
    EXPECT_EQ(manager_->subscriptionRecordTypes(),
              (std::set<std::string>{kProfileType, kSyncType}));
    for (const auto& type : manager_->subscriptionRecordTypes()) {
        EXPECT_EQ(manager_->predicateForSubscriptionWithRecordType(type),
                  ck::Predicate::predicateWithValue(true));
        // With a third argument there is no predicate at all, which is not the same as the
        // always-true one.
        EXPECT_FALSE(manager_->predicateForSubscriptionWithRecordType(type, "S9"));
        EXPECT_EQ(manager_->subscriptionOptionsForSubscriptionWithRecordType(type), 3u);
    }
}

// MARK: The push the application was opened with

// The open profile's transactions as a stand-in logic answers them.
class AnnouncedTransactionsLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
    // The map is static because the test registers only the class with the factory and has no
    // instance to fill. It lasts as long as the process, so the test has to empty it when it is
    // done.
    static std::map<std::string, fnd::ObjectPtr>& held() {
        static std::map<std::string, fnd::ObjectPtr> transactions;
        return transactions;
    }
    fnd::ObjectPtr getObject(const std::string& primaryKey) override {
        // A key that is not held gives null, which is how the "T-404" case stands for a
        // transaction the profile does not have.
        const auto found = held().find(primaryKey);
        return found == held().end() ? nullptr : found->second;
    }
};

// Makes a transaction with just what the opening looks at. In the cases below type 0 is an
// ordinary one that opens for editing, while 7 and 8 are system types that lead to the account
// instead; without an account the cash flow is left unset.
std::shared_ptr<Transaction> transactionOfType(const std::string& key, int32_t typeIdentifier,
                                               std::shared_ptr<Balance> account) {
    auto transaction = Transaction::create();
    transaction->setPrimaryKey(key);
    auto type = TransactionType::create();
    type->setIdentifier(typeIdentifier);
    transaction->setTransactionType(type);
    if (account) {
        transaction->setCashFlow(account);
    }
    return transaction;
}

struct OpeningCase {
    const char* name;
    // The push's fields; none: no push was kept.
    std::optional<fnd::Value::Dictionary> pushFields;
    // The received record's "publicModificationDate" (seconds since 1970); none: a record
    // without it; below zero: no record.
    std::optional<double> recordSeconds;
    // The item the caller says it has received. Empty means that none is named, and then the
    // push's own item is used without a comparison.
    std::string givenItemID;
    // What the shell was asked to open ("" nothing), and whether the push is still kept.
    std::string opened;
    // Shows whether the push was used up. It stays while its transaction cannot be shown yet, so
    // that a later record can still bring it up.
    bool kept;
};

TEST_F(ManagerSubscriptionsTest, OpeningPushShowsItsTransactionOnceTheRecordIsAsNew) {
    testing::ScopedModelEnvironment model;
    auto provider = std::make_shared<BaseProvider>();
    model.environment->provider = provider;
    LogicFactory::shared().registerLogicClass<AnnouncedTransactionsLogic>("Transaction");
    // A manager over a profile list of its own, whose open profile is `provider`.
    const auto profiles = AccountDataProvider::create();
    ASSERT_TRUE(profiles);
    profiles->setDataProvider(provider);
    CloudKitSyncManager::Configuration configuration;
    // The container is taken over from the first manager, so this line has to run before that
    // manager is reset below.
    configuration.container = manager_->container();
    configuration.documentsFolder = root() / "Documents";
    configuration.profileList = profiles;
    // The old manager is released and its work settled before the new one is made, since both use
    // the same documents folder.
    manager_.reset();
    settle();
    manager_ = CloudKitSyncManager::make(configuration);
    auto account = Balance::create();
    account->setPrimaryKey("ACC-1");
    AnnouncedTransactionsLogic::held() = {
        {"T-1", transactionOfType("T-1", 0, account)},
        {"T-SYS", transactionOfType("T-SYS", 7, account)},
        {"T-SYS-NONE", transactionOfType("T-SYS-NONE", 8, nullptr)}};
    std::vector<std::string> opened;
    // The first function shows an account and the second edits a transaction. Each writes a word
    // of its own into the list, so a mix-up between the two shows in the comparison.
    manager_->setRemoteNotificationOpening(
        {[&](const fnd::ObjectPtr& shown) {
             opened.push_back("balance " + std::dynamic_pointer_cast<Balance>(shown)->primaryKey());
         },
         [&](const fnd::ObjectPtr& shown) {
             opened.push_back("edit " +
                              std::dynamic_pointer_cast<Transaction>(shown)->primaryKey());
         }});
    const auto fields = [](const std::string& item, double seconds) {
        fnd::Value::Dictionary made;
        // An empty item leaves the key out, which is the push without an item, instead of sending
        // an empty text.
        if (!item.empty()) {
            made[CloudKitSyncManager::kNotificationItemIDKey] = fnd::Value(item);
        }
        made[CloudKitSyncManager::kNotificationSyncModificationDateKey] = fnd::Value(seconds);
        return made;
    };
    // A record is new enough when its second is not before the push's. 1000.2 against 1000.7
    // counts as the same second and opens, though it is the smaller number, while 999.9 against
    // 1000 is older and opens nothing. The last case opens nothing either but still uses up the
    // push: the transaction was found, there is just no account to show, unlike T-404, which may
    // still arrive.
    const std::vector<OpeningCase> cases = {
        {"no push kept", std::nullopt, 2000, "", "", false},
        {"a push without an item", fields("", 1000), 2000, "", "", true},
        {"another item's record", fields("T-1", 1000), 2000, "T-2", "", true},
        {"no record", fields("T-1", 1000), -1, "", "", true},
        {"a record without its date", fields("T-1", 1000), std::nullopt, "T-1", "", true},
        {"an older record", fields("T-1", 1000), 999.9, "T-1", "", true},
        {"the same second", fields("T-1", 1000.7), 1000.2, "T-1", "edit T-1", false},
        {"a newer record, no item given", fields("T-1", 1000), 1500, "", "edit T-1", false},
        {"a transaction the profile lacks", fields("T-404", 1000), 2000, "T-404", "", true},
        {"a system transaction opens its account", fields("T-SYS", 1000), 2000, "T-SYS",
         "balance ACC-1", false},
        {"a system transaction without an account", fields("T-SYS-NONE", 1000), 2000, "", "",
         false},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        opened.clear();
        std::shared_ptr<ck::QueryNotification> kept;
        if (one.pushFields) {
            kept = std::dynamic_pointer_cast<ck::QueryNotification>(
                ck::Notification::notificationFromRemoteNotificationDictionary(
                    pushUserInfo("OrvaneSync.P1.o.o.T", 1, *one.pushFields)));
            ASSERT_TRUE(kept);
        }
        // Set anew in each round, with null for the case without a push, so what an earlier case
        // left kept does not reach the next one.
        manager_->setRemoteNotification(kept);
        std::shared_ptr<ck::Record> record;
        // Three situations are made from one field: below zero leaves the record null, none gives
        // a record without the date, and any other value gives a record with that date.
        if (!one.recordSeconds || *one.recordSeconds >= 0) {
            record = std::make_shared<ck::Record>(kSyncType, ck::RecordID("OrvaneSync.P1.o.o.T"));
            if (one.recordSeconds) {
                record->setObject("publicModificationDate",
                                  ck::RecordValue(fnd::Date(*one.recordSeconds)));
            }
        }
        manager_->checkRemoteNotification(record, one.givenItemID);
        // The shell's functions are called from the main queue, so the list is complete only after
        // it has been drained.
        fnd::testing::drainMainQueue();
        EXPECT_EQ(opened, one.opened.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{one.opened});
        EXPECT_EQ(manager_->remoteNotification() != nullptr, one.kept);
    }
    // Takes back what outlives this test: the registration and the held transactions belong to the
    // process and would otherwise answer in tests that run later.
    profiles->setDataProvider(nullptr);
    LogicFactory::shared().unregisterLogicClass("Transaction");
    AnnouncedTransactionsLogic::held().clear();
}

}  // namespace manager_subscriptions_test
}  // namespace orv
