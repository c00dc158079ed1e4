/*
 * Keeps a date inside optional limits and shows it as one line of text in a rounded band. Changes
 * from code go through setDate, which clamps silently, while the user's go through spinToDate,
 * which also rounds and sends ValueChanged. Drawing and the tree dump both take their text from
 * displayedText, so they can't disagree. The count-down duration is a separate value: it is shown
 * in its own mode, and the date's limits don't touch it.
 */
#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/DateFormatter.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/ui/TextStyling.h"

namespace ui {

DatePicker::DatePicker(const fnd::Rect& frame) : Control(frame), date_(fnd::Date::now()) {}

// Both limits are inclusive, and a missing one doesn't restrict. The maximum is applied last, so
// it wins if the two limits cross.
fnd::Date DatePicker::clamped(fnd::Date date) const {
    if (minimumDate_ && date < *minimumDate_) {
        date = *minimumDate_;
    }
    if (maximumDate_ && date > *maximumDate_) {
        date = *maximumDate_;
    }
    return date;
}

void DatePicker::setDate(fnd::Date date, bool /*animated*/) {
    date_ = clamped(date);
    setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<fnd::Date> date) {
    minimumDate_ = date;
    // Passes the stored date through setDate again to pull it into the new range. The date from
    // before is not kept, so lifting the limit later doesn't bring it back.
    setDate(date_);
}

void DatePicker::setMaximumDate(std::optional<fnd::Date> date) {
    maximumDate_ = date;
    setDate(date_);
}

void DatePicker::setDatePickerMode(DatePickerMode mode) {
    mode_ = mode;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void DatePicker::setPreferredDatePickerStyle(DatePickerStyle style) {
    preferredStyle_ = style;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

DatePickerStyle DatePicker::datePickerStyle() const {
    // Inline passes through unchanged, but the size and drawing code only singles out Compact, so
    // Inline is laid out and drawn like the wheels.
    return preferredStyle_ == DatePickerStyle::Automatic ? DatePickerStyle::Wheels
                                                         : preferredStyle_;
}

void DatePicker::setLocale(std::optional<fnd::Locale> locale) {
    locale_ = std::move(locale);
    setNeedsDisplay();
}

void DatePicker::setTimeZone(std::optional<fnd::TimeZone> zone) {
    timeZone_ = std::move(zone);
    setNeedsDisplay();
}

void DatePicker::setMinuteInterval(int64_t minutes) {
    // The range is tested first, so the remainder is never taken with zero. 15 is kept, while 7
    // leaves a remainder of 4 and becomes 1. The current date is not rounded again; the interval
    // counts from the next spin.
    minuteInterval_ = (minutes >= 1 && minutes <= 30 && 60 % minutes == 0) ? minutes : 1;
}

void DatePicker::setCountDownDuration(double seconds) {
    // The upper limit is 23 hours, 59 minutes and 59 seconds, one second short of a day.
    countDownDuration_ = std::clamp(seconds, 0.0, 86399.0);
    setNeedsDisplay();
}

// Rounds first and clamps second, so the result can be a limit that lies off the interval's steps,
// but never a date outside the range.
void DatePicker::spinToDate(fnd::Date date) {
    if (mode_ != DatePickerMode::Date) {
        // The wheels hold whole steps of the minute interval.
        const double step = 60.0 * static_cast<double>(minuteInterval_);
        // With an interval of 15 the step is 900 seconds, so 13:20:30 UTC becomes 13:15. floor
        // goes to the earlier step for dates before 1970 too, where a plain cast would go to the
        // later one.
        date = fnd::Date(std::floor(date.timeIntervalSince1970() / step) * step);
    }
    const fnd::Date chosen = clamped(date);
    // Compares after rounding and clamping, so a spin that ends on the same date, such as a second
    // one past the maximum, sends nothing.
    if (chosen == date_) {
        return;
    }
    // Stored before the event goes out, so that listeners reading date() get the new value.
    date_ = chosen;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

std::string DatePicker::displayedText() const {
    if (mode_ == DatePickerMode::CountDownTimer) {
        // Whole seconds, with the rest below a minute dropped: 5430 gives 1 hours 30 min.
        const auto total = static_cast<int64_t>(countDownDuration_);
        char text[32];
        std::snprintf(text, sizeof text, "%lld hours %lld min",
                      static_cast<long long>(total / 3600),
                      static_cast<long long>((total % 3600) / 60));
        return text;
    }
    fnd::DateFormatter formatter;
    if (locale_) {
        formatter.setLocale(*locale_);
    }
    if (timeZone_) {
        formatter.setTimeZone(*timeZone_);
    }
    // Time mode leaves out the date and Date mode leaves out the time, so only DateAndTime shows
    // both parts.
    formatter.setDateStyle(mode_ == DatePickerMode::Time ? fnd::DateFormatterStyle::None
                                                         : fnd::DateFormatterStyle::Medium);
    formatter.setTimeStyle(mode_ == DatePickerMode::Date ? fnd::DateFormatterStyle::None
                                                         : fnd::DateFormatterStyle::Short);
    return formatter.stringFromDate(date_);
}

fnd::Size DatePicker::intrinsicContentSize() const {
    if (datePickerStyle() == DatePickerStyle::Compact) {
        return {kNoIntrinsicMetric, kCompactHeight};
    }
    return {kNoIntrinsicMetric, kWheelsHeight};
}

fnd::Size DatePicker::sizeThatFits(const fnd::Size& size) const {
    // Takes the offered width as it is; 320 stands in when none is offered. The height never
    // depends on the offer.
    return {size.width > 0 ? size.width : 320, intrinsicContentSize().height};
}

void DatePicker::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    const fnd::Rect b = bounds();
    const bool compact = datePickerStyle() == DatePickerStyle::Compact;
    // Compact fills the full height. Otherwise the band is 34 high around the middle: at a height
    // of 216 it runs from 91 to 125.
    const double band = compact ? b.height() : 34;
    // Leaves 8 on each side; the max keeps the width from going negative in a view narrower than
    // 16.
    const fnd::Rect bandRect(cg::minX(b) + 8, cg::midY(b) - band / 2, std::max(0.0, b.width() - 16),
                             band);
    context.setFillColor(cg::Color(0.463, 0.463, 0.502, 0.12));
    context.fill(cg::Path::roundedRect(bandRect, 8));
    // Being disabled outranks the style: the text is then grey even in Compact, which otherwise
    // uses the tint.
    const cg::Color color =
        isEnabled() ? (compact ? tintColor() : cg::Color::black()) : cg::Color::white(0.5);
    TextStyling::drawLine(context, displayedText(), fnd::Font::systemFontOfSize(compact ? 17 : 20),
                          color, cg::insetBy(bandRect, 8, 0));
}

void DatePicker::describeForDump(DumpAttributes& attributes) const {
    Control::describeForDump(attributes);
    attributes.emplace_back("date", "\"" + displayedText() + "\"");
}

}  // namespace ui
