#include "server/store/BlobStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/store/AtomicFile.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

TEST(BlobStore, KeepsBytesUnderTheKeysDigest) {
    testing::TemporaryFolder folder;
    BlobStore blobs(folder.path());
    const std::string bytes("\0head\0\xff\0tail", 12);
    blobs.put("objects", "../../etc/passwd", bytes);
    EXPECT_EQ(blobs.get("objects", "../../etc/passwd"), bytes);
    EXPECT_EQ(blobs.get("objects", "other"), std::nullopt);
    EXPECT_EQ(blobs.get("clouddb", "../../etc/passwd"), std::nullopt);

    // The file is named by the digest, inside the service's folder: the key never becomes a path.
    const auto path = blobs.pathFor("objects", "../../etc/passwd");
    EXPECT_EQ(path.parent_path(), folder.path() / "blobs" / "objects");
    EXPECT_EQ(path.filename().string().size(), 64u);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    blobs.put("objects", "../../etc/passwd", "shorter");
    EXPECT_EQ(blobs.get("objects", "../../etc/passwd"), "shorter");
    // Only the blob itself is left: no temporary files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(blobs.remove("objects", "../../etc/passwd"));
    EXPECT_FALSE(blobs.remove("objects", "../../etc/passwd"));
}

TEST(BlobStore, RefusesServiceNamesThatAreNotNames) {
    testing::TemporaryFolder folder;
    BlobStore blobs(folder.path());
    for (const char* service : {"", "..", "a/b", "Objects", "x y"}) {
        EXPECT_THROW(blobs.put(service, "k", "v"), std::invalid_argument) << service;
    }
}

TEST(AtomicFile, WritesWholeWithItsMode) {
    testing::TemporaryFolder folder;
    const auto path = folder.path() / "nested" / "key.pem";
    writeFileAtomically(path, "secret", 0600);
    EXPECT_EQ(readWholeFile(path), "secret");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readWholeFile(folder.path() / "missing"), std::nullopt);
    writeFileAtomically(folder.path() / "plain", "v");
    EXPECT_THROW(writeFileAtomically(folder.path() / "plain" / "x", "v"), std::exception)
        << "a file stands in the folder's place";
}

// A file that comes and goes while it is read is either read whole or not there, never
// "unreadable" (a program's output file is read while the program creates it); a folder is no
// file to read.
TEST(AtomicFile, AFileMadeWhileItIsReadIsThereOrNot) {
    testing::TemporaryFolder folder;
    const auto path = folder.path() / "stdout.txt";
    std::atomic<bool> done{false};
    std::thread maker([&] {
        while (!done) {
            std::filesystem::remove(path);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) ::close(fd);
        }
    });
    int seen = 0;
    for (int round = 0; round < 20000; ++round) {
        std::optional<std::string> text;
        ASSERT_NO_THROW(text = readWholeFile(path)) << "round " << round;
        if (text) ++seen;
    }
    done = true;
    maker.join();
    EXPECT_GT(seen, 0);
    EXPECT_THROW(readWholeFile(folder.path()), std::runtime_error);
}

}  // namespace
}  // namespace orvc
