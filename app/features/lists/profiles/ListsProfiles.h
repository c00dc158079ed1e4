#pragma once

namespace orv {

// The profile screens' start-up: their classes, layouts, identifiers and segues ("ProfileSegue",
// "ProfileListSegue", "SelectAccountSegue", "SpotlightSearchSegue", "TodayWidgetSegue"), and the
// profile screens the lock screen reaches (AuthProfileScreens). The program calls it after the
// lock's and the settings screens' registrations; safe to run again.
class ListsProfiles {
public:
    static void registerServices();
};

}  // namespace orv
