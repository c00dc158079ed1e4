// The reconciliation of the database's subscriptions against orvane-cloud: the built program
// over HTTPS and its handler in process, with the server's control faults.

#include "app/domain/sync/icloud/FSDataSubscriptionManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/sync/icloud/FetchSubscriptionsOperation.h"
#include "app/domain/sync/icloud/testing/PrivateDatabaseServer.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Operations.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Subscriptions = std::vector<std::shared_ptr<ck::Subscription>>;
using Ids = std::vector<std::string>;

// Existing and requested subscriptions in these tests all fire on the same three changes, so two
// of them can differ only in id, record type or predicate.
constexpr int64_t kEveryChange = ck::QuerySubscription::kFiresOnRecordCreation |
                                 ck::QuerySubscription::kFiresOnRecordUpdate |
                                 ck::QuerySubscription::kFiresOnRecordDeletion;

// Builds a subscription whose predicate is `key` == `value`. The id comes first here, but third in
// the constructor, after the type and the predicate.
std::shared_ptr<ck::Subscription> querySubscription(const std::string& id, const std::string& type,
                                                    const std::string& key,
                                                    const std::string& value) {
    return std::make_shared<ck::QuerySubscription>(
        type,
        ck::Predicate::comparison(key, ck::Predicate::Operator::Equal, ck::RecordValue(value)), id,
        kEveryChange);
}

Ids idsOf(const Subscriptions& subscriptions) {
    Ids ids;
    for (const auto& subscription : subscriptions) {
        ids.push_back(subscription->subscriptionID());
    }
    // Sorted so that a comparison does not hang on the order in which the subscriptions were
    // handed over.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Every outcome one request was told, and the end of the whole, waited for across threads.
class RequestRecorder {
public:
    // One call of a request's finish block. The ids of the subscriptions are sorted; the plain ids
    // keep the order in which they were told.
    struct Step {
        Ids subscriptionIDs;
        Ids ids;
    };

    // The block holds a bare pointer to the recorder, so the recorder must outlive every call of
    // it. The same goes for finishBlock().
    FSModifySubscriptionsObject::FinishBlock stepBlock() {
        return [this](const Subscriptions& subscriptions, const Ids& ids,
                      const fnd::Value::Dictionary& extra) {
            EXPECT_TRUE(extra.empty());
            std::lock_guard lock(mutex_);
            steps_.push_back({idsOf(subscriptions), ids});
            // Waits for steps and waits for the finish share one condition variable, so every
            // waiter is woken to check its own condition.
            changed_.notify_all();
        };
    }
    FSDataSubscriptionManager::Finish finishBlock() {
        return [this](const std::optional<fnd::Error>& error) {
            std::lock_guard lock(mutex_);
            // Counted rather than flagged, so that a second call of the finish block would show.
            ++finishes_;
            error_ = error;
            changed_.notify_all();
        };
    }
    // Returns false when the time runs out, so callers assert on it. A finish that came before the
    // wait counts too, because the condition is checked first.
    bool waitForFinish(double seconds = 20) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return finishes_ > 0; });
    }
    // Waits for at least `count` steps; meant for a request whose finish is still held back, where
    // waitForFinish() would run into its timeout.
    bool waitForSteps(size_t count, double seconds = 20) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return steps_.size() >= count; });
    }
    // Hands out a copy made under the lock, so a test can read it while another thread adds steps.
    std::vector<Step> steps() {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    int finishes() {
        std::lock_guard lock(mutex_);
        return finishes_;
    }
    std::optional<fnd::Error> error() {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    // Guards the steps, the finish count and the error, which are written from whichever thread
    // calls the blocks.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Step> steps_;
    int finishes_ = 0;
    // Empty both before the finish and after a finish without error, so it says something only
    // once waitForFinish() has returned true.
    std::optional<fnd::Error> error_;
};

// Gives each test a fresh manager on the server named by the test parameter. Tests seed and read
// that server directly through `database_`, past the manager, so that what they check does not
// rest on the code under test.
class FSDataSubscriptionManagerTest : public testing::PrivateDatabaseTest {
protected:
    void SetUp() override {
        PrivateDatabaseTest::SetUp();
        manager_ = FSDataSubscriptionManager::make();
    }
    void TearDown() override {
        if (manager_) {
            // Cancelling first makes a running operation leave its queue at once, so the wait
            // below does not last as long as a server call or a pending retry.
            manager_->cancelAllOperations();
            manager_->subscriptionQueue()->waitUntilAllOperationsAreFinished();
        }
        manager_.reset();
        database_.reset();
        // Takes out the manual clock that the rate limit test installs, so that it does not reach
        // the next test.
        fnd::Clock::install(nullptr);
        PrivateDatabaseTest::TearDown();
    }

    // Subscriptions as the server has them, by id.
    Ids serverSubscriptionIDs() {
        auto fetch = std::make_shared<FetchSubscriptionsOperation>();
        database_->addOperation(fetch);
        fetch->waitUntilFinished();
        EXPECT_FALSE(fetch->fetchCompletionError());
        Ids ids;
        for (const auto& [id, subscription] : fetch->subscriptionsBySubscriptionID()) {
            ids.push_back(id);
        }
        return ids;
    }
    // Puts subscriptions on the server without the manager, as the starting state of a test.
    void saveOnServer(const Subscriptions& subscriptions) {
        auto modify = std::make_shared<ck::ModifySubscriptionsOperation>(subscriptions);
        std::optional<fnd::Error> error;
        // The block writes to a local by reference, which holds because waitUntilFinished() keeps
        // this function from returning before the operation has ended.
        modify->setModifySubscriptionsCompletionBlock(
            [&](const Subscriptions&, const Ids&, const std::optional<fnd::Error>& e) {
                error = e;
            });
        database_->addOperation(modify);
        modify->waitUntilFinished();
        // A failure here leaves only this helper; the calling test records it and goes on.
        ASSERT_FALSE(error) << error->localizedDescription();
    }
    // Builds a request that reports its steps to `recorder`. The tests here leave `firstDelete`
    // false, so a delete that precedes a save in them is the manager's own decision.
    std::shared_ptr<FSModifySubscriptionsObject> request(RequestRecorder& recorder,
                                                         Subscriptions save, Ids remove = {},
                                                         bool firstDelete = false) {
        auto object =
            std::make_shared<FSModifySubscriptionsObject>(std::move(save), std::move(remove));
        object->setFirstDelete(firstDelete);
        object->setFinishBlock(recorder.stepBlock());
        return object;
    }

    std::shared_ptr<FSDataSubscriptionManager> manager_;
};

// The cases run in order against one server and build on each other: the second needs the
// "user-info" subscription that the first leaves behind, so they cannot be swapped or run alone.
TEST_P(FSDataSubscriptionManagerTest, TheCallOutTable) {
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a subscription that exists in equal form is not saved again",
         [&] {
             saveOnServer({querySubscription("user-info", "UserInfo", "userId", "u-1")});
             // Read after the seeding, so that only calls made by the manager's request can move
             // it.
             const int modifiesBefore = server_->callsTo("subscriptions/modify");
             RequestRecorder recorder;
             // Another id and another letter case: equal all the same.
             manager_->sendSubscriptions(
                 {request(recorder,
                          {querySubscription("user-info-again", "UserInfo", "USERID", "u-1")})},
                 database_, recorder.finishBlock());
             ASSERT_TRUE(recorder.waitForFinish());
             EXPECT_FALSE(recorder.error());
             const auto steps = recorder.steps();
             ASSERT_EQ(steps.size(), 1u) << "told only of the fetch";
             // The fetch step names the subscription the server holds, not the requested
             // "user-info-again", which is never saved.
             EXPECT_EQ(steps[0].subscriptionIDs, Ids{"user-info"});
             EXPECT_TRUE(steps[0].ids.empty());
             EXPECT_EQ(server_->callsTo("subscriptions/modify"), modifiesBefore);
             EXPECT_EQ(serverSubscriptionIDs(), Ids{"user-info"});
         }},
        {"a differing \"UserInfo\" subscription is deleted before the requested one is saved",
         [&] {
             // The server still holds "user-info" for "u-1". The request asks for "u-2", so the
             // two differ and the old one has to go.
             RequestRecorder recorder;
             manager_->sendSubscriptions(
                 {request(recorder,
                          {querySubscription("user-info-2", "UserInfo", "userId", "u-2")})},
                 database_, recorder.finishBlock());
             ASSERT_TRUE(recorder.waitForFinish());
             EXPECT_FALSE(recorder.error());
             const auto steps = recorder.steps();
             // One step each for the fetch, the delete and the save, in that order.
             ASSERT_EQ(steps.size(), 3u);
             EXPECT_EQ(steps[0].subscriptionIDs, Ids{"user-info"}) << "the fetched ones";
             EXPECT_TRUE(steps[1].subscriptionIDs.empty());
             EXPECT_EQ(steps[1].ids, Ids{"user-info"}) << "deleted first";
             EXPECT_EQ(steps[2].subscriptionIDs, Ids{"user-info-2"}) << "then saved";
             EXPECT_TRUE(steps[2].ids.empty());
             EXPECT_EQ(serverSubscriptionIDs(), Ids{"user-info-2"});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fatal assertion inside a case returns from its lambda only, so the next case still
        // runs.
        c.check();
    }
}

// Of the ids to delete that the server does not have, only the first is reported (and left out
// of the delete); the second goes to the server, which refuses it.
TEST_P(FSDataSubscriptionManagerTest, OnlyTheFirstMissingIdIsReported) {
    saveOnServer({querySubscription("present", "Note", "kind", "a")});
    RequestRecorder recorder;
    // Traced through: "missing-1" is reported and dropped, "missing-2" and "present" go to the
    // server, which refuses the first of these and deletes the second.
    manager_->sendSubscriptions({request(recorder, {}, {"missing-1", "missing-2", "present"})},
                                database_, recorder.finishBlock());
    ASSERT_TRUE(recorder.waitForFinish());
    const auto steps = recorder.steps();
    // Checked loosely before the exact count below, so that the content of the first step is
    // compared even when the number of steps is wrong.
    ASSERT_GE(steps.size(), 1u);
    EXPECT_EQ(steps[0].ids, Ids{"missing-1"});
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].ids, Ids{"present"}) << "what was deleted";
    const auto error = recorder.error();
    ASSERT_TRUE(error);
    // The refusal of one id does not undo the rest: "present" is gone, and the error lists
    // "missing-2" under its own id.
    EXPECT_EQ(error->code, ck::kErrorPartialFailure);
    EXPECT_EQ(ck::partialErrors(*error).count("missing-2"), 1u);
    EXPECT_TRUE(serverSubscriptionIDs().empty());
}

// Which existing subscription of a requested type is deleted first when it differs.
TEST_P(FSDataSubscriptionManagerTest, DeletesFirstOnlyUserInfoAndCodeBoundInviteResponses) {
    struct Case {
        const char* name;
        std::shared_ptr<ck::Subscription> existing;
        std::shared_ptr<ck::Subscription> requested;
        // True when the existing subscription must be gone afterwards, false when it must remain
        // beside the requested one.
        bool deletedFirst;
    };
    // For invite responses both predicates must be on "code": an existing one on "inviter" stays
    // although the requested one is on "code". "UserInfo" is replaced whatever the keys, here
    // "userId" against "code".
    const Case cases[] = {
        {"invite responses both bound to a code",
         querySubscription("invite-old", "PublicInviteResponse", "code", "K7QX"),
         querySubscription("invite-new", "PublicInviteResponse", "code", "M2PA"), true},
        {"an invite response not bound to a code",
         querySubscription("invite-old", "PublicInviteResponse", "inviter", "u-1"),
         querySubscription("invite-new", "PublicInviteResponse", "code", "M2PA"), false},
        {"another record type", querySubscription("note-old", "Note", "kind", "a"),
         querySubscription("note-new", "Note", "kind", "b"), false},
        {"user info", querySubscription("user-old", "UserInfo", "userId", "u-1"),
         querySubscription("user-new", "UserInfo", "code", "u-2"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        saveOnServer({c.existing});
        RequestRecorder recorder;
        manager_->sendSubscriptions({request(recorder, {c.requested})}, database_,
                                    recorder.finishBlock());
        // Unlike in a lambda, a fatal assertion here ends the whole test, so no later case starts
        // on a server that was not cleaned.
        ASSERT_TRUE(recorder.waitForFinish());
        EXPECT_FALSE(recorder.error());
        Ids expected = {c.requested->subscriptionID()};
        if (!c.deletedFirst) {
            expected.push_back(c.existing->subscriptionID());
        }
        // The lists are compared in order. With the present ids the requested one already sorts
        // first, as "note-new" before "note-old"; the sort keeps this true for other names.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(serverSubscriptionIDs(), expected);
        // Clean the server for the next case.
        RequestRecorder cleaner;
        // A second recorder is needed because the first has already finished and its wait would
        // return at once. The ids come from the server itself, so none of them is missing.
        manager_->sendSubscriptions({request(cleaner, {}, serverSubscriptionIDs())}, database_,
                                    cleaner.finishBlock());
        ASSERT_TRUE(cleaner.waitForFinish());
        ASSERT_TRUE(serverSubscriptionIDs().empty());
    }
}

// A rate-limited save ends the request's run and queues the whole request again once the
// server's wait has passed; the caller's finish block is called once, at the very end.
TEST_P(FSDataSubscriptionManagerTest, RateLimitedStepQueuesTheWholeRequestAgain) {
    if (!server_->inProcess()) {
        GTEST_SKIP() << "the wait runs on a manual clock with the handler in process";
    }
    auto clock = std::make_shared<fnd::ManualClock>();
    // Installed before the request is sent, so that the retry is timed on the manual clock.
    fnd::Clock::install(clock);
    // The fault hits one modify call and asks for 3 seconds, so the save of the first run is
    // refused and that of the second goes through.
    ASSERT_TRUE(server_->armFault(
        R"({"kind":"ck-error","serverErrorCode":"THROTTLED","retryAfter":3,"call":"subscriptions/modify","count":1})"));
    testing::LogCapture log;
    RequestRecorder recorder;
    manager_->sendSubscriptions(
        {request(recorder, {querySubscription("note", "Note", "kind", "a")})}, database_,
        recorder.finishBlock());
    ASSERT_TRUE(recorder.waitForSteps(2)) << "fetched, then refused";
    // The wait is scheduled right after the refusal is told.
    for (int i = 0; i < 200 && !log.contains("FSManager rate limit error ("); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Leaves time for the retry to be set up after the log line. If the clock moved first, the 3
    // seconds would count from a later moment and the advances below would fall short.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.finishes(), 0);

    clock->advance(2.99);
    // Real time in which a retry that came too early would reach the server and raise the count of
    // list calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server_->callsTo("subscriptions/list"), 1) << "queued again before its time";
    // Brings the total to 2.99 + 0.01 = 3 seconds, the wait the server asked for.
    clock->advance(0.01);
    ASSERT_TRUE(recorder.waitForFinish());
    EXPECT_FALSE(recorder.error());
    EXPECT_EQ(recorder.finishes(), 1);
    // The second list call shows that the request starts over from the fetch and does not just
    // repeat the save.
    EXPECT_EQ(server_->callsTo("subscriptions/list"), 2);
    EXPECT_EQ(serverSubscriptionIDs(), Ids{"note"});
}

// A cancelled request calls no finish block, cancelled while queued or while it waits for the
// server.
TEST_P(FSDataSubscriptionManagerTest, CancelledRequestCallsNoFinishBlock) {
    if (!server_->inProcess()) {
        GTEST_SKIP() << "the cancel is made inside a call through the in-process transport";
    }
    RequestRecorder queued;
    manager_->subscriptionQueue()->setSuspended(true);
    manager_->sendSubscriptions({request(queued, {querySubscription("note", "Note", "kind", "a")})},
                                database_, queued.finishBlock());
    // With the queue suspended the operation has not started, so the cancel runs its block once,
    // and the block sees the cancellation and makes no call.
    manager_->cancelAllOperations();
    manager_->subscriptionQueue()->setSuspended(false);
    manager_->subscriptionQueue()->waitUntilAllOperationsAreFinished();

    RequestRecorder running;
    auto manager = manager_;
    // Cancels from inside the request's own list call, when the operation has started and its
    // answer is still to come.
    server_->transport()->setBeforeCall([manager](const std::string& call, int) {
        if (call == "subscriptions/list") {
            manager->cancelAllOperations();
        }
    });
    manager_->sendSubscriptions(
        {request(running, {querySubscription("note", "Note", "kind", "a")})}, database_,
        running.finishBlock());
    manager_->subscriptionQueue()->waitUntilAllOperationsAreFinished();
    // The cancelled operation leaves the queue while its work may still be running, so the wait
    // above does not cover a late answer. The pause gives a wrongly told step or finish time to
    // show.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Removes the hook together with the reference to the manager that it holds.
    server_->transport()->setBeforeCall(nullptr);

    EXPECT_TRUE(queued.steps().empty());
    EXPECT_EQ(queued.finishes(), 0);
    EXPECT_TRUE(running.steps().empty());
    EXPECT_EQ(running.finishes(), 0);
    EXPECT_EQ(server_->callsTo("subscriptions/list"), 1) << "the queued request never ran";
    EXPECT_EQ(server_->callsTo("subscriptions/modify"), 0);
}

// A request with nothing to save or delete ends at once without asking the server.
TEST_P(FSDataSubscriptionManagerTest, EmptyRequestEndsWithoutCalls) {
    RequestRecorder recorder;
    // The empty braces are the list to save; the list to delete is empty by default.
    manager_->sendSubscriptions({request(recorder, {})}, database_, recorder.finishBlock());
    ASSERT_TRUE(recorder.waitForFinish());
    EXPECT_FALSE(recorder.error());
    // Not even a fetch is told, in contrast to a request that finds its subscription already
    // there.
    EXPECT_TRUE(recorder.steps().empty());
    EXPECT_EQ(server_->callsTo("subscriptions/list"), 0);
}

// Runs each test once per server and uses the parameter as the test's name suffix, so a new value
// must be unique and made of letters, digits or underscores. Two tests skip themselves when the
// server is not in process.
INSTANTIATE_TEST_SUITE_P(Servers, FSDataSubscriptionManagerTest,
                         ::testing::Values("process", "sqlite"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orv
