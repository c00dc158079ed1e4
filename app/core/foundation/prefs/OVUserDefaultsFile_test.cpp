/*
 * Checks the file-backed settings store from outside: tests open a store on a path in a sandbox,
 * change it through the setters, and look at the store's answers, the property-list file on disk,
 * or both. Setters change memory only, so a test that wants to see the file calls synchronize()
 * and then waitForPendingWork() before reading it. Write order is tested by holding the store's
 * isolation queue busy, and log texts by a recorder registered with the log framework. The last
 * test goes through the app-wide settings object instead of opening the store itself.
 */
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/Logger.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/files/OVFilesUtils.h"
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

// Gives a test the settings path and direct access to the file, so that content can be prepared or
// checked without going through the store.
class OVUserDefaultsFileTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        fnd::ProtectedData::setAvailable(true);
        path_ = OVFilesUtils::userDefaultsPath();
    }
    // Availability is a static switch, not a member of the fixture, so a test that made protected
    // data unavailable would otherwise pass that state on to the next one.
    void TearDown() override {
        fnd::ProtectedData::setAvailable(true);
        SandboxTest::TearDown();
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the test runs on with
    // the failure recorded.
    void writeFile(const Value::Dictionary& content) {
        ASSERT_TRUE(
            fnd::FileManager::defaultManager().createDirectory(path_.parent_path(), true).ok());
        ASSERT_TRUE(fnd::PropertyList::writeFile(Value(content), path_).ok());
    }

    // A failed read is recorded as a failure and answered with an empty dictionary, so a check
    // that a key is absent cannot pass unnoticed when there is no file.
    Value::Dictionary readFile() {
        auto read = fnd::PropertyList::readFile(path_);
        EXPECT_TRUE(read.ok());
        return read.ok() && read->isDictionary() ? *read->dictionary() : Value::Dictionary{};
    }

    fs::path path_;
};

// Holds a queue busy until released, so that what is queued behind stays
// pending.
class QueueBlocker {
public:
    // An ordinary block is enough to hold up changes, because a barrier block waits for the blocks
    // queued before it. The block uses this object, which therefore has to live until the block
    // has run.
    explicit QueueBlocker(fnd::DispatchQueue& queue) {
        queue.async([this] {
            std::unique_lock lock(mutex_);
            // The predicate also covers a release() that comes before the block starts: the wait
            // then returns at once.
            changed_.wait(lock, [this] { return released_; });
        });
    }
    // Releasing twice does no harm, so a test may release by hand and still leave the scope
    // normally.
    ~QueueBlocker() { release(); }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

// Keeps the warning and error texts logged while it is registered.
class WarningRecorder : public Logger {
public:
    void logMessage(const LogMessage& message) override {
        std::lock_guard lock(mutex_);
        if (message.flag() == kLogFlagWarning || message.flag() == kLogFlagError) {
            texts_.push_back(message.message());
        }
    }
    int count(const std::string& text) {
        // The flush comes before the lock: with mutex_ held, a message still being delivered would
        // block in logMessage() while the flush waits for it.
        LogFramework::sharedInstance().flush();
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(texts_.begin(), texts_.end(), text));
    }
    int countStartingWith(const std::string& prefix) {
        LogFramework::sharedInstance().flush();
        std::lock_guard lock(mutex_);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        return static_cast<int>(std::count_if(
            texts_.begin(), texts_.end(), [&](const auto& t) { return t.rfind(prefix, 0) == 0; }));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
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
    // A typed read of text or an array does not convert: the stored 7 gives no value rather than
    // "7". boolForKey() below does interpret text.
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
    store->setObject(Value(), "k");
    EXPECT_EQ(store->objectForKey("k"), Value("default"));

    // The merged dictionary has to agree with the single read: it shows the registered value
    // although nothing is stored under the key any more.
    auto all = store->dictionaryRepresentation();
    EXPECT_EQ(all.at("k"), Value("default"));
}

TEST_F(OVUserDefaultsFileTest, RegisteredDefaultsAreNeverWritten) {
    auto store = OVUserDefaultsFile::initWithFile(path_);
    store->registerDefaults({{"registered", Value(true)}});
    // One stored key is needed here, since an empty cache is not written and there would be no
    // file to look at.
    store->setBool(true, "stored");
    store->synchronize();
    store->waitForPendingWork();
    auto content = readFile();
    EXPECT_EQ(content.count("stored"), 1u);
    EXPECT_EQ(content.count("registered"), 0u);
}

// The file is the user's alone with nothing left beside it, also when the file it replaces could
// be read by others (made by another program or an earlier edition).
TEST_F(OVUserDefaultsFileTest, WritesPrivateFileWithoutLeftovers) {
    for (const bool readableBefore : {false, true}) {
        SCOPED_TRACE(readableBefore ? "a readable file before" : "no file before");
        if (readableBefore) {
            // This also drops the "k" stored by the first pass. Otherwise setting it to "v" again
            // would be no change, and the file would not be replaced.
            writeFile({{"old", Value("x")}});
            fs::permissions(path_, static_cast<fs::perms>(0644));
        }
        auto store = OVUserDefaultsFile::initWithFile(path_);
        store->setObject(Value("v"), "k");
        EXPECT_TRUE(store->synchronize());
        store->waitForPendingWork();
        EXPECT_EQ(readFile().at("k"), Value("v"));
        auto attributes = fnd::FileManager::defaultManager().attributesOfItem(path_);
        ASSERT_TRUE(attributes.ok());
        // The mask leaves the permission bits alone. The second pass starts from 0644 and must
        // still end at 0600, so the mode is not taken over from the replaced file.
        EXPECT_EQ(attributes->permissions & 0777, 0600u);
        auto names = fnd::FileManager::defaultManager().contentsOfDirectory(path_.parent_path());
        ASSERT_TRUE(names.ok());
        // The whole listing is compared, so a temporary file left behind by the write would fail
        // the test.
        EXPECT_EQ(*names, std::vector<std::string>{".userDefaults.plist"});
    }
}

// A synchronize writes the file only when a value changed since it was read or last written:
// setting a key to the value it holds, or synchronizing after reads, writes nothing.
TEST_F(OVUserDefaultsFileTest, OnlyAChangeIsWritten) {
    writeFile({{"a", 1}});
    auto store = OVUserDefaultsFile::initWithFile(path_);
    // Answers the running total of writes, not the writes of this call; the expected values below
    // therefore go 0, 0, 1, 1, 1, 2.
    const auto synchronized = [&] {
        store->synchronize();
        store->waitForPendingWork();
        return store->writeCount();
    };
    EXPECT_EQ(synchronized(), 0u) << "as read";
    (void)store->objectForKey("a");
    store->setInteger(1, "a");
    EXPECT_EQ(synchronized(), 0u) << "the value it held";
    store->setInteger(2, "a");
    EXPECT_EQ(synchronized(), 1u);
    EXPECT_EQ(readFile().at("a"), Value(2));
    EXPECT_EQ(synchronized(), 1u) << "nothing since";
    store->removeObjectForKey("missing");
    EXPECT_EQ(synchronized(), 1u);
    // The store remembers that something changed, not what differs from the file. After these two
    // calls the content is {a: 2} as before, yet it is written again.
    store->setObject(Value("x"), "b");
    store->removeObjectForKey("b");
    EXPECT_EQ(synchronized(), 2u) << "a change undone is written all the same";
}

// The two removals are changes, so the write does not stop for lack of them; it stops because the
// cache is empty, and both old keys stay in the file.
TEST_F(OVUserDefaultsFileTest, EmptyCacheNeverReplacesTheFile) {
    writeFile({{"a", 1}, {"b", 2}});
    auto store = OVUserDefaultsFile::initWithFile(path_);
    store->removeObjectForKey("a");
    store->removeObjectForKey("b");
    store->synchronize();
    store->waitForPendingWork();
    EXPECT_EQ(readFile().size(), 2u);
}

TEST_F(OVUserDefaultsFileTest, SynchronizeWhileAWriteIsPendingIsFollowedByOneMoreWrite) {
    auto store = OVUserDefaultsFile::initWithFile(path_);
    auto logs = std::make_shared<WarningRecorder>();
    LogFramework::sharedInstance().addLogger(logs);
    // The queue is blocked before the first setter, so none of the four calls below can take
    // effect until the release.
    QueueBlocker blocker(*store->isolationQueue());

    // Two back-to-back setters, each followed by a synchronize: the write
    // scheduled by the first runs before the second value is set.
    store->setObject(Value("A"), "a");
    store->synchronize();
    store->setObject(Value("B"), "b");
    store->synchronize();
    EXPECT_TRUE(store->isSynchronizing());
    blocker.release();
    store->waitForPendingWork();
    EXPECT_FALSE(store->isSynchronizing());
    auto content = readFile();
    EXPECT_EQ(content.count("a"), 1u);
    EXPECT_EQ(content.count("b"), 1u) << "the second setter reached the file";

    // Many calls while a write is pending still add only one write. An
    // empty cache logs one warning per write and writes nothing.
    store->removeObjectForKey("a");
    store->removeObjectForKey("b");
    // The removals were queued before this block and are not held up by it. Of the five calls, the
    // first schedules a write, the second asks for one more, and the other three add nothing: two
    // warnings.
    QueueBlocker again(*store->isolationQueue());
    for (int i = 0; i < 5; ++i) {
        store->synchronize();
    }
    again.release();
    store->waitForPendingWork();
    LogFramework::sharedInstance().removeAllLoggers();
    EXPECT_EQ(logs->count("UserDefaultsFile: Cached defaults empty!"), 2);
}

TEST_F(OVUserDefaultsFileTest, ValueTheWriterRefusesIsRefusedAndBlocksNoOtherKey) {
    // The two finite dates lie just outside the accepted years, counted in seconds from 1970:
    // 253402300800 is the first second of year 10000, and -62167219201 is the last second before
    // year 0.
    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"null in an array", Value::array({Value(1), Value()})},
        {"null in a dictionary", Value::dictionary({{"inner", Value()}})},
        {"NaN date", Value(fnd::Date(std::nan("")))},
        {"date past year 9999", Value(fnd::Date(253402300800.0))},
        {"date before year 0", Value(fnd::Date(-62167219201.0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the file of the previous case would already hold both keys, and the write
        // under test would find nothing to do.
        std::filesystem::remove(path_);
        auto store = OVUserDefaultsFile::initWithFile(path_);
        auto logs = std::make_shared<WarningRecorder>();
        LogFramework::sharedInstance().addLogger(logs);

        store->setObject(Value("kept"), "bad");
        store->setObject(c.value, "bad");
        store->setObject(Value("good"), "good");
        store->synchronize();
        store->waitForPendingWork();
        LogFramework::sharedInstance().removeAllLoggers();

        EXPECT_EQ(store->objectForKey("bad"), Value("kept"));
        // The refused value is kept out at setObject(), before it reaches the cache. Were it
        // cached, writing the whole dictionary would fail and "good" would be lost with it.
        EXPECT_EQ(readFile(), (Value::Dictionary{{"bad", Value("kept")}, {"good", Value("good")}}));
        EXPECT_EQ(logs->countStartingWith(
                      "UserDefaultsFile: Refused a value that cannot be written for key: bad"),
                  1);
    }
}

TEST_F(OVUserDefaultsFileTest, ProtectedFileWhileLockedIsReadLate) {
    writeFile({{"fromFile", Value("file")}});
    auto& files = fnd::FileManager::defaultManager();
    ASSERT_TRUE(
        files.setAttributes(path_, std::string(fnd::kFileProtectionComplete), std::nullopt).ok());
    // The file has to be written and marked as protected while data is still available; only then
    // is the device "locked" and the store opened.
    fnd::ProtectedData::setAvailable(false);

    auto store = OVUserDefaultsFile::initWithFile(path_);
    EXPECT_FALSE(store->isSettingsWasRead());
    store->registerDefaults({{"fromFile", Value("registered")}});
    EXPECT_EQ(store->objectForKey("fromFile"), Value("registered"));

    store->setObject(Value("meanwhile"), "setInBetween");
    store->synchronize();
    store->waitForPendingWork();
    EXPECT_EQ(readFile().count("setInBetween"), 0u)
        << "nothing is written before the file was read";

    // The late read replaces what was set in the meantime: "fromFile" changes from the registered
    // value to the file's, and "setInBetween" is gone. The file also loses its protection, so a
    // later start can read it while locked.
    fnd::ProtectedData::setAvailable(true);
    store->protectedDataDidBecomeAvailable();
    EXPECT_TRUE(store->isSettingsWasRead());
    EXPECT_EQ(store->objectForKey("fromFile"), Value("file"));
    EXPECT_TRUE(store->objectForKey("setInBetween").isNull());
    EXPECT_FALSE(OVFilesUtils::isProtectedItemAtPath(path_));
}

TEST_F(OVUserDefaultsFileTest, ImportBeforeReadIsIgnored) {
    writeFile({{"x", 1}});
    ASSERT_TRUE(fnd::FileManager::defaultManager()
                    .setAttributes(path_, std::string(fnd::kFileProtectionComplete), std::nullopt)
                    .ok());
    fnd::ProtectedData::setAvailable(false);
    auto store = OVUserDefaultsFile::initWithFile(path_);
    // The import would have to merge into settings that are not known yet, so it is dropped, not
    // kept for the late read.
    store->importUserDefaults({{"imported", 1}});
    EXPECT_TRUE(store->objectForKey("imported").isNull());
}

TEST_F(OVUserDefaultsFileTest, UnparsableFileIsReadAsEmptyAndKeptAside) {
    ASSERT_TRUE(fnd::FileManager::defaultManager().createDirectory(path_.parent_path(), true).ok());
    ASSERT_TRUE(fnd::FileManager::defaultManager()
                    .writeAtomically(path_, fnd::Data::fromString("<plist><dict><key>broken"))
                    .ok());
    auto store = OVUserDefaultsFile::initWithFile(path_);
    EXPECT_TRUE(store->isSettingsWasRead());
    EXPECT_TRUE(store->dictionaryRepresentation().empty());

    auto names = fnd::FileManager::defaultManager().contentsOfDirectory(path_.parent_path());
    ASSERT_TRUE(names.ok());
    // The single entry is the renamed file: the original name is free, and no new file was written
    // in its place.
    ASSERT_EQ(names->size(), 1u);
    EXPECT_EQ((*names)[0].rfind(".userDefaults.plist.unreadable-", 0), 0u);
}

class OVUserDefaultsStandardTest : public OVUserDefaultsFileTest {};

TEST_F(OVUserDefaultsStandardTest, FirstStartImportsThePlatformDefaultsOnce) {
    auto& platform = fnd::UserDefaults::standardUserDefaults();
    // The reset comes before the 30 keys are set, so that they are what the import finds.
    fnd::UserDefaults::resetStandardUserDefaults();
    for (int i = 0; i < 30; ++i) {
        platform.setInteger(i, "key" + std::to_string(i));
    }
    ASSERT_TRUE(platform.synchronize());

    auto& store = OVUserDefaults::standardUserDefaults();
    OVUserDefaults::resetStandardUserDefaults();
    std::dynamic_pointer_cast<OVUserDefaultsFile>(store.storage())->waitForPendingWork();
    auto content = readFile();
    // The 30 platform keys and the marker that records the import make 31.
    EXPECT_EQ(content.size(), 31u);
    EXPECT_TRUE(content.at("OVUserDefaultsMigrated").boolValue());
    EXPECT_EQ(content.at("key29"), Value(29));

    platform.setInteger(1, "addedLater");
    // The marker is now in the file, so this second start skips the import, while "key3" still
    // comes from the first one. The storage is asked for again afterwards because a reset may put
    // another one in place.
    OVUserDefaults::resetStandardUserDefaults();
    std::dynamic_pointer_cast<OVUserDefaultsFile>(store.storage())->waitForPendingWork();
    EXPECT_TRUE(store.objectForKey("addedLater").isNull()) << "a later start imports nothing";
    EXPECT_EQ(store.integerForKey("key3"), 3);
}

}  // namespace
}  // namespace orv
