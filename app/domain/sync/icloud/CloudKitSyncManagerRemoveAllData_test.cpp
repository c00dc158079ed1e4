/*
 * Checks what the removal of a user's CloudKit data leaves on the server and what its finish
 * handler hears. A test seeds the account, and three of the four then start the removal with a
 * RemovalOutcome's handler, wait for its done flag and let the queues settle before counting.
 * Settling first matters because a second report would arrive after the first one has set the
 * flag. The fixture registers its manager as the shared instance for the length of a test, and the
 * suite runs once with "sqlite" and once with "postgresql".
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/testing/ICloudDataTesting.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Subscription.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace {

using testing::ICloudDataTest;

// What the removal's finish handler heard, and how often.
struct RemovalOutcome {
    std::mutex mutex;
    // One element per call: an empty optional for an end without error, else the error.
    std::vector<std::optional<fnd::Error>> calls;
    std::atomic<bool> done{false};
    CloudKitSyncManager::RemoveAllDataFinishHandler handler() {
        // The closure keeps a plain pointer to this outcome, so the outcome must outlive the last
        // call. Settling before the end of a test keeps that so.
        return [this](const std::optional<fnd::Error>& error) {
            {
                std::lock_guard lock(mutex);
                calls.push_back(error);
            }
            // Set after the push, so whoever sees the flag also finds the error in calls.
            done = true;
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

class RemoveAllDataTest : public ICloudDataTest {
protected:
    void SetUp() override {
        ICloudDataTest::SetUp();
        setUpInProcessManager();
        // Leaves user and the shared instance unset when the base set-up did not get through.
        if (!setUpGoesOn()) {
            return;
        }
        // The removal is called as a static function and is handed no manager.
        CloudKitSyncManager::setSharedInstance(manager);
        user = ck::RecordID(userRecordNameOf(database));
    }
    void TearDown() override {
        // Cleared before the base class tears down, so the shared pointer does not outlast the
        // fixture's own parts.
        CloudKitSyncManager::setSharedInstance(nullptr);
        ICloudDataTest::TearDown();
    }

    // Two subscriptions, three friendships, 250 journal records (two query pages) and a record
    // of a type the removal does not know.
    void seedAccount() {
        std::vector<std::shared_ptr<ck::Record>> records;
        for (int number = 0; number < 250; ++number) {
            auto record = recordOf("OrvaneSync", "sync-" + std::to_string(number));
            record->setObject("action", int64_t{1});
            records.push_back(record);
        }
        for (int number = 0; number < 3; ++number) {
            auto record = recordOf("Friendship", "friend-" + std::to_string(number));
            record->setObject("name", std::string("Eli"));
            records.push_back(record);
        }
        // The survivor: after a full removal "Note" is the one record type the tests expect to
        // find.
        auto note = recordOf("Note", "note-1");
        note->setObject("text", std::string("kept"));
        records.push_back(note);
        seed(records);
        auto save = std::make_shared<ck::ModifySubscriptionsOperation>(
            std::vector<std::shared_ptr<ck::Subscription>>{
                std::make_shared<ck::QuerySubscription>("OrvaneSync", ck::Predicate(), "sub-sync",
                                                        3),
                std::make_shared<ck::QuerySubscription>("OrvaneUserAccount", ck::Predicate(),
                                                        "sub-profiles", 3)});
        std::optional<fnd::Error> failure;
        // Set before the operation is queued, since it may start at once. The block writes to a
        // local by reference, which holds because waitUntilFinished() returns before the function
        // does.
        save->setModifySubscriptionsCompletionBlock(
            [&](const auto&, const auto&, const std::optional<fnd::Error>& error) {
                failure = error;
            });
        database->addOperation(save);
        save->waitUntilFinished();
        // ASSERT leaves just this helper; the calling test carries on after a failed seed.
        ASSERT_FALSE(failure) << failure->localizedDescription();
        ASSERT_EQ(subscriptionCount(), 2u);
    }
    size_t subscriptionCount() {
        auto fetch = ck::FetchSubscriptionsOperation::fetchAllSubscriptionsOperation();
        size_t count = 0;
        fetch->setFetchSubscriptionCompletionBlock(
            [&](const auto& found, const std::optional<fnd::Error>& error) {
                EXPECT_FALSE(error);
                count = found.size();
            });
        database->addOperation(fetch);
        fetch->waitUntilFinished();
        return count;
    }
    // Lets whatever the removal still has queued run out.
    void settle() {
        // The main queue is drained last, so callbacks posted there by the two steps before it
        // have run as well.
        fnd::testing::settleQueues();
        manager->clearOperationQueue()->waitUntilAllOperationsAreFinished();
        fnd::testing::drainMainQueue();
    }

    ck::RecordID user;
};

TEST_P(RemoveAllDataTest, RemovesTheSubscriptionsAndTheUsersRecordsOfTheKnownTypes) {
    seedAccount();
    RemovalOutcome outcome;
    CloudKitSyncManager::removeAllDataFromCloudKitDatabase(database, user, outcome.handler());
    ASSERT_TRUE(waitFor(outcome.done));
    settle();
    // Must be an ASSERT: the next line indexes calls[0].
    ASSERT_EQ(outcome.count(), 1u);
    EXPECT_FALSE(outcome.calls[0]) << outcome.calls[0]->localizedDescription();
    const auto left = serverRecordNames();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.at("Note").size(), 1u);
    EXPECT_EQ(subscriptionCount(), 0u);
}

// A query that asks to wait gives the run up: nothing is reported until the removal, started
// again after the wait, has done its work.
TEST_P(RemoveAllDataTest, AThrottledQueryStartsTheRemovalAgainAfterItsWait) {
    seedAccount();
    // Time stands still on this clock until advance(), so the 30 second wait takes no real time.
    // It goes in before the removal starts, so the wait is measured on it.
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date::now());
    fnd::Clock::install(clock);
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"THROTTLED","retryAfter":30,"call":"records/query","count":1})"));
    RemovalOutcome outcome;
    CloudKitSyncManager::removeAllDataFromCloudKitDatabase(database, user, outcome.handler());
    // Expected to time out: with the clock at rest the restart must not come, and so no report
    // either.
    EXPECT_FALSE(fnd::testing::runMainUntil([&] { return outcome.done.load(); }, 2));
    settle();
    EXPECT_EQ(outcome.count(), 0u);

    // Exactly the retryAfter of the fault armed above.
    clock->advance(30);
    ASSERT_TRUE(waitFor(outcome.done));
    settle();
    ASSERT_EQ(outcome.count(), 1u);
    EXPECT_FALSE(outcome.calls[0]) << outcome.calls[0]->localizedDescription();
    EXPECT_EQ(serverRecordNames().size(), 1u);
    EXPECT_EQ(subscriptionCount(), 0u);
}

// A deletion refused without a wait ends the removal with that error, heard once: the end of
// the run's other steps does not report success afterwards.
TEST_P(RemoveAllDataTest, ARefusedDeletionIsReportedOnceWithItsError) {
    seedAccount();
    // No retryAfter here, unlike the throttled query, so there is no wait to start again after.
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"records/modify","count":1})"));
    RemovalOutcome outcome;
    CloudKitSyncManager::removeAllDataFromCloudKitDatabase(database, user, outcome.handler());
    ASSERT_TRUE(waitFor(outcome.done));
    settle();
    // Counted after settling, when a late success report would have made it 2.
    ASSERT_EQ(outcome.count(), 1u);
    ASSERT_TRUE(outcome.calls[0]);
    EXPECT_EQ(outcome.calls[0]->domain, ck::kErrorDomain);
}

TEST_P(RemoveAllDataTest, TheEntryPointDoesNothing) {
    seedAccount();
    CloudKitSyncManager::removeAllDataFromCloudKit();
    // Gives work started in the background the chance to show up in the counts below.
    settle();
    EXPECT_EQ(serverRecordNames()["OrvaneSync"].size(), 250u);
    EXPECT_EQ(subscriptionCount(), 2u);
}

// The parameter doubles as the test name's suffix, so it has to stay letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Servers, RemoveAllDataTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orv
