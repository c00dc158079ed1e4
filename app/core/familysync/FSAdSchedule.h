#pragma once

#include <cstdint>

#include "platform/foundation/Date.h"

namespace orv {

// When the family-sync introduction is due: only while iCloud sync is switched on, and then when
// it was never shown or was last shown at least 20 whole days ago (spans of 86,400 seconds,
// truncated). Showing it records the moment and that it has been shown (FamilySyncSettings).
class FSAdSchedule {
public:
    static constexpr int32_t kDaysBetweenShows = 20;

    FSAdSchedule() = delete;

    static bool needShowBeforeSync(fnd::Date now = fnd::Date::now());
    // Stores `now` as the last showing (in global time) and sets "IsParseAdShowed".
    static void didShow(fnd::Date now = fnd::Date::now());
};

}  // namespace orv
