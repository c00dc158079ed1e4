/*
 * Exercises the file manager on real files below the sandbox's root(), mostly in its Documents
 * folder. Set-up goes through write() and outcomes are read back through read(), itemMode() or the
 * manager's own queries, so a change made by one call is confirmed by a separate one. The tests
 * cover error codes and their details, private permission bits, atomic replacement, listing order,
 * and protection classes that must follow an item when it is moved, copied or removed. Steps
 * inside a test build on each other, so their order matters.
 */
#include "platform/foundation/FileManager.h"

#include <cerrno>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type bits and keeps the permission bits. If lstat fails, the expectation is recorded
// and the zeroed struct makes the result 0.
unsigned itemMode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class FileManagerTest : public testing::SandboxTest {
protected:
    FileManager& fm = FileManager::defaultManager();

    fs::path docs(const std::string& name) const { return root() / "Documents" / name; }

    // A failed assertion here returns from this helper only; the calling test is marked failed but
    // runs on.
    void write(const fs::path& path, const std::string& text) {
        ASSERT_TRUE(fm.createFile(path, Data::fromString(text)));
    }

    // An error becomes text instead of stopping the test, so a comparison that fails shows the
    // code: a missing file reads as "<error 260>".
    std::string read(const fs::path& path) const {
        Result<Data> data = fm.contentsOfFile(path);
        return data ? data->toString() : "<error " + std::to_string(data.error().code) + ">";
    }
};

TEST_F(FileManagerTest, FailuresGiveThePlatformCodes) {
    const fs::path missing = docs("missing.txt");
    const fs::path inMissingFolder = docs("nowhere") / "file.txt";
    write(docs("present.txt"), "x");
    // Each call is stored as a function and runs only when the loop reaches it. The path is the
    // one the error must name, which is not always the first argument: copying a folder into
    // itself names the destination.
    struct Case {
        const char* operation;
        std::function<Error()> run;
        int64_t code;
        fs::path path;
    };
    // Generic because the calls return results of different types. A success turns into a default
    // Error, so a case that wrongly succeeds goes through the same checks as the others.
    auto errorOf = [](const auto& result) { return result.ok() ? Error() : result.error(); };
    // The same missing path gives 260 when it is read, listed or copied, but 4 when it is removed,
    // moved or given attributes. A target inside a missing folder also gives 4, and the error
    // names the target, not the folder.
    const Case cases[] = {
        {"contentsOfFile", [&] { return errorOf(fm.contentsOfFile(missing)); }, 260, missing},
        {"attributesOfItem", [&] { return errorOf(fm.attributesOfItem(missing)); }, 260, missing},
        {"contentsOfDirectory", [&] { return errorOf(fm.contentsOfDirectory(missing)); }, 260,
         missing},
        {"copyItem", [&] { return errorOf(fm.copyItem(missing, docs("copy"))); }, 260, missing},
        {"removeItem", [&] { return errorOf(fm.removeItem(missing)); }, 4, missing},
        {"moveItem", [&] { return errorOf(fm.moveItem(missing, docs("moved"))); }, 4, missing},
        {"setAttributes",
         [&] { return errorOf(fm.setAttributes(missing, kFileProtectionComplete, 0600u)); }, 4,
         missing},
        {"writeAtomically",
         [&] { return errorOf(fm.writeAtomically(inMissingFolder, Data::fromString("x"))); }, 4,
         inMissingFolder},
        {"createDirectory", [&] { return errorOf(fm.createDirectory(inMissingFolder, false)); }, 4,
         inMissingFolder},
        {"createDirectory existing",
         [&] { return errorOf(fm.createDirectory(docs("present.txt"), false)); }, 516,
         docs("present.txt")},
        {"copyItem onto existing",
         [&] { return errorOf(fm.copyItem(docs("present.txt"), docs("present.txt"))); }, 516,
         docs("present.txt")},
        {"copyItem into itself",
         [&] { return errorOf(fm.copyItem(root() / "Documents", docs("inner"))); }, 512,
         docs("inner")},
        {"contentsOfFile of a folder",
         [&] { return errorOf(fm.contentsOfFile(root() / "Documents")); }, 256,
         root() / "Documents"},
    };
    for (const Case& c : cases) {
        const Error error = c.run();
        EXPECT_EQ(error.domain, kFileErrorDomain) << c.operation;
        EXPECT_EQ(error.code, c.code) << c.operation;
        const Value info(error.userInfo);
        // Compared as text, so the error has to carry the path just as the caller wrote it.
        EXPECT_EQ(info["NSFilePath"].stringOr(""), c.path.string()) << c.operation;
        EXPECT_FALSE(info[kLocalizedDescriptionKey].stringOr("").empty()) << c.operation;
    }

    // The system's errno travels as the underlying error.
    const Error missingFile = errorOf(fm.contentsOfFile(missing));
    // Must hold before the next lines dereference the pointer.
    ASSERT_NE(missingFile.underlyingError(), nullptr);
    EXPECT_EQ(missingFile.underlyingError()->domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(missingFile.underlyingError()->code, ENOENT);
}

// A move never overwrites: with both names taken it fails with 516, and each file still has its
// own text afterwards.
TEST_F(FileManagerTest, MoveOntoAnExistingItemFailsAndChangesNothing) {
    write(docs("a"), "first");
    write(docs("b"), "second");
    Status moved = fm.moveItem(docs("a"), docs("b"));
    // Stops the test if the move succeeded, since error() is read next.
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, 516);
    EXPECT_EQ(read(docs("a")), "first");
    EXPECT_EQ(read(docs("b")), "second");
}

TEST_F(FileManagerTest, MovingAsideKeepsTheItemBesideUnderAStampedName) {
    write(docs("a.plist"), "broken");
    Result<std::filesystem::path> aside = fm.moveItemAside(docs("a.plist"), "unreadable");
    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->parent_path(), docs("a.plist").parent_path());
    // Only the prefix is compared because the stamp after the dash varies from run to run.
    EXPECT_TRUE(aside->filename().string().starts_with("a.plist.unreadable-"));
    EXPECT_FALSE(fm.fileExists(docs("a.plist")));
    EXPECT_EQ(read(*aside), "broken");
    // The first call took the item away, so the same request now has nothing to move and fails.
    EXPECT_FALSE(fm.moveItemAside(docs("a.plist"), "unreadable"));
}

// With a umask of 0 the system masks nothing out, so the private modes can come only from what the
// manager itself asks for or sets.
TEST_F(FileManagerTest, CreatedItemsArePrivateWhateverTheUmask) {
    ::mode_t old = ::umask(0);
    // The results are kept and asserted only after the umask is restored. An ASSERT here could
    // return early and leave the whole process with a umask of 0.
    Status made = fm.createDirectory(docs("x/y/z"), true);
    Status file = fm.createFile(docs("x/y/z/f.bin"), Data::fromString("data"));
    Status again = fm.createDirectory(docs("x/y"), true);  // existing: fine with intermediates
    ::umask(old);
    ASSERT_TRUE(made);
    ASSERT_TRUE(file);
    EXPECT_TRUE(again);
    // The folders made on the way to x/y/z must be as private as the last one.
    for (const char* dir : {"x", "x/y", "x/y/z"}) {
        EXPECT_EQ(itemMode(docs(dir)), kPrivateFolderPermissions) << dir;
    }
    EXPECT_EQ(itemMode(docs("x/y/z/f.bin")), kPrivateFilePermissions);

    bool isDirectory = false;
    EXPECT_TRUE(fm.fileExists(docs("x/y"), &isDirectory));
    EXPECT_TRUE(isDirectory);
    // The flag is still true from the folder check, so this also shows that the call writes false
    // for a plain file.
    EXPECT_TRUE(fm.fileExists(docs("x/y/z/f.bin"), &isDirectory));
    EXPECT_FALSE(isDirectory);
    EXPECT_FALSE(fm.fileExists(docs("x/nope")));
}

TEST_F(FileManagerTest, WriteAtomicallyReplacesKeepingModeAndLeavesNoTemporaryFile) {
    const fs::path file = docs("ledger.db");
    write(file, "old contents");
    // 0640 differs from the mode new files get, so the check after the replacement can tell a kept
    // mode from a fresh one.
    ASSERT_TRUE(fm.setAttributes(file, std::nullopt, 0640u));

    ASSERT_TRUE(fm.writeAtomically(file, Data::fromString("new")));
    EXPECT_EQ(read(file), "new");
    EXPECT_EQ(itemMode(file), 0640u);

    // There is no earlier file to take a mode from here, so the private default applies. Empty
    // data still creates a file.
    ASSERT_TRUE(fm.writeAtomically(docs("second"), Data()));
    EXPECT_EQ(read(docs("second")), "");
    EXPECT_EQ(itemMode(docs("second")), kPrivateFilePermissions);

    Result<std::vector<std::string>> names = fm.contentsOfDirectory(root() / "Documents");
    ASSERT_TRUE(names);
    // The exact list matters: a temporary file left by either write would show up as an extra
    // name.
    EXPECT_EQ(*names, (std::vector<std::string>{"ledger.db", "second"}));

    // A folder in the way is not replaced, and nothing is left behind.
    ASSERT_TRUE(fm.createDirectory(docs("folder"), false));
    EXPECT_FALSE(fm.writeAtomically(docs("folder"), Data::fromString("x")));
    // The three are ledger.db, second and folder; a fourth would be a leftover of the refused
    // write.
    EXPECT_EQ(fm.contentsOfDirectory(root() / "Documents")->size(), 3u);
}

TEST_F(FileManagerTest, ContentsOfDirectoryIsSortedByName) {
    for (const char* name : {"b", "a.txt", "C", "a", "_z"}) {
        write(docs(name), name);
    }
    Result<std::vector<std::string>> names = fm.contentsOfDirectory(root() / "Documents");
    ASSERT_TRUE(names);
    // The order is by character code and not alphabetical: capitals come before the underscore,
    // and that before small letters. A name that begins another, as "a" begins "a.txt", comes
    // first.
    EXPECT_EQ(*names, (std::vector<std::string>{"C", "_z", "a", "a.txt", "b"}));
}

TEST_F(FileManagerTest, AttributesReportSizeKindAndPermissions) {
    write(docs("f"), "12345");
    Result<FileAttributes> attributes = fm.attributesOfItem(docs("f"));
    ASSERT_TRUE(attributes);
    EXPECT_FALSE(attributes->isDirectory);
    EXPECT_EQ(attributes->size, 5u);
    EXPECT_EQ(attributes->permissions, 0600u);
    // A lower bound, since the exact time depends on when the file was written; a time left at 0
    // would fail it.
    EXPECT_GT(attributes->modificationDate.timeIntervalSince1970(), 1.6e9);
    EXPECT_FALSE(attributes->protection.has_value());

    fs::create_symlink(docs("f"), docs("link"));
    // The link is described itself and not followed, otherwise it would look like the plain file
    // it points to.
    attributes = fm.attributesOfItem(docs("link"));
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->isSymbolicLink);
}

TEST_F(FileManagerTest, ProtectionClassFollowsTheItem) {
    // An item that cannot be read gives "<missing>", which keeps it apart from an item without a
    // class. Without that, the nullopt checks below would also pass for items that do not exist.
    auto protectionOf = [&](const fs::path& path) -> std::optional<std::string> {
        Result<FileAttributes> attributes = fm.attributesOfItem(path);
        return attributes ? attributes->protection : std::optional<std::string>("<missing>");
    };
    ASSERT_TRUE(fm.createDirectory(docs("vault"), false, kFileProtectionComplete));
    ASSERT_TRUE(fm.createFile(docs("vault/inner"), Data::fromString("s"),
                              kFileProtectionCompleteUnlessOpen));
    write(docs("plain"), "p");
    EXPECT_EQ(protectionOf(docs("vault")), kFileProtectionComplete);
    EXPECT_EQ(protectionOf(docs("vault/inner")), kFileProtectionCompleteUnlessOpen);
    EXPECT_EQ(protectionOf(docs("plain")), std::nullopt);
    // The same item named through "." and ".." has the same entry.
    EXPECT_EQ(protectionOf(docs("./vault/../vault/inner")), kFileProtectionCompleteUnlessOpen);

    // Moving a folder carries the entries of everything inside it.
    ASSERT_TRUE(fm.moveItem(docs("vault"), root() / "Library" / "vault"));
    EXPECT_EQ(protectionOf(root() / "Library" / "vault"), kFileProtectionComplete);
    EXPECT_EQ(protectionOf(root() / "Library" / "vault" / "inner"),
              kFileProtectionCompleteUnlessOpen);
    // The old path is used again to show that the move took the entry away from it and did not
    // just add one at the new place.
    ASSERT_TRUE(fm.createDirectory(docs("vault"), false));
    EXPECT_EQ(protectionOf(docs("vault")), std::nullopt);

    // A copy keeps the class of its original.
    ASSERT_TRUE(fm.copyItem(root() / "Library" / "vault", docs("copy")));
    EXPECT_EQ(protectionOf(docs("copy/inner")), kFileProtectionCompleteUnlessOpen);
    // The original must still have its class, since a copy adds entries where a move transfers
    // them.
    EXPECT_EQ(protectionOf(root() / "Library" / "vault" / "inner"),
              kFileProtectionCompleteUnlessOpen);

    // Removing drops the entries; a new item at the same place starts bare.
    ASSERT_TRUE(fm.removeItem(root() / "Library" / "vault"));
    // Both names are made again without a class, so any class found on them would be a stale entry
    // from before the removal.
    ASSERT_TRUE(fm.createDirectory(root() / "Library" / "vault", false));
    write(root() / "Library" / "vault" / "inner", "again");
    EXPECT_EQ(protectionOf(root() / "Library" / "vault"), std::nullopt);
    EXPECT_EQ(protectionOf(root() / "Library" / "vault" / "inner"), std::nullopt);

    // setAttributes records a class and changes the permission bits.
    ASSERT_TRUE(fm.setAttributes(docs("plain"), kFileProtectionCompleteUntilFirstUserAuthentication,
                                 0400u));
    EXPECT_EQ(protectionOf(docs("plain")), kFileProtectionCompleteUntilFirstUserAuthentication);
    EXPECT_EQ(itemMode(docs("plain")), 0400u);
}

// The path of "a" is also the beginning of the path of "a.bak". Dropping entries by a bare text
// prefix would take the sibling's class too, so matching has to stop at whole path components.
TEST_F(FileManagerTest, EntriesOfSimilarlyNamedSiblingsAreUntouched) {
    ASSERT_TRUE(fm.createFile(docs("a"), Data(), kFileProtectionComplete));
    ASSERT_TRUE(fm.createFile(docs("a.bak"), Data(), kFileProtectionComplete));
    ASSERT_TRUE(fm.removeItem(docs("a")));
    EXPECT_EQ(fm.attributesOfItem(docs("a.bak"))->protection, kFileProtectionComplete);
}

TEST_F(FileManagerTest, CopyIsPrivateAndCopiesFolders) {
    ASSERT_TRUE(fm.createDirectory(docs("src/sub"), true));
    write(docs("src/sub/f"), "content");
    ::chmod(docs("src/sub/f").c_str(), 0644);
    ASSERT_TRUE(fm.copyItem(docs("src"), docs("dst")));
    EXPECT_EQ(read(docs("dst/sub/f")), "content");
    // The source was set to 0644 above, so 0600 shows that the copy does not take over the wider
    // mode.
    EXPECT_EQ(itemMode(docs("dst/sub/f")), 0600u);
    EXPECT_EQ(read(docs("src/sub/f")), "content");
}

}  // namespace
}  // namespace fnd
