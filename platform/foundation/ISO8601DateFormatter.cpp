/*
 * Turns option bits into an ICU date pattern and formats or parses with it. The ICU format is
 * built on first use and kept; changing the options or the zone discards it, so the next call
 * builds a new one. Public methods hold the mutex throughout, and Impl relies on that because it
 * does no locking itself.
 */
#include "platform/foundation/ISO8601DateFormatter.h"

#include <unicode/smpdtfmt.h>

#include "platform/foundation/IcuBridge.h"
#include "platform/foundation/IcuDateText.h"

namespace fnd {

struct ISO8601DateFormatter::Impl {
    uint64_t options = WithInternetDateTime;
    TimeZone zone = TimeZone::gmt();
    std::unique_ptr<icu::SimpleDateFormat> format;

    // The default options give yyyy-MM-dd'T'HH:mm:ssXXX. Without the separator bits, year, month
    // and day give yyyyMMdd.
    std::string pattern() const {
        std::string date;
        const std::string dash = (options & WithDashSeparatorInDate) ? "-" : "";
        // Adds the dash only between parts, so a form without a year does not start with one.
        const auto join = [&](std::string& into, const std::string& part) {
            if (!into.empty())
                into += dash;
            into += part;
        };
        if (options & WithWeekOfYear) {
            // YYYY is the year the week belongs to, which can differ from the calendar year yyyy
            // around New Year.
            if (options & WithYear)
                join(date, "YYYY");
            join(date, "'W'ww");
            if (options & WithDay)
                join(date, "ee");
        } else {
            if (options & WithYear)
                join(date, "yyyy");
            if (options & WithMonth)
                join(date, "MM");
            if (options & WithDay)
                join(date, "dd");
        }
        std::string time;
        if (options & WithTime) {
            const std::string colon = (options & WithColonSeparatorInTime) ? ":" : "";
            time = "HH" + colon + "mm" + colon + "ss";
            if (options & WithFractionalSeconds)
                time += ".SSS";
        }
        std::string zoneText;
        // XXX writes an offset as +05:30 and XX as +0530; both write Z for zero.
        if (options & WithTimeZone)
            zoneText = (options & WithColonSeparatorInTimeZone) ? "XXX" : "XX";
        std::string out = date;
        // A separator is needed only between two parts that are there. The T is quoted because
        // bare letters are pattern fields.
        if (!date.empty() && !time.empty())
            out += (options & WithSpaceBetweenDateAndTime) ? " " : "'T'";
        return out + time + zoneText;
    }

    // Call with the mutex held. Returns null if ICU rejects the pattern, which callers pass on as
    // empty text or no date; nothing is kept then, so the next call tries again.
    icu::SimpleDateFormat* ensure() {
        if (format)
            return format.get();
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(icu_bridge::toUnicode(pattern()),
                                                         icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) {
            format.reset();
            return nullptr;
        }
        format->setTimeZone(icu_bridge::zone(zone));
        // Strict reading refuses values out of range, such as month 13, instead of rolling them
        // over.
        format->setLenient(false);
        return format.get();
    }
};

ISO8601DateFormatter::ISO8601DateFormatter() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
ISO8601DateFormatter::~ISO8601DateFormatter() = default;

uint64_t ISO8601DateFormatter::formatOptions() const {
    std::lock_guard lock(mutex_);
    return impl_->options;
}

void ISO8601DateFormatter::setFormatOptions(uint64_t options) {
    std::lock_guard lock(mutex_);
    impl_->options = options;
    impl_->format.reset();
}

TimeZone ISO8601DateFormatter::timeZone() const {
    std::lock_guard lock(mutex_);
    return impl_->zone;
}

void ISO8601DateFormatter::setTimeZone(const TimeZone& zone) {
    std::lock_guard lock(mutex_);
    impl_->zone = zone;
    impl_->format.reset();
}

std::string ISO8601DateFormatter::stringFromDate(Date date) const {
    std::lock_guard lock(mutex_);
    // The lock must outlast the formatting, since a setter on another thread would destroy the
    // format in use.
    return icu_bridge::formatDate(impl_->ensure(), date);
}

std::optional<Date> ISO8601DateFormatter::dateFromString(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return icu_bridge::parseWholeDate(impl_->ensure(), text);
}

}  // namespace fnd
