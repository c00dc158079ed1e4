#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/journal/BaseSyncLogic.h"
#include "app/shared/goals/GoalType.h"

namespace orv {

class Balance;
class Categories;
class GoalStorageModel;

// The table logic of the goals: the `goal` rows and their links in `goal_balance` and
// `goal_category`, the journal entries of goal changes and the counting queries of the goal
// screens. Only GoalLogic and the journal's merge talk to it.
//
// A goal, its links and its journal entry are written as one change (BaseSyncLogic's
// savepoint): a failed statement rolls back all of them, tells no observer and answers the
// failure. Goals are deleted for good.
class GoalStorageLogic : public BaseSyncLogic {
public:
    static constexpr const char* kModelClass = "GoalStorageModel";
    static constexpr const char* kErrorDomain = "GoalStorageLogic";
    // A statement ended with another SQLite result than expected; the code is SQLite's.

    // Options of fetchGoalStorageModelsWithOptions.
    static constexpr uint64_t kUncompletedGoals = 0;
    static constexpr uint64_t kCompletedGoals = 1;
    static constexpr uint64_t kAllGoals = 2;

    GoalStorageLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();

    using BaseSyncLogic::getObject;
    using BaseSyncLogic::getObjectWithStatement;
    // Always reads the row (and caches what it read); when the row is gone, the cached record
    // found before the read when `cash`, else none.
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override;
    // The goal of a row of the goal select list, with its links.
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;

    // 0 uncompleted, 1 completed, anything else all; oldest first, equal seconds by key.
    std::vector<std::shared_ptr<GoalStorageModel>> fetchGoalStorageModelsWithOptions(
        uint64_t options);
    bool hasGoalsOfType(GoalType type);
    bool hasAnyGoals();
    uint64_t fetchCountOfUncompletedGoalsOfType(GoalType type);

    std::vector<std::string> getBalancesForGoalModelPrimaryKey(const std::string& key);
    std::vector<std::string> getCategoriesForGoalModelPrimaryKey(const std::string& key);
    fnd::Status addBalancesForGoalModel(const GoalStorageModel& goal);
    fnd::Status deleteBalancesForGoalModel(const GoalStorageModel& goal);
    fnd::Status updateBalancesForGoalModel(const GoalStorageModel& goal);
    fnd::Status addCategoriesForGoalModel(const GoalStorageModel& goal);
    fnd::Status deleteCategoriesForGoalModel(const GoalStorageModel& goal);
    fnd::Status updateCategoriesForGoalModel(const GoalStorageModel& goal);

    // Detach a deleted account or category from every uncompleted goal that follows it; each
    // goal is saved with its journal entry and without notice. Completed goals keep theirs.
    fnd::Status handleDeleteBalance(const std::shared_ptr<Balance>& account);
    fnd::Status handleDeleteCategory(const std::shared_ptr<Categories>& category);

    // The linked accounts or categories this device lacks, "balance.KEY" / "category.KEY",
    // each once.
    std::vector<std::string> unresolvedDependenciesOfObject(
        const std::shared_ptr<BaseObject>& record) override;

    // Every goal's non-empty name becomes "Goal N" (its 1-based place in the list), its sum 20
    // and a non-zero achieved amount 20; rewritten without journal entry or notice.
    void depersonalizeData() override;

    std::string className() const override { return "GoalStorageLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;
    bool deletesSoftly(const BaseObject& record) const override;

private:
    std::vector<std::shared_ptr<GoalStorageModel>> goalsOfQuery(
        const std::string& sql, const std::vector<fnd::Value>& values);
    std::vector<std::string> keysOfQuery(const char* sql, const std::string& key);
    bool hasRow(const char* sql, const std::vector<fnd::Value>& values);
    fnd::Status run(const char* sql, const std::vector<fnd::Value>& values);
    fnd::Status insertLinks(const char* sql, const GoalStorageModel& goal,
                            const std::vector<std::string>& keys);
    fnd::Status writeLinks(const GoalStorageModel& goal, bool replace);
    fnd::Status detach(const char* goalsSql, const std::string& key, bool balances);
};

}  // namespace orv
