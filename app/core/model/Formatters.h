#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"

namespace orv {

// The open profile's date, period and number texts: month names, the date styles, a range of
// dates as a month, a year or two dates depending on the room there is, and the normalising of
// amount texts typed by users or read from statements so that one number parser reads them
// whatever their separators.
//
// One object per open profile: the profile's database provider makes it (`formatters`) and
// releases it with the profile. Its shared date formatter and number formatter are each guarded
// by a lock held for a whole operation, so one object serves several threads. The date style
// texts use the calling thread's own formatters (OVDateFormatters) and take no lock.
class Formatters : public ProfileFormatters {
public:
    // Filter periods of the range texts.
    enum FilterPeriod : int64_t { Day = 0, Week = 1, Month = 2, Year = 3, AnyPeriod = 4 };

    // Range texts wider than this many points show medium dates, narrower ones short dates.
    static constexpr double kMediumRangeWidth = 250;
    static constexpr double kMediumFilterRangeWidth = 300;

    Formatters();

    // The open profile's formatters, or null while no profile is open.
    static std::shared_ptr<Formatters> forOpenProfile();
    // Makes every profile database provider make its formatters from now on (start-up).
    static void registerWithProfileDatabases();

    // The twelve localised month names ("JanuaryTitle" ...), and their short forms.
    static std::vector<std::string> monthsArray();
    std::vector<std::string> shortMonthArray() const;

    // MARK: Date texts (the calling thread's formatters, in the formatter locale)

    std::string shortDateTimeString(fnd::Date date) const;
    std::string shortDateString(fnd::Date date) const;
    std::string mediumDateTimeString(fnd::Date date) const;
    std::string mediumDateNoTimeString(fnd::Date date) const;
    std::string longDateShortTimeString(fnd::Date date) const;
    std::string longDateNoTimeString(fnd::Date date) const;
    // `date:withFormat:`.
    std::string date(fnd::Date date, const std::string& format) const;
    // The day of the month, two digits.
    std::string dayString(fnd::Date date) const;

    // MARK: Range texts (the shared date formatter, under its lock)

    // The shortest fitting description of the range in `width` points of the system font: one
    // date for a single day, the month and year for a whole month (shortened while too wide),
    // the year for a whole year, else both dates. Empty when a date is absent.
    std::string stringFromBeginDate(std::optional<fnd::Date> beginDate,
                                    std::optional<fnd::Date> endDate, double width) const;
    // The text of a range known to be of a filter period (FilterPeriod).
    std::string stringFromBeginDate(std::optional<fnd::Date> beginDate,
                                    std::optional<fnd::Date> endDate, int64_t filtrPeriod,
                                    double width) const;
    // The same, but a month shows its name alone. (The flag itself is not read.)
    std::string stringFromBeginDate(std::optional<fnd::Date> beginDate,
                                    std::optional<fnd::Date> endDate, int64_t filtrPeriod,
                                    double width, bool withoutFilterPeiodString) const;
    // The short date when `isShort`, else the month name and year; empty for an absent date.
    std::string stringForFirstOrEndDate(std::optional<fnd::Date> date, bool isShort) const;
    std::string stringFromToDayMonth() const { return {}; }

    // MARK: Number texts (the shared number formatter, under its lock)

    // The amount text rewritten with at most one separator, the formatter locale's decimal
    // separator, and no grouping separators. `otherStrings` are the other texts of the same
    // column: when the text itself cannot tell whether its one separator groups or separates
    // decimals, the first of them that can decides. Never fails; an empty text stays empty.
    std::string formatDoubleString(const std::string& text,
                                   const std::vector<std::string>& otherStrings) const;

private:
    // Range texts with the date formatter's lock held.
    std::string monthText(fnd::Date beginDate, double width) const;
    std::string styledDate(fnd::Date date, fnd::DateFormatterStyle style) const;
    std::string yearText(fnd::Date endDate) const;

    mutable std::mutex numberFormatterLock_;
    mutable fnd::NumberFormatter numberFormatter_;
    mutable std::mutex dateFormatterLock_;
    std::unique_ptr<fnd::DateFormatter> dateFormatter_;
};

}  // namespace orv
