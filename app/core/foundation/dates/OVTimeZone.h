#pragma once

#include <memory>
#include <string>

#include "app/core/foundation/dates/TestModeTimeZoneProvider.h"
#include "platform/foundation/TimeZone.h"

namespace orv {

// The application's view of time zones.
class OVTimeZone {
public:
    // The open profile's test zone in test mode, else the platform's default.
    static fnd::TimeZone customDefaultTimeZone();
    // The platform default zone's current offset: "+05:30", "-03:30", "+00:00".
    static std::string defaultTimezoneOffsetAsString();

    // Registered by the storage layer; null removes it.
    static void setTestModeTimeZoneProvider(std::shared_ptr<TestModeTimeZoneProvider> provider);
};

}  // namespace orv
