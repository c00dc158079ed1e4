/*
 * Builds a month as a tree of layers: a row of weekday names and one layer for each day of the
 * whole weeks that cover the month. Setting a month runs rebuildDays, which creates the day
 * layers, places them with layoutDays and repaints the selection. The selection is held as indexes
 * into the day list; taps and selectDate change the indexes, let updateSelection derive dates and
 * colours from them, and then tell the delegate. New day layers have colourless dots, so
 * reloadData has to follow a rebuild for markers to show. The grid's gaps come from one formula
 * shared by the weekday row and the days, which keeps the columns aligned.
 */
#include "app/features/planner/CalendarMonthView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/features/planner/MonthView.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Environment.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Transaction.h"

namespace orv {

namespace {

constexpr const char* kMonthGridLanguageNotification = "changeLanguage";

// Compares the calendar day alone; the weekday is ignored.
bool monthGridSameDay(const fnd::DateComponents& a, const fnd::DateComponents& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// The weekday is requested along with the date because the day layer picks its weekend colour from
// it.
fnd::DateComponents monthGridDay(fnd::Date date) {
    return OVCalendar::cachedCurrentCalendar()->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay |
            fnd::CalendarUnitWeekday,
        date);
}

bool monthGridLargePad() {
    return UIViewControllerOrvane::isiPadPro();
}

double monthGridTabBarWidth() {
    auto view = UIKitEnvironment::shared()->mainTabbarControllerView();
    // Without a tab bar view the width is 0, which the size rules treat as narrow.
    return view ? view->bounds().width() : 0.0;
}

}  // namespace

// MARK: Day layer

CalendarMonthViewItemLayer::CalendarMonthViewItemLayer(fnd::Date date, const fnd::Rect& frame,
                                                       bool compactMode)
    : date_(date), dateComponents_(monthGridDay(date)), compactMode_(compactMode) {
    setFrame(frame);
}

void CalendarMonthViewItemLayer::didInit() {
    ui::Layer::didInit();
    build();
}

// Compact days get 5 except on the large pad. There, and for days that are not compact, it is 6,
// or 8 on the large pad once the tab bar is wider than 800; a width of exactly 800 still gives 6.
double CalendarMonthViewItemLayer::dotDiameter(bool compactMode, bool large, double tabBarWidth) {
    if (compactMode && !large) {
        return 5;
    }
    return large && tabBarWidth > 800 ? 8 : 6;
}

// Compact days have no gap unless the large pad's tab bar is at least 400 wide. Compact on the
// large pad thus gives 0 at 320, 2 at 600 and 4 at 1024.
double CalendarMonthViewItemLayer::dotGap(bool compactMode, bool large, double tabBarWidth) {
    if (compactMode && !(large && tabBarWidth >= 400)) {
        return 0;
    }
    return large && tabBarWidth > 800 ? 4 : 2;
}

void CalendarMonthViewItemLayer::build() {
    // Weekdays count from 1 for Sunday, so 1 and 7 are Sunday and Saturday whatever day the week
    // starts on. They match symbols 0 and 6 in buildWeekdayRow.
    const bool weekend = dateComponents_.weekday == 1 || dateComponents_.weekday == 7;
    auto text = ui::create<ui::TextLayer>();
    text->setString(OVDateFormatters::systemDateFormatterWithFormat("d")->stringFromDate(date_));
    text->setForegroundColor(weekend ? UIColorOrvane::calendarInactiveDayColor()
                                     : UIColorOrvane::calendarActiveDayColor());
    const fnd::Font font = compactMode_ && !monthGridLargePad() ? UIFontOrvane::compactCalendarDayFont()
                                                       : UIFontOrvane::calendarDayFont();
    text->setFont(font);
    text->setFontSize(font.pointSize());
    text->setAlignmentMode(ui::TextAlignmentMode::Center);
    const fnd::Size fitted = fnd::TextMeasurer::shared()->sizeOfString(*text->string(), font);
    text->setBounds(fnd::Rect(0, 0, std::ceil(fitted.width), std::ceil(fitted.height)));
    text->setContentsScale(ui::Environment::current().screenScale);
    addSublayer(text);
    // The list of sublayers keeps the text layer alive; this member is a weak reference and has to
    // be locked before use.
    textLayer_ = text;

    const double diameter = dotDiameter(compactMode_, monthGridLargePad(), monthGridTabBarWidth());
    auto dot = ui::create<ui::ShapeLayer>();
    dot->setBounds(fnd::Rect(0, 0, diameter, diameter));
    dot->setPath(cg::Path::oval(fnd::Rect(0, 0, diameter, diameter)));
    // Without fill and stroke the dot is invisible until CalendarMonthView::reloadData colours it.
    dot->setFillColor(std::nullopt);
    dot->setStrokeColor(std::nullopt);
    addSublayer(dot);
    indicatorLayer_ = dot;
    layoutSublayers();
}

// Only the background colour changes here. The rounded shape comes from the mask that the month
// view puts on the layer, so the two have to be set and removed together.
void CalendarMonthViewItemLayer::setSelected(bool selected) {
    selected_ = selected;
    if (!selected) {
        setBackgroundColor(std::nullopt);
        return;
    }
    setBackgroundColor(ui::Environment::current().isPad() ? UIColorOrvane::calendarSelectionColor_iPad()
                                                          : UIColorOrvane::calendarSelectionColor());
}

// The value goes to the sublayers instead of the layer itself, so the background keeps its own
// opacity. It is also stored, because the today outline may be created later and must match the
// other parts.
void CalendarMonthViewItemLayer::setOpacity(double opacity) {
    partsOpacity_ = opacity;
    for (const auto& part : sublayers()) {
        part->setOpacity(opacity);
    }
}

void CalendarMonthViewItemLayer::setIsToday(bool today) {
    isToday_ = today;
    if (!today) {
        if (auto outline = todayIndicatorLayer_.lock()) {
            outline->removeFromSuperlayer();
        }
        todayIndicatorLayer_.reset();
        return;
    }
    // A repeated call with true keeps the existing outline instead of stacking a second one.
    if (todayIndicatorLayer_.lock()) {
        return;
    }
    auto outline = ui::create<ui::ShapeLayer>();
    outline->setFillColor(std::nullopt);
    outline->setStrokeColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    outline->setLineWidth(1);
    outline->setOpacity(partsOpacity_);
    // Index 0 puts the outline beneath the number and the dot.
    insertSublayer(outline, 0);
    todayIndicatorLayer_ = outline;
    layoutSublayers();
}

void CalendarMonthViewItemLayer::layoutSublayers() {
    ui::Transaction::begin();
    // Frames and paths would otherwise animate to their new values whenever the grid is laid out.
    ui::Transaction::setDisableActions(true);
    const fnd::Rect box = bounds();
    const bool large = monthGridLargePad();
    const double tabBar = monthGridTabBarWidth();
    auto text = textLayer_.lock();
    double numberBottom = box.height() / 2;
    if (text) {
        const fnd::Size size = text->bounds().size;
        text->setPosition(fnd::Point(box.width() / 2, box.height() / 2));
        // The dot hangs from the number's lower edge. In a box 44 high with a number 17 high this
        // is 22 + 8.5 = 30.5; with a gap of 2 the dot starts at 32.5. If there is no text layer,
        // the middle of the box is used.
        numberBottom = box.height() / 2 + size.height / 2;
    }
    if (auto dot = indicatorLayer_.lock()) {
        double diameter = dot->bounds().width();
        // The tab bar can become wider after build chose the diameter, so the dot is enlarged here
        // and its path replaced to fit.
        if (large && tabBar > 800) {
            diameter = 8;
            dot->setBounds(fnd::Rect(0, 0, diameter, diameter));
            dot->setPath(cg::Path::oval(fnd::Rect(0, 0, diameter, diameter)));
        }
        const double top = numberBottom + dotGap(compactMode_, large, tabBar);
        dot->setFrame(fnd::Rect((box.width() - diameter) / 2, top, diameter, diameter));
    }
    if (auto outline = todayIndicatorLayer_.lock()) {
        outline->setFrame(box);
        // The path leaves 1 free above and below, so a box 44 high gets an outline 42 high. The
        // lower limit of 0 prevents a negative height in boxes lower than 2.
        outline->setPath(cg::Path::roundedRect(
            fnd::Rect(0, 1, box.width(), std::max(0.0, box.height() - 2)), 3));
    }
    ui::Transaction::commit();
}

// MARK: Month view

CalendarMonthView::CalendarMonthView(const fnd::Rect& frame, bool compactMode)
    : ui::View(frame), compactMode_(compactMode) {}

CalendarMonthView::~CalendarMonthView() {
    // The observer exists only after didInit, so a view destroyed before that has nothing to
    // remove.
    if (languageChangeObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(languageChangeObserver_);
    }
}

// Works from its arguments alone. Days are 46 by 44 by default, and 62 or 80 square on a pad that
// is not compact. A compact grid gets the 80 size only on the large pad with a tab bar of at least
// 800. Compact on the large pad at 600, for example, has a header of 50 but still days of 46 by
// 44.
CalendarMonthView::Sizes CalendarMonthView::sizesFor(bool pad, bool compactMode, bool large,
                                                     double tabBarWidth) {
    Sizes sizes{30, {46, 44}};
    if (large) {
        sizes.headerHeight = tabBarWidth < 400 ? 30 : 50;
    }
    if ((pad && !compactMode) || (compactMode && large && tabBarWidth >= 800)) {
        sizes.itemSize = large ? fnd::Size(80, 80) : fnd::Size(62, 62);
    }
    return sizes;
}

// Spreads the free space evenly: seven columns have eight gaps, counting both edges, and the rows
// have one gap more than their number. In a 320 square with days of 46 by 44, a header of 30, no
// top inset and five rows, dx is (320 - 322) / 8 = -0.25 and dy is (320 - 20 - 220) / 6 = 13.33. A
// negative gap is possible and makes neighbouring days overlap slightly.
fnd::Point CalendarMonthView::deltaFor(fnd::Size reference, const cg::EdgeInsets& inset,
                                       double headerHeight, fnd::Size itemSize, int64_t rows) {
    const double dx = (reference.width - 7 * itemSize.width) / 8;
    // The header counts for 10 less than its height, so the days move up towards the names.
    // layoutDays uses the same 10 and must change together with this.
    const double dy = (reference.height - inset.top - (headerHeight - 10) -
                       double(rows) * itemSize.height) /
                      double(rows + 1);
    return {dx, dy};
}

bool CalendarMonthView::isLargePad() const {
    return monthGridLargePad();
}

double CalendarMonthView::tabBarWidth() const {
    return monthGridTabBarWidth();
}

void CalendarMonthView::didInit() {
    ui::View::didInit();
    // The sizes must be known before the weekday row is built, since its layout reads both the
    // header height and the day size.
    const Sizes sizes =
        sizesFor(ui::Environment::current().isPad(), compactMode_, isLargePad(), tabBarWidth());
    headerHeight_ = sizes.headerHeight;
    itemSize_ = sizes.itemSize;
    buildWeekdayRow();
    // The view holds the recognizer and the recognizer holds this closure, so a strong reference
    // would keep the view alive for good.
    std::weak_ptr<CalendarMonthView> weakSelf = self<CalendarMonthView>();
    tapGestureRecognizer_ = ui::create<ui::TapGestureRecognizer>();
    tapGestureRecognizer_->addAction([weakSelf](ui::GestureRecognizer& recognizer) {
        if (auto view = weakSelf.lock()) {
            view->handleTapAtPoint(recognizer.locationInView(view.get()));
        }
    });
    addGestureRecognizer(tapGestureRecognizer_);
    // Delivery on the main queue matters because the handler changes layers.
    languageChangeObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kMonthGridLanguageNotification, nullptr, &fnd::OperationQueue::mainQueue(),
        [weakSelf](const fnd::Notification&) {
            auto view = weakSelf.lock();
            if (!view) {
                return;
            }
            // Weekday names and day numbers are both localized text stored in the layers, so both
            // are made anew. Before a month is set there are no days to rebuild.
            view->buildWeekdayRow();
            if (view->startDateOfMonth_) {
                view->rebuildDays(*view->startDateOfMonth_);
            }
        });
    UIViewThemeTarget::addThemeTarget(*this);
}

// The days come in whole weeks, so 35 layers make 5 rows. An empty grid counts as one row.
int64_t CalendarMonthView::rows() const {
    return std::max<int64_t>(1, int64_t(items_.size()) / 7);
}

// A compact grid takes its gaps from a fixed square instead of its bounds: 320, or 375 on the
// large pad with a tab bar narrower than 400. From 400 on, and when not compact, the real bounds
// are used.
fnd::Point CalendarMonthView::delta(int64_t rowCount) const {
    fnd::Size reference = bounds().size;
    if (compactMode_) {
        if (!isLargePad()) {
            reference = {320, 320};
        } else if (tabBarWidth() < 400) {
            reference = {375, 375};
        }
    }
    return deltaFor(reference, contentInset_, headerHeight_, itemSize_, rowCount);
}

void CalendarMonthView::buildWeekdayRow() {
    const auto symbols = OVDateFormatters::shortWeekDaySymbolsCurrentLocale();
    const int64_t first = OVCalendar::cachedCurrentCalendar()->firstWeekday();
    const fnd::Font font =
        compactMode_ ? UIFontOrvane::compactCalendarDayFont() : UIFontOrvane::calendarDayFont();
    // The labels are created on the first call and reused later, so rebuilding for a new language
    // or theme adds no further layers.
    while (weekdayLabels_.size() < 7) {
        auto label = ui::create<ui::TextLayer>();
        label->setAlignmentMode(ui::TextAlignmentMode::Center);
        label->setContentsScale(ui::Environment::current().screenScale);
        layer()->addSublayer(label);
        weekdayLabels_.push_back(label);
    }
    for (int64_t i = 0; i < 7; ++i) {
        // Turns a column into an index in the list of names, which begins with Sunday, while
        // firstWeekday counts from 1. With Monday first (2), column 0 gives (2 - 1 + 0) % 7 = 1,
        // Monday, and column 6 gives 7 % 7 = 0, Sunday.
        const int64_t symbol = (first - 1 + i) % 7;
        auto& label = weekdayLabels_[size_t(i)];
        label->setString(size_t(symbol) < symbols.size() ? symbols[size_t(symbol)] : std::string());
        label->setFont(font);
        label->setFontSize(font.pointSize());
        // The weekend is recognised by the symbol and not by the column, so it stays right for any
        // first day of the week.
        label->setForegroundColor(symbol == 0 || symbol == 6 ? UIColorOrvane::calendarInactiveDayColor()
                                                             : UIColorOrvane::calendarActiveDayColor());
    }
    layoutWeekdayRow();
}

void CalendarMonthView::layoutWeekdayRow() {
    // The horizontal gap does not depend on the number of rows, so any row count would do here.
    const double dx = delta(1).x;
    const fnd::Font font =
        compactMode_ ? UIFontOrvane::compactCalendarDayFont() : UIFontOrvane::calendarDayFont();
    // One sample letter sets the height for the whole row, so the names share a baseline whatever
    // letters they contain.
    const double textHeight = std::ceil(fnd::TextMeasurer::shared()->sizeOfString("M", font).height);
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    for (size_t i = 0; i < weekdayLabels_.size(); ++i) {
        // This must stay the same formula as in layoutDays, or the names drift away from their
        // columns. With no left inset, a gap of -0.25 and a width of 46, the second column starts
        // at -0.25 + 45.75 = 45.5.
        const double x = contentInset_.left + dx + double(i) * (dx + itemSize_.width);
        // Centred in the box of one day's width and the header's height.
        weekdayLabels_[i]->setFrame(fnd::Rect(
            x, contentInset_.top + (headerHeight_ - textHeight) / 2, itemSize_.width, textHeight));
    }
    ui::Transaction::commit();
}

// Only the year and month count; the day is forced to 1. If they make no valid date, the view
// keeps the month it has.
void CalendarMonthView::setMonthDateComponents(const fnd::DateComponents& components) {
    fnd::DateComponents first;
    first.year = components.year;
    first.month = components.month;
    first.day = 1;
    auto date = OVCalendar::cachedCurrentCalendar()->dateFromComponents(first);
    if (!date) {
        return;
    }
    monthDateComponents_ = first;
    setAccessibilityIdentifier(calendarMonthIdentifier(*date));
    rebuildDays(*date);
    // Comes after rebuildDays, which sets the start date that the title is written from.
    updateTitle();
}

// Replaces all day layers for the month that contains the date. The selection indexes are left
// alone and applied to the new layers at the end, so rebuilding the same month with the same first
// weekday keeps its selected day.
void CalendarMonthView::rebuildDays(fnd::Date date) {
    for (const auto& item : items_) {
        item->removeFromSuperlayer();
    }
    items_.clear();
    startDateOfMonth_ = OVDateBounds::startOfMonth(date);
    endDateOfMonth_ = OVDateBounds::endOfMonth(date);
    startDateOfView_ = OVDateBounds::startOfWeek(*startDateOfMonth_);
    endDateOfView_ = OVDateBounds::endOfWeek(*endDateOfMonth_);
    const int64_t whole = OVCalendar::cachedCurrentCalendar()
                              ->components(fnd::CalendarUnitDay, *startDateOfView_, *endDateOfView_)
                              .day.value_or(0);
    // The difference between the first and last day leaves out one of them: 34 days apart means 35
    // layers.
    const int64_t count = whole + 1;
    const auto month = monthGridDay(*startDateOfMonth_);
    const auto today = monthGridDay(fnd::Date::now());
    for (int64_t index = 0; index < count; ++index) {
        // Adding calendar days instead of 24-hour steps keeps each layer on its own day when the
        // clocks change.
        const fnd::Date day =
            OVDateBounds::dateByAddingCalendarUnit(*startDateOfView_, fnd::CalendarUnitDay, index);
        auto item = ui::create<CalendarMonthViewItemLayer>(day, fnd::Rect(0, 0, itemSize_.width, itemSize_.height),
                                                           compactMode_);
        const bool inMonth =
            item->dateComponents().year == month.year && item->dateComponents().month == month.month;
        item->setIsOther(!inMonth);
        // Days of the neighbouring months stay in the list as invisible placeholders. They fill up
        // the first and last week, so that an index leads straight to a row and column.
        item->setOpacity(inMonth ? 1 : 0);
        item->setIsToday(inMonth && monthGridSameDay(item->dateComponents(), today));
        layer()->addSublayer(item);
        items_.push_back(item);
    }
    layoutDays();
    updateSelection();
}

// The index gives the place: 9 is row 1, column 2. With a header of 30, no top inset, a gap of
// 13.33 and days 44 high, that row starts at 20 + 13.33 + 57.33 = 90.67.
void CalendarMonthView::layoutDays() {
    const int64_t rowCount = rows();
    const fnd::Point d = delta(rowCount);
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    for (size_t index = 0; index < items_.size(); ++index) {
        const int64_t i = int64_t(index) / 7;
        const int64_t j = int64_t(index) % 7;
        const double x = contentInset_.left + d.x + double(j) * (d.x + itemSize_.width);
        const double y = contentInset_.top + (headerHeight_ - 10) + d.y +
                         double(i) * (d.y + itemSize_.height);
        auto& item = items_[index];
        item->setFrame(fnd::Rect(x, y, itemSize_.width, itemSize_.height));
        if (item->isSelected()) {
            // A mask keeps the path it was made with, so the selected day needs a new one after
            // its size changes.
            auto mask = ui::create<ui::ShapeLayer>();
            mask->setPath(cg::Path::roundedRect(item->bounds(), kSelectionRadius));
            mask->setFillColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
            item->setMask(mask);
        }
        // Needed even if the frame keeps its size, because the dot's size and gap also depend on
        // the tab bar's width.
        item->layoutSublayers();
    }
    ui::Transaction::commit();
}

void CalendarMonthView::setItemSize(const fnd::Size& size) {
    if (size == itemSize_) {
        return;
    }
    itemSize_ = size;
    // Both rows depend on the day's width, through the gap as well as the frames, so they are laid
    // out together.
    layoutWeekdayRow();
    layoutDays();
}

void CalendarMonthView::setShowTitle(bool show) {
    // Stops a second call with true from adding another title and separator.
    if (show == showTitle_) {
        return;
    }
    showTitle_ = show;
    // The title changes the top inset, which moves the weekday row and the days. The layout that
    // follows places them with the new inset.
    setNeedsLayout();
    if (!show) {
        if (auto title = titleLayer_.lock()) {
            title->removeFromSuperlayer();
        }
        if (auto separator = titleSeparatorLayer_.lock()) {
            separator->removeFromSuperlayer();
        }
        titleLayer_.reset();
        titleSeparatorLayer_.reset();
        contentInset_.top = 0;
        return;
    }
    contentInset_.top = kTitleHeight;
    const double width = bounds().width();
    auto title = ui::create<ui::TextLayer>();
    title->setFrame(fnd::Rect(0, 0, width, kTitleHeight));
    title->setAlignmentMode(ui::TextAlignmentMode::Center);
    title->setFont(UIFontOrvane::calendarTitleFont());
    title->setFontSize(UIFontOrvane::calendarTitleFont().pointSize());
    title->setForegroundColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    title->setContentsScale(ui::Environment::current().screenScale);
    layer()->addSublayer(title);
    titleLayer_ = title;
    auto separator = ui::create<ui::Layer>();
    separator->setFrame(fnd::Rect(0, kTitleHeight - 1, width, 1));
    separator->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    layer()->addSublayer(separator);
    titleSeparatorLayer_ = separator;
    // Fills in a month that was set before the title was shown.
    updateTitle();
}

void CalendarMonthView::updateTitle() {
    auto title = titleLayer_.lock();
    if (!title) {
        return;
    }
    // Before a month is set the title holds a single space.
    title->setString(startDateOfMonth_
                         ? OVDateFormatters::dateFormatterOnlyMonthAndYear()->stringFromDate(
                               *startDateOfMonth_)
                         : std::string(" "));
}

// Asks the delegate about each day and colours its dot. The first yes wins and the later questions
// are not asked; no answer counts as no. Without a delegate the dots are cleared.
void CalendarMonthView::reloadData() {
    auto host = delegate();
    for (const auto& item : items_) {
        auto dot = item->indicatorLayer();
        if (!dot) {
            continue;
        }
        std::optional<cg::Color> fill;
        std::optional<cg::Color> stroke;
        if (host) {
            const fnd::Date day = item->date();
            if (host->calendarMonthViewIsDayContainOverdueTransactions(*this, day).value_or(false)) {
                fill = stroke = UIColorOrvane::transactionStateOverdueColor();
            } else if (host->calendarMonthViewIsDayContainPlannedTransactions(*this, day)
                           .value_or(false)) {
                // A planned day gets a stroke without a fill, a ring. describeForDump recognises
                // it by the missing fill, so the two must agree.
                stroke = UIColorOrvane::transactionStatePlannedColor();
            } else if (host->calendarMonthViewIsDayContainRegisteredTransactions(*this, day)
                           .value_or(false)) {
                fill = stroke = UIColorOrvane::transactionStateRegisteredColor();
            }
        }
        dot->setFillColor(fill);
        dot->setStrokeColor(stroke);
    }
}

// Moves the today outline when the date has changed, without a rebuild, so the selection and the
// markers remain.
void CalendarMonthView::reloadToday() {
    const auto today = monthGridDay(fnd::Date::now());
    for (const auto& item : items_) {
        item->setIsToday(!item->isOther() && monthGridSameDay(item->dateComponents(), today));
    }
}

// Selects the day with the same calendar date, whatever its time. A date outside the grid changes
// nothing and the delegate is not told. Unlike a tap, choosing the selected day again keeps it
// selected, and the delegate is still told.
void CalendarMonthView::selectDate(fnd::Date date) {
    const auto wanted = monthGridDay(date);
    for (size_t index = 0; index < items_.size(); ++index) {
        if (!monthGridSameDay(items_[index]->dateComponents(), wanted)) {
            continue;
        }
        selectionStartIndex_ = int64_t(index);
        selectionEndIndex_ = kNone;
        updateSelection();
        if (auto host = delegate()) {
            host->calendarMonthViewSelectionDidChanged(*this);
        }
        return;
    }
}

void CalendarMonthView::clearSelection() {
    for (const auto& item : items_) {
        item->setSelected(false);
        item->setMask(nullptr);
    }
    startDateOfSelection_.reset();
    endDateOfSelection_.reset();
    selectionStartIndex_ = kNone;
    selectionEndIndex_ = kNone;
    // The delegate is told even if nothing was selected before.
    if (auto host = delegate()) {
        host->calendarMonthViewSelectionDidChanged(*this);
    }
}

void CalendarMonthView::handleTapAtPoint(const fnd::Point& point) {
    int64_t tapped = kNone;
    for (size_t index = 0; index < items_.size(); ++index) {
        const fnd::Rect frame = items_[index]->frame();
        // The right and lower edges are excluded, so a point where two frames touch belongs to one
        // day only. Where a negative gap makes frames overlap, the day with the lower index wins.
        if (point.x >= frame.origin.x && point.x < frame.origin.x + frame.width() &&
            point.y >= frame.origin.y && point.y < frame.origin.y + frame.height()) {
            tapped = int64_t(index);
            break;
        }
    }
    // Days of neighbouring months are invisible, so a tap on one is treated like a tap between
    // days.
    if (tapped == kNone || items_[size_t(tapped)]->isOther()) {
        return;
    }
    // A single day is stored either with no end index or with an end equal to the start, and both
    // forms count. A tap on that day removes the selection; a tap elsewhere replaces it.
    const bool onSelection = tapped == selectionStartIndex_ &&
                             (selectionEndIndex_ == kNone || selectionEndIndex_ == tapped);
    if (onSelection) {
        selectionStartIndex_ = kNone;
        selectionEndIndex_ = kNone;
    } else {
        selectionStartIndex_ = tapped;
        selectionEndIndex_ = kNone;
    }
    updateSelection();
    if (auto host = delegate()) {
        host->calendarMonthViewSelectionDidChanged(*this);
    }
}

// Makes the days and the selection dates follow the indexes. It clears every layer first, so
// callers change the indexes and need not know which day was selected before.
void CalendarMonthView::updateSelection() {
    for (const auto& item : items_) {
        item->setSelected(false);
        item->setMask(nullptr);
    }
    const bool oneDay = selectionStartIndex_ != kNone &&
                        selectionStartIndex_ < int64_t(items_.size()) &&
                        (selectionEndIndex_ == kNone || selectionEndIndex_ == selectionStartIndex_);
    if (!oneDay) {
        startDateOfSelection_.reset();
        endDateOfSelection_.reset();
    } else {
        auto& item = items_[size_t(selectionStartIndex_)];
        item->setSelected(true);
        auto mask = ui::create<ui::ShapeLayer>();
        mask->setPath(cg::Path::roundedRect(item->bounds(), kSelectionRadius));
        mask->setFillColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
        item->setMask(mask);
        startDateOfSelection_ = item->date();
        endDateOfSelection_ = item->date();
    }
    setNeedsDisplay();
}

void CalendarMonthView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double width = bounds().width();
    // The title and separator are bare layers with fixed frames, so they have to be widened by
    // hand when the view's size changes.
    if (auto title = titleLayer_.lock()) {
        title->setFrame(fnd::Rect(0, 0, width, kTitleHeight));
    }
    if (auto separator = titleSeparatorLayer_.lock()) {
        separator->setFrame(fnd::Rect(0, kTitleHeight - 1, width, 1));
    }
    layoutWeekdayRow();
    layoutDays();
}

// Colours are copied into the layers when these are built, so a new theme needs new day layers.
// reloadData must come last, because the rebuilt dots have no colour yet.
void CalendarMonthView::applyTheme() {
    buildWeekdayRow();
    if (startDateOfMonth_) {
        rebuildDays(*startDateOfMonth_);
    }
    reloadData();
}

void CalendarMonthView::describeForDump(ui::DumpAttributes& attributes) const {
    ui::View::describeForDump(attributes);
    if (monthDateComponents_ && startDateOfMonth_) {
        const auto month = monthGridDay(*startDateOfMonth_);
        char text[16];
        // Pads the numbers with zeros, so March 2024 is written as 2024-03.
        std::snprintf(text, sizeof text, "%04d-%02d", int(month.year.value_or(0)),
                      int(month.month.value_or(0)));
        attributes.emplace_back("month", text);
    }
    for (const auto& item : items_) {
        if (item->isSelected()) {
            attributes.emplace_back("selectedDay", std::to_string(item->dateComponents().day.value_or(0)));
        }
        if (!item->isToday()) {
            continue;
        }
        attributes.emplace_back("today", std::to_string(item->dateComponents().day.value_or(0)));
        auto dot = item->indicatorLayer();
        std::string marker = "none";
        // The marker is read back from the dot's colours as reloadData set them: no stroke is
        // none, the overdue colour with a fill is overdue, a stroke without a fill is planned, and
        // anything else is registered.
        if (dot && dot->strokeColor()) {
            if (dot->strokeColor() == UIColorOrvane::transactionStateOverdueColor() && dot->fillColor()) {
                marker = "overdue";
            } else if (!dot->fillColor()) {
                marker = "planned";
            } else {
                marker = "registered";
            }
        }
        attributes.emplace_back("todayMarker", marker);
    }
}

}  // namespace orv
