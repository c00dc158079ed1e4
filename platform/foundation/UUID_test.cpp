/*
 * Checks generated UUID strings across threads and across a fork. The first test pools keys from
 * four threads in one set, where a repeat would lower the count, then looks at the version and
 * variant digits. The second compares the first key a child makes after fork with the parent's
 * next one.
 */
#include "platform/foundation/UUID.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fnd {
namespace {

TEST(UUIDStrings, UniqueVersionFourKeysFromEveryThread) {
    std::mutex mutex;
    std::set<std::string> keys;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<std::string> own;
            for (int i = 0; i < 5000; ++i) {
                own.push_back(makeUUIDString());
            }
            // Each thread takes the lock once, after its loop, so the 5000 calls really run side
            // by side.
            std::lock_guard lock(mutex);
            keys.insert(own.begin(), own.end());
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads times 5000 keys.
    EXPECT_EQ(keys.size(), 20000u);
    for (const std::string& key : keys) {
        ASSERT_TRUE(isUUIDString(key)) << key;
        ASSERT_EQ(key[14], '4') << key;
        ASSERT_NE(std::string("89AB").find(key[19]), std::string::npos) << key;
    }
}

TEST(UUIDStrings, AForkedChildNeverRepeatsItsParentsKeys) {
    makeUUIDString();  // the parent holds random bytes in reserve
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string key = makeUUIDString();
        (void)!write(pipeEnds[1], key.data(), key.size());
        _exit(0);
    }
    close(pipeEnds[1]);
    char buffer[36] = {};
    const ssize_t read = ::read(pipeEnds[0], buffer, sizeof buffer);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Asserted only after waitpid, so a short read still leaves no zombie child.
    ASSERT_EQ(read, 36);
    EXPECT_NE(std::string(buffer, 36), makeUUIDString());
}

}  // namespace
}  // namespace fnd
