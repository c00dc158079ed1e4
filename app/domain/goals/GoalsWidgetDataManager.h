#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shared/goals/GoalWidgetModel.h"

namespace orv {

class Currency;
class Goal;
class GoalWidgetReportLogic;
class GoalsWidgetDataProvider;
class WidgetsAnalyticDataSource;

// Turns goals into the widgets' snapshots and writes them, with the open profile's key, its
// widget access, the interface language and the theme, into the widgets' store; asks the
// widget centre to reload the widgets. Holds no state besides its three references: whatever
// lasts is in the store.
class GoalsWidgetDataManager {
public:
    static constexpr const char* kDefaultGoalImageName = "1661";
    static constexpr double kImageSide = 100;

    explicit GoalsWidgetDataManager(std::shared_ptr<GoalsWidgetDataProvider> dataProvider);

    // A manager on the suite the bundle names, without report logic or analytics.
    static std::shared_ptr<GoalsWidgetDataManager> initWithDefaultDataProvider();

    const std::shared_ptr<GoalsWidgetDataProvider>& dataProvider() const { return dataProvider_; }
    const std::shared_ptr<GoalWidgetReportLogic>& goalReportLogic() const {
        return goalReportLogic_;
    }
    void setGoalReportLogic(std::shared_ptr<GoalWidgetReportLogic> logic) {
        goalReportLogic_ = std::move(logic);
    }
    const std::shared_ptr<WidgetsAnalyticDataSource>& widgetsAnalyticDataSource() const {
        return widgetsAnalyticDataSource_;
    }
    void setWidgetsAnalyticDataSource(std::shared_ptr<WidgetsAnalyticDataSource> source) {
        widgetsAnalyticDataSource_ = std::move(source);
    }

    // The goals' snapshots in the given order, under "goalsArrayKey"; an empty list removes
    // the key. Without a report logic nothing is written at all.
    void updateGoalsForWidgetWithGoals(const std::vector<std::shared_ptr<Goal>>& goals,
                                       const std::string& profileId);
    void updateAccessForProfileId(const std::string& profileId, bool isAllowed);
    void updateCurrentProfileId(const std::string& profileId);
    void updateCurrentColorTheme(int64_t theme);
    void updateCurrentLanguage(const std::string& language);
    // The sample goal in `currency` under "dummyGoalModelKey".
    void updateDummyGoalModelWithCurrency(const std::shared_ptr<Currency>& currency);
    void reloadWidgetTimelines();
    // Records the placed widgets with the analytics source, when there is one.
    void updateAnalytics();

    // One goal's snapshot (its chart from `logic`, when given).
    static GoalWidgetModel makeWidgetModel(const std::shared_ptr<Goal>& goal,
                                           const std::string& profileId,
                                           GoalWidgetReportLogic* logic);
    // The snapshot the widgets may show in place of a goal: 250 of 300 saved.
    static GoalWidgetModel dummyGoalModel(const Currency* currency);

private:
    std::shared_ptr<GoalsWidgetDataProvider> dataProvider_;
    std::shared_ptr<GoalWidgetReportLogic> goalReportLogic_;
    std::shared_ptr<WidgetsAnalyticDataSource> widgetsAnalyticDataSource_;
};

}  // namespace orv
