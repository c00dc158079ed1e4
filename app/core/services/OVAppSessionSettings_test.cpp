#include "app/core/services/OVAppSessionSettings.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(AppSessionSettingsTest, ReadsSeeTheWritesBeforeThemOnTheSameThread) {
    auto settings = OVAppSessionSettings::create();
    EXPECT_FALSE(settings->isAPIDeprecated());
    EXPECT_TRUE(settings->objectForKey(OVAppSessionSettings::kAPIDeprecatedKey).isNull());

    settings->setApiDeprecated(true);
    EXPECT_TRUE(settings->isAPIDeprecated());
    EXPECT_EQ(settings->objectForKey("isAPIDeprecated"), fnd::Value(true));

    // A null value removes the key; other keys stay.
    settings->setObject(fnd::Value("kept"), "other");
    settings->setObject(fnd::Value(), OVAppSessionSettings::kAPIDeprecatedKey);
    EXPECT_TRUE(settings->objectForKey(OVAppSessionSettings::kAPIDeprecatedKey).isNull());
    EXPECT_FALSE(settings->isAPIDeprecated());
    EXPECT_EQ(settings->objectForKey("other"), fnd::Value("kept"));

    // The key is the caller's text at the time of the call.
    std::string key = "first";
    settings->setObject(fnd::Value(1), key);
    key = "second";
    EXPECT_EQ(settings->objectForKey("first"), fnd::Value(1));
    EXPECT_TRUE(settings->objectForKey("second").isNull());
}

// Writers and readers on many threads at once: every writer's own read after its write sees
// its value, whatever the others do meanwhile.
TEST(AppSessionSettingsTest, EachThreadReadsItsOwnLastWrite) {
    auto settings = OVAppSessionSettings::create();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const std::string key = "key" + std::to_string(t);
            for (int n = 0; n < 300; ++n) {
                settings->setObject(fnd::Value(n), key);
                if (settings->objectForKey(key) != fnd::Value(n)) {
                    ++mismatches;
                }
                settings->setApiDeprecated(n % 2 == 0);
                settings->isAPIDeprecated();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(settings->objectForKey("key7"), fnd::Value(299));
}

// A write still waiting on the queue keeps the store alive until it is applied.
TEST(AppSessionSettingsTest, AStoreReleasedRightAfterAWriteIsReleasedSafely) {
    for (int i = 0; i < 50; ++i) {
        auto settings = OVAppSessionSettings::create();
        settings->setApiDeprecated(true);
        settings.reset();
    }
}

}  // namespace
}  // namespace orv
