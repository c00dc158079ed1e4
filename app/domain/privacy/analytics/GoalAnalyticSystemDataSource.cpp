/*
 * Answers the two goal keys from the goals of the open profile and turns steps on the goal screens
 * into "usageGoal" events. A lookup goes from the account provider to its open database and on to
 * the goal logic, and gives no value if one of these is missing. Screen steps store attributes in
 * a map and hand just the key names to the update delegate; the values are fetched back through
 * attributeForEvent. One mutex guards the provider, the map and the observer, and it is released
 * before other objects are called.
 */
#include "app/domain/privacy/analytics/GoalAnalyticSystemDataSource.h"

#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/goals/GoalLogic.h"

namespace orv {

std::shared_ptr<AccountDataProvider> GoalAnalyticSystemDataSource::accountDataProvider() const {
    std::lock_guard lock(mutex_);
    return accountDataProvider_;
}

void GoalAnalyticSystemDataSource::setAccountDataProvider(
    std::shared_ptr<AccountDataProvider> provider) {
    std::lock_guard lock(mutex_);
    accountDataProvider_ = std::move(provider);
}

std::optional<std::string> GoalAnalyticSystemDataSource::customAttributeValueForGoalType(
    GoalType type) {
    // Looked up on each call and not kept, so the answer follows whichever profile is open now.
    const auto accounts = accountDataProvider();
    const auto provider = accounts ? accounts->dataProvider() : nullptr;
    if (!provider) {
        return std::nullopt;
    }
    const auto goals = provider->getLogic<GoalLogic>();
    if (!goals) {
        return std::nullopt;
    }
    return goals->hasGoalsOfType(type) ? "Active" : "None";
}

std::optional<std::string> GoalAnalyticSystemDataSource::stringForKey(const std::string& key) {
    if (key == kGoalSaveMoneyKey) return customAttributeValueForGoalType(GoalTypeSavings);
    if (key == kGoalPayOffDebtKey) return customAttributeValueForGoalType(GoalTypeLiabilities);
    return std::nullopt;
}

std::optional<std::string> GoalAnalyticSystemDataSource::attributeForEvent(const std::string&,
                                                                          const std::string& key) {
    // The event name plays no part: there is one map for all events, and a key that was never set
    // gives no value.
    std::lock_guard lock(mutex_);
    const auto found = eventAttributes_.find(key);
    return found == eventAttributes_.end() ? std::nullopt
                                           : std::optional<std::string>(found->second);
}

void GoalAnalyticSystemDataSource::notify() {
    const auto accounts = accountDataProvider();
    const auto provider = accounts ? accounts->dataProvider() : nullptr;
    const auto goals = provider ? provider->getLogic<GoalLogic>() : nullptr;
    if (!goals) {
        return;
    }
    // Each call makes a new observer object, which takes the place of the former one in
    // goalObserver_.
    auto observer = std::make_shared<fnd::Object>();
    {
        std::lock_guard lock(mutex_);
        goalObserver_ = observer;
    }
    // The callback holds a weak pointer, so a registration with the goal logic does not keep this
    // source alive.
    std::weak_ptr<GoalAnalyticSystemDataSource> weak =
        std::static_pointer_cast<GoalAnalyticSystemDataSource>(shared_from_this());
    goals->addTarget(observer, [weak] {
        if (auto self = weak.lock()) self->updateCacheAsync();
    });
    // Covers the goals as they are now; the observer covers later changes.
    updateCache();
}

std::optional<std::string> GoalAnalyticSystemDataSource::goalTypeName(uint64_t type) {
    switch (type) {
        case GoalTypeSavings: return "saveMoney";
        case GoalTypeLiabilities: return "payOffDebt";
        case GoalTypeReduceExpenses: return "reduceExpenses";
        case GoalTypeIncreaseIncome: return "increaseIncome";
        default: return std::nullopt;
    }
}

// Merges the values into the map and reports every key in it, not just the new ones. Saving a
// savings goal and then deleting a liabilities goal leaves deleteGoal = deleteConfirmed, goalType
// = payOffDebt and newGoal = btSave, so the second event carries three keys. Without a known goal
// type, an earlier goalType stays.
void GoalAnalyticSystemDataSource::setAttributesAndReport(
    const std::vector<std::pair<std::string, std::string>>& values,
    std::optional<uint64_t> goalType) {
    std::vector<std::string> keys;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : values) eventAttributes_[key] = value;
        if (goalType) {
            if (auto name = goalTypeName(*goalType)) eventAttributes_["goalType"] = *name;
        }
        for (const auto& [key, value] : eventAttributes_) keys.push_back(key);
    }
    // Called after the lock is released, since a delegate that asks for attributeForEvent at once
    // would otherwise block on the same mutex. Without a delegate the attributes stay and travel
    // with the next event.
    if (auto delegate = updateDelegate()) {
        delegate->analyticSystemDataSource(shared_from_this(), kUsageGoalEvent, keys);
    }
}

void GoalAnalyticSystemDataSource::didSelectNewGoal() {
    setAttributesAndReport({{"newGoal", "btNewGoal"}}, std::nullopt);
}

void GoalAnalyticSystemDataSource::didSelectBalanceForNewGoal() {
    setAttributesAndReport({{"newGoal", "selectAccounts"}}, std::nullopt);
}

void GoalAnalyticSystemDataSource::didSaveNewGoalWithType(GoalType type) {
    setAttributesAndReport({{"newGoal", "btSave"}}, type);
}

void GoalAnalyticSystemDataSource::didConfirmDeletionOfGoalWithType(GoalType type) {
    setAttributesAndReport({{"deleteGoal", "deleteConfirmed"}}, type);
}

}  // namespace orv
