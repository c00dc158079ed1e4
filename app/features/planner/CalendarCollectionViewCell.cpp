/*
 * Shows one day of a month grid as text and shapes painted straight into the cell.
 * setDateComponents formats and measures the day number once, and the rect methods and draw then
 * work from that cached string and size. The today, active and marker flags are plain stored
 * values that draw reads when it runs, so they have to be set before the cell is painted. Opacity
 * goes its own way: setDayAlpha remembers it so that a layout pass can restore it.
 */
#include "app/features/planner/CalendarCollectionViewCell.h"

#include <cmath>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace orv {

namespace {

cg::Color dayCellTint() {
    // Black stands in when the theme has no tint.
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

void CalendarCollectionViewCell::didInit() {
    ui::CollectionViewCell::didInit();
    auto selected = ui::create<ui::View>(bounds());
    selected->setBackgroundColor(dayCellTint().colorWithAlphaComponent(0.25));
    setSelectedBackgroundView(selected);
    setBackgroundColor(cg::Color::clear());
}

void CalendarCollectionViewCell::setDateComponents(const fnd::DateComponents& components) {
    dateComponents_ = components;
    auto calendar = OVCalendar::cachedCurrentCalendar();
    // Only year, month and day are copied, so a time or weekday in the input cannot influence the
    // date. If the calendar can't make a date of them, the text falls back to the plain day
    // number, or "0" when there is no day.
    fnd::DateComponents day;
    day.year = components.year;
    day.month = components.month;
    day.day = components.day;
    const auto date = calendar->dateFromComponents(day);
    dayString_ = date ? OVDateFormatters::systemDateFormatterWithFormat("d")->stringFromDate(*date)
                      : std::to_string(components.day.value_or(0));
    const fnd::Size size =
        fnd::TextMeasurer::shared()->sizeOfString(dayString_, UIFontOrvane::calendarDayFont());
    // Narrowing to float first drops tiny measuring noise: 17.00000001 becomes 17 and stays 17,
    // where rounding up the double would give 18.
    dayStringSize_ = {std::ceil(float(size.width)), std::ceil(float(size.height))};
    if (date) {
        setAccessibilityIdentifier(OVDateFormatters::dateFormatterShortDate()->stringFromDate(*date));
    }
    setNeedsDisplay();
}

void CalendarCollectionViewCell::describeForDump(ui::DumpAttributes& attributes) const {
    ui::CollectionViewCell::describeForDump(attributes);
    if (isToday_) {
        attributes.emplace_back("today", "YES");
    }
    // One marker a day, by the drawing's priority.
    if (containsOverdue_) {
        attributes.emplace_back("marker", "overdue");
    } else if (containsPlanned_) {
        attributes.emplace_back("marker", "planned");
    } else if (containsRegistered_) {
        attributes.emplace_back("marker", "registered");
    }
}

// Only the flags return to their defaults. The date, its text and the day opacity stay from the
// previous use, so whoever configures a reused cell must set them again.
void CalendarCollectionViewCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    isToday_ = false;
    isActive_ = true;
    containsOverdue_ = false;
    containsPlanned_ = false;
    containsRegistered_ = false;
}

void CalendarCollectionViewCell::setDayAlpha(double alpha) {
    dayAlpha_ = alpha;
    setAlpha(alpha);
}

void CalendarCollectionViewCell::applyLayoutAttributes(
    const ui::CollectionViewLayoutAttributes& attributes) {
    ui::CollectionViewCell::applyLayoutAttributes(attributes);
    // Runs after the base class, so the remembered day opacity has the last word.
    setAlpha(dayAlpha_);
}

void CalendarCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (auto selected = selectedBackgroundView()) {
        selected->setFrame(bounds());
    }
}

fnd::Rect CalendarCollectionViewCell::dayStringRect() const {
    const fnd::Rect b = bounds();
    // For a cell 44 high and a number 17 high, 22 - 8.5 = 13.5 is floored to 13, so the text
    // starts on a whole point.
    const double top = std::floor(b.size.height / 2 - dayStringSize_.height / 2);
    return {b.origin.x, b.origin.y + top, b.size.width, dayStringSize_.height};
}

fnd::Rect CalendarCollectionViewCell::markerRect() const {
    const fnd::Rect text = dayStringRect();
    return {text.origin.x + (text.size.width - kMarkerDiameter) / 2,
            text.origin.y + text.size.height + 1, kMarkerDiameter, kMarkerDiameter};
}

void CalendarCollectionViewCell::draw(cg::Context& context, const fnd::Rect& rect) {
    ui::CollectionViewCell::draw(context, rect);
    const cg::Color tintColor = dayCellTint();
    if (isToday_) {
        fnd::Rect frame = bounds();
        // The path lies 1 inside the bounds, so the line centred on it is not cut off at the
        // cell's edge.
        frame = {frame.origin.x + 1, frame.origin.y + 1, frame.size.width - 2, frame.size.height - 2};
        context.setStrokeColor(tintColor);
        context.setLineWidth(1);
        context.stroke(cg::Path::roundedRect(frame, 3.5));
    }
    fnd::TextAttributes attributes;
    attributes.font = UIFontOrvane::calendarDayFont();
    attributes.foregroundColor = (isActive_ ? UIColorOrvane::calendarActiveDayColor()
                                            : UIColorOrvane::calendarInactiveDayColor())
                                     .rgba();
    const fnd::Rect text = dayStringRect();
    const fnd::Point origin{text.origin.x + (text.size.width - dayStringSize_.width) / 2,
                            text.origin.y};
    context.drawText(dayString_, origin, attributes);
    const fnd::Rect marker = markerRect();
    // The order must match describeForDump, or the dump would name another marker than the one
    // drawn.
    if (containsOverdue_) {
        context.setFillColor(UIColorOrvane::transactionStateOverdueColor());
        context.fillEllipseInRect(marker);
    } else if (containsPlanned_) {
        context.setStrokeColor(UIColorOrvane::transactionStatePlannedColor());
        context.setLineWidth(1);
        // A line of width 1 reaches 0.5 to each side of its path, so a path 5 across gives a ring
        // 6 across, as large as the filled dots.
        context.strokeEllipseInRect({marker.origin.x + 0.5, marker.origin.y + 0.5,
                                     marker.size.width - 1, marker.size.height - 1});
    } else if (containsRegistered_) {
        context.setFillColor(UIColorOrvane::transactionStateRegisteredColor());
        context.fillEllipseInRect(marker);
    }
}

}  // namespace orv
