/*
 * Builds a date tile out of three labels and a separator line, and places them by font metrics
 * rather than by fixed positions. A new style or date rewrites the texts and marks the layout
 * stale; the frames follow in the next layout pass, measured from those texts. The tile holds its
 * parts through weak pointers, so each pass locks them again and gives up if one of the four is
 * gone. The title and date labels are optional and come from outside. All vertical rounding goes
 * through the screen's pixel scale.
 */
#include "app/features/planner/DayView.h"

#include <cmath>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontFontWeight.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

// Both rounding helpers divide by this value, so a scale of zero or less becomes 1.
double scale() {
    const double s = ui::Environment::current().screenScale;
    return s > 0 ? s : 1;
}
// At scale 3, 10.4 becomes 31.2 pixels, rounds up to 32 and returns as about 10.67 points.
double ceilToPixel(double value) {
    return std::ceil(value * scale()) / scale();
}
// At scale 3, 10.4 becomes 31 whole pixels, about 10.33 points.
double floorToPixel(double value) {
    return std::floor(value * scale()) / scale();
}

std::string formatted(const char* pattern, fnd::Date date) {
    return OVDateFormatters::systemDateFormatterWithFormat(pattern)->stringFromDate(date);
}

cg::Color tileTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// The distance from a label's top to its text's baseline: the label centres one line of its
// font vertically.
double baselineOffset(const ui::Label& label) {
    // Reads the label's current frame height, so the frame must have its final height before the
    // call. A height of 82 with a line height of 80 and an ascender of 65 gives 1 + 65 = 66.
    const auto metrics = fnd::TextMeasurer::shared()->metricsForFont(label.font());
    return (label.frame().size.height - metrics.lineHeight) / 2 + metrics.ascender;
}

}  // namespace

// The local pointers keep the new views alive until they are subviews; the weak members alone
// would not. The members must be set before the last two calls, which look the views up through
// them.
void DayView::didInit() {
    ui::Control::didInit();
    date_ = OVDateBounds::today();
    auto day = ui::create<ui::Label>(fnd::Rect{});
    day->setFont(fnd::Font::systemFontOfSize(kDayFontSize));
    day->setTextAlignment(fnd::TextAlignment::Center);
    day->setAccessibilityIdentifier("dayView.day");
    auto month = ui::create<ui::Label>(fnd::Rect{});
    month->setFont(fnd::Font::systemFontOfSize(kSideFontSize));
    month->setAccessibilityIdentifier("dayView.month");
    auto weekday = ui::create<ui::Label>(fnd::Rect{});
    weekday->setFont(fnd::Font::systemFontOfSize(kSideFontSize));
    weekday->setAccessibilityIdentifier("dayView.weekday");
    auto separator = ui::create<ui::View>(fnd::Rect(0, 0, 1, frame().size.height));
    addSubview(day);
    addSubview(month);
    addSubview(weekday);
    addSubview(separator);
    dayLabel_ = day;
    monthLabel_ = month;
    weekdayLabel_ = weekday;
    separatorView_ = separator;
    applyTheme();
    updateText();
}

void DayView::setStyle(int32_t style) {
    style_ = style;
    updateText();
}

void DayView::setDate(fnd::Date date) {
    date_ = date;
    updateText();
}

// Insets change frames but no text, so a layout pass is enough.
void DayView::setContentEdgeInsets(const cg::EdgeInsets& insets) {
    contentEdgeInsets_ = insets;
    setNeedsLayout();
}

std::string DayView::title() const {
    auto label = titleLabel();
    return label ? label->text() : std::string();
}

void DayView::updateText() {
    auto day = dayLabel();
    auto month = monthLabel();
    auto weekday = weekdayLabel();
    auto separator = separatorView();
    // This return also skips the optional date label and the layout request.
    if (!day || !month || !weekday || !separator) {
        return;
    }
    const bool dayStyle = style_ == 0;
    if (dayStyle) {
        day->setFont(fnd::Font::systemFontOfSize(kDayFontSize));
        day->setText(formatted("d", date_));
        // Some languages write month and weekday names in lower case: French "mars 2025" becomes
        // "Mars 2025".
        month->setText(OVStringUtils::stringByCapitalizedFirstLetter(formatted("LLLL yyyy", date_)));
        weekday->setText(OVStringUtils::stringByCapitalizedFirstLetter(formatted("EEEE", date_)));
    } else {
        fnd::TextAttributes name;
        name.font = fnd::Font::systemFontOfSize(kMonthStyleFontSize);
        // The colour is stored inside the attributed text, which is why a theme change has to
        // build this text again.
        name.foregroundColor = tileTint().rgba();
        fnd::TextAttributes year = name;
        year.font = UIFontFontWeight::ov_fontWithFontWeight(
            fnd::Font::systemFontOfSize(kMonthStyleFontSize), UIFontFontWeight::kWeightThin);
        // The space in the pattern separates the month from the year appended next: "March " and
        // then "2025" in the thin weight.
        fnd::AttributedString text(
            OVStringUtils::stringByCapitalizedFirstLetter(formatted("LLLL ", date_)), name);
        text.appendAttributedString(fnd::AttributedString(formatted("yyyy", date_), year));
        day->setAttributedText(text);
    }
    month->setHidden(!dayStyle);
    weekday->setHidden(!dayStyle);
    separator->setHidden(!dayStyle);
    if (auto shortDate = dateLabel()) {
        shortDate->setText(OVDateFormatters::dateFormatterMediumDate()->stringFromDate(date_));
    }
    // The new texts have new sizes, so the old frames no longer fit them.
    setNeedsLayout();
}

void DayView::applyTheme() {
    const cg::Color color = tileTint();
    if (auto separator = separatorView()) {
        separator->setBackgroundColor(color);
    }
    for (const auto& label : {dayLabel(), monthLabel(), weekdayLabel()}) {
        if (label) {
            label->setTextColor(color);
        }
    }
    // Setting the label's text colour does not rebuild the attributed text, so month style renders
    // it again with the new tint.
    if (style_ != 0) {
        updateText();
    }
}

double DayView::xHeightOfFont(const fnd::Font& font) {
    return fnd::TextMeasurer::shared()->metricsForFont(font).capHeight * 0.75;
}

void DayView::layoutSubviews() {
    ui::Control::layoutSubviews();
    auto day = dayLabel();
    auto month = monthLabel();
    auto weekday = weekdayLabel();
    auto separator = separatorView();
    if (!day || !month || !weekday || !separator) {
        return;
    }
    const fnd::Rect bounds = this->bounds();
    const fnd::Rect content(bounds.origin.x + contentEdgeInsets_.left,
                            bounds.origin.y + contentEdgeInsets_.top,
                            bounds.size.width - contentEdgeInsets_.left - contentEdgeInsets_.right,
                            bounds.size.height - contentEdgeInsets_.top - contentEdgeInsets_.bottom);
    // With the number hidden, the two optional labels share the content area. The upper height is
    // rounded to whole points and the lower label takes the rest, so they meet without a gap: 45
    // splits into 23 and 22.
    if (day->isHidden()) {
        const double upper = std::round(content.size.height / 2);
        if (auto label = titleLabel()) {
            label->setFrame({content.origin.x, content.origin.y, content.size.width, upper});
        }
        if (auto label = dateLabel()) {
            label->setFrame({content.origin.x, content.origin.y + upper, content.size.width,
                             content.size.height - upper});
        }
        return;
    }
    const bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(*this);
    const bool dayStyle = style_ == 0;

    // On a tablet the number keeps the width of two digits, so the side lines stand at one x
    // through the month.
    fnd::Size daySize = day->sizeThatFits({0, 0});
    if (dayStyle && ui::Environment::current().isPad()) {
        // The text is swapped just for measuring and put back at once. The label then gets the
        // wider frame, and its centred alignment keeps a single digit in the middle of it.
        const auto own = day->text();
        day->setText("99");
        daySize = day->sizeThatFits({0, 0});
        day->setText(own);
    }
    const fnd::Size monthSize = month->sizeThatFits({0, 0});
    const fnd::Size weekdaySize = weekday->sizeThatFits({0, 0});

    fnd::Rect dayFrame(0, 0, daySize.width, daySize.height);
    // With content from 16 to 359 and a number 80 wide, x is 16, or 279 when mirrored.
    dayFrame.origin.x = rightToLeft ? content.origin.x + content.size.width - daySize.width
                                    : content.origin.x;
    if (dayStyle) {
        dayFrame.origin.y =
            ceilToPixel(content.origin.y + (content.size.height - daySize.height) / 2);
    } else {
        dayFrame.origin.y = content.origin.y + content.size.height - daySize.height - 2;
    }
    // Must come before the baseline is computed below, which reads this frame's height.
    day->setFrame(dayFrame);
    if (!dayStyle) {
        return;
    }

    const double dayBaseline = dayFrame.origin.y + baselineOffset(*day);
    const double sideX = rightToLeft ? dayFrame.origin.x - kTextGap - monthSize.width
                                     : dayFrame.origin.x + dayFrame.size.width + kTextGap;
    // This first frame exists for its height: baselineOffset reads it to compute the y of the
    // second one. Without it the offset would come from the previous layout's height.
    month->setFrame({sideX, 0, monthSize.width, monthSize.height});
    month->setFrame({sideX, ceilToPixel(dayBaseline - 1 - baselineOffset(*month)), monthSize.width,
                     monthSize.height});

    // Mirrored, each side line subtracts its own width, so their right edges align although their
    // x values differ.
    const double weekdayX =
        rightToLeft ? dayFrame.origin.x - kTextGap - weekdaySize.width : sideX;
    weekday->setFrame({weekdayX, 0, weekdaySize.width, weekdaySize.height});
    // Smaller y is higher up. With the number's baseline at 70 and an x-height of 36, the
    // weekday's baseline is 70 - 36 + 6 = 40.
    const double weekdayBaseline = dayBaseline - xHeightOfFont(day->font()) + 6;
    // Rounds down where the month line rounds up, so pixel rounding cannot push the two lines
    // closer together.
    weekday->setFrame({weekdayX, floorToPixel(weekdayBaseline - baselineOffset(*weekday)),
                       weekdaySize.width, weekdaySize.height});

    // The extra 1 when mirrored is the line's own width, which keeps the gap to the number the
    // same on both sides.
    const double separatorX = rightToLeft ? dayFrame.origin.x - kSeparatorGap - 1
                                          : dayFrame.origin.x + dayFrame.size.width + kSeparatorGap;
    // A number 81 tall gives a line of 81 - 36 = 45; one shorter than 36 gives zero instead of a
    // negative height.
    separator->setFrame({separatorX, dayFrame.origin.y + kSeparatorInset, 1,
                         std::max(0.0, dayFrame.size.height - 2 * kSeparatorInset)});
}

}  // namespace orv
