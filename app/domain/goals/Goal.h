#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/ModelFields.h"
#include "app/shared/goals/GoalPeriodicityType.h"
#include "app/shared/goals/GoalType.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class Categories;
class Currency;

// A goal as the screens and the widgets see it: what it follows, its target in its currency
// and, while it is not completed, its achievement freshly computed by GoalLogic. Not a stored
// record itself (GoalStorageModel is), so nothing here is archived.
class Goal : public BaseGuideObject {
    ORV_MODEL(Goal, BaseGuideObject);

public:
    ORV_FIELD(bool, isAllCategories, setIsAllCategories, notArchived());
    ORV_FIELD(bool, isCompleted, setIsCompleted, notArchived());
    ORV_FIELD(GoalType, type, setType, notArchived());
    ORV_FIELD(GoalPeriodicityType, periodicityType, setPeriodicityType, notArchived());
    ORV_FIELD(double, sum, setSum, notArchived());
    ORV_FIELD(fnd::Date, creationDate, setCreationDate, notArchived());
    ORV_FIELD(double, achievementSum, setAchievementSum, notArchived());
    ORV_FIELD(std::optional<fnd::Date>, achievementDate, setAchievementDate, notArchived());
    ORV_FIELD(std::optional<double>, achievementSumForLastPeriod, setAchievementSumForLastPeriod,
              notArchived());

    Goal() = default;

    static std::shared_ptr<Goal> create() { return createInstance<Goal>(); }

    const std::shared_ptr<Currency>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }
    const std::vector<std::shared_ptr<Balance>>& balances() const { return balances_; }
    void setBalances(std::vector<std::shared_ptr<Balance>> balances) {
        balances_ = std::move(balances);
    }
    const std::vector<std::shared_ptr<Categories>>& categories() const { return categories_; }
    void setCategories(std::vector<std::shared_ptr<Categories>> categories) {
        categories_ = std::move(categories);
    }

    // The name; else, for a category goal, "OutcomeTitle" / "IncomeTitle" when it follows all
    // categories or none is chosen, or the chosen categories' names joined with ", "; else the
    // title of the type.
    std::string title() const;
    // 1 is the target line; see the table in Goal.cpp.
    double achievementProgress() const;
    bool isAchieved() const;
    // The goal follows nothing yet.
    bool needsToSelectItems() const;

    std::string className() const override { return "Goal"; }

private:
    std::shared_ptr<Currency> currency_;
    std::vector<std::shared_ptr<Balance>> balances_;
    std::vector<std::shared_ptr<Categories>> categories_;
};

}  // namespace orv
