#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/hooks/GoalLogicHooks.h"
#include "app/shared/goals/GoalType.h"
#include "app/core/storage/BaseLogic.h"

namespace orv {

class Balance;
class Categories;
class Goal;
class GoalStorageLogic;
class GoalStorageModel;

// The one door to the goals: hands out goals with their achievement freshly computed from the
// ledger, turns them into stored records for GoalStorageLogic and back, creates, copies,
// completes and deletes goals, and detaches deleted accounts and categories. Keeps no goals of
// its own; its observers hear of every change the store announces. One per open profile, the
// logic of the model class "Goal".
class GoalLogic : public BaseLogic, public GoalLogicHooks {
public:
    static constexpr const char* kModelClass = "Goal";

    GoalLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    // Registers the logic under "GoalLogic"; each one made listens to its store.
    static void registerLogic();

    std::shared_ptr<GoalStorageLogic> storageModelLogic() const;

    fnd::ObjectPtr getObject(const std::string& primaryKey) override;
    std::shared_ptr<Goal> getGoal(const std::string& primaryKey);

    // Saved through the store with a journal entry, notice and sending; anything but a Goal is
    // ignored. The store's failure (nothing written, nobody told) is answered.
    fnd::Status addGoal(const std::shared_ptr<Goal>& goal);
    fnd::Status editGoal(const std::shared_ptr<Goal>& goal);
    fnd::Status deleteGoal(const std::shared_ptr<Goal>& goal);
    void addObject(const fnd::ObjectPtr& object) override;
    void editObject(const fnd::ObjectPtr& object) override;
    void deleteObject(const fnd::ObjectPtr& object) override;

    // A new unsaved goal: new key, now, icon "1661", the default currency; category goals
    // monthly over all categories, a debt goal over the liabilities at their current total, a
    // savings goal over the assets.
    std::shared_ptr<Goal> createGoalWithType(GoalType type);
    // A new unsaved goal with the source's name, icon, target, currency and what it follows.
    std::shared_ptr<Goal> makeCopyOfGoal(const std::shared_ptr<Goal>& source);
    // Every goal not completed, oldest first (equal seconds by key), achievement computed.
    std::vector<std::shared_ptr<Goal>> fetchUncompletedGoals();
    // Freezes the achievement (a spending goal keeps its previous period's amount) and saves.
    fnd::Status markGoalAsCompleted(const std::shared_ptr<Goal>& goal);
    // The categories a category goal follows: all of its flow when it follows all.
    std::vector<std::shared_ptr<Categories>> categoriesForGoal(const Goal& goal);
    bool hasGoalsOfType(GoalType type);
    bool hasAnyGoals();

    void handleDeleteBalance(const std::shared_ptr<Balance>& account) override;
    void handleDeleteCategory(const std::shared_ptr<Categories>& category) override;

    std::shared_ptr<GoalStorageModel> mapToGoalStorageModelFromGoal(const Goal& goal);
    // None when the record is missing.
    std::shared_ptr<Goal> mapToGoalFromGoalStorageModel(
        const std::shared_ptr<GoalStorageModel>& model);

    std::vector<std::shared_ptr<Balance>> defaultBalancesForGoalType(GoalType type);
    void fillAchievementForBalancesGoal(Goal& goal);
    void fillAmountOfProgressForBalancesGoal(Goal& goal);
    void fillAchievementForCategoriesGoal(Goal& goal);

    std::string className() const override { return "GoalLogic"; }

private:
    void observeStore();
};

}  // namespace orv
