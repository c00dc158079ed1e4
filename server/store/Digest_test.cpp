/*
 * Checks the digests against published values, first on one thread and then on eight at once. Both
 * tests draw on one table of HMAC cases and compare lower-case hex. What they guard is the reuse
 * of contexts: a key left over from an earlier call, or a context shared between threads, would
 * give a wrong digest.
 */
#include "server/store/Digest.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orvc {
namespace {

struct MacCase {
    const char* name;
    std::string key;
    std::string message;
    const char* expected;
};

// RFC 4231's cases (a short key, a key shorter than its message, a key longer than a block),
// the empty key, and each again after another key, since every call reuses its thread's
// context with only the key changed.
const std::vector<MacCase>& macCases() {
    static const std::vector<MacCase> cases = {
        {"short key", std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"text key", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"key longer than a block", std::string(131, '\xaa'),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"empty key and message", "", "",
         "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    return cases;
}

TEST(Digest, HmacAndShaMatchPublishedValuesInAnyOrder) {
    // The second round runs the first case straight after the empty key, an order that a single
    // pass does not reach.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : macCases()) {
            EXPECT_EQ(hexLower(hmacSha256(c.key, c.message)), c.expected) << c.name;
        }
    }
    EXPECT_EQ(hexLower(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hexLower(sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Digest, ThreadsHashingAtOnceGetTheirOwnResults) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    // Each thread counts in its own element of wrong, which never grows while they run, so no lock
    // is needed; the counts are read after the joins.
    for (size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 500; ++i) {
                // Starting at t staggers the keys: thread 5 begins with case (5 + 0) % 4 = 1 while
                // thread 0 begins with case 0.
                const auto& c = macCases()[(t + static_cast<size_t>(i)) % macCases().size()];
                if (hexLower(hmacSha256(c.key, c.message)) != c.expected) ++wrong[t];
                if (hexLower(sha256("abc")) !=
                    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad") {
                    ++wrong[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace orvc
