/*
 * Checks the text and file digests against fixed values and against one another, and the
 * hexadecimal writer against hand-written text. The file digest is compared with the digest of the
 * same content held in memory, so the vector test backs both. Files are written to a temporary
 * folder made in the one test that needs them.
 */
#include "app/core/foundation/files/HashFunctions.h"

#include <fstream>

#include <gtest/gtest.h>

#include "app/core/foundation/files/HexadecimalString.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

constexpr const char* kEmptyMD5 = "d41d8cd98f00b204e9800998ecf8427e";

TEST(HashFunctionsTest, DigestsMatchPublishedVectors) {
    struct Case {
        std::string text;
        const char* md5;
        const char* sha1;
    };
    const Case cases[] = {
        {"", kEmptyMD5, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
         "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HashFunctions::md5(c.text), c.md5) << c.text;
        EXPECT_EQ(HashFunctions::sha1(c.text), c.sha1) << c.text;
    }
}

TEST(HashFunctionsTest, NoneHashesAsEmptyText) {
    EXPECT_EQ(HashFunctions::md5(std::nullopt), HashFunctions::md5(""));
    EXPECT_EQ(HashFunctions::sha1(std::nullopt), HashFunctions::sha1(""));
}

TEST(HashFunctionsTest, Md5StopsAtNulButSha1TakesEveryByte) {
    // The length is given because the constructor from a bare literal would stop at the first NUL
    // and leave only abc.
    const std::string withNul("abc\0def", 7);
    EXPECT_EQ(HashFunctions::md5(withNul), HashFunctions::md5("abc"));
    EXPECT_EQ(HashFunctions::sha1(std::string("a\0b", 3)),
              "4a3dec2d1f8245280855c42db0ee4239f917fdb8");
    // Letters outside ASCII are digested as their UTF-8 bytes.
    EXPECT_EQ(HashFunctions::sha1("\xC3\xA9"), "bf15be717ac1b080b4f1c456692825891ff5073d");
}

TEST(HashFunctionsTest, FileMD5ReadsWholeFilesAndNamesFailure) {
    fnd::testing::TemporaryFolder folder;
    const auto empty = folder.path() / "empty.csv";
    const auto large = folder.path() / "large.csv";
    std::ofstream(empty).close();
    // Longer than several 4096-byte pieces and not a multiple of one.
    std::string content;
    // Adds up to 13890 bytes: three full pieces (12288) and a last one of 1602.
    for (int i = 0; i < 1500; ++i) {
        content += "line " + std::to_string(i) + "\n";
    }
    // The unnamed stream is destroyed at the end of this statement, which flushes the file before
    // it is hashed.
    std::ofstream(large, std::ios::binary) << content;

    EXPECT_EQ(HashFunctions::fileMD5(empty), kEmptyMD5);
    EXPECT_EQ(HashFunctions::fileMD5(large), HashFunctions::md5(content));
    EXPECT_EQ(HashFunctions::fileMD5(folder.path() / "missing.csv"), "ERROR GETTING FILE MD5");
}

TEST(HexadecimalStringTest, WritesTwoLowerCaseDigitsPerByte) {
    // The byte 0x00 shows that leading zeros are kept; the lengths 3 and 4 take part of the array
    // and then the whole.
    const uint8_t bytes[] = {0x00, 0xAB, 0xFF, 0x10};
    EXPECT_EQ(hexadecimalString(fnd::Data(bytes, 3)), "00abff");
    EXPECT_EQ(hexadecimalString(fnd::Data(bytes, 4)), "00abff10");
    EXPECT_EQ(hexadecimalString(fnd::Data()), "");
}

}  // namespace
}  // namespace orv
