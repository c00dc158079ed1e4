// One write of the app-wide settings file for a batch of changes: the keys' setters inside a
// batch wait for its end, nested batches write once at the outermost end, a batch that asked
// for nothing writes nothing, and another thread's writes are not held back by this thread's
// batch.

#include "app/core/settings/SettingsStores.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/settings/testing/SettingsTestFixture.h"

namespace orv {
namespace {

class SettingsStoresBatchTest : public testing::SettingsTest {
protected:
    static std::shared_ptr<OVUserDefaultsFile> file() {
        return std::dynamic_pointer_cast<OVUserDefaultsFile>(
            OVUserDefaults::standardUserDefaults().storage());
    }
    static uint64_t writesAfterPendingWork() {
        file()->waitForPendingWork();
        return file()->writeCount();
    }
    static fnd::Value onDisk(const char* key) {
        const auto stored = OVUserDefaultsFile::readSettingFromFile(file()->path());
        auto it = stored.find(key);
        return it != stored.end() ? it->second : fnd::Value();
    }
};

TEST_F(SettingsStoresBatchTest, ChangesInsideABatchReachTheFileInOneWriteAtItsEnd) {
    ASSERT_TRUE(file());
    SettingsStores::set(AppWideSettings::kDecimalsOnReports, false);
    const uint64_t start = writesAfterPendingWork();
    {
        SettingsStores::InnerWriteBatch outer;
        SettingsStores::set(AppWideSettings::kUseiCloud, true);
        {
            SettingsStores::InnerWriteBatch inner;
            SettingsStores::set(CloudServiceSettings::kCloudSyncEnabled, true);
        }
        EXPECT_EQ(writesAfterPendingWork(), start) << "the inner batch's end writes nothing";
        EXPECT_TRUE(onDisk(AppWideSettings::kUseiCloud.name).isNull());
        // A key read with a synchronize first is served from memory meanwhile.
        EXPECT_FALSE(AppWideSettings::askedUseiCloud());
        EXPECT_EQ(writesAfterPendingWork(), start);
        EXPECT_TRUE(AppWideSettings::useiCloudFromUserDefaults()) << "memory has the change";
    }
    EXPECT_EQ(writesAfterPendingWork(), start + 1);
    EXPECT_TRUE(onDisk(AppWideSettings::kUseiCloud.name).boolValue());
    EXPECT_TRUE(onDisk(CloudServiceSettings::kCloudSyncEnabledKey).boolValue());

    { SettingsStores::InnerWriteBatch nothingAsked; }
    EXPECT_EQ(writesAfterPendingWork(), start + 1);

    // Without a batch every setter writes on its own again.
    SettingsStores::set(AppWideSettings::kUseiCloud, false);
    EXPECT_EQ(writesAfterPendingWork(), start + 2);
}

TEST_F(SettingsStoresBatchTest, ABatchHoldsBackOnlyItsOwnThreadsWrites) {
    ASSERT_TRUE(file());
    const uint64_t start = writesAfterPendingWork();
    SettingsStores::InnerWriteBatch batch;
    std::thread other([] { SettingsStores::set(AppWideSettings::kDecimalsOnReports, true); });
    other.join();
    EXPECT_EQ(writesAfterPendingWork(), start + 1);
    EXPECT_TRUE(onDisk(AppWideSettings::kDecimalsOnReports.name).boolValue());
}

}  // namespace
}  // namespace orv
