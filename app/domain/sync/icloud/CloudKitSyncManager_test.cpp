#include "app/domain/sync/icloud/CloudKitSyncManager.h"

#include <gtest/gtest.h>

#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/DictionaryFile.h"
#include "app/domain/sync/icloud/testing/PrivateDatabaseServer.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

class ManagerMadeTest : public testing::PrivateDatabaseTest {
protected:
    std::shared_ptr<CloudKitSyncManager> makeManager() {
        CloudKitSyncManager::Configuration configuration;
        configuration.container = database_->container();
        configuration.documentsFolder = root() / "Documents";
        configuration.deviceID = "device-A";
        return CloudKitSyncManager::make(configuration);
    }
};

TEST_P(ManagerMadeTest, MadeOverItsContainerWithNamedQueuesFilesAndIdleStates) {
    auto manager = makeManager();
    EXPECT_EQ(manager->container(), database_->container());
    EXPECT_NE(manager->privateDatabase(), nullptr);
    EXPECT_EQ(manager->deviceID(), "device-A");
    EXPECT_EQ(manager->profileInfos()->path(), (root() / "Documents/.profileInfos.plist").string());
    EXPECT_EQ(manager->privateSyncRecordIDs()->path(),
              (root() / "Documents/.privateSyncRecordIDs.plist").string());

    struct QueueCase {
        std::shared_ptr<fnd::OperationQueue> queue;
        std::string name;
        int64_t limit;  // 0: the platform's default width
    };
    const QueueCase queues[] = {
        {manager->operationQueue(), "operationQueue", 1},
        {manager->profilesOperationQueue(), "profilesOperationQueue", 0},
        {manager->notificationOperationQueue(), "notificationOperationQueue", 0},
        {manager->processPrivateOperationQueue(), "processPrivateOperationQueue", 1},
        {manager->clearOperationQueue(), "clearOperationQueue", 0},
    };
    const int64_t defaultWidth = fnd::OperationQueue::make()->maxConcurrentOperationCount();
    for (const auto& each : queues) {
        SCOPED_TRACE(each.name);
        ASSERT_NE(each.queue, nullptr);
        EXPECT_EQ(each.queue->name().rfind("CloudKitSyncManager." + each.name + ".0x", 0), 0u)
            << each.queue->name();
        EXPECT_EQ(each.queue->maxConcurrentOperationCount(),
                  each.limit ? each.limit : defaultWidth);
    }

    // Made, nothing asked yet: every state never loaded, nothing available.
    for (const auto& state :
         {manager->accountStatusState(), manager->userRecordIDState(),
          manager->profilesSynchronizationState(), manager->privateSyncRecordsState(),
          manager->privateSubscriptionsState(), manager->fetchNotificationChangesState()}) {
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->dataState(), 0u);
    }
    EXPECT_EQ(manager->accountStatus(), 0);
    EXPECT_FALSE(manager->isAvailable());
    EXPECT_FALSE(manager->isActive());
    EXPECT_FALSE(manager->isDataProviderLoaded());
    EXPECT_EQ(manager->userRecordName(), "");
}

TEST_P(ManagerMadeTest, UserRecordNameFollowsTheRecordID) {
    auto manager = makeManager();
    manager->setUserRecordID(ck::RecordID("_u1"));
    EXPECT_EQ(manager->userRecordName(), "_u1");
    EXPECT_EQ(manager->profileIDForProfilePrimaryKey("P1"), "P1._u1");
    manager->setUserRecordID(std::nullopt);
    EXPECT_EQ(manager->userRecordName(), "");
}

TEST_P(ManagerMadeTest, SharedInstanceIsTheOneSet) {
    auto manager = makeManager();
    CloudKitSyncManager::setSharedInstance(manager);
    EXPECT_EQ(CloudKitSyncManager::sharedInstance(), manager);
    CloudKitSyncManager::setSharedInstance(nullptr);
    EXPECT_EQ(CloudKitSyncManager::sharedInstance(), nullptr);
    // The manager reaches itself as its own type (one enable_shared_from_this base).
    EXPECT_EQ(manager->shared_from_this(), manager);
    EXPECT_EQ(manager->weak_from_this().lock(), manager);
}

INSTANTIATE_TEST_SUITE_P(Servers, ManagerMadeTest, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orv
