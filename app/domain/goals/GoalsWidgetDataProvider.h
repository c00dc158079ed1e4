#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shared/goals/GoalWidgetModel.h"
#include "app/shared/goals/GoalsWidgetSuiteKeys.h"

namespace fnd {
class UserDefaults;
}

namespace orv {

// The goal widgets' store: the defaults suite of the widgets' app group, which the widget
// processes read and never write. Every write is synchronized to the suite's file at once, so
// a widget that reloads its timeline reads what was just written.
class GoalsWidgetDataProvider {
public:
    static constexpr const char* kGoalsArrayKey = GoalsWidgetSuiteKeys::kGoalsArrayKey;
    static constexpr const char* kDummyGoalModelKey = GoalsWidgetSuiteKeys::kDummyGoalModelKey;
    static constexpr const char* kProfilesPermissionKey =
        GoalsWidgetSuiteKeys::kProfilesPermissionKey;
    static constexpr const char* kCurrentProfileIdKey = GoalsWidgetSuiteKeys::kCurrentProfileIdKey;
    static constexpr const char* kCurrentLanguageKey = GoalsWidgetSuiteKeys::kCurrentLanguageKey;
    static constexpr const char* kCurrentColorThemeKey =
        GoalsWidgetSuiteKeys::kCurrentColorThemeKey;
    // The information-property-list key naming the suite.
    static constexpr const char* kSuiteNameInfoKey = GoalsWidgetSuiteKeys::kSuiteNameInfoKey;

    explicit GoalsWidgetDataProvider(std::shared_ptr<fnd::UserDefaults> commonUserDefaults);

    // The suite the bundle names. Without the key (or with a name that cannot be a container's)
    // the application is misbuilt: the error is logged and the process stops.
    static std::shared_ptr<GoalsWidgetDataProvider> defaultProvider();

    const std::shared_ptr<fnd::UserDefaults>& commonUserDefaults() const {
        return commonUserDefaults_;
    }

    // Stores the JSON of the list under "goalsArrayKey"; when it cannot be encoded a warning is
    // logged and the stored list stays.
    void saveGoals(const std::vector<GoalWidgetModel>& goals);
    // The same for the sample goal under "dummyGoalModelKey".
    void saveSampleGoal(const GoalWidgetModel& goal);
    void removeGoals();
    // Sets the profile's entry of "profilesPermissionKey", unless it holds true already: granted
    // access is never taken back. An entry that is not a boolean counts as absent.
    void setAccess(const std::string& profileId, bool isAllowed);
    void setString(const std::string& value, const std::string& key);
    void setInteger(int64_t value, const std::string& key);

private:
    void synchronize();

    std::shared_ptr<fnd::UserDefaults> commonUserDefaults_;
};

}  // namespace orv
