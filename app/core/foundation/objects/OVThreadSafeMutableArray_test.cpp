/*
 * Checks the locked list from one thread, for removal, ignored nulls and independent copies, and
 * then from four threads at once for lost additions.
 */
#include "app/core/foundation/objects/OVThreadSafeMutableArray.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

class ListedObject : public fnd::Object {};

TEST(OVThreadSafeMutableArrayTest, RemoveObjectRemovesEveryOccurrence) {
    OVThreadSafeMutableArray list;
    EXPECT_TRUE(list.array().empty());

    auto a = std::make_shared<ListedObject>();
    auto b = std::make_shared<ListedObject>();
    auto c = std::make_shared<ListedObject>();
    // The same pointer goes in twice, so one removeObject(a) must take the count from 4 to 2.
    for (const auto& item : {a, b, a, c}) {
        list.addObject(item);
    }
    list.addObject(nullptr);
    EXPECT_EQ(list.count(), 4u);

    auto before = list.array();
    list.removeObject(a);
    EXPECT_EQ(list.array(), (std::vector<fnd::ObjectPtr>{b, c}));
    EXPECT_EQ(before.size(), 4u);  // an earlier copy is not affected

    // No a is left by now: removing an absent object does nothing, and c still goes.
    list.removeObjectsInArray({c, a});
    EXPECT_EQ(list.array(), (std::vector<fnd::ObjectPtr>{b}));
    list.removeAllObjects();
    EXPECT_EQ(list.count(), 0u);
}

TEST(OVThreadSafeMutableArrayTest, ConcurrentAddsAreAllKept) {
    OVThreadSafeMutableArray list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 250; ++i) {
                list.addObject(std::make_shared<ListedObject>());
                (void)list.array();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads with 250 additions each make 1000; an unguarded push_back could lose some.
    EXPECT_EQ(list.count(), 1000u);
}

}  // namespace
}  // namespace orv
