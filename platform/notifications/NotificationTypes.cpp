#include "platform/notifications/NotificationTypes.h"

#include <system_error>

#include "platform/foundation/Calendar.h"

namespace un {

namespace {

constexpr const char* kErrorDomain = "UNErrorDomain";
constexpr int64_t kAttachmentInvalidURL = 100;

// The calendar fields from the largest down; a trigger's missing field above the largest one
// it gives comes from the reference date, a missing one below it is the field's first value.
struct Field {
    std::optional<int64_t> fnd::DateComponents::*member;
    int64_t first;
    int64_t tries;  // further steps of this unit when it repeats (a 31st needs up to 12 months)
};

constexpr Field kFields[] = {
    {&fnd::DateComponents::year, 0, 1},   {&fnd::DateComponents::month, 1, 12},
    {&fnd::DateComponents::day, 1, 1},    {&fnd::DateComponents::hour, 0, 1},
    {&fnd::DateComponents::minute, 0, 1}, {&fnd::DateComponents::second, 0, 0},
};

}  // namespace

fnd::Result<NotificationAttachment> NotificationAttachment::attachmentWithIdentifier(
    const std::string& identifier, const std::filesystem::path& url, bool thumbnailHidden) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(url, error)) {
        return fnd::Error(kErrorDomain, kAttachmentInvalidURL,
                          {{"NSLocalizedDescription",
                            fnd::Value("Invalid attachment file URL: " + url.string())}});
    }
    return NotificationAttachment{identifier, url, thumbnailHidden};
}

std::optional<fnd::Date> CalendarNotificationTrigger::nextTriggerDate(
    std::optional<fnd::Date> after) const {
    const fnd::Date reference = after.value_or(fnd::Date::now());
    auto calendar = fnd::Calendar::currentCalendar();
    // The largest field the trigger gives decides what repeats: the unit above it.
    int largest = -1;
    for (int index = 0; index < static_cast<int>(std::size(kFields)); ++index) {
        if (dateComponents.*kFields[index].member) {
            largest = index;
            break;
        }
    }
    if (largest < 0) {
        return std::nullopt;
    }
    const uint64_t allUnits = fnd::CalendarUnitYear | fnd::CalendarUnitMonth |
                              fnd::CalendarUnitDay | fnd::CalendarUnitHour |
                              fnd::CalendarUnitMinute | fnd::CalendarUnitSecond;
    const fnd::DateComponents now = calendar->components(allUnits, reference);
    fnd::DateComponents wanted;
    for (int index = 0; index < static_cast<int>(std::size(kFields)); ++index) {
        const Field& field = kFields[index];
        if (dateComponents.*field.member) {
            wanted.*field.member = dateComponents.*field.member;
        } else {
            wanted.*field.member = index < largest ? now.*field.member : field.first;
        }
    }
    if (largest == 0) {
        auto date = calendar->dateFromComponents(wanted);
        return date && *date > reference ? date : std::nullopt;
    }
    // Step the unit above the largest given field until a date matches every given field.
    const Field& step = kFields[largest - 1];
    for (int64_t attempt = 0; attempt <= step.tries; ++attempt) {
        fnd::DateComponents candidate = wanted;
        candidate.*step.member = *(wanted.*step.member) + attempt;
        auto date = calendar->dateFromComponents(candidate);
        if (!date || *date <= reference) {
            continue;
        }
        // A day that does not exist in a month (the 31st) rolls over; such a date is no match.
        const fnd::DateComponents got = calendar->components(allUnits, *date);
        bool matches = true;
        for (const Field& field : kFields) {
            if (dateComponents.*field.member && got.*field.member != dateComponents.*field.member) {
                matches = false;
            }
        }
        if (matches) {
            return date;
        }
    }
    return std::nullopt;
}

}  // namespace un
