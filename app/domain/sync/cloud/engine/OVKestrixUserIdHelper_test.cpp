/*
 * Checks which id the helper answers with and when that counts as a change, reading the settings
 * beside it to see what was written. The helpers work on the app-wide settings and the default
 * key-value store, so a second helper can stand for a later start, and each test needs its keys
 * removed first.
 */
#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"

namespace orv {
namespace {

// The helper over the test sandbox's settings and key-value store, both emptied of its keys.
class KestrixUserIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = fnd::UbiquitousKeyValueStore::defaultStore();
        store->removeObjectForKey("OnlineBankingId");
        // The last two are the prefix with the user ids of the tests; a test with another user id
        // needs its key here too.
        for (const char* key : {"KestrixDeviceId", "ovcUserId", "lastKestrixUserIdSynced_u1",
                                "lastKestrixUserIdSynced_u2"}) {
            defaults.removeObjectForKey(key);
        }
    }
    OVUserDefaults& defaults = OVUserDefaults::standardUserDefaults();
    std::shared_ptr<fnd::UbiquitousKeyValueStore> store;
};

TEST_F(KestrixUserIdTest, TheDeviceIdIsMadeOnceEvenByTwoFirstCallsAtOnce) {
    OVKestrixUserIdHelper helper(store);
    // One place for each thread, sized beforehand so that no write needs a lock.
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ids.size(); ++i) threads.emplace_back([&, i] { ids[i] = helper.KestrixUserId(); });
    for (auto& t : threads) t.join();
    for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
    EXPECT_TRUE(fnd::isUUIDString(ids[0])) << ids[0];
    EXPECT_EQ(ids[0].find_first_of("abcdef"), std::string::npos) << "upper case";
    EXPECT_EQ(defaults.stringForKey("KestrixDeviceId"), ids[0]) << "written at the first call";
    EXPECT_EQ(OVKestrixUserIdHelper(store).KestrixUserId(), ids[0]) << "kept for the installation";
}

TEST_F(KestrixUserIdTest, ALateOnlineBankingIdIsPickedUpAndCountsAsAChange) {
    OVKestrixUserIdHelper helper(store);
    // This read finds nothing and must not be remembered, or "bank-7" below would go unseen.
    EXPECT_FALSE(helper.onlineBankingId());
    EXPECT_FALSE(helper.hasChangesForOVCUserId(""));
    EXPECT_TRUE(helper.hasChangesForOVCUserId("u1")) << "never sent";
    helper.saveSyncedKestrixUserIdWithOVCUserId("u1");
    EXPECT_FALSE(helper.hasChangesForOVCUserId("u1"));

    store->setObject(fnd::Value(std::string("bank-7")), "OnlineBankingId");
    EXPECT_EQ(helper.onlineBankingId(), "bank-7");
    EXPECT_EQ(helper.KestrixUserId(), "bank-7");
    EXPECT_TRUE(helper.hasChangesForOVCUserId("u1")) << "the last sent value was the device id";
}

TEST_F(KestrixUserIdTest, CleanLastValueRemovesOnlyTheEntryOvcUserIdNames) {
    OVKestrixUserIdHelper helper(store);
    // The order matters: "u1" is saved last, so "ovcUserId" names it and the entry of "u2" is out
    // of cleanLastValue's reach.
    helper.saveSyncedKestrixUserIdWithOVCUserId("u2");
    helper.saveSyncedKestrixUserIdWithOVCUserId("u1");
    EXPECT_EQ(defaults.stringForKey("ovcUserId"), "u1");
    helper.cleanLastValue();
    EXPECT_TRUE(helper.hasChangesForOVCUserId("u1"));
    EXPECT_FALSE(helper.hasChangesForOVCUserId("u2")) << "another user's entry stays";
    EXPECT_FALSE(defaults.stringForKey("ovcUserId"));
    helper.cleanLastValue();  // nothing named: nothing happens
    // A second clean must not fall back on the remaining entry.
    EXPECT_FALSE(helper.hasChangesForOVCUserId("u2"));
}

}  // namespace
}  // namespace orv
