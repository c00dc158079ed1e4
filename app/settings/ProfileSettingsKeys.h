#pragma once

#include "app/settings/SettingsKey.h"

namespace orv {

// The keys of one profile's settings, each declared once: its store, the kind its setter
// stores, its default and how its setter saves (notify, plain, quiet, defaults or none, and
// the report-filter notice). The accessors of the settings object read these declarations and
// spell no key, default or save mode themselves. Keys in the file unless declared in another
// store.
struct ProfileSettingsKeys {
    using K = SettingsKey;
    using S = SettingsSave;

    // MARK: Hints

    static constexpr K kShowCategoryListHint =
        K::file("ShowCategoryListHint", S::Plain).byDefault(true);
};

}  // namespace orv
