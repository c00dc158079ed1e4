/*
 * Works out the budget's stretch of time from a numeric type and a start date, moves it onto
 * today, stores it in the settings and words its titles. The type has to be in place before the
 * start, because setStartDate derives the end from the type in force. configurePeriodForType is
 * the full path: it reads the start remembered for a type, converts it to the present and saves if
 * it moved. Titles choose their form from the type and from components_, which tell whether the
 * period begins on the first of a month.
 */
#include "app/domain/ledger/budgets/BudgetPeriod.h"

#include <utility>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Periodicity.h"
#include "app/core/settings/BudgetPeriodNames.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace budget_period {

constexpr double kDay = 86400;

// The step of a conversion, in calendar units of the type; none for types without one.
std::optional<std::pair<uint64_t, int64_t>> stepOf(int32_t type) {
    // These steps must agree with calendarUnit times calendarLength, which set the end; otherwise
    // the stepped periods would overlap or leave days out. Two weeks are 14 days here and a length
    // of 2 there. Type 7 falls to the default, so convertToCurrentPeriod leaves it alone.
    switch (type) {
        case 1:
            return std::make_pair(uint64_t(fnd::CalendarUnitDay), int64_t(1));
        case 2:
            return std::make_pair(uint64_t(fnd::CalendarUnitDay), int64_t(7));
        case 3:
            return std::make_pair(uint64_t(fnd::CalendarUnitDay), int64_t(14));
        case 4:
            return std::make_pair(uint64_t(fnd::CalendarUnitMonth), int64_t(1));
        case 5:
            return std::make_pair(uint64_t(fnd::CalendarUnitYear), int64_t(1));
        case 6:
            return std::make_pair(uint64_t(fnd::CalendarUnitMonth), int64_t(3));
        default:
            return std::nullopt;
    }
}

std::string withFormat(const std::string& pattern, fnd::Date date) {
    return OVDateFormatters::systemDateFormatterWithFormat(pattern)->stringFromDate(date);
}

std::string withTemplate(const std::string& tmpl, fnd::Date date) {
    // The template only names the fields to show; the locale decides their order and separators,
    // so "LLL d" may print the day first.
    const std::string pattern =
        fnd::DateFormatter::dateFormatFromTemplate(tmpl, 0, OVLocale::localeForFormatter());
    return OVDateFormatters::dateFormatterWithFormat(pattern)->stringFromDate(date);
}

std::string shortDate(fnd::Date date) {
    return OVDateFormatters::dateFormatterShortDate()->stringFromDate(date);
}

std::string mediumDate(fnd::Date date) {
    return OVDateFormatters::dateFormatterMediumDate()->stringFromDate(date);
}

std::string pair(const std::string& first, const std::string& second) {
    return first + " - " + second;
}

bool startsOnFirstDay(const std::optional<fnd::DateComponents>& components) {
    return components && components->day == 1;
}

}  // namespace budget_period

namespace bp = budget_period;

BudgetPeriod::BudgetPeriod(std::shared_ptr<SettingsHandler> settings)
    : settings_(std::move(settings)) {}

// Settings given to the constructor win. Otherwise the open profile is asked on each call and the
// answer is not kept; callers must expect null when it has no fitting handler.
std::shared_ptr<SettingsHandler> BudgetPeriod::settings() const {
    if (settings_) {
        return settings_;
    }
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    return provider ? std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler())
                    : nullptr;
}

// The start is stored first because calcedEndDate reads it. An end set by hand is overwritten, and
// an empty date clears the end and both component sets.
void BudgetPeriod::setStartDate(const std::optional<fnd::Date>& date) {
    startDate_ = date;
    endDate_ = calcedEndDate();
    components_ = date ? std::optional(OVDateBounds::components(*date)) : std::nullopt;
    endComponents_ = endDate_ ? std::optional(OVDateBounds::components(*endDate_)) : std::nullopt;
}

// The end can be missing beside a valid start, for instance when the start was set under a type
// that has no calendar unit.
std::optional<fnd::Date> BudgetPeriod::endDate() {
    if (!endDate_) {
        endDate_ = calcedEndDate();
    }
    return endDate_;
}

// Changes the end alone: endComponents_ keeps its value, so currentPeriodPeriodicityType sets it
// separately after this call.
void BudgetPeriod::setEndDate(const std::optional<fnd::Date>& date) {
    endDate_ = date;
}

uint64_t BudgetPeriod::calendarUnit() const {
    return Periodicity::convertPeriodicityType(periodicityType_);
}

int64_t BudgetPeriod::calendarLength() const {
    switch (periodicityType_) {
        case 3:
            return 2;
        case 6:
            return 3;
        case 7:
            return 6;
        default:
            return 1;
    }
}

std::optional<fnd::Date> BudgetPeriod::calcedEndDate() const {
    if (!startDate_ || calendarUnit() == 0) {
        return std::nullopt;
    }
    // The whole period is added first and one day taken off afterwards: a month from 15 March goes
    // to 15 April, then back to 14 April at 23:59:59. Stopping short of the next midnight keeps
    // neighbouring periods from sharing an instant.
    const fnd::Date next =
        OVDateBounds::dateByAddingCalendarUnit(*startDate_, calendarUnit(), calendarLength());
    return OVDateBounds::endOfDay(
        OVDateBounds::dateByAddingCalendarUnit(next, fnd::CalendarUnitDay, -1));
}

void BudgetPeriod::setDefaultStartDate() {
    const uint64_t unit = calendarUnit();
    const fnd::Date now = fnd::Date::now();
    setStartDate(unit == 0 ? OVDateBounds::startOfDay(now)
                           : OVDateBounds::startOfCalendarUnit(now, unit));
}

void BudgetPeriod::setDefaultPeriodForPeriodicityType() {
    const fnd::Date now = fnd::Date::now();
    switch (periodicityType_) {
        case 1:
            setStartDate(OVDateBounds::startOfDay(now));
            break;
        case 2:
        case 3:
            setStartDate(OVDateBounds::startOfWeek(now));
            break;
        case 4:
            setStartDate(OVDateBounds::startOfMonth(now));
            break;
        case 5:
            setStartDate(OVDateBounds::startOfYear(now));
            break;
        case 6:
            setStartDate(OVDateBounds::startOfQuarter(now));
            break;
        default:
            setDefaultStartDate();
    }
}

// Passes an existing start through setStartDate again, so that the end is rebuilt for the current
// type and one set by hand is dropped.
void BudgetPeriod::setDefaultDaysForPerioidicityType() {
    if (!startDate_) {
        setDefaultStartDate();
    }
    setStartDate(startDate_);
}

bool BudgetPeriod::containsNow() const {
    // Both boundaries belong to the period. A missing end counts as not holding now, so callers
    // fill in endDate_ first.
    const double now = fnd::Date::now().timeIntervalSince1970();
    return startDate_ && endDate_ && startDate_->timeIntervalSince1970() <= now &&
           now <= endDate_->timeIntervalSince1970();
}

bool BudgetPeriod::convertToCurrentPeriod() {
    if (!startDate_ || periodicityType_ == 1) {
        setDefaultDaysForPerioidicityType();
    }
    if (!endDate_) {
        endDate_ = calcedEndDate();
    }
    // Has to come before the loop, which takes at least one step and would push a current period
    // off today.
    if (containsNow()) {
        return false;
    }
    const auto step = bp::stepOf(periodicityType_);
    if (!step || !startDate_ || !endDate_) {
        return false;
    }
    const double now = fnd::Date::now().timeIntervalSince1970();
    const fnd::Date anchor = *startDate_;
    // Fixed once: a period ahead of now steps back, one behind steps forward. Every start is
    // counted from the anchor, so a month from the 31st is not pulled to the 28th for good.
    const int64_t direction = endDate_->timeIntervalSince1970() > now ? -1 : 1;
    // Take 31 January 2024 with now at noon on 31 March: count 1 gives 29 February to 28 March,
    // still behind; count 2, again from January, gives 31 March to 29 April and ends the loop.
    for (int64_t count = direction;; count += direction) {
        setStartDate(
            OVDateBounds::dateByAddingCalendarUnit(anchor, step->first, count * step->second));
        // Going forward, the first period whose end reaches now is taken; going back, the first
        // whose start is not after now. Testing the opposite boundary could stop too early.
        if (direction > 0 ? endDate_->timeIntervalSince1970() >= now
                          : startDate_->timeIntervalSince1970() <= now) {
            break;
        }
    }
    return true;
}

void BudgetPeriod::saveToSettings() {
    auto store = settings();
    if (!store) {
        return;
    }
    // Called for its side effect: it fills in a missing endDate_, without which containsNow would
    // return false.
    endDate();
    if (containsNow()) {
        store->setBudgetFiltrPeriod(periodicityType_);
        store->setBudgetPeriodBeginDate(startDate_, periodicityType_);
        return;
    }
    // Converting a copy leaves this object's dates alone while the settings receive the period
    // that holds today. A period without a start is saved too, because the conversion gives the
    // copy a default one.
    BudgetPeriod copy(store);
    copy.setPeriodicityType(periodicityType_);
    copy.setStartDate(startDate_);
    copy.convertToCurrentPeriod();
    store->setBudgetFiltrPeriod(copy.periodicityType_);
    store->setBudgetPeriodBeginDate(copy.startDate_, copy.periodicityType_);
}

void BudgetPeriod::configurePeriodForType(int32_t type) {
    setPeriodicityType(type);
    auto store = settings();
    const std::optional<fnd::Date> remembered =
        store ? store->budgetPeriodBeginDate(type) : std::nullopt;
    if (!remembered) {
        setDefaultPeriodForPeriodicityType();
        saveToSettings();
        return;
    }
    // The type was set above, so the end is computed for the new type. A remembered start whose
    // period still holds now is kept, and then nothing is written.
    setStartDate(remembered);
    if (convertToCurrentPeriod()) {
        saveToSettings();
    }
}

// MARK: - Titles

std::string BudgetPeriod::customTitle(fnd::Date start, fnd::Date end) {
    return bp::pair(bp::shortDate(start), bp::shortDate(end));
}

std::string BudgetPeriod::customTitle() {
    if (!startDate_) {
        return "";
    }
    return customTitle(*startDate_, endDate().value_or(*startDate_));
}

std::optional<std::string> BudgetPeriod::titleForStartDate(fnd::Date start, fnd::Date end) {
    const bool firstDay = bp::startsOnFirstDay(components_);
    switch (periodicityType_) {
        case 1:
            return bp::mediumDate(start);
        case 4:
            if (firstDay) {
                // The month pattern ends in a space, which separates it from the year: 1 March
                // 2024 becomes "Mar 2024".
                return fnd::UnicodeString::capitalized(bp::withFormat("LLL ", start)) +
                       bp::withFormat("yyyy", start);
            }
            return customTitle(start, end);
        case 5:
            if (firstDay && components_->month == 1) {
                return bp::withFormat("yyyy", start);
            }
            return customTitle(start, end);
        case 6:
        case 7:
            if (firstDay) {
                auto months = OVDateFormatters::dateFormatterOnlyMonthAndYear();
                return bp::pair(months->stringFromDate(start), months->stringFromDate(end));
            }
            return customTitle(start, end);
        case 2:
        case 3: {
            const auto now = OVDateBounds::components(fnd::Date::now());
            if (OVDateBounds::components(start).year == now.year) {
                return customPeriodTitle();
            }
            return customTitle(start, end);
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::string> BudgetPeriod::title() {
    if (!startDate_) {
        return std::nullopt;
    }
    const bool firstDay = bp::startsOnFirstDay(components_);
    // The year is let through without a check of the day: one from 15 January gets short dates in
    // titleForStartDate, while one from 1 March gets months with years from customPeriodTitle.
    if ((periodicityType_ == 4 && firstDay) ||
        (periodicityType_ == 5 && components_ && components_->month == 1)) {
        return titleForStartDate(*startDate_, endDate().value_or(*startDate_));
    }
    return customPeriodTitle(false);
}

std::optional<std::string> BudgetPeriod::shortTitle() {
    if (!startDate_) {
        return std::nullopt;
    }
    const fnd::Date start = *startDate_;
    const fnd::Date end = endDate().value_or(start);
    const bool firstDay = bp::startsOnFirstDay(components_);
    // Follows the cases of titleForStartDate with short month names, but weeks get short dates in
    // the current year too, and an unlisted type has no title.
    switch (periodicityType_) {
        case 1:
            return bp::mediumDate(start);
        case 4:
            if (firstDay) {
                return OVDateFormatters::dateFormatterOnlyMonthShortAndYear()->stringFromDate(
                    start);
            }
            return customTitle();
        case 5:
            if (firstDay && components_->month == 1) {
                return bp::withFormat("yyyy", start);
            }
            return customTitle();
        case 6:
        case 7:
            if (firstDay) {
                auto months = OVDateFormatters::dateFormatterOnlyMonthShortAndYear();
                return bp::pair(months->stringFromDate(start), months->stringFromDate(end));
            }
            return customTitle();
        case 2:
        case 3:
            return customTitle();
        default:
            return std::nullopt;
    }
}

std::string BudgetPeriod::formatCustomPeriodDate(fnd::Date date) const {
    switch (periodicityType_) {
        case 2:
        case 3:
        case 4:
            return bp::withTemplate("LLL d", date);
        case 5:
        case 6:
            return bp::withTemplate("LLL yyyy", date);
        default:
            return bp::mediumDate(date);
    }
}

std::string BudgetPeriod::customPeriodTitle() {
    return customPeriodTitle(false);
}

std::string BudgetPeriod::customPeriodTitle(bool forPicker) {
    if (!startDate_) {
        return "";
    }
    const fnd::Date start = *startDate_;
    const fnd::Date end = endDate().value_or(start);
    if (forPicker) {
        // Picker titles show just the part that the choice changes: weekdays, days of the month or
        // month names. A month from 10 March ends on 9 April and pairs 10 with 9.
        switch (periodicityType_) {
            case 2:
            case 3:
                return bp::pair(bp::withTemplate("EEE", start), bp::withTemplate("EEE", end));
            case 4:
                return OVStringFormat::stringWithFormat(
                    OVTextServices::shared()->localizedStringForKey("DatePeriodFromToTitle"),
                    {bp::withTemplate("d", start), bp::withTemplate("d", end)});
            case 5:
            case 6:
                return bp::pair(bp::withTemplate("LLLL", start), bp::withTemplate("LLLL", end));
            default:
                return "";
        }
    }
    if (periodicityType_ == 1) {
        return formatCustomPeriodDate(start);
    }
    // Types 5 and 6 print their years anyway. The others switch to short dates when both ends lie
    // outside the current year; 20 December 2023 to 19 January 2024, seen in 2024, does not
    // switch.
    if (periodicityType_ != 5 && periodicityType_ != 6) {
        const auto now = OVDateBounds::components(fnd::Date::now()).year;
        if (OVDateBounds::components(start).year != now &&
            OVDateBounds::components(end).year != now) {
            return customTitle(start, end);
        }
    }
    return bp::pair(formatCustomPeriodDate(start), formatCustomPeriodDate(end));
}

std::vector<BudgetPeriod::PickerValue> BudgetPeriod::customPeriodPickerValues() {
    std::vector<PickerValue> values;
    if (!startDate_) {
        return values;
    }
    // customPeriodTitle reads the members, so each candidate is written into them in turn and the
    // saved values are put back at the end. An early return in between would leave a candidate
    // behind as the period.
    const std::optional<fnd::Date> savedStart = startDate_;
    const std::optional<fnd::Date> savedEnd = endDate_;
    const auto savedComponents = components_;
    const auto savedEndComponents = endComponents_;
    const fnd::Date start = *startDate_;
    // Where a period of the type may start: `count` steps of `unit` from `first`.
    auto series = [](fnd::Date first, uint64_t unit, int count) {
        std::vector<fnd::Date> dates;
        for (int step = 0; step < count; ++step) {
            dates.push_back(OVDateBounds::dateByAddingCalendarUnit(first, unit, step));
        }
        return dates;
    };
    std::vector<fnd::Date> candidates;
    switch (periodicityType_) {
        case 4:
            // Days 1 to 28 exist in every month, so an offered start is not pulled back in a
            // shorter month.
            candidates = series(OVDateBounds::startOfMonth(start), fnd::CalendarUnitDay, 28);
            break;
        case 5:
            candidates = series(OVDateBounds::startOfYear(start), fnd::CalendarUnitMonth, 12);
            break;
        case 6:
            candidates = series(OVDateBounds::startOfQuarter(start), fnd::CalendarUnitMonth, 3);
            break;
        case 2:
        case 3:
            candidates = series(OVDateBounds::startOfWeek(start), fnd::CalendarUnitDay, 7);
            break;
        default:
            break;
    }
    for (const fnd::Date candidate : candidates) {
        startDate_ = candidate;
        // Must be set for each candidate, since endDate() would otherwise return the previous end.
        // One second before the next start falls on the period's last day, which is enough for the
        // title.
        endDate_ =
            OVDateBounds::dateByAddingCalendarUnit(candidate, calendarUnit(), calendarLength())
                .addingTimeInterval(-1);
        values.push_back({candidate, customPeriodTitle(true)});
    }
    if (periodicityType_ == 4 && !values.empty()) {
        // The first day stands for the last days of the month too.
        const fnd::Date monthEnd = OVDateBounds::endOfMonth(start);
        if (OVDateBounds::components(monthEnd).day < 31) {
            values.front().title += " (31)";
        }
    }
    startDate_ = savedStart;
    endDate_ = savedEnd;
    components_ = savedComponents;
    endComponents_ = savedEndComponents;
    return values;
}

int32_t BudgetPeriod::periodicityTypeForCompactGraph() const {
    // Types 1 to 4 give 1; the rest, 0 and 7 included, give 4.
    return periodicityType_ >= 1 && periodicityType_ <= 4 ? 1 : 4;
}

// MARK: - Class operations

BudgetPeriod BudgetPeriod::currentPeriodPeriodicityType(int32_t type) {
    BudgetPeriod period;
    period.setPeriodicityType(type);
    const fnd::Date now = fnd::Date::now();
    auto set = [&period](fnd::Date start, fnd::Date end) {
        // The order matters: setStartDate writes a computed end, which the next two calls replace
        // with the given one and its components.
        period.setStartDate(start);
        period.setEndDate(end);
        period.endComponents_ = OVDateBounds::components(end);
    };
    switch (type) {
        case 1:
            set(OVDateBounds::startOfDay(now), OVDateBounds::endOfDay(now));
            break;
        case 2:
            set(OVDateBounds::startOfWeek(now), OVDateBounds::endOfWeek(now));
            break;
        case 4:
            set(OVDateBounds::startOfMonth(now), OVDateBounds::endOfMonth(now));
            break;
        case 5:
            set(OVDateBounds::startOfYear(now), OVDateBounds::endOfYear(now));
            break;
        case 6:
        case 7: {
            const int64_t months = type == 6 ? 3 : 6;
            // Integer division rounds down to the first month of the block. In May, (5 - 1) / 3 *
            // 3 = 3 months after January gives 1 April for type 6, and (5 - 1) / 6 * 6 = 0 gives 1
            // January for type 7.
            const int64_t month = OVDateBounds::components(now).month.value_or(1);
            const fnd::Date start = OVDateBounds::dateByAddingCalendarUnit(
                OVDateBounds::startOfYear(now), fnd::CalendarUnitMonth,
                (month - 1) / months * months);
            set(start, OVDateBounds::dateByAddingCalendarUnit(start, fnd::CalendarUnitMonth, months)
                           .addingTimeInterval(-1));
            break;
        }
        case 3: {
            const int64_t week = OVDateBounds::components(now).weekOfYear.value_or(0);
            const fnd::Date firstWeek = OVDateBounds::startOfWeek(OVDateBounds::startOfYear(now));
            // Weeks are paired 1-2, 3-4 and so on up to 51-52, with i as the number of weeks
            // before the pair. Week 5 matches i = 4 and starts 28 days after firstWeek. Week 0 or
            // 53 matches no pair and leaves the period without dates.
            for (int64_t i = 0; i <= 50; i += 2) {
                if (i < week && week <= i + 2) {
                    const fnd::Date start = OVDateBounds::dateByAddingCalendarUnit(
                        firstWeek, fnd::CalendarUnitDay, i * 7);
                    set(start,
                        OVDateBounds::dateByAddingCalendarUnit(start, fnd::CalendarUnitDay, 14)
                            .addingTimeInterval(-1));
                    break;
                }
            }
            break;
        }
        default:
            break;
    }
    return period;
}

std::string BudgetPeriod::keyForPeriodicityType(int64_t type) {
    return BudgetPeriodNames::keyForPeriodicityType(type);
}

std::string BudgetPeriod::shortKeyForPeriodicityType(int64_t type) {
    return BudgetPeriodNames::shortKeyForPeriodicityType(type);
}

}  // namespace orv
