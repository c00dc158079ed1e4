#pragma once

#include <string>

#include "app/domain/sync/cloud/api/OVAPIObject.h"
#include "platform/foundation/TimeZone.h"

namespace orv {

// Where the device is: the application's locale and language and the device's time zone.
class OVAPIRegion : public OVAPIObject {
public:
    OVAPIRegion(std::string localeIdentifier, std::string languageCode, fnd::TimeZone timeZone);

    // The zone's current offset from UTC as "+05:30", "-03:30", "+00:00".
    static std::string stringFromTimeZone(const fnd::TimeZone& timeZone);
    std::string timeZoneString() const { return stringFromTimeZone(timeZone_); }

    // {"Locale", "Language", "Timezone"}.
    std::shared_ptr<OVJSON> json() const override;

    const std::string& localeIdentifier() const { return localeIdentifier_; }
    const std::string& languageCode() const { return languageCode_; }
    const fnd::TimeZone& timeZone() const { return timeZone_; }

private:
    std::string localeIdentifier_;
    std::string languageCode_;
    fnd::TimeZone timeZone_;
};

}  // namespace orv
