/*
 * Writes locale, language and time zone as JSON, with the zone reduced to its offset from UTC.
 */
#include "app/domain/sync/cloud/api/OVAPIRegion.h"

#include <cstdio>
#include <cstdlib>

namespace orv {

OVAPIRegion::OVAPIRegion(std::string localeIdentifier, std::string languageCode,
                         fnd::TimeZone timeZone)
    : localeIdentifier_(std::move(localeIdentifier)),
      languageCode_(std::move(languageCode)),
      timeZone_(std::move(timeZone)) {}

std::string OVAPIRegion::stringFromTimeZone(const fnd::TimeZone& timeZone) {
    const int64_t offset = timeZone.secondsFromGMT();
    // The sign is written apart from the digits: -1800 has zero hours, which could not carry a
    // minus, and still gives "-00:30".
    const int64_t magnitude = std::llabs(offset);
    char text[32];
    // For 20700 this gives 5 and 2700 / 60 = 45. Seconds beyond a full minute are dropped.
    std::snprintf(text, sizeof text, "%s%02lld:%02lld", offset < 0 ? "-" : "+",
                  static_cast<long long>(magnitude / 3600),
                  static_cast<long long>(magnitude % 3600 / 60));
    return text;
}

std::shared_ptr<OVJSON> OVAPIRegion::json() const {
    auto json = std::make_shared<OVJSON>();
    json->setString(localeIdentifier_, "Locale");
    json->setString(languageCode_, "Language");
    json->setString(timeZoneString(), "Timezone");
    return json;
}

}  // namespace orv
