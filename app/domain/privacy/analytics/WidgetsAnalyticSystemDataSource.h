#pragma once

#include <map>
#include <mutex>

#include "app/domain/goals/WidgetsAnalyticDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemDataSource.h"

namespace orv {

// Type 9: which goal and today widgets the user placed, "widgetGoalSmall",
// "widgetGoalMedium", "widgetTodaySmall", "widgetTodayMedium" ("Active" or "None"). The goal
// widgets' data manager hands it the widget centre's answer on each refresh; all four keys are
// reported every time, unchanged or not. A failed answer is logged and reports nothing.
class WidgetsAnalyticSystemDataSource : public OVAnalyticSystemDataSource,
                                        public WidgetsAnalyticDataSource {
public:
    static constexpr const char* kGoalsWidgetKind = "Orvane_Goals_Widget";
    static constexpr const char* kTodayWidgetKind = "Orvane_Today_Widget";

    int64_t type() const override { return 9; }
    std::vector<std::string> supportedKeys() const override;
    std::optional<std::string> stringForKey(const std::string& key) override;

    void clearWidgetsState() override;
    void updateWidgetsState(const fnd::Result<std::vector<wk::WidgetInfo>>& widgets) override;

    std::map<std::string, std::string> widgetsState() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> widgetsState_;
};

}  // namespace orv
