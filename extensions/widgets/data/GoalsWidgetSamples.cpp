/*
 * Builds fixed goal and chart models that need no stored data, and finds the picture for a goal.
 * The sample goal contains the sample chart, and a goal without image bytes falls back to the
 * bundle's icon, which is looked up once and then shared.
 */
#include "extensions/widgets/data/GoalsWidgetSamples.h"

#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"

namespace orv::widgets {

namespace goal_samples_detail {

constexpr const char* kGoalsIconName = "icon-goals";

// The bundle's "icon-goals" at the best scale it carries.
std::shared_ptr<cg::Image> goalsIcon() {
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    // Tries the largest scale first. The first file that exists decides: if it does not decode,
    // the smaller ones are not tried.
    for (const char* suffix : {"@3x", "@2x", ""}) {
        auto path = bundle.pathForResource(std::string(kGoalsIconName) + suffix, "png", "Assets");
        if (path) {
            return cg::Image::imageWithContentsOfFile(*path);
        }
    }
    return nullptr;
}

}  // namespace goal_samples_detail

GoalWidgetReportModel makeSampleReport() {
    // The highest value, 16, is also the top label; five labels from 0 in steps of 4 match the
    // five rows.
    GoalWidgetReportModel report{
        {10, 12, 5, 3, 16}, "Jan", "Dec", {"0", "4", "8", "12", "16"},
        LineChartViewParameters(16, 0, 16, 0, 100, 5, 0, 4), 14};
    return report;
}

GoalWidgetReportModel makeBlankReport() {
    GoalWidgetReportModel report{
        {}, "", "", {"", "", "", ""}, LineChartViewParameters(0, 0, 0, 0, 1, 4, 0, 0),
        std::nullopt};
    return report;
}

GoalWidgetModel makeSampleGoal() {
    GoalWidgetModel goal;
    goal.identifier = "test_id";
    goal.goalType = GoalTypeSavings;
    goal.periodicityType = GoalPeriodicityTypeMonth;
    goal.name = "Save money";
    goal.isCompleted = false;
    goal.isAchieved = false;
    goal.totalSumString = "$200.00";
    goal.currentSumString = "$150.00";
    goal.currentSumColorType = ColorType::positive;
    goal.imageData = std::nullopt;
    goal.isStandardImage = true;
    goal.goalImageTintColorType = ColorType::positive;
    goal.profileId = "test_profile_id";
    goal.reportModel = makeSampleReport();
    // Three quarters, as $150.00 of $200.00.
    goal.arcViewModel = BudgetArcViewModel(false, false, 0.75F, false, true, true);
    return goal;
}

std::shared_ptr<cg::Image> goalImage(const GoalWidgetModel& goal) {
    // Empty bytes count as no picture and give the icon.
    if (goal.imageData && goal.imageData->length() > 0) {
        return cg::Image::imageWithData(*goal.imageData);
    }
    return goalsIcon();
}

// A missing icon is remembered as well, so the lookup is not repeated. Initialization of a local
// static is thread-safe.
std::shared_ptr<cg::Image> goalsIcon() {
    // The bundle never changes while the program runs: its picture is read once.
    static const std::shared_ptr<cg::Image> icon = goal_samples_detail::goalsIcon();
    return icon;
}

}  // namespace orv::widgets
