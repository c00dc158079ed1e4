/*
 * Shows a calendar period as a title and lets the user step by whole months or fall back from a
 * day or range to its month. The unit and the two dates are the shared state: showCalendarUnit and
 * the button handlers write them and then call updateTitle, which rebuilds the text, picks the
 * visible buttons and fits the label between them. The handlers tell the delegate last, so it
 * reads a finished state. Subviews are built once in initialize and kept as weak pointers, which
 * are locked and checked before use.
 */
#include "app/features/planner/MonthViewControl.h"

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreferredFont.h"

namespace orv {

MonthViewControl::MonthViewControl(const fnd::Rect& frame) : ui::View(frame) {}

// Subviews are built here and not in the constructor, because initialize asks self() for a shared
// owner, which an object still under construction does not have.
void MonthViewControl::didInit() {
    ui::View::didInit();
    initialize();
}

// The title reaches 10 points under each 44-point arrow. At a width of 320 the middle is 320 - 88
// = 232, so the frame starts at 34 and is 252 wide. Below a width of 88 the middle is held at 0,
// so the width never drops under 20.
fnd::Rect MonthViewControl::monthTitleFrame() const {
    const fnd::Rect b = bounds();
    const double middle = std::max(0.0, b.width() - 2 * kButtonSide);
    return {b.origin.x + kButtonSide - 10, b.origin.y, middle + 20, b.height()};
}

void MonthViewControl::initialize() {
    const fnd::Rect b = bounds();
    const fnd::Font headline = ui::PreferredFont::preferredFontForTextStyle(ui::FontTextStyle::Headline);

    auto title = ui::create<ui::Label>(monthTitleFrame());
    title->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    title->setTextAlignment(fnd::TextAlignment::Center);
    title->setFont(headline);
    addSubview(title);
    titleLabel_ = title;

    // The buttons keep these closures and the control keeps the buttons, so a strong capture would
    // be a cycle that stops the control from being freed.
    std::weak_ptr<MonthViewControl> weakSelf = self<MonthViewControl>();
    auto makeArrow = [&](const fnd::Rect& frame, const char* image, ui::AutoresizingMask mask,
                         void (MonthViewControl::*action)()) {
        auto button = ui::create<ui::Button>(frame, ui::ButtonType::Custom);
        button->setImage(cg::Image::imageNamed(image), ui::ControlStates::Normal);
        button->setAutoresizingMask(mask);
        button->titleLabel()->setFont(headline);
        button->titleLabel()->setTextAlignment(fnd::TextAlignment::Center);
        button->addAction(ui::ControlEvent::TouchUpInside, [weakSelf, action] {
            if (auto control = weakSelf.lock()) {
                ((*control).*action)();
            }
        });
        addSubview(button);
        return button;
    };
    leftButton_ = makeArrow({b.origin.x, b.origin.y, kButtonSide, b.height()}, "arrow-left",
                            ui::Autoresizing::FlexibleRightMargin, &MonthViewControl::leftButtonClick);
    rigthButton_ = makeArrow({b.origin.x + b.width() - kButtonSide, b.origin.y, kButtonSide, b.height()},
                             "arrow-right", ui::Autoresizing::FlexibleLeftMargin,
                             &MonthViewControl::rigthButtonClick);

    auto clear = ui::create<ui::Button>(
        fnd::Rect(b.width() - kButtonSide, (b.height() - kButtonSide) / 2, kButtonSide, kButtonSide),
        ui::ButtonType::Custom);
    // Template rendering draws the icon in the tint colour instead of its own. Without the image
    // the button is still made and still works.
    if (auto image = cg::Image::imageNamed("close-outline")) {
        clear->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                        ui::ControlStates::Normal);
    }
    clear->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleTopMargin |
                               ui::Autoresizing::FlexibleBottomMargin);
    clear->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
        if (auto control = weakSelf.lock()) {
            control->clearButtonClick();
        }
    });
    addSubview(clear);
    clearButton_ = clear;
    // Comes last because it reaches the label and buttons through the members set above. The
    // default unit is the month, so the control starts with arrows and no clear button.
    updateTitle();
}

void MonthViewControl::showCalendarUnit(uint64_t unit, fnd::Date startDate, fnd::Date endDate) {
    calendarUnit_ = unit;
    startDate_ = startDate;
    endDate_ = endDate;
    updateTitle();
}

// Day and range patterns come from templates, so the locale decides the order of their parts. The
// month pattern is fixed and uses LLLL, the standalone month name, capitalized afterwards because
// some languages write it in lower case. A unit that is neither day nor month is shown as a range.
void MonthViewControl::updateTitle() {
    const fnd::Locale locale = OVLocale::localeForFormatter();
    std::string format;
    if (calendarUnit_ == kDayUnit) {
        format = fnd::DateFormatter::dateFormatFromTemplate("EEEMMMdyyyy", 0, locale);
    } else if (calendarUnit_ == kMonthUnit) {
        format = "LLLL yyyy";
    } else {
        format = fnd::DateFormatter::dateFormatFromTemplate("MMMdyyyy", 0, locale);
    }
    fnd::DateFormatter formatter;
    formatter.setLocale(locale);
    formatter.setDateFormat(format);
    std::string text;
    if (calendarUnit_ == kDayUnit) {
        text = formatter.stringFromDate(startDate_);
    } else if (calendarUnit_ == kMonthUnit) {
        text = OVStringUtils::stringByCapitalizedFirstLetter(formatter.stringFromDate(startDate_));
    } else {
        text = formatter.stringFromDate(startDate_) + " - " + formatter.stringFromDate(endDate_);
    }
    if (auto title = titleLabel()) {
        title->setText(text);
    }
    const bool monthUnit = calendarUnit_ == kMonthUnit;
    if (auto clear = clearButton()) {
        clear->setHidden(monthUnit);
    }
    for (const auto& arrow : {leftButton(), rigthButton()}) {
        if (arrow) {
            arrow->setHidden(!monthUnit);
        }
    }
    updateTitleLayout();
}

void MonthViewControl::updateTitleLayout() {
    auto title = titleLabel();
    if (!title) {
        return;
    }
    if (calendarUnit_ == kMonthUnit) {
        title->setFrame(monthTitleFrame());
        return;
    }
    const fnd::Rect b = bounds();
    // With the arrows hidden the title starts at the left edge and leaves 34 points, kButtonSide
    // less the same 10 points of overlap, for the clear button.
    title->setFrame({b.origin.x, b.origin.y, b.width() - 34, b.height()});
}

// Moves to the start of the month before adding, so a late day cannot distort the step: from 31
// March, one month on is counted from 1 March and gives 1 April to the end of April.
void MonthViewControl::stepMonth(int64_t months) {
    const fnd::Date shifted = OVDateBounds::dateByAddingCalendarUnit(
        OVDateBounds::startOfMonth(startDate_), fnd::CalendarUnitMonth, months);
    startDate_ = OVDateBounds::startOfMonth(shifted);
    endDate_ = OVDateBounds::endOfMonth(shifted);
    updateTitle();
    if (auto listener = delegate()) {
        listener->monthViewControlDidChanged(*this);
    }
}

void MonthViewControl::leftButtonClick() {
    stepMonth(-1);
}

void MonthViewControl::rigthButtonClick() {
    stepMonth(1);
}

// The month of the start date wins: a range from 20 March to 5 April becomes the whole of March.
// The end is derived from the start just stored, so the order of the two assignments matters.
void MonthViewControl::clearButtonClick() {
    startDate_ = OVDateBounds::startOfMonth(startDate_);
    endDate_ = OVDateBounds::endOfMonth(startDate_);
    calendarUnit_ = kMonthUnit;
    updateTitle();
    if (auto listener = delegate()) {
        listener->monthViewControlDidChanged(*this);
    }
}

}  // namespace orv
