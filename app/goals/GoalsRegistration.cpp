#include "app/goals/GoalsRegistration.h"

#include "app/goals/Goal.h"
#include "app/goals/GoalPeriodicity.h"
#include "app/goals/GoalStorageLogic.h"
#include "app/goals/GoalStorageModel.h"
#include "app/model/ModelClassDeclaration.h"

namespace orv {

void registerGoals() {
    declareModelClass<Goal>({.logic = "GoalLogic"});
    declareModelClass<GoalStorageModel>({.table = "goal",
                                         .logic = "GoalStorageLogic",
                                         .journalOrder = 16,
                                         .jsonWithout = {"isDeleted"}});
    GoalStorageLogic::registerLogic();
}

}  // namespace orv
