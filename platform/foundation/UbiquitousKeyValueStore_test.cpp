#include "platform/foundation/UbiquitousKeyValueStore.h"

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

// Two data folders (two "devices") and a storage folder standing for the
// iCloud account's storage.
class UbiquitousKeyValueStoreTest : public ::testing::Test {
protected:
    void configure(const fs::path& dataFolder, const std::string& account) {
        fs::create_directories(dataFolder / "Library" / "Preferences");
        ASSERT_TRUE(
            PropertyList::writeFile(Value::dictionary({{"AccountIdentifier", account},
                                                       {"StorageFolder", iCloud_.path().string()}}),
                                    dataFolder / "Library" / "Preferences" / "iCloudAccount.plist")
                .ok());
    }
    void SetUp() override {
        configure(phone_.path(), "ann@example.com");
        configure(tablet_.path(), "ann@example.com");
        token_ = NotificationCenter::defaultCenter().addObserver(
            kUbiquitousKeyValueStoreDidChangeExternallyNotification, nullptr, nullptr,
            [this](const Notification& n) { notices_.push_back(n); });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(token_);
        testing::drainMainQueue();
    }

    testing::TemporaryFolder iCloud_;
    testing::TemporaryFolder phone_;
    testing::TemporaryFolder tablet_;
    std::vector<Notification> notices_;
    NotificationObserverToken token_;
};

TEST_F(UbiquitousKeyValueStoreTest, DevicesOfOneAccountSeeEachOthersChanges) {
    auto phone = UbiquitousKeyValueStore::storeForDataFolder(phone_.path());
    auto tablet = UbiquitousKeyValueStore::storeForDataFolder(tablet_.path());
    EXPECT_EQ(phone->backingFile(), tablet->backingFile());
    ASSERT_TRUE(tablet->synchronize());

    phone->setBool(true, "iPhoneVersionKey");
    phone->setObject(Value("417"), "iPhoneVersionKey_buildNumber");
    EXPECT_TRUE(phone->boolForKey("iPhoneVersionKey"));
    EXPECT_TRUE(tablet->objectForKey("iPhoneVersionKey").isNull());
    ASSERT_TRUE(phone->synchronize());
    ASSERT_TRUE(tablet->synchronize());

    EXPECT_TRUE(tablet->boolForKey("iPhoneVersionKey"));
    EXPECT_EQ(tablet->stringForKey("iPhoneVersionKey_buildNumber"), "417");
    // Announced on the main queue, to the receiving store's observers only.
    EXPECT_TRUE(notices_.empty());
    testing::drainMainQueue();
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].object.get(), tablet.get());
    EXPECT_EQ(notices_[0].userInfo[kUbiquitousKeyValueStoreChangeReasonKey],
              Value(kUbiquitousKeyValueStoreServerChange));
    EXPECT_EQ(notices_[0].userInfo[kUbiquitousKeyValueStoreChangedKeysKey],
              Value::array({"iPhoneVersionKey", "iPhoneVersionKey_buildNumber"}));

    // Removals travel too.
    phone->removeObjectForKey("iPhoneVersionKey");
    ASSERT_TRUE(phone->synchronize());
    ASSERT_TRUE(tablet->synchronize());
    EXPECT_TRUE(tablet->objectForKey("iPhoneVersionKey").isNull());
}

TEST_F(UbiquitousKeyValueStoreTest, ALocalChangeWinsAndIsNotReportedAsExternal) {
    auto phone = UbiquitousKeyValueStore::storeForDataFolder(phone_.path());
    auto tablet = UbiquitousKeyValueStore::storeForDataFolder(tablet_.path());
    phone->setLongLong(1, "budgetPeriod_P");
    ASSERT_TRUE(phone->synchronize());
    tablet->setLongLong(5, "budgetPeriod_P");
    tablet->setLongLong(2, "other");
    ASSERT_TRUE(tablet->synchronize());
    testing::drainMainQueue();
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(tablet->longLongForKey("budgetPeriod_P"), 5);
    ASSERT_TRUE(phone->synchronize());
    EXPECT_EQ(phone->longLongForKey("budgetPeriod_P"), 5);
    EXPECT_EQ(phone->dictionaryRepresentation().size(), 2u);
}

TEST_F(UbiquitousKeyValueStoreTest, OtherAccountsAndUnconfiguredFoldersShareNothing) {
    testing::TemporaryFolder bob;
    testing::TemporaryFolder signedOut;
    configure(bob.path(), "../ann@example.com");
    auto phone = UbiquitousKeyValueStore::storeForDataFolder(phone_.path());
    auto bobs = UbiquitousKeyValueStore::storeForDataFolder(bob.path());
    auto local = UbiquitousKeyValueStore::storeForDataFolder(signedOut.path());
    EXPECT_NE(bobs->backingFile(), phone->backingFile());
    // An identifier that looks like a path stays inside the storage folder.
    EXPECT_EQ(bobs->backingFile().parent_path().parent_path(), iCloud_.path());
    EXPECT_EQ(local->backingFile().parent_path(), signedOut.path() / "Library" / "Preferences");

    phone->setBool(true, "k");
    ASSERT_TRUE(phone->synchronize());
    ASSERT_TRUE(bobs->synchronize());
    ASSERT_TRUE(local->synchronize());
    EXPECT_TRUE(bobs->objectForKey("k").isNull());
    EXPECT_TRUE(local->objectForKey("k").isNull());
}

TEST_F(UbiquitousKeyValueStoreTest, PollingDeliversChangesWithoutBeingAsked) {
    auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    auto phone = UbiquitousKeyValueStore::storeForDataFolder(phone_.path());
    auto tablet = UbiquitousKeyValueStore::storeForDataFolder(tablet_.path());
    ASSERT_TRUE(tablet->synchronize());
    tablet->startPolling(1.0);

    phone->setBool(true, "MacVersionKey");
    ASSERT_TRUE(phone->synchronize());
    clock->advance(1.5);
    EXPECT_TRUE(testing::runMainUntil([&] { return !notices_.empty(); }, 2.0));
    EXPECT_TRUE(tablet->boolForKey("MacVersionKey"));

    tablet->stopPolling();
    phone->setBool(false, "MacVersionKey");
    ASSERT_TRUE(phone->synchronize());
    clock->advance(5);
    testing::drainMainQueue();
    EXPECT_TRUE(tablet->boolForKey("MacVersionKey"));
    Clock::install(nullptr);
}

// Run only as a child of the test below: stores 150 keys in the file named
// by the parent, synchronizing after each.
TEST(UbiquitousKeyValueStoreProcessTest, DISABLED_WriterProcess) {
    const std::string file = testing::childEnvironment("ORVANE_TEST_STORE_FILE");
    const std::string prefix = testing::childEnvironment("ORVANE_TEST_KEY_PREFIX");
    if (file.empty()) {
        GTEST_SKIP() << "runs only as a child process";
    }
    auto store = UbiquitousKeyValueStore::storeWithFile(file);
    for (int i = 0; i < 150; ++i) {
        store->setLongLong(i, prefix + std::to_string(i));
        ASSERT_TRUE(store->synchronize());
    }
}

TEST(UbiquitousKeyValueStoreProcessTest, StoresInTwoProcessesKeepEveryKey) {
    testing::TemporaryFolder folder;
    const fs::path file = folder.path() / "KeyValueStore.plist";
    EXPECT_TRUE(testing::runChildTestProcesses(
        "UbiquitousKeyValueStoreProcessTest.DISABLED_WriterProcess",
        {{{"ORVANE_TEST_STORE_FILE", file.string()}, {"ORVANE_TEST_KEY_PREFIX", "first"}},
         {{"ORVANE_TEST_STORE_FILE", file.string()}, {"ORVANE_TEST_KEY_PREFIX", "second"}}}));
    auto stored = PropertyList::readFile(file);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->count(), 300u) << "keys lost between the processes";
}

}  // namespace
}  // namespace fnd
