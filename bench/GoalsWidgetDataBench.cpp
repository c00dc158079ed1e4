// goals_widget_data_bench: the goal widget's rule over a widgets suite holding 200 goal
// snapshots (a configured goal in the middle of the list, found), against decoding the same
// JSON with GoalWidgetJSON and looking the one identifier up in the result, both timed in the
// same run, as "ratio" (the goal is 1.5 or less). The rule's extra cost is its reads of the
// suite: each first takes in what other processes wrote.

#include <string>
#include <vector>

#include "app/shared/goals/GoalWidgetJSON.h"
#include "app/shared/goals/GoalsWidgetSuiteKeys.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "extensions/widgets/data/GoalIntent.h"
#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

constexpr int kWidgetBenchGoals = 200;
constexpr int kWidgetBenchRounds = 200;
constexpr const char* kWidgetBenchSuite = "group.bench.widgets";

std::vector<orv::GoalWidgetModel> widgetBenchGoals() {
    std::vector<orv::GoalWidgetModel> goals;
    for (int i = 0; i < kWidgetBenchGoals; ++i) {
        orv::GoalWidgetModel goal;
        goal.identifier = "7C1F0A2E-0000-4000-8000-" + std::to_string(100000000000 + i);
        goal.name = "Goal " + std::to_string(i);
        goal.totalSumString = "$" + std::to_string(1000 + i) + ".00";
        goal.currentSumString = "$" + std::to_string(i) + ".50";
        goal.profileId = "PROFILE-1";
        goal.reportModel = orv::GoalWidgetReportModel{
            {0, 12.5, 30.25, 41, 57.75, 60, 72.5, 80, 91.25, 100.5, 120, 130.75},
            "1 Jan",
            "31 Dec",
            {"0", "50", "100", "150"},
            orv::LineChartViewParameters(130.75, 0, 150, 0, 1, 4, 0, 50),
            1000.0 + i};
        goals.push_back(std::move(goal));
    }
    return goals;
}

void BM_GoalsWidgetRule(benchmark::State& state) {
    fnd::testing::TemporaryFolder folder;
    fnd::Sandbox::setRoot(folder.path());
    auto suite = fnd::UserDefaults::suiteNamed(kWidgetBenchSuite);
    const auto goals = widgetBenchGoals();
    const std::string json = orv::GoalWidgetJSON::encode(goals).valueOr({});
    using Keys = orv::GoalsWidgetSuiteKeys;
    suite->setObject(fnd::Value(fnd::Data::fromString(json)), Keys::kGoalsArrayKey);
    suite->setObject(fnd::Value(fnd::Value::Dictionary{{"PROFILE-1", fnd::Value(true)}}),
                     Keys::kProfilesPermissionKey);
    suite->setObject(fnd::Value(std::string("PROFILE-1")), Keys::kCurrentProfileIdKey);
    if (!suite->synchronize()) {
        state.SkipWithError("the suite could not be written");
        return;
    }
    const orv::widgets::GoalsWidgetDataProvider provider(suite);
    const std::string wanted = goals[kWidgetBenchGoals / 2].identifier;
    orv::widgets::GoalIntent configured(wanted, "Goal");
    configured.setProfileId("PROFILE-1");
    orv::bench::measureRatio(
        state,
        [&] {
            size_t found = 0;
            for (int i = 0; i < kWidgetBenchRounds; ++i) {
                found += provider.chooseContent(&configured).goalModel ? 1 : 0;
            }
            return found;
        },
        [&] {
            double found = 0;
            for (int i = 0; i < kWidgetBenchRounds; ++i) {
                auto decoded = orv::GoalWidgetJSON::decodeGoalWidgetModels(json);
                for (const auto& goal : decoded.value_or(std::vector<orv::GoalWidgetModel>{})) {
                    if (goal.identifier == wanted) {
                        found += 1;
                        break;
                    }
                }
            }
            return found;
        });
}
BENCHMARK(BM_GoalsWidgetRule)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(goals_widget_data_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
