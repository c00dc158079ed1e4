#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "app/core/storage/OVDatabaseProviderObserver.h"
#include "app/domain/goals/OVGoalAnalyticsDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemDataSource.h"
#include "platform/foundation/Object.h"

namespace orv {

class AccountDataProvider;

// Type 8: "goalSaveMoney" and "goalPayOffDebt" ("Active" when the open profile has a goal of
// that type, else "None"; no value without an open profile database), and the "usageGoal"
// events of the goal screens, whose attributes keep every value set so far. The goal screens
// reach it through the goals' OVGoalAnalyticsDataSource; the database-provider observer calls
// notify() after a profile database opened, and from then on a change of goals refreshes the
// cache (without a report: the goal keys travel with full uploads).
class GoalAnalyticSystemDataSource : public OVAnalyticSystemDataSource,
                                     public OVGoalAnalyticsDataSource,
                                     public OVDatabaseProviderObserverProtocol {
public:
    static constexpr const char* kGoalSaveMoneyKey = "goalSaveMoney";
    static constexpr const char* kGoalPayOffDebtKey = "goalPayOffDebt";
    static constexpr const char* kUsageGoalEvent = "usageGoal";

    int64_t type() const override { return 8; }
    std::vector<std::string> supportedKeys() const override {
        return {kGoalSaveMoneyKey, kGoalPayOffDebtKey};
    }
    std::optional<std::string> stringForKey(const std::string& key) override;
    std::optional<std::string> attributeForEvent(const std::string& event,
                                                 const std::string& key) override;

    std::shared_ptr<AccountDataProvider> accountDataProvider() const;
    void setAccountDataProvider(std::shared_ptr<AccountDataProvider> provider);

    // "Active" or "None", none while no profile database is open.
    std::optional<std::string> customAttributeValueForGoalType(GoalType type);

    void notify() override;

    void didSelectNewGoal() override;
    void didSelectBalanceForNewGoal() override;
    void didSaveNewGoalWithType(GoalType type) override;
    void didConfirmDeletionOfGoalWithType(GoalType type) override;

    // The goal type's name, none for a type outside the four.
    static std::optional<std::string> goalTypeName(uint64_t type);

private:
    void setAttributesAndReport(const std::vector<std::pair<std::string, std::string>>& values,
                                std::optional<uint64_t> goalType);

    mutable std::mutex mutex_;
    std::shared_ptr<AccountDataProvider> accountDataProvider_;
    std::map<std::string, std::string> eventAttributes_;
    // Registered with the goal logic as its observer's target.
    std::shared_ptr<fnd::Object> goalObserver_;
};

}  // namespace orv
