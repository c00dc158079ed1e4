/*
 * Connects the goals to the model declarations, the logic registry and the report engine at
 * start-up. The report engine receives two callbacks: one builds a period calculator from a raw
 * type number and a creation date, the other copies a report goal into a short-lived Goal and has
 * GoalLogic resolve its categories.
 */
#include "app/goals/GoalsRegistration.h"

#include "app/goals/Goal.h"
#include "app/goals/GoalLogic.h"
#include "app/goals/GoalPeriodicity.h"
#include "app/goals/GoalStorageLogic.h"
#include "app/goals/GoalStorageModel.h"
#include "app/model/ModelClassDeclaration.h"
#include "app/reports/engine/ReportGoal.h"
#include "app/storage/AccountDataProvider.h"

namespace orv {
namespace {

// The report engine's goal series: the goal periods, and the followed categories as the open
// profile's goal logic answers them.
GoalReportHooks reportHooks() {
    GoalReportHooks hooks;
    hooks.periodCalculator = [](int64_t periodicityType, fnd::Date creationDate)
        -> std::unique_ptr<GoalPeriodCalculator> {
        return GoalPeriodicity::create(static_cast<GoalPeriodicityType>(periodicityType),
                                       creationDate);
    };
    // There are three outcomes: no value for a goal type without categories, the report goal's own
    // list while no provider or logic can be had, and otherwise the answer of GoalLogic.
    hooks.categoriesForGoal = [](const ReportGoal& reportGoal)
        -> std::optional<std::vector<std::shared_ptr<Categories>>> {
        const auto type = static_cast<GoalType>(reportGoal.type);
        if (!isCategoryGoalType(type)) {
            return std::nullopt;
        }
        // Looked up at each call instead of captured, so the hook can be installed before a
        // provider exists.
        auto shared = AccountDataProvider::sharedProvider();
        auto provider = shared ? shared->dataProvider() : nullptr;
        auto logic = provider ? provider->getLogic<GoalLogic>() : nullptr;
        if (!logic) {
            return reportGoal.categories;
        }
        Goal goal;
        goal.setType(type);
        goal.setIsAllCategories(reportGoal.isAllCategories);
        goal.setCategories(reportGoal.categories);
        return logic->categoriesForGoal(goal);
    };
    return hooks;
}

}  // namespace

void registerGoals() {
    declareModelClass<Goal>({.logic = "GoalLogic"});
    declareModelClass<GoalStorageModel>({.table = "goal",
                                         .logic = "GoalStorageLogic",
                                         .journalOrder = 16,
                                         .jsonWithout = {"isDeleted"}});
    GoalStorageLogic::registerLogic();
    GoalLogic::registerLogic();
    GoalReportHooks::setCurrent(reportHooks());
}

}  // namespace orv
