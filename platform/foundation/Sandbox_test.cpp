/*
 * Checks the data-folder and protected-data code against real folders and the default notification
 * center: how the root is chosen, that its folders come out with mode 0700, which paths count as
 * inside it, and what observers see when availability changes. The root, ORVANE_HOME, the umask,
 * the current folder and the availability flag belong to the whole process, so tests that touch
 * the variable, the umask or the current folder put them back. Tests that need a ready root derive
 * from SandboxTest, while the setRoot tests make their own under a TemporaryFolder.
 */
#include "platform/foundation/Sandbox.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask 07777
// keeps the set-id and sticky bits, so a comparison with 0700 fails on those too.
unsigned folderMode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sets or clears ORVANE_HOME for one scope.
class ScopedHome {
public:
    // An absent value removes the variable, while "" sets it to an empty text. resolveRoot treats
    // both as not given, and the table below covers both.
    explicit ScopedHome(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("ORVANE_HOME")) {
            // Copied into a string at once, because the setenv below may invalidate the pointer
            // getenv returned.
            saved_ = old;
        }
        if (value) {
            ::setenv("ORVANE_HOME", value->c_str(), 1);
        } else {
            ::unsetenv("ORVANE_HOME");
        }
    }
    ~ScopedHome() {
        if (saved_) {
            ::setenv("ORVANE_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("ORVANE_HOME");
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST(SandboxResolveRoot, CommandLineThenEnvironmentThenDefault) {
    struct Case {
        std::vector<const char*> args;
        std::optional<std::string> home;
        fs::path expected;
    };
    // The option matches whole or with '=' at index 6. --database has 'b' there, so it is passed
    // over and /x is not taken as its folder.
    const Case cases[] = {
        {{"orvane", "--data", "/srv/a"}, "/env/home", "/srv/a"},
        {{"orvane", "--data=/srv/b"}, "/env/home", "/srv/b"},
        {{"orvane", "-v", "--data", "rel/c", "--other"}, std::nullopt, "rel/c"},
        {{"orvane"}, "/env/home", "/env/home"},
        // An option without its folder is ignored rather than taken as "".
        {{"orvane", "--data"}, "/env/home", "/env/home"},
        {{"orvane", "--data="}, std::nullopt, fs::path(".") / "orvane-data"},
        {{"orvane", "--database", "/x"}, "", fs::path(".") / "orvane-data"},
        {{"orvane"}, std::nullopt, fs::path(".") / "orvane-data"},
    };
    for (const Case& c : cases) {
        ScopedHome home(c.home);
        EXPECT_EQ(Sandbox::resolveRoot(static_cast<int>(c.args.size()), c.args.data()), c.expected)
            << c.args.back();
    }
}

TEST(SandboxSetRoot, CreatesPrivateFolders) {
    testing::TemporaryFolder folder;
    const fs::path root = folder.path() / "fresh" / "data";
    ::mode_t old = ::umask(0);  // the folders must be private whatever the umask
    // The trailing separator must be gone from root() afterwards. Neither "fresh" nor "data"
    // exists yet, so a plain mkdir fails with ENOENT and create_directories does the work; under
    // umask 0 it is the chmod after it that brings the root to 0700.
    Sandbox::setRoot(root / "");
    ::umask(old);

    EXPECT_EQ(Sandbox::root(), root);
    EXPECT_EQ(Sandbox::documents(), root / "Documents");
    EXPECT_EQ(Sandbox::applicationSupport(), root / "Library" / "Application Support");
    EXPECT_EQ(Sandbox::caches(), root / "Library" / "Caches");
    EXPECT_EQ(Sandbox::temporary(), root / "tmp");
    for (const fs::path& dir :
         {root, Sandbox::documents(), Sandbox::library(), Sandbox::applicationSupport(),
          Sandbox::caches(), Sandbox::temporary()}) {
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        EXPECT_EQ(folderMode(dir), 0700u) << dir;
    }
}

TEST(SandboxSetRoot, ReferencesStayValidAcrossRoots) {
    testing::TemporaryFolder folder;
    Sandbox::setRoot(folder.path() / "one");
    // Held as a reference on purpose: a copy would compare equal below even if the second setRoot
    // had destroyed the first path.
    const fs::path& first = Sandbox::root();
    Sandbox::setRoot(folder.path() / "two");
    EXPECT_EQ(first, folder.path() / "one");
    EXPECT_EQ(Sandbox::root(), folder.path() / "two");
}

class SandboxFolders : public testing::SandboxTest {};

TEST_F(SandboxFolders, AppGroupContainerIsCreatedPrivately) {
    const fs::path container = Sandbox::appGroupContainer("group.com.kestrix.Orvane");
    EXPECT_EQ(container, root() / "AppGroups" / "group.com.kestrix.Orvane");
    ASSERT_TRUE(fs::is_directory(container));
    EXPECT_EQ(folderMode(container), 0700u);
    // The parent is made by the same call, one component at a time, so it has to be private as
    // well.
    EXPECT_EQ(folderMode(root() / "AppGroups"), 0700u);
}

TEST_F(SandboxFolders, AppGroupIdThatCouldEscapeIsRejected) {
    for (const char* id : {"", ".", "..", "../outside", "a/../../b", "/etc", "a/b", "group..x",
                           "..\\x", "bad\nid"}) {
        EXPECT_TRUE(Sandbox::appGroupContainer(id).empty()) << id;
    }
    EXPECT_FALSE(fs::exists(root().parent_path() / "outside"));
    // Had "a/b" been accepted, this folder would have been made on the way to the inner one.
    EXPECT_FALSE(fs::exists(root() / "AppGroups" / "a"));
}

TEST_F(SandboxFolders, ContainsIsLexical) {
    // Points at the file system root, so following it would put the last case outside.
    fs::create_directory_symlink("/", root() / "Documents" / "link");
    struct Case {
        fs::path path;
        bool inside;
    };
    // The "-sibling" path starts with the root's text, so a string prefix check would let it in;
    // comparing whole components tells it apart.
    const Case cases[] = {
        {root(), true},
        {root() / "Documents" / "file.txt", true},
        {root() / "tmp" / ".." / "Documents", true},
        {root() / "." / "Library" / "", true},
        {root() / "Documents" / ".." / ".." / "elsewhere", false},
        {root() / "..", false},
        {fs::path(root().string() + "-sibling") / "x", false},
        {root().parent_path(), false},
        {"/etc/passwd", false},
        {"", false},
        // Symbolic links are not followed: the link lies inside.
        {root() / "Documents" / "link" / "etc", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sandbox::contains(c.path), c.inside) << c.path;
    }
}

TEST_F(SandboxFolders, ContainsResolvesRelativePathsAgainstTheCurrentFolder) {
    const fs::path saved = fs::current_path();
    fs::current_path(root() / "Documents");
    EXPECT_TRUE(Sandbox::contains("notes.txt"));
    EXPECT_TRUE(Sandbox::contains("../tmp/x"));
    EXPECT_FALSE(Sandbox::contains("../../x"));
    fs::current_path(saved);
}

// The flag drops only after the "will" post and rises before the "did" post, so both observers
// read true. Four calls give two transitions and two posts.
TEST(ProtectedDataState, TransitionsPostOnceWithTheStateObserversExpect) {
    ASSERT_TRUE(ProtectedData::isAvailable());
    std::vector<std::pair<std::string, bool>> seen;  // name, availability during the post
    auto& center = NotificationCenter::defaultCenter();
    auto did = center.addObserver(
        kProtectedDataDidBecomeAvailableNotification,
        [&](const Notification& n) { seen.emplace_back(n.name, ProtectedData::isAvailable()); });
    auto will = center.addObserver(
        kProtectedDataWillBecomeUnavailableNotification,
        [&](const Notification& n) { seen.emplace_back(n.name, ProtectedData::isAvailable()); });

    ProtectedData::setAvailable(true);  // no change: nothing posted
    ProtectedData::setAvailable(false);
    ProtectedData::setAvailable(false);
    EXPECT_FALSE(ProtectedData::isAvailable());
    ProtectedData::setAvailable(true);
    EXPECT_TRUE(ProtectedData::isAvailable());

    // The observers capture `seen` by reference and must be gone before it goes out of scope.
    center.removeObserver(did);
    center.removeObserver(will);
    const std::vector<std::pair<std::string, bool>> expected = {
        {kProtectedDataWillBecomeUnavailableNotification, true},
        {kProtectedDataDidBecomeAvailableNotification, true},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace fnd
