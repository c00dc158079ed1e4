#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/model/ModelClasses.h"
#include "app/core/model/Sync.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace sync_dispatcher_test {

namespace fs = std::filesystem;

SyncPtr dispatcherEntry(const std::string& itemId, int32_t syncCount, double seconds) {
    auto made = std::make_shared<Sync>();
    made->setItemId(itemId);
    made->setTableName("payee");
    made->setSyncCount(syncCount);
    made->setVersionDatabase(80);
    made->setSystemDate(fnd::Date(seconds));
    made->setAction(Sync::kActionEdit);
    made->setSourceID("APP");
    return made;
}

fnd::ArchiveValue dispatcherFileItem(const std::string& path, int64_t action) {
    fnd::Value::Dictionary item;
    item["path"] = fnd::Value(path);
    item["action"] = fnd::Value::integer(action);
    return fnd::ArchiveValue(fnd::Value(std::move(item)));
}

// Dispatchers without a manager: nothing is ever sent, so the queue file shows what the
// dispatcher keeps.
class DispatcherQueueTest : public fnd::testing::SandboxTest {
protected:
    static void SetUpTestSuite() { registerModelClasses(); }
    void TearDown() override {
        fnd::testing::settleQueues();
        SandboxTest::TearDown();
    }
    std::shared_ptr<CloudKitSyncDispatcher> make() {
        return CloudKitSyncDispatcher::initWithAccountPrimaryKey(profileKey, {});
    }
    // What a new reader of the queue file finds.
    std::vector<fnd::ArchiveValue> onDisk() {
        fnd::testing::settleQueues();
        auto path = CloudKitSyncDispatcher::queuedItemsFilePath(profileKey);
        auto reader = ArrayFile::initWithPath(path->string());
        return reader->allObjects();
    }

    testing::ScopedModelEnvironment model;
    const std::string profileKey = fnd::makeUUIDString();
};

TEST_F(DispatcherQueueTest, TheQueueLivesInTheProfilesCloudDataFolderWhateverIsOpen) {
    // No profile database is open: the path comes from the key alone.
    const auto path = CloudKitSyncDispatcher::queuedItemsFilePath(profileKey);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, *DatabaseProvider::accountPathByAccountPrimaryKey(profileKey) / "CloudData" /
                         "queuedItems.arch");
    auto dispatcher = make();
    ASSERT_TRUE(dispatcher);
    EXPECT_EQ(dispatcher->queuedItemsFilePath(), path);
    EXPECT_EQ(dispatcher->queuedItems()->path(), path->string());
    EXPECT_EQ(dispatcher->accountPrimaryKey(), profileKey);
    EXPECT_EQ(dispatcher->operationQueue()->maxConcurrentOperationCount(), 1);
    EXPECT_EQ(dispatcher->operationQueue()->name().rfind("CloudKitSyncDispatcher.operationQueue.0x",
                                                         0),
              0u);
    EXPECT_EQ(dispatcher->dispatchQueue()->label().rfind("CloudKitSyncDispatcher.dispatchQueue.0x",
                                                         0),
              0u);

    // Keys that name no profile folder make no dispatcher.
    for (const std::string& key : std::vector<std::string>{"", "not-a-key", "../" + profileKey}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(CloudKitSyncDispatcher::queuedItemsFilePath(key));
        EXPECT_FALSE(CloudKitSyncDispatcher::initWithAccountPrimaryKey(key, {}));
    }
}

TEST_F(DispatcherQueueTest, EntriesAndFileItemsAreKeptOnceAndAnythingElseIsRefused) {
    auto dispatcher = make();
    ASSERT_TRUE(dispatcher);
    const auto first = dispatcherEntry("PAYEE-1", 3, 1'690'000'000);
    const auto file = dispatcherFileItem("/tmp/x/ObjectsData/ATT-1", 1);

    struct Offer {
        const char* what;
        fnd::ArchiveValue item;
    };
    const std::vector<Offer> refused = {
        {"a text", fnd::ArchiveValue(fnd::Value("PAYEE-1"))},
        {"a number", fnd::ArchiveValue(fnd::Value::integer(7))},
        {"an array", fnd::ArchiveValue(fnd::Value(fnd::Value::Array{fnd::Value("x")}))},
        {"none", fnd::ArchiveValue()},
    };
    for (const auto& offer : refused) {
        SCOPED_TRACE(offer.what);
        bool called = false;
        dispatcher->addItemToQueue(offer.item, [&] { called = true; });
        // At once, before anything is written.
        EXPECT_TRUE(called);
    }

    std::atomic<int> saved{0};
    dispatcher->addItemToQueue(first, [&] { ++saved; });
    dispatcher->addItemToQueue(file, [&] { ++saved; });
    // An equal entry (same compared fields, another object) takes the first one's place.
    const auto again = dispatcherEntry("PAYEE-1", 3, 1'690'000'000.7);
    again->setSourceID("IMPORT");
    dispatcher->addItemToQueue(again, [&] { ++saved; });
    dispatcher->addItemToQueue(dispatcherEntry("PAYEE-2", 4, 1'690'000'001), nullptr);

    const auto kept = onDisk();
    EXPECT_EQ(saved.load(), 3);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(kept[0].objectAs<Sync>()->isEqualToSync(*first));
    EXPECT_EQ(kept[1].entries().at("action"), fnd::ArchiveValue(fnd::Value::integer(1)));
    EXPECT_EQ(kept[2].objectAs<Sync>()->itemId(), "PAYEE-2");
    EXPECT_EQ(dispatcher->queuedItems()->count(), 3u);
}

TEST_F(DispatcherQueueTest, ItemsLeftByAnEarlierRunAreReadBackAndClearingEmptiesTheFile) {
    {
        auto earlier = make();
        earlier->addItemToQueue(dispatcherEntry("PAYEE-1", 1, 1'690'000'000), nullptr);
        earlier->addItemToQueue(dispatcherEntry("PAYEE-2", 2, 1'690'000'000), nullptr);
        fnd::testing::settleQueues();
    }
    auto dispatcher = make();
    ASSERT_EQ(dispatcher->queuedItems()->count(), 2u);
    dispatcher->clearQueue();
    EXPECT_EQ(dispatcher->queuedItems()->count(), 0u);
    EXPECT_TRUE(onDisk().empty());
    EXPECT_TRUE(dispatcher->queuedItems()->isFileExists());
}

TEST_F(DispatcherQueueTest, SuspensionHoldsTheOperationQueue) {
    auto dispatcher = make();
    EXPECT_FALSE(dispatcher->isSuspended());
    for (bool suspended : {true, true, false, false, true}) {
        dispatcher->setSuspended(suspended);
        EXPECT_EQ(dispatcher->isSuspended(), suspended);
        EXPECT_EQ(dispatcher->operationQueue()->isSuspended(), suspended);
    }
    std::atomic<bool> ran{false};
    dispatcher->operationQueue()->addOperationWithBlock([&] { ran = true; });
    fnd::testing::settleQueues(0.2);
    EXPECT_FALSE(ran.load());
    dispatcher->setSuspended(false);
    dispatcher->operationQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(ran.load());
}

TEST_F(DispatcherQueueTest, TheRetryDateIsKeptAsSet) {
    auto dispatcher = make();
    EXPECT_FALSE(dispatcher->retryAfterDate());
    dispatcher->setRetryAfterDate(fnd::Date(1'700'000'030));
    EXPECT_EQ(dispatcher->retryAfterDate(), fnd::Date(1'700'000'030));
}

}  // namespace sync_dispatcher_test
}  // namespace orv
