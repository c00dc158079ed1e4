/*
 * Writes archives into a temporary folder through OVZipArchive and checks them from outside, with
 * readZipEntries for the entries and the filesystem for the target and its ".partial" neighbour.
 * The order of calls is what matters: the target changes only on a successful close, and
 * destruction without it removes the partial file. The last test needs no archive, since
 * uniqueEntryName depends only on its arguments.
 */
#include "app/core/foundation/files/OVZipArchive.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/files/testing/ZipReading.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

fnd::Data dataOf(const std::string& text) {
    return fnd::Data(std::vector<uint8_t>(text.begin(), text.end()));
}

class ZipArchiveTest : public fnd::testing::SandboxTest {
protected:
    fs::path archivePath() const { return fnd::Sandbox::temporary() / "out.zip"; }
};

TEST_F(ZipArchiveTest, EntriesComeBackInOrderWithTheirBytesAndLevels) {
    std::string big;
    // Gives 157930 repetitive bytes, so readZipEntries has to join several reads of its 16384-byte
    // buffer.
    for (int i = 0; i < 20000; ++i) {
        big += "line " + std::to_string(i % 97) + "\n";
    }
    {
        OVZipArchive archive(archivePath());
        ASSERT_TRUE(archive.addFile("b.log", dataOf(big)).ok());
        ASSERT_TRUE(archive.addFolder("folder").ok());
        ASSERT_TRUE(archive.addFile("folder/a.txt", dataOf("abc"), 0).ok());
        // An empty Data is still passed as a non-null pointer, so addEntry makes a file entry
        // without data rather than a folder.
        ASSERT_TRUE(archive.addFile("empty", fnd::Data()).ok());
        // Nothing shows at the path until the archive is closed.
        EXPECT_FALSE(fs::exists(archivePath()));
        ASSERT_TRUE(archive.close().ok());
    }
    bool ok = false;
    const auto entries = testing::readZipEntries(archivePath(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "b.log");
    EXPECT_EQ(entries[0].bytes, big);
    EXPECT_EQ(entries[0].method, 8);
    // The reader derives 9 from the entry's flag bits, which only record a level class; level 8
    // would read back as 9 too.
    EXPECT_EQ(entries[0].level, 9);
    EXPECT_EQ(entries[1].name, "folder/");
    EXPECT_EQ(entries[1].method, 0);
    EXPECT_EQ(entries[2].name, "folder/a.txt");
    EXPECT_EQ(entries[2].bytes, "abc");
    EXPECT_EQ(entries[2].method, 0);
    EXPECT_EQ(entries[3].bytes, "");
    EXPECT_FALSE(fs::exists(archivePath().string() + ".partial"));
}

TEST_F(ZipArchiveTest, AnArchiveLeftWithoutCloseLeavesNothingAndAnOldFileStays) {
    {
        std::ofstream(archivePath()) << "old";
    }
    {
        OVZipArchive archive(archivePath());
        // Leaving the scope without close runs discard, which removes the partial file and never
        // touches the target.
        ASSERT_TRUE(archive.addFile("x", dataOf("new")).ok());
    }
    EXPECT_FALSE(fs::exists(archivePath().string() + ".partial"));
    std::ifstream in(archivePath());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old");
}

TEST_F(ZipArchiveTest, AnArchiveInAMissingFolderFailsEveryStep) {
    // The constructor does not create parent folders, so opening the partial file fails and each
    // later step returns an error before using the null handle.
    OVZipArchive archive(fnd::Sandbox::temporary() / "missing" / "out.zip");
    EXPECT_FALSE(archive.isWritable());
    EXPECT_FALSE(archive.addFile("x", dataOf("1")).ok());
    const fnd::Status closed = archive.close();
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().domain, kZipArchiveErrorDomain);
}

TEST_F(ZipArchiveTest, EqualInputGivesEqualBytes) {
    auto write = [&](const fs::path& path) {
        OVZipArchive archive(path);
        EXPECT_TRUE(archive.addFile("a", dataOf("same text")).ok());
        EXPECT_TRUE(archive.close().ok());
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Two different paths show that the archive's own name does not enter its bytes.
    EXPECT_EQ(write(fnd::Sandbox::temporary() / "1.zip"), write(fnd::Sandbox::temporary() / "2.zip"));
}

TEST_F(ZipArchiveTest, UniqueEntryNames) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // In the second case "a (1).log" is already taken, so the repeated "a.log" skips n = 1 and
    // gets n = 2. Only the last dot splits off an extension, hence "x.tar (1).gz".
    const std::vector<Case> cases = {
        {{"a.log", "a.log", "a.log"}, {"a.log", "a (1).log", "a (2).log"}},
        {{"a (1).log", "a.log", "a.log"}, {"a (1).log", "a.log", "a (2).log"}},
        {{"noext", "noext"}, {"noext", "noext (1)"}},
        {{".hidden", ".hidden"}, {".hidden", ".hidden (1)"}},
        {{"x.tar.gz", "x.tar.gz"}, {"x.tar.gz", "x.tar (1).gz"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> used;
        std::vector<std::string> got;
        for (const auto& name : c.names) {
            got.push_back(OVZipArchive::uniqueEntryName(name, used));
        }
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
}  // namespace orv
