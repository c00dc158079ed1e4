/*
 * Connects the goals to the parts of the program that find them through registries: model classes,
 * logics, report hooks, row classes and the planner. Start-up happens in two steps, the model side
 * in registerGoals() and the rows in registerGoalRows(). What is registered is mostly callbacks,
 * so profiles and layouts are looked up when a report or a row is asked for, not at start-up.
 */
#include "app/domain/goals/GoalsRegistration.h"

#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/goals/GoalPeriodicity.h"
#include "app/domain/goals/GoalStorageLogic.h"
#include "app/domain/goals/GoalStorageModel.h"
#include "app/domain/goals/GoalTableViewCell.h"
#include "app/domain/goals/GoalsSectionHeaderView.h"
#include "app/domain/goals/GoalsSectionHintCell.h"
#include "app/domain/goals/PlannerGoalsHook.h"
#include "app/core/model/ModelClassDeclaration.h"
#include "app/domain/reports/engine/ReportGoal.h"
#include "app/core/storage/AccountDataProvider.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Layouts.h"

#include <string>
#include <typeindex>

namespace orv {
namespace {

// The report engine's goal series: the goal periods, and the followed categories as the open
// profile's goal logic answers them.
GoalReportHooks reportHooks() {
    // The hooks capture nothing and find the open profile on each call, so they stay valid when
    // another profile is opened.
    GoalReportHooks hooks;
    hooks.periodCalculator = [](int64_t periodicityType,
                                fnd::Date creationDate) -> std::unique_ptr<GoalPeriodCalculator> {
        return GoalPeriodicity::create(static_cast<GoalPeriodicityType>(periodicityType),
                                       creationDate);
    };
    hooks.categoriesForGoal = [](const ReportGoal& reportGoal)
        -> std::optional<std::vector<std::shared_ptr<Categories>>> {
        const auto type = static_cast<GoalType>(reportGoal.type);
        // No value means that the goal does not follow categories, which the caller can tell apart
        // from an empty list.
        if (!isCategoryGoalType(type)) {
            return std::nullopt;
        }
        auto shared = AccountDataProvider::sharedProvider();
        auto provider = shared ? shared->dataProvider() : nullptr;
        auto logic = provider ? provider->getLogic<GoalLogic>() : nullptr;
        // Without an open profile or its goal logic, the report goal's own categories are used as
        // they are, and the all-categories flag is not expanded.
        if (!logic) {
            return reportGoal.categories;
        }
        // A temporary goal carries just the type, the flag and the categories to the logic. If
        // categoriesForGoal() comes to depend on another field, that field has to be copied here
        // too, or it will be read at its default.
        Goal goal;
        goal.setType(type);
        goal.setIsAllCategories(reportGoal.isAllCategories);
        goal.setCategories(reportGoal.categories);
        return logic->categoriesForGoal(goal);
    };
    return hooks;
}

// Registers `Cell` under its class name, made from the layout of the same name.
template <typename Cell, typename Base>
void registerCellFromLayout(const char* className) {
    auto& registry = fnd::ClassRegistry::shared();
    // A class name already registered is left alone, so a repeated call does not replace its
    // maker.
    if (registry.classNamed(className)) {
        return;
    }
    registry.registerClass(
        className, typeid(Cell), std::type_index(typeid(Base)),
        [name = std::string(className)] {
            // The maker holds its own copy of the name and looks the layout up each time a row is
            // made, so the layout must be registered by then.
            return std::static_pointer_cast<fnd::Object>(ui::Layouts::firstOfClass<Cell>(name));
        },
        [](fnd::ClassInfo&) {});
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

namespace orv {

void registerGoalRows() {
    GoalTableViewCell::registerLayout();
    GoalsSectionHeaderView::registerLayout();
    GoalsSectionHintCell::registerLayout();
    // Rows made by their class names (the planner registers the classes) come from their
    // layouts.
    registerCellFromLayout<GoalTableViewCell, NewSwipeTableViewCell>(GoalTableViewCell::kClassName);
    registerCellFromLayout<GoalsSectionHintCell, BaseTableCell>(GoalsSectionHintCell::kClassName);
    PlannerGoals::setShared(std::make_shared<PlannerGoalsHook>());
}

}  // namespace orv
