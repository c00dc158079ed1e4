#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/core/storage/OnlineImportIdConverter.h"
#include "platform/foundation/TimeZone.h"

namespace orv {

// Rewrites the import ids that older editions stored for Salt Edge transactions. Such an id
// begins with a whole number of seconds since 1970, then "_" and further parts; older editions
// put the local midnight of the transaction's day there, newer ones the UTC midnight. The
// converter moves the number to the UTC midnight of the day meant: a time from 10:00 to 23:59
// UTC was a midnight east of UTC and becomes the next UTC midnight, one from 00:00 to 09:59 was
// west of UTC and becomes that day's; 10:00 and 11:00, which both sides can produce, are decided
// by the local zone (UTC+14 and UTC+13).
class OVSaltEdgeImportIdConverter : public OnlineImportIdConverter {
public:
    // With the profile's default time zone.
    OVSaltEdgeImportIdConverter();
    explicit OVSaltEdgeImportIdConverter(fnd::TimeZone localTimeZone);

    // Makes this converter the one the profile migration uses.
    static void registerForMigrations();

    bool needsConvertImportId(const std::string& importId) const override;
    std::string convertImportId(const std::string& importId) const override;

    // The leading number of the id: optional blanks, an optional sign and digits at the start of
    // the text before the first "_". None without "_", without digits there, or when the number
    // does not fit 64 bits. `prefixLength`, when given, becomes the length in bytes of the whole
    // text before the "_", which a conversion replaces.
    std::optional<int64_t> scanTimeIntervalFromImportId(const std::string& importId,
                                                        size_t* prefixLength = nullptr) const;

    const fnd::TimeZone& localTimeZone() const { return localTimeZone_; }
    void setLocalTimeZone(fnd::TimeZone zone) { localTimeZone_ = std::move(zone); }

private:
    fnd::TimeZone localTimeZone_;
};

}  // namespace orv
