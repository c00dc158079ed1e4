#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/goals/GoalWidgetModel.h"
#include "extensions/widgets/data/InfoType.h"

namespace fnd {
class UserDefaults;
}

namespace orv::widgets {

class GoalIntent;

// What one widget shows: a goal, or an information state, or (both absent) the placeholder.
struct GoalsWidgetContent {
    std::optional<GoalWidgetModel> goalModel;
    std::optional<InfoType> infoType;

    friend bool operator==(const GoalsWidgetContent&, const GoalsWidgetContent&) = default;
};

// The goal widgets' only door to the defaults suite they share with the application: the goal
// snapshots, permissions, current profile, theme and language the application writes, and the
// one value of their own, the goal an unconfigured widget shows. Nothing is cached: every
// operation first takes in what other processes wrote to the suite. Decoding is strict (one
// bad goal makes the whole list unreadable); each failed decode or encode writes one line to
// standard error and counts as no data.
class GoalsWidgetDataProvider {
public:
    explicit GoalsWidgetDataProvider(std::shared_ptr<fnd::UserDefaults> commonUserDefaults);

    // The suite the main bundle names under "WIDGETS_GROUP_CONTAINER_ID"; none, after a line on
    // standard error, when the bundle does not name one that can be opened.
    static std::shared_ptr<GoalsWidgetDataProvider> make();

    const std::shared_ptr<fnd::UserDefaults>& commonUserDefaults() const {
        return commonUserDefaults_;
    }

    std::vector<GoalWidgetModel> loadGoals() const;
    std::optional<GoalWidgetModel> loadDefaultGoal() const;
    void saveDefaultGoal(const GoalWidgetModel& goal) const;
    std::optional<GoalWidgetModel> loadDummyGoal() const;
    // Only a boolean true entry for the profile grants access.
    bool isAccessGranted(const std::string& profileId) const;
    bool isCurrentProfileAccessGranted() const;
    // The first goal of the list with exactly this identifier.
    std::optional<GoalWidgetModel> findGoal(const std::string& identifier) const;

    std::optional<std::string> currentProfileId() const;
    // 0 when none is stored.
    int64_t currentColorTheme() const;
    std::optional<std::string> currentLanguage() const;

    // What a widget configured with `configured` (none: not configured) shows. An unconfigured
    // widget keeps the goal it first showed for the current profile while that goal is handed
    // over; otherwise the first goal of the list takes its place and is remembered.
    GoalsWidgetContent chooseContent(const GoalIntent* configured) const;

private:
    void takeInOtherWrites() const;
    std::optional<GoalWidgetModel> loadStoredGoal(const char* key, const char* message) const;
    std::vector<GoalWidgetModel> decodeGoals() const;
    bool isAccessGrantedInSuite(const std::string& profileId) const;
    std::optional<std::string> storedCurrentProfileId() const;

    std::shared_ptr<fnd::UserDefaults> commonUserDefaults_;
};

}  // namespace orv::widgets
