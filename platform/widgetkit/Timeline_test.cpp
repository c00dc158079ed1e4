/*
 * Tests the lookup from widget family and device idiom to a size, the set of redaction reasons,
 * and the rule that a provider answers each request once. The provider test goes through the
 * public snapshot and timeline calls, which reach the overrides of getSnapshot and getTimeline
 * below. Those overrides answer twice on purpose, and only the first answer may reach the caller's
 * closure. Their threads are joined before they return, so the test reads its vectors without
 * waiting.
 */
#include "platform/widgetkit/IntentTimelineProvider.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/widgetkit/RedactionReasons.h"
#include "platform/widgetkit/WidgetFamilySize.h"

namespace wk {
namespace {

// An Unspecified idiom is expected to get the phone's numbers, and a family without a size gives
// nullopt rather than a zero size.
TEST(WidgetFamilySizeTest, EachFamilyHasItsSizeOnEachDevice) {
    using fnd::UserInterfaceIdiom;
    struct Case {
        WidgetFamily family;
        UserInterfaceIdiom idiom;
        std::optional<FamilySize> size;
    };
    const Case cases[] = {
        {WidgetFamily::systemSmall, UserInterfaceIdiom::Phone, FamilySize{{170, 170}, 3}},
        {WidgetFamily::systemMedium, UserInterfaceIdiom::Phone, FamilySize{{364, 170}, 3}},
        {WidgetFamily::systemSmall, UserInterfaceIdiom::Pad, FamilySize{{155, 155}, 2}},
        {WidgetFamily::systemMedium, UserInterfaceIdiom::Pad, FamilySize{{342, 155}, 2}},
        {WidgetFamily::systemMedium, UserInterfaceIdiom::Unspecified, FamilySize{{364, 170}, 3}},
        {WidgetFamily::systemLarge, UserInterfaceIdiom::Phone, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.family) * 10 + static_cast<int>(c.idiom));
        EXPECT_EQ(familySize(c.family, c.idiom), c.size);
    }
}

TEST(RedactionReasonsTest, PlaceholderIsTheOneReason) {
    EXPECT_TRUE(RedactionReasons().isEmpty());
    EXPECT_FALSE(RedactionReasons::placeholder().isEmpty());
    EXPECT_TRUE(RedactionReasons::placeholder().contains(RedactionReasons::placeholder()));
    EXPECT_FALSE(RedactionReasons().contains(RedactionReasons::placeholder()));
    EXPECT_EQ(RedactionReasons() | RedactionReasons::placeholder(),
              RedactionReasons::placeholder());
}

struct DatedEntry {
    fnd::Date when;
    int content = 0;
    fnd::Date date() const { return when; }
};

// A provider that answers every request twice, the second time from another thread.
class TwiceAnsweringProvider : public IntentTimelineProvider<DatedEntry, int> {
public:
    DatedEntry placeholder(const TimelineProviderContext&) const override {
        return {fnd::Date(1), -1};
    }

protected:
    void getSnapshot(const int& intent, const TimelineProviderContext&,
                     SnapshotCompletion completion) const override {
        completion({fnd::Date(2), intent});
        // The join has the second answer made before getSnapshot returns. Without it the
        // std::thread would be destroyed while still joinable, which terminates the program.
        std::thread([completion] { completion({fnd::Date(3), 99}); }).join();
    }
    void getTimeline(const int& intent, const TimelineProviderContext& context,
                     TimelineCompletion completion) const override {
        // Here both answers come from the new thread, one after the other. The 100 added for a
        // preview shows that the context reached the override: intent 8 with isPreview set gives
        // 108.
        std::thread([=] {
            completion({{{fnd::Date(4), intent + (context.isPreview ? 100 : 0)}},
                        ReloadPolicy::after(fnd::Date(10))});
            completion({{}, ReloadPolicy::never()});
        }).join();
    }
};

TEST(IntentTimelineProviderTest, EachRequestIsAnsweredOnce) {
    const TwiceAnsweringProvider provider;
    std::vector<DatedEntry> snapshots;
    std::vector<Timeline<DatedEntry>> timelines;
    provider.snapshot(7, {}, [&](DatedEntry entry) { snapshots.push_back(entry); });
    provider.timeline(8, {WidgetFamily::systemMedium, {364, 170}, true},
                      [&](Timeline<DatedEntry> timeline) { timelines.push_back(timeline); });
    // The size is asserted before indexing, so a lost answer ends the test instead of reading past
    // the vector. A second element would be the late 99.
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].content, 7);
    ASSERT_EQ(timelines.size(), 1u);
    ASSERT_EQ(timelines[0].entries.size(), 1u);
    EXPECT_EQ(timelines[0].entries[0].content, 108);
    EXPECT_EQ(timelines[0].policy, ReloadPolicy::after(fnd::Date(10)));
    EXPECT_EQ(provider.placeholder({}).content, -1);
    // A second request gets its own answer.
    provider.snapshot(9, {}, [&](DatedEntry entry) { snapshots.push_back(entry); });
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1].content, 9);
}

}  // namespace
}  // namespace wk
