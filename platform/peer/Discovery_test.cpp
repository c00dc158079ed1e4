/*
 * Runs the discovery folder and its watcher against real directories, processes and inotify
 * events. Each test sets up a RuntimeFolderScope before it asks for a folder, because
 * forServiceType takes its root from the environment. Entries meant to be listed carry the test's
 * own process id, since listing drops and deletes those of ended processes.
 */
#include "platform/peer/Discovery.h"

#include <thread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "platform/foundation/testing/Gate.h"
#include "platform/peer/testing/PeerRecorder.h"

namespace mc {
namespace {

TEST(DiscoveryTest, ServiceTypesAreShortLowerCaseNames) {
    struct ServiceTypeCase {
        const char* type;
        bool valid;
    };
    // The two long names sit on either side of the limit: 15 letters pass, 16 do not.
    for (const auto& testCase : std::vector<ServiceTypeCase>{{"kestrix-orvane", true},
                                                             {"a", true},
                                                             {"abcdefghijklmno", true},
                                                             {"abcdefghijklmnop", false},
                                                             {"", false},
                                                             {"Upper", false},
                                                             {"dot.ted", false},
                                                             {"../up", false},
                                                             {"under_score", false}}) {
        SCOPED_TRACE(testCase.type);
        EXPECT_EQ(isValidServiceType(testCase.type), testCase.valid);
        // Folder creation must agree with the plain check, so a refused name never becomes a
        // directory.
        testing::RuntimeFolderScope runtime;
        EXPECT_EQ(DiscoveryFolder::forServiceType(testCase.type).ok(), testCase.valid);
    }
}

// The mask strips the file type bits: a regular file's 0100600 becomes 0600. If stat fails, the
// zeroed struct gives 0, which matches none of the expected modes.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(DiscoveryTest, EntriesArePrivateFilesUnderTheRuntimeFolderUntilWithdrawn) {
    testing::RuntimeFolderScope runtime;
    auto folder = DiscoveryFolder::forServiceType("kestrix-orvane");
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder->path(), runtime.path() / "orvane-peer" / "kestrix-orvane");
    EXPECT_EQ(modeOf(runtime.path() / "orvane-peer"), 0700u);
    EXPECT_EQ(modeOf(folder->path()), 0700u);

    DiscoveryEntry entry{"0123456789abcdef", "Anna's phone", 40123, ::getpid()};
    ASSERT_TRUE(folder->publish(entry).ok());
    EXPECT_EQ(modeOf(folder->path() / "0123456789abcdef.json"), 0600u);
    auto listed = folder->entries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].displayName, "Anna's phone");
    EXPECT_EQ(listed[0].port, 40123);
    EXPECT_EQ(listed[0].pid, ::getpid());

    folder->withdraw(entry.id);
    EXPECT_TRUE(folder->entries().empty());
    // An empty listing could also mean a file that was merely passed over, so this looks at the
    // directory itself.
    EXPECT_TRUE(std::filesystem::is_empty(folder->path()));
}

// Two publishers of one entry at once (an advertiser started again beside its old self) and a
// reader listing all the while: every listing sees the entry whole, and nothing is left behind.
TEST(DiscoveryTest, TwoPublishersOfOneEntryNeverLeaveAHalfFile) {
    testing::RuntimeFolderScope runtime;
    auto folder = DiscoveryFolder::forServiceType("kestrix-orvane");
    ASSERT_TRUE(folder.ok());
    const DiscoveryEntry first{"0123456789abcdef", "Anna's phone", 40123, ::getpid()};
    // Published before the threads start, so that even the first listing must find exactly one
    // entry.
    ASSERT_TRUE(folder->publish(first).ok());
    std::atomic<bool> failed{false};
    auto publisher = [&](int port) {
        for (int i = 0; i < 300; ++i) {
            // Only the port differs between the publishers, so the reader's check of count and
            // name holds whichever of them wrote last.
            DiscoveryEntry entry = first;
            entry.port = port;
            if (!folder->publish(entry).ok()) failed = true;
        }
    };
    std::thread one(publisher, 40001);
    std::thread two(publisher, 40002);
    // Misses are counted and judged after the joins: leaving the test early from the loop would
    // destroy running threads, which ends the program.
    size_t unseen = 0;
    for (int i = 0; i < 300; ++i) {
        const auto listed = folder->entries();
        if (listed.size() != 1 || listed[0].displayName != "Anna's phone") ++unseen;
    }
    one.join();
    two.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(unseen, 0u);
    // Reads the directory directly, because entries() skips names without the .json ending and
    // would hide a temporary file left behind.
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder->path())) {
        names.push_back(item.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"0123456789abcdef.json"});
}

TEST(DiscoveryTest, EndedProcessesAndMalformedFilesAreNotListed) {
    testing::RuntimeFolderScope runtime;
    auto folder = DiscoveryFolder::forServiceType("kestrix-orvane");
    ASSERT_TRUE(folder.ok());
    // Yields a process id that has surely ended. Without the waitpid the child would remain as a
    // zombie, for which kill with signal 0 still succeeds.
    pid_t ended = ::fork();
    // _exit leaves without running the exit handlers copied from the test process.
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // publish does not look at the process id, so an entry of an ended process can be written;
    // entries() sorts it out.
    ASSERT_TRUE(folder->publish({"00000000000000aa", "Gone", 40000, ended}).ok());
    ASSERT_TRUE(folder->publish({"00000000000000bb", "Here", 40001, ::getpid()}).ok());
    // A file whose name does not match its identifier, and one that is not JSON.
    std::ofstream(folder->path() / "00000000000000cc.json")
        << R"({"id":"00000000000000dd","displayName":"x","port":1,"pid":)" << ::getpid() << "}";
    std::ofstream(folder->path() / "00000000000000ee.json") << "not json";
    EXPECT_FALSE(folder->publish({"../escape", "x", 1, ::getpid()}).ok());

    auto listed = folder->entries();
    // Of the four files only "bb" is listed: "aa" has no running process, "cc" holds another
    // identifier and "ee" does not parse. Only "aa" is deleted for it.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].displayName, "Here");
    EXPECT_FALSE(std::filesystem::exists(folder->path() / "00000000000000aa.json"));
}

TEST(DiscoveryTest, AFolderOthersMayEnterIsRefused) {
    testing::RuntimeFolderScope runtime;
    // The first call makes the folder with mode 0700. The second finds it at 0755 and refuses it
    // instead of setting the mode back.
    ASSERT_TRUE(DiscoveryFolder::forServiceType("kestrix-orvane").ok());
    ::chmod((runtime.path() / "orvane-peer" / "kestrix-orvane").c_str(), 0755);
    EXPECT_FALSE(DiscoveryFolder::forServiceType("kestrix-orvane").ok());
}

TEST(DiscoveryTest, TheWatcherHearsANewEntryAtOnce) {
    testing::RuntimeFolderScope runtime;
    auto folder = DiscoveryFolder::forServiceType("kestrix-orvane");
    ASSERT_TRUE(folder.ok());
    std::atomic<int> calls{0};
    fnd::testing::Gate appeared, gone;
    const DiscoveryFolder& watched = folder.value();
    // Declared after the gates and the folder, so it is destroyed first and its thread has ended
    // before the things its callback uses go away.
    DiscoveryWatcher watcher(folder->path(), [&] {
        ++calls;
        (watched.entries().empty() ? gone : appeared).open();
    });
    // Waiting here makes sure the first call saw an empty folder; otherwise that call, and not an
    // event, might open the other gate.
    EXPECT_TRUE(gone.wait());  // the first call, at the start
    ASSERT_TRUE(folder->publish({"00000000000000aa", "New", 40000, ::getpid()}).ok());
    // One second is less than the two-second re-read, so inotify must have brought the news.
    EXPECT_TRUE(appeared.wait(1.0));  // well before the periodic re-read
}

}  // namespace
}  // namespace mc
