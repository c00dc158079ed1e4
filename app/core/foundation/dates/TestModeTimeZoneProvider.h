#pragma once

#include <optional>

#include "platform/foundation/TimeZone.h"

namespace orv {

// Answers the open profile's test time zone. The storage layer registers its
// implementation with OVTimeZone; it answers a zone only while the profile
// list is in test mode and the open profile has a test zone.
class TestModeTimeZoneProvider {
public:
    virtual ~TestModeTimeZoneProvider() = default;
    virtual std::optional<fnd::TimeZone> testModeTimeZone() const = 0;
};

}  // namespace orv
