#include "platform/foundation/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

#include <gtest/gtest.h>

#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

// Whether another open file description could take the lock right now.
bool canLockElsewhere(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
}

TEST(FileLockTest, HoldsTheLockExactlyWhileItLives) {
    testing::TemporaryFolder folder;
    const auto path = folder.path() / "store.lock";
    std::optional<FileLock> lock(std::in_place, path);
    ASSERT_TRUE(lock->isLocked());
    EXPECT_FALSE(canLockElsewhere(path));
    lock.reset();
    EXPECT_TRUE(canLockElsewhere(path));
    // The lock file stays, so every later locker meets the same file.
    EXPECT_TRUE(std::filesystem::exists(path));
    lock.emplace(path);
    EXPECT_TRUE(lock->isLocked());
}

TEST(FileLockTest, MissingFolderGivesNoLock) {
    testing::TemporaryFolder folder;
    FileLock lock(folder.path() / "missing" / "store.lock");
    EXPECT_FALSE(lock.isLocked());
}

}  // namespace
}  // namespace fnd
