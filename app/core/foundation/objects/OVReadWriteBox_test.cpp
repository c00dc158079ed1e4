/*
 * Exercises OVReadWriteBox across threads and with throwing blocks. A value set on one thread is
 * read on another, concurrent updates lose no increment, and an exception thrown in a block comes
 * out of the call that was given the block.
 */
#include "app/core/foundation/objects/OVReadWriteBox.h"

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(OVReadWriteBoxTest, ValueSetOnOneThreadIsSeenOnAnother) {
    OVReadWriteBox<std::string> box("first");
    EXPECT_EQ(box.queue()->label(), "OVReadWriteBox");
    EXPECT_TRUE(box.queue()->isConcurrent());

    box.setValue("second");
    std::string seen;
    std::thread reader([&] { seen = box.value(); });
    // Joining orders the reader's assignment before the check below, so seen needs no lock.
    reader.join();
    EXPECT_EQ(seen, "second");
}

TEST(OVReadWriteBoxTest, WritesAreExclusiveAndNoneIsLost) {
    OVReadWriteBox<std::map<std::string, int>> box;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&box, t] {
            for (int i = 0; i < 100; ++i) {
                box.write([&](const std::map<std::string, int>& current) {
                    // The block receives a const value, so it changes a copy and returns it.
                    // Copying inside write() keeps the whole update within the barrier; value()
                    // followed by setValue() could overwrite another thread's increment.
                    auto next = current;
                    ++next["count"];
                    next["last"] = t;
                    return next;
                });
                // A read returns whatever the block computes from a consistent value.
                EXPECT_GE(box.read([](const auto& m) { return m.at("count"); }), 1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads with 100 increments each give 400.
    EXPECT_EQ(box.read([](const auto& m) { return m.at("count"); }), 400);
}

TEST(OVReadWriteBoxTest, AFailingBlockLeavesTheValueAndReachesTheCaller) {
    OVReadWriteBox<int> box(5);
    // The throw comes before the assignment to value_, so 5 stays in place.
    EXPECT_THROW(box.write([](const int&) -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_THROW(box.read([](const int&) -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(box.value(), 5);
}

}  // namespace
}  // namespace orv
