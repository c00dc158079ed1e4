/*
 * Checks when OVObservable calls its handler: not on construction or when the handler is
 * installed, but on every later set, equal values included, and with the new value already stored.
 */
#include "app/core/foundation/objects/OVObservable.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(OVObservableTest, HandlerRunsOnEverySetButNotOnCreation) {
    OVObservable<std::string> status("initial");
    std::vector<std::string> seen;
    status.setValueDidChangeHandler([&](const std::string& value) { seen.push_back(value); });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(status.value(), "initial");

    status.setValue("same");
    status.setValue("same");
    EXPECT_EQ(seen, (std::vector<std::string>{"same", "same"}));

    // The handler sees the value already stored.
    status.setValueDidChangeHandler([&](const std::string&) { seen.push_back(status.value()); });
    // Installing the second handler replaced the first, so this set appends one entry, read back
    // through value() instead of taken from the argument.
    status.setValue("stored");
    EXPECT_EQ(seen.back(), "stored");
}

TEST(OVObservableTest, SameObjectTwiceCallsTwiceAndNoHandlerIsFine) {
    auto shared = std::make_shared<int>(1);
    OVObservable<std::shared_ptr<int>> box;
    box.setValue(shared);  // no handler yet
    int calls = 0;
    box.setValueDidChangeHandler([&](const std::shared_ptr<int>& v) {
        EXPECT_EQ(v, shared);
        ++calls;
    });
    box.setValue(shared);
    // Setting the same pointer again still calls the handler, because setValue compares nothing.
    // The set made before the handler existed is not replayed.
    box.setValue(shared);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace orv
