/*
 * Runs the keychain manager against the keychain of a test sandbox. Items are mostly written
 * through the manager and then inspected through the keychain directly, so a mistake made alike in
 * storing and reading cannot hide itself. The cases cover replacement, refused input, the split
 * between local and synchronised items, deletion across accessibilities, listings and concurrent
 * stores.
 */
#include "app/domain/banking/core/OBKeychainManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Keychain.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class OBKeychainManagerTest : public fnd::testing::SandboxTest {
protected:
    // What the keychain's file holds of our service, read by the keychain itself.
    std::vector<fnd::KeychainItemAttributes> items() {
        // Names the service alone; with no synchronisable flag in the query, the listing shows
        // both local and synchronised items, which the counts below rely on.
        const auto listed = fnd::Keychain::defaultKeychain().attributesForQuery({"Orvane"});
        // A failed listing also comes back empty, so a test that expects items fails on its size
        // check.
        return listed.ok() ? *listed : std::vector<fnd::KeychainItemAttributes>{};
    }
    std::optional<std::string> stored(const std::string& account) {
        // Takes the full account with its prefix, because this read goes past the manager.
        fnd::KeychainQuery query{"Orvane", account};
        return fnd::Keychain::defaultKeychain().passwordForQuery(query);
    }
    OBKeychainManager manager_;
};

TEST_F(OBKeychainManagerTest, AStoreReplacesTheItemWithItsAttributes) {
    ASSERT_TRUE(manager_.storeString(std::string("first"), std::string("DeviceId"), false));
    // The same identifier again: the single item counted below shows that the first was replaced,
    // not joined.
    ASSERT_TRUE(manager_.storeString(std::string("second"), std::string("DeviceId"), false));
    const auto listed = items();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].account, "Orvane_DeviceId");
    EXPECT_EQ(listed[0].accessibility, fnd::Keychain::kAccessibleAfterFirstUnlock);
    EXPECT_FALSE(listed[0].synchronizable);
    EXPECT_EQ(listed[0].accessGroup, std::nullopt);
    EXPECT_EQ(stored("Orvane_DeviceId"), "second");
    EXPECT_EQ(manager_.getStringByIdentifier(std::string("DeviceId"), false), "second");
}

TEST_F(OBKeychainManagerTest, NothingToStoreIsRefusedAndDeletesNothing) {
    ASSERT_TRUE(manager_.storeString(std::string("kept"), std::string("DeviceId"), false));
    // This is the call that could do harm, since it names an existing item; the checks below show
    // that the item is still there.
    EXPECT_FALSE(manager_.storeString(std::nullopt, std::string("DeviceId"), false));
    EXPECT_FALSE(manager_.storeString(std::string("lost"), std::nullopt, false));
    EXPECT_EQ(manager_.getStringByIdentifier(std::nullopt, false), std::nullopt);
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(stored("Orvane_DeviceId"), "kept");
}

TEST_F(OBKeychainManagerTest, ASynchronisedItemIsFoundOnlyWhenAskedForSynchronised) {
    ASSERT_TRUE(manager_.storeString(std::string("shared"), std::string("Token"), true));
    const auto listed = items();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].synchronizable);
    EXPECT_EQ(listed[0].accessGroup, OBKeychainManager::accessGroup());
    EXPECT_EQ(manager_.getStringByIdentifier(std::string("Token"), true), "shared");
    // The same identifier without the flag is a different lookup and finds nothing.
    EXPECT_EQ(manager_.getStringByIdentifier(std::string("Token"), false), std::nullopt);
    // A local delete leaves it; a synchronised one removes it.
    manager_.removeStringByIdentifier(std::string("Token"), false);
    // The count comes from the keychain itself, so it sees the synchronised item that the local
    // delete passed over.
    EXPECT_EQ(items().size(), 1u);
    manager_.removeStringByIdentifier(std::string("Token"), true);
    EXPECT_TRUE(items().empty());
}

TEST_F(OBKeychainManagerTest, ADeleteFindsAnItemOfAnotherAccessibility) {
    // Written by hand because the manager stores with one accessibility only. The delete inside
    // storeString misses this item on its first query and finds it on the second, made without
    // accessibility.
    fnd::KeychainQuery older{"Orvane", "Orvane_DeviceId"};
    older.accessibility = fnd::Keychain::kAccessibleWhenUnlocked;
    ASSERT_TRUE(fnd::Keychain::defaultKeychain().addItem("old", older).ok());
    // The store's delete removes it, so the new item does not meet a duplicate.
    ASSERT_TRUE(manager_.storeString(std::string("new"), std::string("DeviceId"), false));
    const auto listed = items();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].accessibility, fnd::Keychain::kAccessibleAfterFirstUnlock);
    manager_.removeStringByIdentifier(std::string("DeviceId"), false);
    EXPECT_TRUE(items().empty());
    // Deleting what is not there is quiet.
    manager_.removeStringByIdentifier(std::string("DeviceId"), false);
    manager_.removeStringByIdentifier(std::nullopt, false);
}

TEST_F(OBKeychainManagerTest, ListingsNameSynchronisedItemsWithoutThePrefix) {
    ASSERT_TRUE(manager_.storeString(std::string("s1"), std::string("CloudSecret"), true));
    // This identifier holds the prefix itself, so its account is "Orvane_Orvane_Twice" and the
    // listing must strip both.
    ASSERT_TRUE(manager_.storeString(std::string("s2"), std::string("Orvane_Twice"), true));
    ASSERT_TRUE(manager_.storeString(std::string("s3"), std::string("Plain"), true));
    ASSERT_TRUE(manager_.storeString(std::string("local"), std::string("DeviceId"), false));
    // "DeviceId" is missing because it is a local item; the others come in the order they were
    // stored.
    EXPECT_EQ(manager_.getAllKeys(), (std::vector<std::string>{"CloudSecret", "Twice", "Plain"}));
    // Values are read synchronised only for identifiers that hold "Secret"; the others are read
    // as local items, which these are not, so they are left out.
    EXPECT_EQ(manager_.getAllValues(), (std::map<std::string, std::string>{{"CloudSecret", "s1"}}));
}

TEST_F(OBKeychainManagerTest, StoresFromManyThreadsLeaveOneWholeItem) {
    std::vector<std::thread> threads;
    // Six threads with five rounds make 30 stores to one identifier, all through the same manager
    // and so through the same lock.
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([this, i] {
            for (int round = 0; round < 5; ++round) {
                EXPECT_TRUE(manager_.storeString("value-" + std::to_string(i),
                                                 std::string("DeviceId"), false));
            }
        });
    }
    for (auto& thread : threads) {
        // All threads must have ended before the item is counted, and a joinable std::thread would
        // end the process on destruction.
        thread.join();
    }
    ASSERT_EQ(items().size(), 1u);
    const auto value = manager_.getStringByIdentifier(std::string("DeviceId"), false);
    ASSERT_TRUE(value);
    // Which thread stores last is not fixed, so only the start of the text is checked.
    EXPECT_EQ(value->rfind("value-", 0), 0u);
}

}  // namespace
}  // namespace orv
