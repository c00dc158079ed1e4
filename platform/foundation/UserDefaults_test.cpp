#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

class UserDefaultsTest : public ::testing::Test {
protected:
    fs::path file() const { return folder_.path() / "Preferences" / "app.plist"; }
    Value readFile() const { return PropertyList::readFile(file()).valueOr({}); }
    int changeNotices() const { return changes_; }

    void SetUp() override {
        token_ = NotificationCenter::defaultCenter().addObserver(
            kUserDefaultsDidChangeNotification, [this](const Notification&) { ++changes_; });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token_); }

private:
    testing::TemporaryFolder folder_;
    NotificationObserverToken token_;
    int changes_ = 0;
};

TEST_F(UserDefaultsTest, RegisteredDefaultsAreReadButNeverWritten) {
    UserDefaults defaults(file());
    defaults.registerDefaults({{"autoUpdateCurrency", Value("YES")}, {"count", Value(2)}});
    EXPECT_TRUE(defaults.boolForKey("autoUpdateCurrency"));
    defaults.setInteger(5, "count");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(readFile(), Value::dictionary({{"count", Value::integer(5)}}));
    defaults.removeObjectForKey("count");
    EXPECT_EQ(defaults.integerForKey("count"), 2);
}

TEST_F(UserDefaultsTest, SynchronizeTakesInOutsideEditsAndLocalChangesWin) {
    UserDefaults app(file());
    app.setObject(Value("en"), "OuterLanguage");
    app.setInteger(3, "notifiedSettings");
    ASSERT_TRUE(app.synchronize());

    // The Settings application edits the file while the application runs.
    {
        UserDefaults settingsApp(file());
        settingsApp.setObject(Value("de"), "OuterLanguage");
        settingsApp.setInteger(0, "notifiedSettings");
        settingsApp.setBool(true, "added");
        ASSERT_TRUE(settingsApp.synchronize());
    }
    const int noticesBefore = changeNotices();
    EXPECT_EQ(app.stringForKey("OuterLanguage"), "en");  // not before synchronize
    app.setInteger(4, "notifiedSettings");               // a local change since
    ASSERT_TRUE(app.synchronize());

    EXPECT_EQ(app.stringForKey("OuterLanguage"), "de");
    EXPECT_TRUE(app.boolForKey("added"));
    EXPECT_EQ(app.integerForKey("notifiedSettings"), 4);
    EXPECT_EQ(readFile()["notifiedSettings"], Value(4));
    EXPECT_EQ(readFile()["OuterLanguage"], Value("de"));
    // One notice for the local change, one for taking in the outside edits.
    EXPECT_EQ(changeNotices() - noticesBefore, 2);

    // Nothing new: no notice.
    ASSERT_TRUE(app.synchronize());
    EXPECT_EQ(changeNotices() - noticesBefore, 2);
}

TEST_F(UserDefaultsTest, UnreadableFileIsMovedAsideBeforeBeingReplaced) {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << "not a property list";
    UserDefaults defaults(file());
    EXPECT_TRUE(defaults.objectForKey("anything").isNull());
    defaults.setBool(true, "flag");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(readFile(), Value::dictionary({{"flag", true}}));
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
        aside += entry.path().filename().string().starts_with("app.plist.unreadable-") ? 1 : 0;
    }
    EXPECT_EQ(aside, 1);
}

TEST_F(UserDefaultsTest, NoticeOnlyForRealChanges) {
    UserDefaults defaults(file());
    defaults.setInteger(1, "a");
    defaults.setInteger(1, "a");
    defaults.removeObjectForKey("missing");
    defaults.removeObjectForKey("a");
    EXPECT_EQ(changeNotices(), 2);
}

// What a reader of another writer's file needs: every version the writer leaves is taken in,
// also one of the same size written right after the last, while the reader's own pending
// change still wins and nothing of the reader reaches the folder.
TEST_F(UserDefaultsTest, ReloadTakesInEachWrittenVersionAndNeverWrites) {
    UserDefaults writer(file());
    writer.setObject(Value(Date(1000)), "stamp");
    writer.setObject(Value("p1"), "profile");
    writer.setInteger(1, "shared");
    ASSERT_TRUE(writer.synchronize());

    UserDefaults reader(file());
    EXPECT_FALSE(reader.reloadIfChanged()) << "the first read is no change";
    EXPECT_EQ(reader.objectForKey("stamp"), Value(Date(1000)));
    reader.setInteger(7, "shared");  // never written by the reader
    const auto folderState = [this] {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::directory_iterator(file().parent_path())) {
            std::ifstream in(entry.path(), std::ios::binary);
            entries[entry.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
        return entries;
    };
    for (int version = 1; version <= 5; ++version) {
        writer.setObject(Value(Date(1000 + version)), "stamp");
        if (version == 3) {
            writer.removeObjectForKey("profile");
        }
        ASSERT_TRUE(writer.synchronize());
        const auto written = folderState();
        const int noticesBefore = changeNotices();
        EXPECT_TRUE(reader.reloadIfChanged()) << version;
        EXPECT_EQ(reader.objectForKey("stamp"), Value(Date(1000 + version))) << version;
        EXPECT_EQ(reader.stringForKey("profile").has_value(), version < 3) << version;
        EXPECT_EQ(reader.integerForKey("shared"), 7) << version;
        EXPECT_FALSE(reader.reloadIfChanged()) << "the same version again, " << version;
        EXPECT_EQ(changeNotices() - noticesBefore, 1) << version;
        EXPECT_EQ(folderState(), written) << "the reader changed the folder, " << version;
    }
    EXPECT_EQ(readFile()["shared"], Value(1));

    // The writer's file removed: only the reader's own change is left.
    fs::remove(file());
    EXPECT_TRUE(reader.reloadIfChanged());
    EXPECT_EQ(reader.dictionaryRepresentation(), (Value::Dictionary{{"shared", Value::integer(7)}}));
    EXPECT_FALSE(fs::exists(file()));
}

// A file system with coarse timestamps can give the next version of the same size the same
// modification time as the one it replaced: the new file is still taken in.
TEST_F(UserDefaultsTest, ReloadTakesInAVersionWithTheSameSizeAndTime) {
    UserDefaults writer(file());
    writer.setObject(Value("p1"), "profile");
    ASSERT_TRUE(writer.synchronize());
    UserDefaults reader(file());
    EXPECT_EQ(reader.stringForKey("profile"), "p1");
    const auto modified = fs::last_write_time(file());
    const auto size = fs::file_size(file());

    writer.setObject(Value("p2"), "profile");
    ASSERT_TRUE(writer.synchronize());
    ASSERT_EQ(fs::file_size(file()), size);
    fs::last_write_time(file(), modified);
    EXPECT_TRUE(reader.reloadIfChanged());
    EXPECT_EQ(reader.stringForKey("profile"), "p2");
}

TEST_F(UserDefaultsTest, ReloadKeepsTheValuesOfAnUnreadableVersion) {
    UserDefaults writer(file());
    writer.setObject(Value("p1"), "profile");
    ASSERT_TRUE(writer.synchronize());
    UserDefaults reader(file());
    EXPECT_EQ(reader.stringForKey("profile"), "p1");

    std::ofstream(file(), std::ios::trunc) << "half a property list <dict>";
    EXPECT_FALSE(reader.reloadIfChanged());
    EXPECT_EQ(reader.stringForKey("profile"), "p1");
    // Reading moves nothing aside.
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("app.plist.unreadable-"));
    }
    EXPECT_TRUE(fs::exists(file()));

    // The writer's next version is taken in (the broken one is moved aside by the writer).
    writer.setObject(Value("p2"), "profile");
    ASSERT_TRUE(writer.synchronize());
    EXPECT_TRUE(reader.reloadIfChanged());
    EXPECT_EQ(reader.stringForKey("profile"), "p2");
}

using UserDefaultsSuiteTest = testing::SandboxTest;

TEST_F(UserDefaultsSuiteTest, SuiteIsOneSharedFileInItsGroupContainer) {
    auto suite = UserDefaults::suiteNamed("group.example.widgets");
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->path(), root() / "AppGroups" / "group.example.widgets" / "Library" /
                                 "Preferences" / "group.example.widgets.plist");
    // Another user in this process sees a change before anything is written.
    auto other = UserDefaults::suiteNamed("group.example.widgets");
    EXPECT_EQ(other.get(), suite.get());
    suite->setObject(Value("p1"), "currentProfileIdKey");
    EXPECT_EQ(other->stringForKey("currentProfileIdKey"), "p1");
    ASSERT_TRUE(suite->synchronize());
    EXPECT_EQ(PropertyList::readFile(suite->path()).valueOr({})["currentProfileIdKey"],
              Value("p1"));
    // Names that would leave the containers' folder open nothing.
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) {
        EXPECT_FALSE(UserDefaults::suiteNamed(bad)) << bad;
    }
}

// Run only as a child of the test below: stores 150 keys in the file named
// by the parent, synchronizing after each.
TEST(UserDefaultsProcessTest, DISABLED_WriterProcess) {
    const std::string file = testing::childEnvironment("ORVANE_TEST_DEFAULTS_FILE");
    const std::string prefix = testing::childEnvironment("ORVANE_TEST_KEY_PREFIX");
    if (file.empty()) {
        GTEST_SKIP() << "runs only as a child process";
    }
    UserDefaults defaults(file);
    for (int i = 0; i < 150; ++i) {
        defaults.setInteger(i, prefix + std::to_string(i));
        ASSERT_TRUE(defaults.synchronize());
    }
}

// Run only as a child of the test below: stores the stamp it is given in the file named by
// the parent, as the application does for its widget.
TEST(UserDefaultsProcessTest, DISABLED_StampWriterProcess) {
    const std::string file = testing::childEnvironment("ORVANE_TEST_DEFAULTS_FILE");
    const std::string stamp = testing::childEnvironment("ORVANE_TEST_STAMP");
    if (file.empty()) {
        GTEST_SKIP() << "runs only as a child process";
    }
    UserDefaults defaults(file);
    defaults.setObject(Value(Date(std::stod(stamp))), "TodayWidgetLastUpdate");
    ASSERT_TRUE(defaults.synchronize());
}

// Each stamp another process writes is read, one after the other, though every version of the
// file has the same size.
TEST(UserDefaultsProcessTest, ReaderTakesInEachStampAnotherProcessWrites) {
    testing::TemporaryFolder folder;
    const fs::path file = folder.path() / "Preferences" / "group.plist";
    UserDefaults reader(file);
    EXPECT_TRUE(reader.objectForKey("TodayWidgetLastUpdate").isNull());
    for (int stamp = 1766170801; stamp <= 1766170806; ++stamp) {
        ASSERT_TRUE(testing::runChildTestProcesses(
            "UserDefaultsProcessTest.DISABLED_StampWriterProcess",
            {{{"ORVANE_TEST_DEFAULTS_FILE", file.string()},
              {"ORVANE_TEST_STAMP", std::to_string(stamp)}}}));
        EXPECT_TRUE(reader.reloadIfChanged()) << stamp;
        EXPECT_EQ(reader.objectForKey("TodayWidgetLastUpdate"), Value(Date(stamp))) << stamp;
    }
}

TEST(UserDefaultsProcessTest, StoresInTwoProcessesKeepEveryKey) {
    testing::TemporaryFolder folder;
    const fs::path file = folder.path() / "Preferences" / "app.plist";
    EXPECT_TRUE(testing::runChildTestProcesses(
        "UserDefaultsProcessTest.DISABLED_WriterProcess",
        {{{"ORVANE_TEST_DEFAULTS_FILE", file.string()}, {"ORVANE_TEST_KEY_PREFIX", "first"}},
         {{"ORVANE_TEST_DEFAULTS_FILE", file.string()}, {"ORVANE_TEST_KEY_PREFIX", "second"}}}));
    auto stored = PropertyList::readFile(file);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->count(), 300u) << "keys lost between the processes";
}

}  // namespace
}  // namespace fnd
