/*
 * Exercises a list that carries a load state along with its data and its error. The first test
 * drives one list through a table of setters and checks all three after each step, so anything
 * left over from the step before shows up. The second checks the queue made for the list and that
 * the list does not own its delegate.
 */
#include "app/core/foundation/objects/OVStateableArray.h"

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"

namespace orv {
namespace {

class Item : public fnd::Object {};

struct Delegate : OVStateableDataDelegate {};

TEST(OVStateableArrayTest, TransitionsSetDataErrorAndState) {
    OVStateableArray list;
    EXPECT_EQ(list.state(), 0u);
    EXPECT_TRUE(list.data().empty());
    EXPECT_FALSE(list.loadError());

    const fnd::Error failure("Test", 7);
    const std::vector<fnd::ObjectPtr> items{std::make_shared<Item>(), std::make_shared<Item>()};

    struct Step {
        const char* name;
        std::function<void()> apply;
        uint64_t state;
        size_t dataCount;
        bool hasError;
    };
    // Order matters, as each row starts from what the row before left: "loading" must drop the two
    // items and the error that "partial" set.
    const std::vector<Step> steps = {
        {"partial", [&] { list.setPartialData(items, failure); }, 4, 2, true},
        {"loading", [&] { list.setLoading(); }, 1, 0, false},
        {"full", [&] { list.setFullData(items); }, 5, 2, false},
        {"failed", [&] { list.setLoadError(failure); }, 2, 0, true},
        {"no data", [&] { list.setNoData(); }, 3, 0, false},
        {"partial again", [&] { list.setPartialData(items, failure); }, 4, 2, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply();
        EXPECT_EQ(list.state(), step.state);
        EXPECT_EQ(list.data().size(), step.dataCount);
        // Fatal on a mismatch, because the dereference below needs an error to be there.
        ASSERT_EQ(list.loadError().has_value(), step.hasError);
        if (step.hasError) {
            EXPECT_EQ(*list.loadError(), failure);
        }
    }
}

TEST(OVStateableArrayTest, QueueLabelAndWeakDelegate) {
    auto list = std::make_shared<OVStateableArray>();
    char expected[96];
    std::snprintf(expected, sizeof expected, "OVStateableArray.isolationQueue.%p",
                  static_cast<const void*>(list.get()));
    EXPECT_EQ(list->isolationQueue()->label(), expected);
    EXPECT_FALSE(list->isolationQueue()->isConcurrent());

    auto delegate = std::make_shared<Delegate>();
    OVStateableData& data = *list;
    data.setDelegate(delegate);
    EXPECT_EQ(data.delegate(), delegate);
    // This was the last strong reference, so a null delegate afterwards shows a weak hold.
    delegate.reset();
    EXPECT_EQ(data.delegate(), nullptr);
}

}  // namespace
}  // namespace orv
