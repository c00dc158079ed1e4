/*
 * Exercises the file-backed settings store against a real property list in a sandbox folder. Tests
 * seed or read that file directly, behind the store's back, to tell what is cached from what has
 * reached the disk. Writing is asynchronous, so a test calls synchronize, then waitForPendingWork,
 * and only then reads the file. Several tests also switch the process-wide protected-data state to
 * imitate a locked device. The last one goes through the shared OVUserDefaults and its import from
 * the platform's defaults.
 */
#include "app/Common/OVUserDefaults/OVUserDefaultsFile.h"

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "app/Common/OVUserDefaults/OVUserDefaults.h"
#include "app/foundation/files/OVFilesUtils.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using fnd::Value;

class OVUserDefaultsFileTest : public fnd::testing::SandboxTest {
protected:
    // The path is asked for only after the base class has set up its sandbox.
    void SetUp() override {
        SandboxTest::SetUp();
        fnd::ProtectedData::setAvailable(true);
        path_ = OVFilesUtils::userDefaultsPath();
    }
    // Availability is static state, so it is restored here even when a failed assertion ends a
    // test while locked.
    void TearDown() override {
        fnd::ProtectedData::setAvailable(true);
        SandboxTest::TearDown();
    }

    // A failed ASSERT leaves only this helper, not the calling test, which then runs on without
    // the seeded file.
    void writeFile(const Value::Dictionary& content) {
        ASSERT_TRUE(
            fnd::FileManager::defaultManager().createDirectory(path_.parent_path(), true).ok());
        ASSERT_TRUE(fnd::PropertyList::writeFile(Value(content), path_).ok());
    }

    // A failed read is reported and yields an empty dictionary, so a count of 0 in a caller proves
    // absence only when no failure was recorded here.
    Value::Dictionary readFile() {
        auto read = fnd::PropertyList::readFile(path_);
        EXPECT_TRUE(read.ok());
        return read.ok() && read->isDictionary() ? *read->dictionary() : Value::Dictionary{};
    }

    fs::path path_;
};

TEST_F(OVUserDefaultsFileTest, MissingKeysReadAsNothingAndTypedReadsCheckTheType) {
    auto store = OVUserDefaultsFile::initWithFile(path_);
    EXPECT_TRUE(store->objectForKey("absent").isNull());
    EXPECT_FALSE(store->boolForKey("absent"));
    EXPECT_EQ(store->integerForKey("absent"), 0);
    EXPECT_FALSE(store->stringForKey("absent"));
    EXPECT_FALSE(store->arrayForKey("absent"));

    store->setInteger(7, "number");
    store->setObject(Value::dictionary({{"a", 1}}), "dict");
    store->setObject(Value("YES"), "text");
    // String and array reads do not convert: the integer 7 gives no string and a dictionary gives
    // no array, while boolForKey does interpret text.
    EXPECT_FALSE(store->stringForKey("number"));
    EXPECT_FALSE(store->arrayForKey("dict"));
    EXPECT_EQ(store->stringForKey("text"), "YES");
    EXPECT_TRUE(store->boolForKey("text")) << "a text \"YES\" reads as true";
    EXPECT_EQ(store->integerForKey("number"), 7);
}

TEST_F(OVUserDefaultsFileTest, NullRemovesAndTheRegisteredDefaultShowsAgain) {
    auto store = OVUserDefaultsFile::initWithFile(path_);
    store->registerDefaults({{"k", Value("default")}});
    store->setObject(Value("stored"), "k");
    EXPECT_EQ(store->objectForKey("k"), Value("stored"));
    // Setting null acts as a removal: "stored" goes and the registered "default" beneath it
    // answers again.
    store->setObject(Value(), "k");
    EXPECT_EQ(store->objectForKey("k"), Value("default"));

    // The merged dictionary holds registered defaults too, not just stored values.
    auto all = store->dictionaryRepresentation();
    EXPECT_EQ(all.at("k"), Value("default"));
}

TEST_F(OVUserDefaultsFileTest, RegisteredDefaultsAreNeverWritten) {
    auto store = OVUserDefaultsFile::initWithFile(path_);
    store->registerDefaults({{"registered", Value(true)}});
    // A stored value is needed besides the registered one, because an empty cache is not written
    // and the file would then not exist to be checked.
    store->setBool(true, "stored");
    store->synchronize();
    store->waitForPendingWork();
    auto content = readFile();
    EXPECT_EQ(content.count("stored"), 1u);
    EXPECT_EQ(content.count("registered"), 0u);
}

TEST_F(OVUserDefaultsFileTest, WritesPrivateFileWithoutLeftovers) {
    auto store = OVUserDefaultsFile::initWithFile(path_);
    store->setObject(Value("v"), "k");
    EXPECT_TRUE(store->synchronize());
    store->waitForPendingWork();
    EXPECT_EQ(readFile().at("k"), Value("v"));
    auto attributes = fnd::FileManager::defaultManager().attributesOfItem(path_);
    ASSERT_TRUE(attributes.ok());
    // The mask 0077 covers the group and other bits, so a mode of 0600 passes and 0644 fails.
    EXPECT_EQ(attributes->permissions & 0077, 0u);
    auto names = fnd::FileManager::defaultManager().contentsOfDirectory(path_.parent_path());
    ASSERT_TRUE(names.ok());
    // An exact match of the folder's listing also catches a temporary file left behind by the
    // write.
    EXPECT_EQ(*names, std::vector<std::string>{".userDefaults.plist"});
}

TEST_F(OVUserDefaultsFileTest, EmptyCacheNeverReplacesTheFile) {
    writeFile({{"a", 1}, {"b", 2}});
    auto store = OVUserDefaultsFile::initWithFile(path_);
    store->removeObjectForKey("a");
    store->removeObjectForKey("b");
    store->synchronize();
    store->waitForPendingWork();
    // Both keys are gone from the cache, yet the file keeps its 2 entries: an empty cache is not
    // saved over existing settings.
    EXPECT_EQ(readFile().size(), 2u);
}

TEST_F(OVUserDefaultsFileTest, SecondSynchronizeWhilePendingAddsNoWrite) {
    auto store = OVUserDefaultsFile::initWithFile(path_);
    // Hold the isolation queue so the scheduled write cannot run yet.
    std::mutex mutex;
    // These locals are captured by reference in the queued block, so the test must release it and
    // wait for the queue before they go out of scope.
    std::condition_variable released;
    bool release = false;
    store->isolationQueue()->async([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });

    store->setObject(Value("A"), "a");
    store->synchronize();
    store->setObject(Value("B"), "b");
    store->synchronize();  // a write is pending: this one adds nothing
    EXPECT_TRUE(store->isSynchronizing());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    store->waitForPendingWork();

    auto content = readFile();
    EXPECT_EQ(content.count("a"), 1u);
    // The write saves the contents as they were at the first synchronize, {a}, although it ran
    // after "b" was set. "b" stays in memory until a later synchronize.
    EXPECT_EQ(content.count("b"), 0u);
    EXPECT_FALSE(store->isSynchronizing());

    store->synchronize();
    store->waitForPendingWork();
    EXPECT_EQ(readFile().count("b"), 1u);
}

TEST_F(OVUserDefaultsFileTest, ProtectedFileWhileLockedIsReadLate) {
    writeFile({{"fromFile", Value("file")}});
    auto& files = fnd::FileManager::defaultManager();
    // Order matters: the file is written and protected while data is available, and the lock comes
    // before the store is made, so its first read fails.
    ASSERT_TRUE(
        files.setAttributes(path_, std::string(fnd::kFileProtectionComplete), std::nullopt).ok());
    fnd::ProtectedData::setAvailable(false);

    auto store = OVUserDefaultsFile::initWithFile(path_);
    EXPECT_FALSE(store->isSettingsWasRead());
    // The same key gets a different value here than in the file, so each read below shows which
    // source answered.
    store->registerDefaults({{"fromFile", Value("registered")}});
    EXPECT_EQ(store->objectForKey("fromFile"), Value("registered"));

    store->setObject(Value("meanwhile"), "setInBetween");
    store->synchronize();
    store->waitForPendingWork();
    EXPECT_EQ(readFile().count("setInBetween"), 0u)
        << "nothing is written before the file was read";

    fnd::ProtectedData::setAvailable(true);
    store->protectedDataDidBecomeAvailable();
    EXPECT_TRUE(store->isSettingsWasRead());
    EXPECT_EQ(store->objectForKey("fromFile"), Value("file"));
    // The late read replaces what was set while locked: "meanwhile" is dropped, not merged with
    // the file's contents.
    EXPECT_TRUE(store->objectForKey("setInBetween").isNull());
    // The late read also lifts the protection from the file, so a later locked start can read it.
    EXPECT_FALSE(OVFilesUtils::isProtectedItemAtPath(path_));
}

TEST_F(OVUserDefaultsFileTest, ImportBeforeReadIsIgnored) {
    writeFile({{"x", 1}});
    ASSERT_TRUE(fnd::FileManager::defaultManager()
                    .setAttributes(path_, std::string(fnd::kFileProtectionComplete), std::nullopt)
                    .ok());
    fnd::ProtectedData::setAvailable(false);
    auto store = OVUserDefaultsFile::initWithFile(path_);
    // As the file has not been read yet, the import leaves the cache untouched.
    store->importUserDefaults({{"imported", 1}});
    EXPECT_TRUE(store->objectForKey("imported").isNull());
}

TEST_F(OVUserDefaultsFileTest, UnparsableFileIsReadAsEmptyAndKeptAside) {
    ASSERT_TRUE(fnd::FileManager::defaultManager().createDirectory(path_.parent_path(), true).ok());
    ASSERT_TRUE(fnd::FileManager::defaultManager()
                    .writeAtomically(path_, fnd::Data::fromString("<plist><dict><key>broken"))
                    .ok());
    auto store = OVUserDefaultsFile::initWithFile(path_);
    // A broken file still counts as read, so the store starts empty and is usable, unlike the
    // locked case.
    EXPECT_TRUE(store->isSettingsWasRead());
    EXPECT_TRUE(store->dictionaryRepresentation().empty());

    auto names = fnd::FileManager::defaultManager().contentsOfDirectory(path_.parent_path());
    ASSERT_TRUE(names.ok());
    ASSERT_EQ(names->size(), 1u);
    // The single entry left is the renamed file, so the original name is free again. rfind with
    // position 0 tests for a prefix, leaving the rest of the name open.
    EXPECT_EQ((*names)[0].rfind(".userDefaults.plist.unreadable-", 0), 0u);
}

// Inherits the fixture unchanged, which puts the shared-store test in a suite of its own.
class OVUserDefaultsStandardTest : public OVUserDefaultsFileTest {};

TEST_F(OVUserDefaultsStandardTest, FirstStartImportsThePlatformDefaultsOnce) {
    auto& platform = fnd::UserDefaults::standardUserDefaults();
    fnd::UserDefaults::resetStandardUserDefaults();
    for (int i = 0; i < 30; ++i) {
        platform.setInteger(i, "key" + std::to_string(i));
    }
    ASSERT_TRUE(platform.synchronize());

    auto& store = OVUserDefaults::standardUserDefaults();
    // The reset swaps the back end inside the same shared object, so `store` stays valid, but
    // storage() has to be asked again after each reset.
    OVUserDefaults::resetStandardUserDefaults();
    std::dynamic_pointer_cast<OVUserDefaultsFile>(store.storage())->waitForPendingWork();
    auto content = readFile();
    // 30 imported keys plus the OVUserDefaultsMigrated marker make 31.
    EXPECT_EQ(content.size(), 31u);
    EXPECT_TRUE(content.at("OVUserDefaultsMigrated").boolValue());
    EXPECT_EQ(content.at("key29"), Value(29));

    platform.setInteger(1, "addedLater");
    OVUserDefaults::resetStandardUserDefaults();
    std::dynamic_pointer_cast<OVUserDefaultsFile>(store.storage())->waitForPendingWork();
    // The marker saved by the first import makes the second start skip it, while key3 still comes
    // back from the file.
    EXPECT_TRUE(store.objectForKey("addedLater").isNull()) << "a later start imports nothing";
    EXPECT_EQ(store.integerForKey("key3"), 3);
}

}  // namespace
}  // namespace orv
