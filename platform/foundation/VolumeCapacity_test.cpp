/*
 * Checks the capacity query against a direct statvfs call, with a replaced source, and for a path
 * that does not exist.
 */
#include "platform/foundation/VolumeCapacity.h"

#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

TEST(VolumeCapacityTest, AnswersTheSystemsFigureUntilReplaced) {
    testing::TemporaryFolder folder;
    struct statvfs info {};
    ASSERT_EQ(::statvfs(folder.path().c_str(), &info), 0);
    const uint64_t expected = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    const auto capacity = VolumeCapacity::availableCapacity(folder.path());
    ASSERT_TRUE(capacity.ok());
    // Other processes write meanwhile: the two readings agree within a few megabytes.
    const uint64_t difference =
        capacity.value() > expected ? capacity.value() - expected : expected - capacity.value();
    EXPECT_LT(difference, 64u << 20);

    VolumeCapacity::setSource([](const std::filesystem::path&) { return Result<uint64_t>(7u); });
    EXPECT_EQ(VolumeCapacity::availableCapacity(folder.path()).value(), 7u);
    // The source is shared by the whole process, so it must be put back or later tests would also
    // read 7; the next check shows that the replacement is gone.
    VolumeCapacity::setSource({});
    EXPECT_GT(VolumeCapacity::availableCapacity(folder.path()).value(), 7u);
}

TEST(VolumeCapacityTest, AMissingPathIsAFileError) {
    testing::TemporaryFolder folder;
    // The parent folder is missing too, so statvfs fails with ENOENT, which maps to the
    // no-such-file code; the POSIX error stays attached as the underlying one.
    const auto capacity = VolumeCapacity::availableCapacity(folder.path() / "missing" / "x");
    ASSERT_FALSE(capacity.ok());
    EXPECT_EQ(capacity.error().domain, kFileErrorDomain);
    EXPECT_EQ(capacity.error().code, kFileReadNoSuchFileError);
    ASSERT_NE(capacity.error().underlyingError(), nullptr);
}

}  // namespace
}  // namespace fnd
