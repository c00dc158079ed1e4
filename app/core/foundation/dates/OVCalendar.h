#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/Calendar.h"

namespace orv {

// The process-wide calendar: follows the system calendar and default time
// zone, and takes the formatter locale (and with it the first weekday) at
// each use.
class OVCalendar {
public:
    static std::shared_ptr<fnd::Calendar> cachedCurrentCalendar();

    // The lock kept with the cached calendar; its locale changes under it.
    static std::shared_ptr<std::mutex> lock();
    static void setLock(std::shared_ptr<std::mutex> lock);
};

}  // namespace orv
