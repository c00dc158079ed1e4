/*
 * Checks the queue-guarded array through its public calls. Writes return before they have run, yet
 * the tests need no waiting: a read queues behind the writes submitted before it, so each
 * expectation sees their result. The last test does the same with four writing threads.
 */
#include "app/core/foundation/objects/SynchronizedArray.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(SynchronizedArrayTest, ReadsSeeEarlierWritesOfTheSameThread) {
    auto array = SynchronizedArray<std::string>::make();
    EXPECT_EQ(array->accessQueue()->label(), "SynchronizedArrayAccess");
    EXPECT_TRUE(array->accessQueue()->isConcurrent());
    EXPECT_EQ(array->first(), std::nullopt);
    EXPECT_EQ(array->count(), 0);

    array->append("a");
    EXPECT_EQ(array->count(), 1);

    array->appendContentsOf({"b", "c", "d"});
    // From a, b, c, d this removes b, and the next line turns a into A, which leaves A, c, d.
    array->removeAtIndex(1);
    array->set(0, "A");
    array->removeAtIndex(9);  // outside: nothing happens
    array->set(-1, "x");      // outside: nothing happens
    EXPECT_EQ(array->elements(), (std::vector<std::string>{"A", "c", "d"}));
    EXPECT_EQ(array->first(), "A");
    EXPECT_EQ(array->at(2), "d");
    EXPECT_EQ(array->at(3), "");  // outside: a value-initialised element

    array->removeAll();
    EXPECT_EQ(array->count(), 0);
    EXPECT_EQ(array->first(), std::nullopt);
}

TEST(SynchronizedArrayTest, ElementsIsAnIndependentCopy) {
    auto array = SynchronizedArray<int>::make();
    array->appendContentsOf({1, 2});
    auto copy = array->elements();
    // Both writes come after the copy was taken, so they must change the array and leave the copy
    // at 1, 2.
    array->append(3);
    array->set(0, 9);
    EXPECT_EQ(copy, (std::vector<int>{1, 2}));
    EXPECT_EQ(array->elements(), (std::vector<int>{9, 2, 3}));
}

TEST(SynchronizedArrayTest, ConcurrentAppendsAllLand) {
    auto array = SynchronizedArray<int>::make();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([array] {
            for (int i = 0; i < 100; ++i) {
                array->append(i);
                (void)array->count();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // After the joins all 4 * 100 appends have been submitted, so this read runs behind every one
    // of them.
    EXPECT_EQ(array->count(), 400);
}

}  // namespace
}  // namespace orv
