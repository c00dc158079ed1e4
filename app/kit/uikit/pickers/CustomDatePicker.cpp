/*
 * Keeps a chosen date as separate calendar fields and shows them on picker wheels whose kinds and
 * order come from the locale's date patterns. A new date, format or bound ends in
 * updateComponents, which rebuilds the list of wheels, reloads the picker and places the wheels
 * from the fields. In the other direction a turned wheel arrives in pickerViewDidSelectRow, which
 * writes its value into the fields, corrects them for the month's length and the bounds, and then
 * reports the change. The fields in current_ count only while hasComponents_ is true, and
 * components_ gives each picker column its meaning. didInit has to run first, since it creates the
 * calendar, the formatters and the picker that the other methods use without a check.
 */
#include "app/kit/uikit/pickers/CustomDatePicker.h"

#include <algorithm>

#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/kit/uikit/pickers/PickerViewExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

// With these units the hour and minute fields stay unset, which is why readers of those fields
// fall back to 0.
constexpr uint64_t kDateUnits =
    fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay;
constexpr uint64_t kDateTimeUnits = kDateUnits | fnd::CalendarUnitHour | fnd::CalendarUnitMinute |
                                    fnd::CalendarUnitSecond | fnd::CalendarUnitWeekday;
// Space around the text of a measured wheel.
constexpr double kWheelPadding = 15;
// Row labels are narrower than their rows.
constexpr double kRowLabelInset = 14;

double datePickerTextWidth(const std::string& text, const fnd::Font& font) {
    return fnd::TextMeasurer::shared()->sizeOfString(text, font).width;
}

// The text of a one-letter pattern at `date` in GMT, e.g. the day-period
// symbol for "a".
std::string datePickerSymbol(const fnd::Locale& locale, const char* pattern, double seconds) {
    // A formatter of its own keeps the pattern and time zone set here out of the picker's
    // formatters. GMT makes the seconds map straight to a clock time: 9 * 3600 is 09:00 whatever
    // the device's zone.
    fnd::DateFormatter formatter;
    formatter.setLocale(locale);
    formatter.setTimeZone(fnd::TimeZone::gmt());
    formatter.setDateFormat(pattern);
    return formatter.stringFromDate(fnd::Date(seconds));
}

std::string datePickerLocalized(const std::string& key) {
    return OVTextServices::shared()->localizedStringForKey(key);
}

}  // namespace

CustomDatePicker::CustomDatePicker(const fnd::Rect& frame) : ui::Control(frame) {}

// The calendar and formatters come before setLocale, which writes to them, and the calendar before
// refreshToday. No wheels exist yet at the end: components_ stays empty until updateComponents
// runs for the first time.
void CustomDatePicker::didInit() {
    ui::Control::didInit();
    calendar_ = fnd::Calendar::calendarWithIdentifier("gregorian");
    calendar_->setTimeZone(fnd::TimeZone::defaultTimeZone());
    dateFormatter_ = std::make_shared<fnd::DateFormatter>();
    titleDateFormatter_ = std::make_shared<fnd::DateFormatter>();
    yearFormatter_ = std::make_shared<fnd::DateFormatter>();
    yearFormatter_->setDateFormat("yyyy");
    numberFormatter_.setNumberStyle(fnd::NumberFormatter::Style::Decimal);
    numberFormatter_.setMaximumFractionDigits(0);
    // Without this a year such as 2024 could come out as "2,024" when titleForRow falls back to
    // number().
    numberFormatter_.setUsesGroupingSeparator(false);
    font_ = UIFontOrvane::datePickerLabelFont();

    picker_ = ui::create<ui::PickerView>(bounds());
    picker_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                 ui::Autoresizing::FlexibleHeight);
    picker_->setBackgroundColor(cg::Color::clear());
    auto self = this->self<CustomDatePicker>();
    picker_->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
    picker_->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));
    addSubview(picker_);
    setLocale(OVLocale::localeForFormatterWithGregorianCalendar());
    refreshToday();
}

// MARK: value

std::optional<fnd::Date> CustomDatePicker::date() const {
    if (!hasComponents_) {
        return std::nullopt;
    }
    return dateFrom(current_);
}

// Year, month and day fix the day on their own, so the weekday is taken out of a copy and has no
// part in the conversion. Values past a month's end may yield a date in the next month;
// pickerViewDidSelectRow depends on that to notice them.
std::optional<fnd::Date> CustomDatePicker::dateFrom(const fnd::DateComponents& fields) const {
    fnd::DateComponents plain = fields;
    plain.weekday.reset();
    return calendar_->dateFromComponents(plain);
}

// The format decides what is kept. In the date format 5 March 14:30 leaves only year, month and
// day, so format_ must be set before this is called.
void CustomDatePicker::takeComponents(fnd::Date date) {
    current_ = calendar_->components(format_ == kDateFormat ? kDateUnits : kDateTimeUnits, date);
    hasComponents_ = true;
}

void CustomDatePicker::setDate(fnd::Date date, bool animated) {
    // The comparison is with the date rebuilt from the fields, not with the one passed in earlier.
    // In the date format a date with a time of day therefore differs from the stored one and is
    // applied again.
    if (this->date() == date) {
        return;
    }
    takeComponents(date);
    placeAll(animated);
    updateComponents();
}

// Unlike setDate this has no equality check: after a change of format the same date still needs
// its fields taken with other units and its wheels rebuilt.
void CustomDatePicker::applyDate(fnd::Date date) {
    takeComponents(date);
    placeAll(false);
    updateComponents();
}

void CustomDatePicker::setFormat(int64_t format) {
    if (format == format_) {
        return;
    }
    format_ = format;
    refreshToday();
    // The date is rebuilt here from the fields of the previous format, before applyDate replaces
    // them using the new format's units.
    applyDate(date().value_or(fnd::Date::now()));
}

// With no early return, this also takes effect for kDateFormat on a new control, where format_
// already has that value.
void CustomDatePicker::setFormat(int64_t format, fnd::Date date) {
    format_ = format;
    refreshToday();
    applyDate(date);
}

void CustomDatePicker::setMinimumDate(std::optional<fnd::Date> date) {
    // The rebuild that follows asks for the rows again, so isRowEnabled colours them by the new
    // bound. The chosen date is not moved here; it is compared with the bounds when the user next
    // turns a wheel.
    minimumDate_ = date;
    updateComponents();
}

void CustomDatePicker::setMaximumDate(std::optional<fnd::Date> date) {
    maximumDate_ = date;
    updateComponents();
}

void CustomDatePicker::refreshToday() {
    // Stored as the start of the day because titleForRow compares it with the start of a row's day
    // to find "Today". is24HourFormat also uses it as its sample time.
    today_ = calendar_->startOfDayForDate(fnd::Date::now());
}

// MARK: look

cg::Color CustomDatePicker::textColor() const {
    if (textColor_) {
        return *textColor_;
    }
    // The theme colour is looked up at each call rather than stored, so rows drawn later follow a
    // changed theme; black serves when the theme has none.
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

void CustomDatePicker::setTextColor(std::optional<cg::Color> color) {
    textColor_ = std::move(color);
}

// MARK: locale and wheels

void CustomDatePicker::setLocale(const fnd::Locale& locale) {
    // The calendar is where the locale is kept: updateComponents and is24HourFormat read it back
    // from there.
    calendar_->setLocale(locale);
    titleDateFormatter_->setLocale(locale);
    titleDateFormatter_->setTimeZone(calendar_->timeZone());
    std::string title = fnd::DateFormatter::dateFormatFromTemplate("EEE MMM d", 0, locale);
    // Commas the locale's pattern brings along are removed, so a title reads "Tue Mar 5" rather
    // than "Tue, Mar 5".
    title.erase(std::remove(title.begin(), title.end(), ','), title.end());
    titleDateFormatter_->setDateFormat(title);
    numberFormatter_.setLocaleIdentifier(locale.localeIdentifier());
    // 09:00 and 21:00 of a day in GMT.
    amSymbol_ = datePickerSymbol(locale, "a", 9 * 3600.0);
    pmSymbol_ = datePickerSymbol(locale, "a", 21 * 3600.0);
}

// Formats the start of today in the short time style and looks for a day-period symbol. "12:00 AM"
// contains one and means 12-hour; "00:00" contains none and means 24-hour. The symbols come from
// setLocale and the sample from refreshToday, so both must have run before the first call, whose
// answer is kept.
bool CustomDatePicker::is24HourFormat() {
    if (!is24h_) {
        fnd::DateFormatter formatter;
        formatter.setLocale(calendar_->locale());
        formatter.setTimeZone(calendar_->timeZone());
        formatter.setDateStyle(fnd::DateFormatterStyle::None);
        formatter.setTimeStyle(fnd::DateFormatterStyle::Short);
        const std::string text = formatter.stringFromDate(today_);
        // The test for an empty symbol is needed because find() reports an empty string as present
        // in any text, which would make every locale look like a 12-hour one.
        const bool am = !amSymbol_.empty() && text.find(amSymbol_) != std::string::npos;
        const bool pm = !pmSymbol_.empty() && text.find(pmSymbol_) != std::string::npos;
        is24h_ = !am && !pm;
    }
    return *is24h_;
}

// The list of wheels must be complete before the picker reloads, since the picker's questions
// about columns, rows and widths are answered from components_, and the hour wheel's range depends
// on whether an AM/PM wheel is in it.
void CustomDatePicker::updateComponents() {
    components_.clear();
    const fnd::Locale locale = calendar_->locale();
    const std::string dateLetters =
        DateWheels::orderedLetters(fnd::DateFormatter::dateFormatFromTemplate("yMMMMd", 0, locale));
    if (format_ == kDateFormat) {
        // Each piece of the pattern becomes a wheel of its own here, in the locale's order; a
        // piece of kind 0 gets no wheel.
        for (const auto& piece : DateWheels::splitAtBlanks(dateLetters)) {
            if (int64_t kind = DateWheels::kindOfPiece(piece, true); kind != 0) {
                components_.push_back(kind);
            }
        }
    } else {
        // The date letters go in as one unsplit piece, giving a single wheel for the whole date
        // ahead of the time wheels.
        if (int64_t kind = DateWheels::kindOfPiece(dateLetters, false); kind != 0) {
            components_.push_back(kind);
        }
        // The 12-hour template makes the locale add its day-period letter to the pattern, and that
        // letter is where the AM/PM wheel comes from.
        const std::string timeTemplate = is24HourFormat() ? "HHmm" : "hhmm";
        const std::string timeLetters = DateWheels::orderedLetters(
            fnd::DateFormatter::dateFormatFromTemplate(timeTemplate, 0, locale));
        for (const auto& piece : DateWheels::splitAtBlanks(timeLetters)) {
            if (int64_t kind = DateWheels::kindOfPiece(piece, false); kind != 0) {
                components_.push_back(kind);
            }
        }
    }
    // The formatters are brought up to date before the reload, because row titles and wheel widths
    // are taken from them.
    dateFormatter_->setLocale(locale);
    dateFormatter_->setTimeZone(calendar_->timeZone());
    yearFormatter_->setLocale(locale);
    yearFormatter_->setTimeZone(calendar_->timeZone());
    picker_->reloadAllComponents();
    // Placing comes after the reload, as the number of wheels and of their rows may have changed;
    // with no date set it does nothing.
    placeAll(false);
}

// A range is its first value and its number of values, so {1, 12} runs from 1 to 12. With an AM/PM
// wheel the hour values 0 to 11 stand for the shown hours 1 to 12, one less than the label.
DateWheels::Range CustomDatePicker::rangeOfKind(int64_t kind) {
    switch (kind) {
        case DateWheels::KindYear:
            return DateWheels::kYearRange;
        case DateWheels::KindMonth:
            return {1, 12};
        case DateWheels::KindDay:
            return {1, 31};
        case DateWheels::KindDate:
            return {0, DateWheels::kEndlessRows};
        case DateWheels::KindHour:
            return hasAmPm() ? DateWheels::Range{0, 12} : DateWheels::Range{0, 24};
        case DateWheels::KindMinute:
            return {0, 60};
        case DateWheels::KindAmPm:
            return {0, 2};
        default:
            return {0, 0};
    }
}

int64_t CustomDatePicker::kindAt(int64_t component) const {
    // A column outside the list yields KindNone, which the switches on kind handle in their
    // default branches.
    if (component < 0 || component >= static_cast<int64_t>(components_.size())) {
        return DateWheels::KindNone;
    }
    return components_[static_cast<size_t>(component)];
}

// Returns -1 when there is no such wheel; hasAmPm and applyingValue test for that.
int64_t CustomDatePicker::componentOfKind(int64_t kind) const {
    auto found = std::find(components_.begin(), components_.end(), kind);
    return found == components_.end() ? -1 : found - components_.begin();
}

void CustomDatePicker::placeAll(bool animated) {
    for (int64_t c = 0; c < static_cast<int64_t>(components_.size()); ++c) {
        placeComponent(c, animated);
    }
}

// Turns the stored field of a column's kind into a row and selects it. An empty or negative row
// leaves the wheel where it is.
void CustomDatePicker::placeComponent(int64_t component, bool animated) {
    if (!hasComponents_) {
        return;
    }
    const int64_t kind = kindAt(component);
    const DateWheels::Range range = rangeOfKind(kind);
    const int64_t rows = DateWheels::rowCount(kind, range);
    std::optional<int64_t> row;
    switch (kind) {
        case DateWheels::KindYear:
            // The year rows do not repeat, so the row is the distance from the first year. A year
            // before the range gives a negative row and is not selected.
            row = current_.year.value_or(0) - range.location;
            break;
        case DateWheels::KindMonth:
        case DateWheels::KindDay: {
            const int64_t value = kind == DateWheels::KindMonth ? current_.month.value_or(1)
                                                                : current_.day.value_or(1);
            // A day wheel standing on 31 when the day becomes 28 goes back three rows from its
            // present place, not to another repeat of the values. A selected row of 0 or less
            // offers no such place, so the canonical row is used.
            const int64_t selected = picker_->selectedRowInComponent(component);
            // Turn the short way from where the wheel stands.
            row = selected > 0 ? selected + (value - DateWheels::valueOfRow(range, selected))
                               : DateWheels::canonicalRow(range, rows, value);
            break;
        }
        case DateWheels::KindDate:
            if (auto d = date()) {
                row = DateWheels::canonicalRow(range, rows,
                                               DateWheels::dayNumber(*d, calendar_->timeZone()));
            }
            break;
        case DateWheels::KindHour: {
            const bool amPm = hasAmPm();
            // In 12-hour mode the wheel's value is one less than the hour: 13 gives 12, which
            // wraps to 0 and is shown as 1, while midnight gives -1, which wraps to 11 and is
            // shown as 12.
            const int64_t value = current_.hour.value_or(0) - (amPm ? 1 : 0);
            if (amPm) {
                const int64_t selected = picker_->selectedRowInComponent(component);
                // The remainder of a negative number is negative in C++, so the length is added
                // before the second remainder: -1 becomes 11.
                const int64_t wanted = ((value % range.length) + range.length) % range.length;
                // The same wheel value serves both halves of the day. Leaving row empty keeps the
                // hour wheel still when only the half has changed, for instance from 3 to 15.
                if (selected >= 0 && DateWheels::valueOfRow(range, selected) == wanted) {
                    break;
                }
            }
            row = DateWheels::canonicalRow(range, rows, value);
            break;
        }
        case DateWheels::KindMinute:
            row = DateWheels::canonicalRow(range, rows, current_.minute.value_or(0));
            break;
        case DateWheels::KindAmPm:
            row = current_.hour.value_or(0) < 12 ? 0 : 1;
            break;
        default:
            break;
    }
    if (row && *row >= 0) {
        picker_->selectRow(*row, component, animated);
    }
}

// Works on a copy, so pickerViewDidSelectRow can store the result while isRowEnabled only tries a
// row out. The result depends on more than the arguments: the hour and AM/PM cases also read the
// other wheel's selected row from the picker.
fnd::DateComponents CustomDatePicker::applyingValue(fnd::DateComponents fields, int64_t kind,
                                                    int64_t value, int64_t row) {
    switch (kind) {
        case DateWheels::KindYear:
            fields.year = value;
            break;
        case DateWheels::KindMonth:
            fields.month = value;
            break;
        case DateWheels::KindDay:
            fields.day = value;
            break;
        case DateWheels::KindDate: {
            // The day comes from the row itself, not from value. Hour and minute are left alone,
            // so turning the date wheel keeps the time.
            const fnd::Date day = DateWheels::dateOfDayRow(row, calendar_->timeZone());
            const fnd::DateComponents dayFields =
                calendar_->components(kDateUnits | fnd::CalendarUnitWeekday, day);
            fields.year = dayFields.year;
            fields.month = dayFields.month;
            fields.day = dayFields.day;
            fields.weekday = dayFields.weekday;
            break;
        }
        case DateWheels::KindHour: {
            const int64_t amPmComponent = componentOfKind(DateWheels::KindAmPm);
            if (amPmComponent >= 0) {
                // The label 12 counts as 0 within its half: value 11 gives h = 12 and 12 % 12 = 0,
                // so hour 0 with AM and 12 with PM. Value 2 with PM gives 3 + 12 = 15.
                const int64_t h = value + 1;
                fields.hour = h % 12 + 12 * picker_->selectedRowInComponent(amPmComponent);
            } else {
                fields.hour = value;
            }
            break;
        }
        case DateWheels::KindMinute:
            fields.minute = value;
            break;
        case DateWheels::KindAmPm: {
            const int64_t hour = fields.hour.value_or(0);
            // Only a real change of half touches the hour; choosing the half that already holds
            // keeps it as it is.
            if ((row == 1) != (hour > 11)) {
                const int64_t hourComponent = componentOfKind(DateWheels::KindHour);
                // The hour rows repeat every 12, so the remainder is the wheel's value, one below
                // its label. With 12 showing it is 11, and PM gives 12 * 1 + (11 + 1) % 12 = 12,
                // which is noon.
                const int64_t shown =
                    hourComponent >= 0 ? picker_->selectedRowInComponent(hourComponent) % 12 : 0;
                fields.hour = 12 * row + (shown + 1) % 12;
            }
            break;
        }
        default:
            break;
    }
    return fields;
}

// Takes a choice in a fixed order: store the value, correct the day, place the wheel, apply the
// bounds, then report. scrollDateFor calls it directly to get the same treatment.
void CustomDatePicker::pickerViewDidSelectRow(ui::PickerView& /*picker*/, int64_t row,
                                              int64_t component) {
    colourSelectionLines();
    if (!hasComponents_) {
        return;
    }
    const int64_t kind = kindAt(component);
    const int64_t value = DateWheels::valueOfRow(rangeOfKind(kind), row);
    // Read before the fields change, so a year or day choice can be checked against the month that
    // was meant. Going from 29 February 2024 to 2023 makes a date in March, which no longer
    // matches 2.
    const int64_t chosenMonth = current_.month.value_or(1);
    current_ = applyingValue(current_, kind, value, row);
    if (kind == DateWheels::KindYear || kind == DateWheels::KindMonth ||
        kind == DateWheels::KindDay) {
        // A day the month does not have becomes the month's last day.
        const int64_t month = kind == DateWheels::KindMonth ? value : chosenMonth;
        if (auto made = dateFrom(current_)) {
            // A month other than the intended one shows that the day ran past the month's end: 31
            // with February chosen lands in March.
            const int64_t madeMonth = calendar_->component(fnd::CalendarUnitMonth, *made);
            if (madeMonth != month) {
                fnd::DateComponents lastDay;
                lastDay.year = current_.year;
                lastDay.month = month + 1;
                // Day 0 of the following month is the last day of the intended one: month 3, day 0
                // in 2023 is 28 February.
                lastDay.day = 0;
                if (auto last = calendar_->dateFromComponents(lastDay)) {
                    current_.day = calendar_->component(fnd::CalendarUnitDay, *last);
                }
                // The day wheel still shows the day that does not exist, so the wheels are rebuilt
                // and placed from the corrected fields.
                updateComponents();
            }
        }
    }
    // Selects the row that belongs to the stored field. For a minute wheel this is the canonical
    // row, whichever repeat the user stopped on.
    placeComponent(component, false);
    if (auto now = date()) {
        // A date equal to a bound is accepted. The minimum is tested first, and the maximum only
        // when the minimum did not apply.
        if (minimumDate_ && *now < *minimumDate_) {
            setDate(*minimumDate_, true);
        } else if (maximumDate_ && *now > *maximumDate_) {
            setDate(*maximumDate_, true);
        }
    }
    // Listeners are told after the corrections above, so date() gives them the adjusted value
    // rather than the row the user stopped on.
    sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    if (dateChanged_) {
        if (auto now = date()) {
            dateChanged_(*now);
        }
    }
}

void CustomDatePicker::scrollDateFor(int64_t count) {
    // The loop goes by index and reads the size on each turn because pickerViewDidSelectRow can
    // rebuild components_, which would invalidate an iterator.
    for (int64_t c = 0; c < static_cast<int64_t>(components_.size()); ++c) {
        const int64_t kind = components_[static_cast<size_t>(c)];
        if (kind != DateWheels::KindDay && kind != DateWheels::KindDate) {
            continue;
        }
        const int64_t row = picker_->selectedRowInComponent(c) + count;
        picker_->selectRow(row, c, false);
        // Runs the handler with the row the picker reports after the selection, so the fields, the
        // bounds and the notifications follow as for a turn by hand.
        pickerViewDidSelectRow(*picker_, picker_->selectedRowInComponent(c), c);
    }
}

// MARK: rows

std::string CustomDatePicker::number(int64_t value) const {
    return numberFormatter_.stringFromNumber(static_cast<double>(value));
}

std::string CustomDatePicker::twoDigits(int64_t value) const {
    // The leading zero goes through the number formatter as well, so it is written in the same
    // digits as the rest: 7 becomes "07" in Latin digits.
    return value < 10 ? number(0) + number(value) : number(value);
}

std::string CustomDatePicker::titleForRow(int64_t row, int64_t component) {
    const int64_t kind = kindAt(component);
    const int64_t value = DateWheels::valueOfRow(rangeOfKind(kind), row);
    switch (kind) {
        case DateWheels::KindYear: {
            if (hasComponents_) {
                // Puts the row's year into a copy of the chosen date, so that the formatter can
                // write it in the locale's form. Without a date, or when none can be made, the
                // plain number is shown.
                fnd::DateComponents fields = current_;
                fields.year = value;
                if (auto d = dateFrom(fields)) {
                    return yearFormatter_->stringFromDate(*d);
                }
            }
            return number(value);
        }
        case DateWheels::KindMonth: {
            const auto names = dateFormatter_->monthSymbols();
            // Month values start at 1 and the names at index 0; the check keeps the index inside
            // the list.
            return value >= 1 && value <= static_cast<int64_t>(names.size())
                       ? names[static_cast<size_t>(value - 1)]
                       : number(value);
        }
        case DateWheels::KindDay:
            return number(value);
        case DateWheels::KindDate: {
            const fnd::Date day = DateWheels::dateOfDayRow(row, calendar_->timeZone());
            const std::string text = calendar_->startOfDayForDate(day) == today_
                                         ? datePickerLocalized("Today")
                                         : titleDateFormatter_->stringFromDate(day);
            // Some locales write weekday names in lower case, while a row title starts with a
            // capital.
            return OVStringUtils::stringByCapitalizedFirstLetter(text);
        }
        case DateWheels::KindHour:
            // Adds back the one that the 12-hour range leaves out, so values 0 to 11 read 1 to 12.
            // The 24-hour wheel reads "00" to "23".
            return hasAmPm() ? number(value + 1) : twoDigits(value);
        case DateWheels::KindMinute:
            return twoDigits(value);
        case DateWheels::KindAmPm:
            return row == 0 ? amSymbol_ : pmSymbol_;
        default:
            return {};
    }
}

// Tries the row on a copy of the current fields and compares the resulting date with the bounds,
// both of which are inclusive. Other wheels keep their values, so the answer for a row can change
// when another wheel turns.
bool CustomDatePicker::isRowEnabled(int64_t row, int64_t component) {
    if (!hasComponents_ || (!minimumDate_ && !maximumDate_)) {
        return true;
    }
    const int64_t kind = kindAt(component);
    fnd::DateComponents fields;
    fields.year = current_.year;
    fields.month = current_.month;
    fields.day = current_.day;
    fields.hour = current_.hour.value_or(0);
    fields.minute = current_.minute.value_or(0);
    // Seconds cannot be chosen on a wheel and are left out of the comparison: with a maximum of
    // 10:30:00 the minute row 30 stays enabled even if the current date has 45 seconds.
    fields.second = 0;
    fields = applyingValue(fields, kind, DateWheels::valueOfRow(rangeOfKind(kind), row), row);
    const auto made = dateFrom(fields);
    if (!made) {
        return false;
    }
    return (!minimumDate_ || *made >= *minimumDate_) && (!maximumDate_ || *made <= *maximumDate_);
}

int64_t CustomDatePicker::numberOfComponentsInPickerView(ui::PickerView& /*picker*/) {
    return static_cast<int64_t>(components_.size());
}

int64_t CustomDatePicker::pickerViewNumberOfRowsInComponent(ui::PickerView& /*picker*/,
                                                            int64_t component) {
    const int64_t kind = kindAt(component);
    return DateWheels::rowCount(kind, rangeOfKind(kind));
}

double CustomDatePicker::pickerViewRowHeightForComponent(ui::PickerView& /*picker*/,
                                                         int64_t /*component*/) {
    return kRowHeight;
}

// Measures sample text instead of the rows themselves: zeros stand in for numbers, and month names
// are compared to find the widest.
double CustomDatePicker::pickerViewWidthForComponent(ui::PickerView& /*picker*/,
                                                     int64_t component) {
    double measured = 0;
    switch (kindAt(component)) {
        case DateWheels::KindYear:
            measured = datePickerTextWidth("0000", font_);
            break;
        case DateWheels::KindMonth:
            for (const auto& name : dateFormatter_->monthSymbols()) {
                measured = std::max(measured, datePickerTextWidth(name, font_));
            }
            break;
        case DateWheels::KindDay:
        case DateWheels::KindHour:
        case DateWheels::KindMinute:
            measured = datePickerTextWidth("00", font_);
            break;
        case DateWheels::KindDate: {
            for (const auto& name : dateFormatter_->shortMonthSymbols()) {
                measured = std::max(measured, datePickerTextWidth(name, font_));
            }
            const auto weekdays = dateFormatter_->shortWeekdaySymbols();
            // front() on an empty list is undefined behaviour, so a missing weekday list yields an
            // empty name.
            const std::string weekday = weekdays.empty() ? std::string() : weekdays.front();
            // Added to the widest short month, so the width covers weekday, day and month side by
            // side, as in "Sun 00 " plus "Mar".
            measured += datePickerTextWidth(weekday + " 00 ", font_);
            break;
        }
        case DateWheels::KindAmPm:
            measured = datePickerTextWidth(pmSymbol_, font_);
            break;
        default:
            // A column of unknown kind gets next to no width and no padding.
            return 0.001;
    }
    return measured + kWheelPadding;
}

std::shared_ptr<ui::View> CustomDatePicker::pickerViewViewForRow(
    ui::PickerView& picker, int64_t row, int64_t component, std::shared_ptr<ui::View> reusing) {
    colourSelectionLines();
    // Gives null both when there is no view to reuse and when it is not a label; a new label is
    // made in either case.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) {
        const double width = pickerViewWidthForComponent(picker, component);
        // The wheel is 15 wider than its measured text and the label 14 narrower than the wheel,
        // which leaves the label 1 wider than that text.
        label = ui::create<ui::Label>(fnd::Rect(0, 0, width - kRowLabelInset, kRowHeight));
    }
    const bool month = kindAt(component) == DateWheels::KindMonth;
    fnd::ParagraphStyle style;
    style.alignment = month ? fnd::TextAlignment::Left : fnd::TextAlignment::Right;
    if (label->textAlignment() != style.alignment) {
        label->setTextAlignment(style.alignment);
    }
    // The wanted setting is the opposite of month, so equality means the label, perhaps reused
    // from another wheel, has the wrong one.
    if (label->adjustsFontSizeToFitWidth() == month) {
        label->setAdjustsFontSizeToFitWidth(!month);
    }
    fnd::TextAttributes attributes;
    attributes.font = font_;
    const cg::Color color =
        isRowEnabled(row, component)
            ? textColor()
            : UIColorOrvane::tintColor().value_or(cg::Color::black()).colorWithAlphaComponent(0.5);
    attributes.foregroundColor = color.rgba();
    attributes.paragraphStyle = style;
    // A label given the text it shows already would ask for another layout pass.
    fnd::AttributedString text(titleForRow(row, component), attributes);
    if (label->attributedText() != text) {
        label->setAttributedText(std::move(text));
    }
    return label;
}

void CustomDatePicker::colourSelectionLines() {
    if (auto color = UIColorOrvane::pickerSelectionIndicatorColor()) {
        PickerViewExtensions::customizeSelectionIndicatorWithColor(*picker_, *color);
    }
}

fnd::Size CustomDatePicker::intrinsicContentSize() const {
    return {kWidth, kHeight};
}

void CustomDatePicker::layoutSubviews() {
    ui::Control::layoutSubviews();
    // The wheels' widths follow a new size; reloading on every pass would
    // ask for another pass each time.
    if (reloadedSize_ && *reloadedSize_ == bounds().size) {
        return;
    }
    // Stored before the reload, so that a layout pass caused by the reload finds the size
    // unchanged and stops at the check above. The first pass has no stored size and goes through.
    reloadedSize_ = bounds().size;
    picker_->setDelegate(
        std::static_pointer_cast<ui::PickerViewDelegate>(this->self<CustomDatePicker>()));
    picker_->reloadAllComponents();
}

}  // namespace orv
