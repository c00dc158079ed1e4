/*
 * Runs the file services against real files in a sandbox and checks both what they answer and what
 * they leave on disk. The fixture's helpers set up a known starting state of bytes, mode and
 * protection class, a test calls the service, and the outcome is read back through helpers that do
 * not use that service. Most expectations on modes and classes go through one text form, "class
 * mode", so a single comparison covers both. Data availability is switched through a static call
 * rather than a file, so the test that changes it has to put it back. The name tests at the end
 * work on strings alone and need no sandbox.
 */
#include "app/core/foundation/files/OVFilesUtils.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNone = fnd::kFileProtectionNone;
constexpr const char* kComplete = fnd::kFileProtectionComplete;

class OVFilesUtilsTest : public fnd::testing::SandboxTest {
protected:
    fnd::FileManager& manager() { return fnd::FileManager::defaultManager(); }

    // Leaves exactly `content` at `path`, creating missing folders and truncating a file already
    // there. The mode is explicit so that expectations do not depend on the umask.
    fs::path makeFile(const fs::path& path, const std::string& content = "x",
                      unsigned permissions = 0644) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        // The temporary stream is closed by the end of the statement above, so the bytes are
        // written before the mode changes. Setting a mode such as 0400 first could stop the file
        // from being opened for writing.
        fs::permissions(path, static_cast<fs::perms>(permissions));
        return path;
    }
    // Only the last folder gets `permissions`; parents made on the way keep the default mode. An
    // existing folder is kept with its contents and has just its mode reset.
    fs::path makeFolder(const fs::path& path, unsigned permissions = 0755) {
        fs::create_directories(path);
        fs::permissions(path, static_cast<fs::perms>(permissions));
        return path;
    }
    // ASSERT_TRUE returns from the function it stands in, so a failure here is recorded and ends
    // this helper while the calling test goes on.
    void setProtection(const fs::path& path, const char* protection) {
        ASSERT_TRUE(manager().setAttributes(path, std::string(protection), std::nullopt).ok());
    }
    // "protection permissions", e.g. "NSFileProtectionNone 600".
    std::string state(const fs::path& path) {
        auto attributes = manager().attributesOfItem(path);
        if (!attributes) {
            return "unreadable";
        }
        // "%o" prints no leading zero, so 0600 reads "600". Eight bytes hold seven octal digits
        // and the terminator. An item without a class shows "(null)", which keeps it apart from
        // one explicitly set to none.
        char permissions[8];
        std::snprintf(permissions, sizeof permissions, "%o", attributes->permissions);
        return attributes->protection.value_or("(null)") + " " + permissions;
    }
    // A file that cannot be opened also reads as "", the same as an empty one.
    std::string content(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path documents() const { return fnd::Sandbox::documents(); }
};

TEST_F(OVFilesUtilsTest, ExistenceTellsFilesFromFolders) {
    const fs::path file = makeFile(documents() / "a.csv");
    const fs::path folder = makeFolder(documents() / "folder");
    // A missing path answers false to both questions, so neither function is the negation of the
    // other.
    const fs::path missing = documents() / "missing";
    EXPECT_TRUE(OVFilesUtils::isFileExistsAtPath(file));
    EXPECT_FALSE(OVFilesUtils::isDirectoryExistsAtPath(file));
    EXPECT_FALSE(OVFilesUtils::isFileExistsAtPath(folder));
    EXPECT_TRUE(OVFilesUtils::isDirectoryExistsAtPath(folder));
    EXPECT_FALSE(OVFilesUtils::isFileExistsAtPath(missing));
    EXPECT_FALSE(OVFilesUtils::isDirectoryExistsAtPath(missing));
    EXPECT_FALSE(OVFilesUtils::isFileExistsAtPath(""));
}

TEST_F(OVFilesUtilsTest, ProtectedMeansAClassOtherThanNone) {
    // Never given a class, unlike the next file, which is explicitly set to none: two different
    // states that must both count as unprotected.
    const fs::path plain = makeFile(documents() / "plain.sql");
    const fs::path none = makeFile(documents() / "none.sql");
    const fs::path complete = makeFile(documents() / "complete.sql");
    setProtection(none, kNone);
    setProtection(complete, kComplete);
    EXPECT_FALSE(OVFilesUtils::isProtectedItemAtPath(plain));
    EXPECT_FALSE(OVFilesUtils::isProtectedItemAtPath(none));
    EXPECT_TRUE(OVFilesUtils::isProtectedItemAtPath(complete));
    EXPECT_FALSE(OVFilesUtils::isProtectedItemAtPath(documents() / "missing.sql"));
    EXPECT_FALSE(OVFilesUtils::isProtectedItemAtPath(""));
}

TEST_F(OVFilesUtilsTest, FixMakesFileAndItsFolderPrivateWithProtectionNone) {
    struct Case {
        const char* what;
        unsigned permissions;
        const char* protection;  // null: never set
    };
    // The wrong mode and the wrong class occur separately and together, so a fix that looked at
    // only one of them would fail a case. The last row has the right mode already and needs only
    // its class changed.
    const Case cases[] = {
        {"readable by all", 0644, nullptr},
        {"read-only", 0400, kNone},
        {"world writable", 0666, kComplete},
        {"protected but private", 0600, kComplete},
    };
    for (const auto& c : cases) {
        // Made on its own so that its mode is exactly 0755; as a mere parent of "inner" it would
        // depend on the umask, and the check below could not tell whether the fix had touched it.
        const fs::path grandparent = makeFolder(documents() / "outer", 0755);
        const fs::path folder = makeFolder(grandparent / "inner", 0755);
        const fs::path file = makeFile(folder / "database.sql", "x", c.permissions);
        if (c.protection) {
            setProtection(file, c.protection);
        }
        EXPECT_TRUE(OVFilesUtils::fixProtectionAndPermissionAtPath(file)) << c.what;
        EXPECT_EQ(state(file), "NSFileProtectionNone 600") << c.what;
        EXPECT_EQ(state(folder), "NSFileProtectionNone 700") << c.what;
        // The fix stops at the file's own folder.
        EXPECT_EQ(state(grandparent), "(null) 755") << c.what;
        // The cases share one path. Without this, the next round would find "inner" still carrying
        // class none, since makeFolder resets only the mode, and its folder check would start out
        // half met.
        fs::remove_all(grandparent);
    }
}

TEST_F(OVFilesUtilsTest, FixLeavesPrivateItemsAndMissingPathsAlone) {
    const fs::path folder = makeFolder(documents() / "themes", 0700);
    const fs::path file = makeFile(folder / "theme.plist", "x", 0600);
    setProtection(folder, kNone);
    setProtection(file, kNone);
    // Rewriting or replacing the file would move this time, while a change of mode alone would
    // not, so the comparison shows that the contents were left in place.
    const auto before = fs::last_write_time(file);
    EXPECT_TRUE(OVFilesUtils::fixProtectionAndPermissionAtPath(file));
    EXPECT_EQ(state(file), "NSFileProtectionNone 600");
    EXPECT_EQ(fs::last_write_time(file), before);

    // The parent is missing too. Fixing a file starts with its folder, and that step must not
    // create one.
    const fs::path missing = documents() / "missing" / "file.sql";
    EXPECT_TRUE(OVFilesUtils::fixProtectionAndPermissionAtPath(missing));
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    EXPECT_TRUE(OVFilesUtils::fixProtectionAndPermissionAtPath(""));
}

TEST_F(OVFilesUtilsTest, CreateFileWithFixProtectionMakesAPrivateFolder) {
    const fs::path created = documents() / "deep" / "er" / "folder";
    EXPECT_TRUE(OVFilesUtils::createFileWithFixProtection(created));
    EXPECT_TRUE(OVFilesUtils::isDirectoryExistsAtPath(created));
    EXPECT_EQ(state(created), "NSFileProtectionNone 700");

    // A file already at the path is accepted instead of a folder: its bytes stay, and only its
    // class and mode change.
    const fs::path existing = makeFile(documents() / "existing.sql", "keep", 0644);
    EXPECT_TRUE(OVFilesUtils::createFileWithFixProtection(existing));
    EXPECT_EQ(content(existing), "keep");
    EXPECT_EQ(state(existing), "NSFileProtectionNone 600");

    // A regular file stands where a parent folder is needed, so no folder can be made below it and
    // the call has to answer false.
    const fs::path underFile = existing / "child";
    EXPECT_FALSE(OVFilesUtils::createFileWithFixProtection(underFile));
}

TEST_F(OVFilesUtilsTest, CreateFileAtURLMakesAnEmptyFileAndItsFolders) {
    const fs::path file = documents() / "backups" / "new" / "profile.back";
    ASSERT_TRUE(OVFilesUtils::createFileAtURL(file).ok());
    EXPECT_EQ(content(file), "");
    EXPECT_EQ(state(file), "NSFileProtectionNone 600");

    std::ofstream(file) << "old content";
    ASSERT_TRUE(OVFilesUtils::createFileAtURL(file).ok());
    EXPECT_EQ(content(file), "");

    // The folder cannot be made: the platform's error is handed on.
    const fs::path blocker = makeFile(documents() / "blocker");
    // Making the folder "blocker/x" fails first because "blocker" is a file, so the error comes
    // from the folder step and not from creating the file.
    fnd::Status underFile = OVFilesUtils::createFileAtURL(blocker / "x" / "file");
    ASSERT_FALSE(underFile.ok());
    EXPECT_EQ(underFile.error().domain, fnd::kFileErrorDomain);

    // The file cannot be made: a fixed error of the URL domain.
    const fs::path folder = makeFolder(documents() / "taken");
    // Here the parent exists and the folder step passes; the failure comes from a folder standing
    // at the file's own path.
    fnd::Status onFolder = OVFilesUtils::createFileAtURL(folder);
    ASSERT_FALSE(onFolder.ok());
    EXPECT_EQ(onFolder.error().domain, "NSURLErrorDomain");
    EXPECT_EQ(onFolder.error().code, -3000);
    EXPECT_EQ(onFolder.error().localizedDescription(), "The file cannot be created");
}

TEST_F(OVFilesUtilsTest, TemporaryDirectoryStaysInsideTheTemporaryFolder) {
    auto made = OVFilesUtils::URLForTemporaryDirectoryWithPathComponent("backup/work");
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(*made, fnd::Sandbox::temporary() / "backup" / "work");
    EXPECT_TRUE(OVFilesUtils::isDirectoryExistsAtPath(*made));
    // Asking again for a folder that exists succeeds, so callers need not remove it between uses.
    EXPECT_TRUE(OVFilesUtils::URLForTemporaryDirectoryWithPathComponent("backup/work").ok());

    // "" and "." would name the temporary folder itself. "a/../../escape" looks as if it starts
    // inside but reduces to "../escape". "/escape" is absolute, and joining an absolute path to a
    // std::filesystem::path discards the left side.
    for (const char* name : {"", "../escape", "a/../../escape", "/escape", "."}) {
        auto refused = OVFilesUtils::URLForTemporaryDirectoryWithPathComponent(name);
        EXPECT_FALSE(refused.ok()) << name;
    }
    // A refusal must also come before anything is created, so the places outside are checked as
    // well as the result.
    EXPECT_FALSE(fs::exists(root() / "escape"));
    EXPECT_FALSE(fs::exists("/escape"));
}

TEST_F(OVFilesUtilsTest, WellKnownLocations) {
    const std::string bundleId = fnd::Bundle::mainBundle().bundleIdentifier();
    EXPECT_EQ(OVFilesUtils::applicationSupportDirectory(), fnd::Sandbox::applicationSupport());
    EXPECT_EQ(OVFilesUtils::userDefaultsPath(),
              fnd::Sandbox::applicationSupport() / bundleId / ".userDefaults.plist");

    // With the folder gone, the call has to create it rather than merely find it.
    fs::remove_all(documents());
    auto backups = OVFilesUtils::backupStorageDirectoryWithError();
    ASSERT_TRUE(backups.ok());
    EXPECT_EQ(*backups, documents());
    EXPECT_TRUE(OVFilesUtils::isDirectoryExistsAtPath(documents()));
}

TEST_F(OVFilesUtilsTest, UserDefaultsUnavailableOnlyWhenProtectedAndLocked) {
    const fs::path settings = makeFile(OVFilesUtils::userDefaultsPath());
    struct Case {
        const char* protection;
        bool dataAvailable;
        bool expected;
    };
    // The second and third rows each change one condition of the first, showing that it takes both
    // the protected class and the locked data to make the settings unavailable.
    const Case cases[] = {
        {kComplete, false, false},
        {kComplete, true, true},
        {kNone, false, true},
    };
    for (const auto& c : cases) {
        setProtection(settings, c.protection);
        fnd::ProtectedData::setAvailable(c.dataAvailable);
        EXPECT_EQ(OVFilesUtils::isUserDefaultsAvailable(), c.expected)
            << c.protection << " " << c.dataAvailable;
    }
    // The switch is static and would outlast this test, leaving later ones in the same process
    // with locked data. The loop uses EXPECT, which does not return, so a failed case still
    // reaches this line.
    fnd::ProtectedData::setAvailable(true);
}

TEST_F(OVFilesUtilsTest, CopyIndexSkipsTakenFileNames) {
    const fs::path folder = makeFolder(documents() / "exports");
    makeFile(folder / "report.csv");
    makeFile(folder / "report (1).csv");
    makeFile(folder / "README");
    makeFolder(folder / "notes.txt");
    makeFile(folder / "data.csv");
    makeFolder(folder / "data (1).csv");

    struct Case {
        const char* given;
        const char* expected;
    };
    // For "report.csv" both the name and "report (1).csv" are taken by files, which gives "report
    // (2).csv". "README" has no extension, so its index goes at the very end.
    const Case cases[] = {
        {"report.csv", "report (2).csv"}, {"free.csv", "free.csv"},
        {"README", "README (1)"},         {"notes.txt", "notes.txt"},  // a folder is no collision
        {"data.csv", "data (1).csv"},  // nor is a folder with the candidate's name
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OVFilesUtils::appendCopyIndexIfNeededToFilePath(folder / c.given),
                  folder / c.expected)
            << c.given;
    }
}

TEST_F(OVFilesUtilsTest, CopyResolvesCollisionsWhenAsked) {
    const fs::path source = makeFile(root() / "inbox" / "statement.ofx", "new");
    const fs::path destination = makeFile(documents() / "statement.ofx", "old");

    // The result is the file name alone, not a path, so the caller has to join it to the
    // destination's folder.
    auto resolved = OVFilesUtils::copyItemAtURL(source, destination, true);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(*resolved, "statement (1).ofx");
    EXPECT_EQ(content(documents() / "statement (1).ofx"), "new");
    EXPECT_EQ(content(destination), "old");

    auto refused = OVFilesUtils::copyItemAtURL(source, destination, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(content(destination), "old");

    // The destination is free, so no index is added and "none.ofx" is the name that must not
    // appear after the failed copy.
    auto missing =
        OVFilesUtils::copyItemAtURL(root() / "inbox" / "none.ofx", documents() / "none.ofx", true);
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(fs::exists(documents() / "none.ofx"));
}

TEST_F(OVFilesUtilsTest, CleanUpRemovesLeftoversAndNeverFollowsLinks) {
    const fs::path tmp = fnd::Sandbox::temporary();
    const fs::path outside = makeFolder(root() / "outside");
    const fs::path outsideFile = makeFile(outside / "target.back", "keep");
    const fs::path outsideFolder = makeFolder(outside / "folder");
    // Its extension matches the clean-up rule, so it would disappear if the walk went through
    // "folderlink".
    makeFile(outsideFolder / "victim.back", "keep");

    makeFile(tmp / "x.BACK");
    makeFile(tmp / "photo.jpeg");
    makeFile(tmp / "photo.jpg");
    // "profile.sql" matches no rule itself; it goes because the whole "backuper" folder is
    // removed. "BackUper.zip" below shows that the name is matched without its extension and in
    // any letter case.
    makeFile(tmp / "backuper" / "inner" / "profile.sql");
    makeFile(tmp / "BackUper.zip");
    // Only the matching file goes: "nested" stays although it ends up empty.
    makeFile(tmp / "work" / "nested" / "old.back");
    makeFile(tmp / "work" / "keep.txt");
    fs::create_symlink(outsideFile, tmp / "link.back");
    fs::create_directory_symlink(outsideFolder, tmp / "folderlink");

    OVFilesUtils::cleanTemporaryDirectoryOfAppFiles();

    for (const char* gone : {"x.BACK", "photo.jpeg", "backuper", "BackUper.zip",
                             "work/nested/old.back", "link.back"}) {
        // symlink_status looks at the entry itself, so the answer for a link does not depend on
        // whether its target still exists.
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / gone))) << gone;
    }
    for (const char* kept : {"photo.jpg", "work/keep.txt", "work/nested", "folderlink"}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(tmp / kept))) << kept;
    }
    EXPECT_EQ(content(outsideFile), "keep");
    EXPECT_EQ(content(outsideFolder / "victim.back"), "keep");
}

// The name an opened file arrives under, and that name made safe as its copy is named.
TEST(OVFilesUtilsOpenedNameTest, NamesOfOpenedFiles) {
    struct Case {
        std::string url;
        std::string name;
        std::string safe;
    };
    const std::string longStem(250, 'a');
    // The path is split before its escapes are decoded, so "..%2F..%2Fprofile.back" is one
    // component. Decoded it is "../../profile.back"; its separators become "_", giving
    // ".._.._profile.back", and dropping the leading dots leaves "_.._profile.back". The long name
    // has 254 bytes and is cut to 200: 196 of the stem plus ".csv".
    const std::vector<Case> cases = {
        {"file:///inbox/statement.ofx", "statement.ofx", "statement.ofx"},
        {"file:///inbox/My%20bank.csv", "My bank.csv", "My bank.csv"},
        {"file:///inbox/folder/", "folder", "folder"},
        {"file:///inbox/..%2F..%2Fprofile.back", "../../profile.back", "_.._profile.back"},
        {"file:///inbox/.hidden.csv", ".hidden.csv", "hidden.csv"},
        {"file:///inbox/a%0Ab.csv", "a\nb.csv", "a_b.csv"},
        {"file:///inbox/..", "..", "Imported file"},
        {"file:///inbox/" + longStem + ".csv", longStem + ".csv", std::string(196, 'a') + ".csv"},
        {"", "", "Imported file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string name = OVFilesUtils::openedFileName(c.url);
        EXPECT_EQ(name, c.name);
        // The decoded name from the first call is passed on, the same order in which
        // copyOpenedFile names its copy when no extension is given.
        EXPECT_EQ(OVFilesUtils::safeOpenedFileName(name), c.safe);
    }
}

}  // namespace
}  // namespace orv
