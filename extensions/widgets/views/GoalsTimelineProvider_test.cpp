/*
 * Pins down what the goal widget's timeline provider answers to each kind of request, and on which
 * thread. A test first writes the fixture's suite as JSON, then builds a provider on a reader of
 * it and asks through the placeholder, snapshot and timeline calls. A snapshot must be there when
 * the call returns, while a timeline needs the main run loop to turn before its completion can
 * run. The widget's declaration is checked last and needs no suite.
 */
#include "extensions/widgets/views/GoalsTimelineProvider.h"

#include <gtest/gtest.h>

#include <thread>

#include "extensions/widgets/data/GoalIntent.h"
#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "extensions/widgets/data/testing/GoalsWidgetTestSupport.h"
#include "extensions/widgets/views/GoalsWidget.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace orv::widgets {
namespace {

using testing::goalJSON;

class GoalsTimelineProviderTest : public testing::GoalsWidgetSuiteTest {};

TEST_F(GoalsTimelineProviderTest, ThePlaceholderAndTheSnapshotShowSampleGoalsInTheSuitesTheme) {
    struct Case {
        const char* name;
        std::string suite;
        int64_t theme;
        std::optional<std::string> language;
        std::string snapshotName;
    };
    // The second case splices this into its suite: the goal sits under its key, wrapped in an
    // object whose "$json" member holds it.
    const std::string stored = R"("dummyGoalModelKey":{"$json":)" +
                               goalJSON("dummy", "P1", "Stored sample") + "}";
    const Case cases[] = {
        {"before the application ever ran", "{}", 0, std::nullopt, "Save money"},
        {"a stored sample goal", "{" + stored + R"(,"currentColorTheme":3,"currentLanguage":"fr"})",
         3, "fr", "Stored sample"},
        {"an undecodable sample goal", R"({"dummyGoalModelKey":{"$json":{"identifier":1}},)"
                                       R"("currentColorTheme":6})",
         6, std::nullopt, "Save money"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index, 0, 1 or 2, names its data folder, so that no case writes its suite
        // over that of another.
        useDataFolder(std::to_string(&c - cases));
        writeSuite(c.suite);
        // The local variable hides the fixture's function of the same name from its own
        // declaration on, hence this->.
        GoalsTimelineProvider provider(this->provider());

        const GoalsEntry placeholder = provider.placeholder({});
        // The built-in sample is expected even where the suite stores another: the second case
        // shows "Save money" here and "Stored sample" only in the snapshot.
        EXPECT_EQ(placeholder.goalModel(), makeSampleGoal());
        EXPECT_FALSE(placeholder.infoType());
        EXPECT_EQ(placeholder.colorFactory().colorTheme, c.theme);
        EXPECT_EQ(placeholder.localizationService().language(), c.language);

        // The snapshot is answered before the call returns, on the calling thread.
        std::optional<GoalsEntry> snapshot;
        std::thread::id answeredOn;
        provider.snapshot(SelectGoalIntent(), {}, [&](GoalsEntry entry) {
            answeredOn = std::this_thread::get_id();
            snapshot.emplace(std::move(entry));
        });
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(answeredOn, std::this_thread::get_id());
        ASSERT_TRUE(snapshot->goalModel());
        EXPECT_EQ(snapshot->goalModel()->name, c.snapshotName);
        EXPECT_EQ(snapshot->colorFactory().colorTheme, c.theme);
    }
}

TEST_F(GoalsTimelineProviderTest, ATimelineIsOneEntryChosenOffTheMainThreadAndDeliveredOnIt) {
    // Both goals belong to P1, which is the current profile and has its permission set, so either
    // goal may be shown.
    writeSuite(R"({"goalsArrayKey":{"$json":[)" + goalJSON("G1", "P1", "Rent") + "," +
               goalJSON("G2", "P1", "Car") +
               R"(]},"profilesPermissionKey":{"P1":true},"currentProfileIdKey":"P1"})");
    GoalsTimelineProvider provider(this->provider());
    // G2 is the second goal of the list, so an answer of "Car" shows that the configuration was
    // read and not simply the first goal taken.
    SelectGoalIntent configured;
    auto goal = std::make_shared<GoalIntent>("G2", "Car");
    goal->setProfileId("P1");
    configured.setGoal(goal);

    struct Case {
        const SelectGoalIntent* intent;
        std::string shows;
    };
    const SelectGoalIntent unconfigured;
    // Without a configured goal the first of the stored list is expected, here "Rent".
    const Case cases[] = {{&configured, "Car"}, {&unconfigured, "Rent"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        // Taken before the request: the entry is dated after the choice, so its date cannot be
        // earlier than this.
        const fnd::Date asked = fnd::Date::now();
        std::optional<wk::Timeline<GoalsEntry>> timeline;
        bool onMain = false;
        provider.timeline(*c.intent, {}, [&](wk::Timeline<GoalsEntry> answer) {
            onMain = fnd::isMainThread();
            timeline.emplace(std::move(answer));
        });
        // Nothing arrives before the main queue runs.
        EXPECT_FALSE(timeline);
        // The completion waits on the main queue, which this thread serves, so the answer can come
        // in only while its run loop turns. The wait ends once the answer is there.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return timeline.has_value(); }, 10));
        EXPECT_TRUE(onMain);
        ASSERT_EQ(timeline->entries.size(), 1u);
        EXPECT_EQ(timeline->policy, wk::ReloadPolicy::never());
        const GoalsEntry& entry = timeline->entries.front();
        ASSERT_TRUE(entry.goalModel());
        EXPECT_EQ(entry.goalModel()->name, c.shows);
        EXPECT_GE(entry.date().timeIntervalSince1970(), asked.timeIntervalSince1970());
        // No "currentColorTheme": theme 0.
        EXPECT_EQ(entry.colorFactory().colorTheme, 0);
        // The entry must carry the very reader the provider holds, not a second one over the same
        // suite.
        EXPECT_EQ(entry.dataProvider(), provider.dataProvider());
    }
}

TEST_F(GoalsTimelineProviderTest, WithoutASuiteEveryRequestShowsThePlaceholdersContent) {
    // A null reader stands for the missing suite. The entry still comes by way of the main queue
    // and holds neither goal nor info state, the combination the root view draws as its
    // placeholder.
    GoalsTimelineProvider provider(nullptr);
    std::optional<wk::Timeline<GoalsEntry>> timeline;
    provider.timeline(SelectGoalIntent(), {},
                      [&](wk::Timeline<GoalsEntry> answer) { timeline.emplace(std::move(answer)); });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return timeline.has_value(); }, 10));
    ASSERT_EQ(timeline->entries.size(), 1u);
    EXPECT_FALSE(timeline->entries[0].goalModel());
    EXPECT_FALSE(timeline->entries[0].infoType());
}

TEST(GoalsWidgetTest, TheWidgetIsDeclaredWithItsKindTextsAndFamilies) {
    const std::vector<GoalsWidget> widgets = OrvaneWidgetBundle::body();
    ASSERT_EQ(widgets.size(), 1u);
    EXPECT_EQ(widgets[0].kind, "Orvane_Goals_Widget");
    EXPECT_EQ(widgets[0].displayName, "Goals");
    EXPECT_EQ(widgets[0].description, "Add a goal and follow how far you have come.");
    // The comparison is of vectors, so the order counts too: small before medium.
    EXPECT_EQ(GoalsWidget::supportedFamilies(),
              (std::vector<wk::WidgetFamily>{wk::WidgetFamily::systemSmall,
                                             wk::WidgetFamily::systemMedium}));
    EXPECT_TRUE(GoalsWidget::contentMarginsDisabled());
    EXPECT_EQ(GoalsWidget::containerBackground(), fnd::Color::clear());
}

}  // namespace
}  // namespace orv::widgets
