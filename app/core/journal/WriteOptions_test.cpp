#include "app/core/journal/WriteOptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace orv {
namespace write_options_test {

struct SendCase {
    const char* what;
    WriteOptions options;
    bool sends;
};

// An entry is sent exactly when none was received, unless the call says otherwise.
TEST(WriteOptionsTest, TheEntryIsSentUnlessOneWasReceivedOrTheCallSaysSo) {
    const SyncPtr received = std::make_shared<Sync>();
    const SendCase cases[] = {
        {"plain change", WriteOptions{}, true},
        {"received entry", {.syncFromICloud = received}, false},
        {"received entry, sent anyway", {.syncFromICloud = received, .sendICloud = true}, true},
        {"kept back", {.sendICloud = false}, false},
        {"quiet change", {.editSync = false, .perform = false}, true},
    };
    for (const SendCase& each : cases) {
        EXPECT_EQ(each.options.sendsICloud(), each.sends) << each.what;
    }
}

TEST(WriteOptionsTest, DefaultsAreThePlainChange) {
    const WriteOptions options;
    EXPECT_TRUE(options.editSync);
    EXPECT_EQ(options.syncFromICloud, nullptr);
    EXPECT_TRUE(options.perform);
    EXPECT_FALSE(options.sendICloud.has_value());
    EXPECT_TRUE(options.checkOpening);
    EXPECT_FALSE(options.performCategoryLogicAfterSave);
}

// A change made of several writes passes its options on to each with the notice taken off;
// what the journal does with each write stays as the caller asked.
TEST(WriteOptionsTest, WithoutPerformKeepsEverythingElse) {
    const SyncPtr received = std::make_shared<Sync>();
    const WriteOptions asked{.editSync = false,
                             .syncFromICloud = received,
                             .sendICloud = true,
                             .checkOpening = false,
                             .performCategoryLogicAfterSave = true};
    const WriteOptions quiet = asked.withoutPerform();
    EXPECT_FALSE(quiet.perform);
    EXPECT_EQ(quiet.editSync, asked.editSync);
    EXPECT_EQ(quiet.syncFromICloud, received);
    EXPECT_EQ(quiet.sendICloud, asked.sendICloud);
    EXPECT_EQ(quiet.checkOpening, asked.checkOpening);
    EXPECT_EQ(quiet.performCategoryLogicAfterSave, asked.performCategoryLogicAfterSave);
    // An unset send flag stays unset, so the received entry still keeps the entry back.
    EXPECT_FALSE(WriteOptions{.syncFromICloud = received}.withoutPerform().sendsICloud());
}

}  // namespace write_options_test
}  // namespace orv
