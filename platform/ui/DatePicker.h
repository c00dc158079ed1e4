#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Control.h"

namespace ui {

enum class DatePickerMode : int64_t { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };
enum class DatePickerStyle : int64_t { Automatic = 0, Wheels = 1, Compact = 2, Inline = 3 };

// A control for a date, a time or both (or a count-down duration). Its
// date stays within the minimum and maximum when set. The user's choice
// (spinToDate, which a tap on the wheels stands for in tests) is clamped the
// same way, rounded down to the minute interval in the modes with a time,
// and sends ValueChanged when it changed the date; setting the date from
// code sends nothing. It draws its date, formatted for its mode, locale and
// time zone, in the band of a wheel (or as the one line of the compact
// style).
class DatePicker : public Control {
public:
    static constexpr double kWheelsHeight = 216;
    static constexpr double kCompactHeight = 34;

    explicit DatePicker(const fnd::Rect& frame = {});

    fnd::Date date() const { return date_; }
    void setDate(fnd::Date date) { setDate(date, false); }
    void setDate(fnd::Date date, bool animated);
    const std::optional<fnd::Date>& minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<fnd::Date> date);
    const std::optional<fnd::Date>& maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<fnd::Date> date);

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode);
    DatePickerStyle preferredDatePickerStyle() const { return preferredStyle_; }
    void setPreferredDatePickerStyle(DatePickerStyle style);
    // The style shown: automatic means wheels.
    DatePickerStyle datePickerStyle() const;

    // None: the current locale / the default time zone / the current calendar.
    const std::optional<fnd::Locale>& locale() const { return locale_; }
    void setLocale(std::optional<fnd::Locale> locale);
    const std::optional<fnd::TimeZone>& timeZone() const { return timeZone_; }
    void setTimeZone(std::optional<fnd::TimeZone> zone);
    const std::shared_ptr<fnd::Calendar>& calendar() const { return calendar_; }
    void setCalendar(std::shared_ptr<fnd::Calendar> calendar) { calendar_ = std::move(calendar); }
    // A divisor of 60 from 1 to 30 (other values count as 1).
    int64_t minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int64_t minutes);
    // Seconds, for the count-down mode.
    double countDownDuration() const { return countDownDuration_; }
    void setCountDownDuration(double seconds);

    // The user turned the wheels to `date`.
    void spinToDate(fnd::Date date);
    // The date as the picker shows it.
    std::string displayedText() const;

    fnd::Size intrinsicContentSize() const override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

private:
    fnd::Date clamped(fnd::Date date) const;

    fnd::Date date_;
    std::optional<fnd::Date> minimumDate_;
    std::optional<fnd::Date> maximumDate_;
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    DatePickerStyle preferredStyle_ = DatePickerStyle::Automatic;
    std::optional<fnd::Locale> locale_;
    std::optional<fnd::TimeZone> timeZone_;
    std::shared_ptr<fnd::Calendar> calendar_;
    int64_t minuteInterval_ = 1;
    double countDownDuration_ = 0;
};

}  // namespace ui
