#pragma once

namespace orv {

// The keys of the goal widgets' defaults suite, one list for its writer (the application) and
// its reader (the widgets).
struct GoalsWidgetSuiteKeys {
    // The information-property-list key whose string names the suite (the app group).
    static constexpr const char* kSuiteNameInfoKey = "WIDGETS_GROUP_CONTAINER_ID";

    // Data: the JSON array of the current profile's goal snapshots, in the application's order.
    static constexpr const char* kGoalsArrayKey = "goalsArrayKey";
    // Data: the JSON of the goal an unconfigured widget shows; written by the widgets only.
    static constexpr const char* kDefaultGoalKey = "defaultGoalKey";
    // Data: the JSON of the sample goal of the widget gallery.
    static constexpr const char* kDummyGoalModelKey = "dummyGoalModelKey";
    // Dictionary: profile identifier to a boolean, whether the widgets may show its data.
    static constexpr const char* kProfilesPermissionKey = "profilesPermissionKey";
    // String: the primary key of the profile open in the application.
    static constexpr const char* kCurrentProfileIdKey = "currentProfileIdKey";
    // Integer: the application's colour theme.
    static constexpr const char* kCurrentColorThemeKey = "currentColorTheme";
    // String: the interface language chosen in the application.
    static constexpr const char* kCurrentLanguageKey = "currentLanguage";
};

}  // namespace orv
