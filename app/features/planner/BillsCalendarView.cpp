/*
 * Shows months as three side-by-side pages in a paging scroll view and tells the delegate when the
 * month, selection or size changes. Scroll callbacks drive it: at a page boundary, or past half a
 * page back during a drag, the three month views swap roles and the one left over is given a new
 * month. The scroll position is then shifted so the current month sits in the middle slot again. A
 * separate pointer and date remember which month the list shows, and move on only after the
 * delegate has been told. Loading must be allowed before reloadData has any effect.
 */
#include "app/features/planner/BillsCalendarView.h"

#include <cmath>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace orv {

namespace {

// Compares whole seconds, so 10.2 and 10.9 match. Two empty dates don't match, which makes a
// missing date count as a changed month.
bool sameSeconds(const std::optional<fnd::Date>& a, const std::optional<fnd::Date>& b) {
    if (!a || !b) {
        return false;
    }
    return std::floor(a->timeIntervalSince1970()) == std::floor(b->timeIntervalSince1970());
}

}  // namespace

BillsCalendarView::BillsCalendarView(const fnd::Rect& frame) : ui::View(frame) {}

double BillsCalendarView::height() {
    return MonthView::height();
}

void BillsCalendarView::didInit() {
    ui::View::didInit();
    // Building the subviews needs a shared pointer to this view, which does not exist yet while
    // the constructor runs.
    initializeBillsCalendarView();
}

void BillsCalendarView::initializeBillsCalendarView() {
    const fnd::Rect b = bounds();
    scrollView_ = ui::create<ui::ScrollView>(b);
    scrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    scrollView_->setDelegate(self<BillsCalendarView>());
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setAccessibilityIdentifier("calendarScrollView");
    direction_ = 0;

    auto strip = ui::create<ui::View>(fnd::Rect(0, 0, b.width(), kControlsHeight));
    strip->setBackgroundColor(cg::Color::clear());
    strip->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);
    addSubview(strip);
    controlsPlaceholder_ = strip;
    auto control = ui::create<MonthViewControl>(strip->bounds());
    control->setDelegate(self<BillsCalendarView>());
    control->setHidden(true);
    strip->addSubview(control);
    // The member is weak: the strip owns the control, and this view owns the strip through
    // addSubview. Although hidden, the control still supplies title() and forwards its changes.
    monthViewControl_ = control;

    auto placeholder = ui::create<ui::View>(fnd::Rect());
    placeholder->setBackgroundColor(cg::Color::clear());
    scrollView_->addSubview(placeholder);
    monthViewPlaceholder_ = placeholder;
    const auto delegate = self<BillsCalendarView>();
    currentMonthView_ = ui::create<MonthView>(scrollView_->bounds());
    prevMonthView_ = ui::create<MonthView>(scrollView_->bounds());
    nextMonthView_ = ui::create<MonthView>(scrollView_->bounds());
    for (const auto& month : {currentMonthView_, prevMonthView_, nextMonthView_}) {
        month->setDelegate(std::static_pointer_cast<MonthViewDelegate>(delegate));
        placeholder->addSubview(month);
    }

    control->setHidden(true);
    currentMonthView_->setHidden(false);
    strip->setHidden(true);
    addSubview(scrollView_);

    showMonthInControl();
    // Must come after the current view exists, because both neighbours are worked out from its
    // first day.
    loadOtherMonthView();
}

// Yields only year and month, or empty components when there is no date. The shift goes through
// the calendar, so December 2025 plus 1 gives January 2026.
fnd::DateComponents BillsCalendarView::monthOf(const std::optional<fnd::Date>& date, int64_t offset) {
    fnd::DateComponents month;
    if (!date) {
        return month;
    }
    const fnd::Date shifted = OVDateBounds::dateByAddingCalendarUnit(*date, fnd::CalendarUnitMonth, offset);
    const auto parts = OVCalendar::cachedCurrentCalendar()->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth, shifted);
    month.year = parts.year;
    month.month = parts.month;
    return month;
}

void BillsCalendarView::loadOtherMonthView() {
    const auto first = currentMonthView_->startMonthDay();
    prevMonthView_->setMonthDateComponents(monthOf(first, -1));
    nextMonthView_->setMonthDateComponents(monthOf(first, 1));
}

void BillsCalendarView::showMonthInControl() {
    auto control = monthViewControl();
    const auto first = currentMonthView_->startMonthDay();
    const auto last = currentMonthView_->endMonthDay();
    // Without both month bounds the control keeps its previous title.
    if (control && first && last) {
        control->showCalendarUnit(MonthViewControl::kMonthUnit, *first, *last);
    }
}

// MARK: Geometry

void BillsCalendarView::reloadCalendarFrames() {
    const double w = scrollView_->frame().width();
    const double h = scrollView_->frame().height();
    if (auto placeholder = monthViewPlaceholder()) {
        // The placeholder starts at 0,0 and spans the three slots, so month frames and scroll
        // offsets share coordinates. At width 320 the slots begin at 0, 320 and 640 and the
        // content is 960 wide.
        placeholder->setFrame({0, 0, 3 * w, h});
        scrollView_->setContentSize(placeholder->frame().size);
    }
    prevMonthView_->setFrame({0, 0, w, prevMonthView_->heightOfMonth()});
    currentMonthView_->setFrame({w, 0, w, currentMonthView_->heightOfMonth()});
    nextMonthView_->setFrame({2 * w, 0, w, nextMonthView_->heightOfMonth()});
}

void BillsCalendarView::reloadFrames() {
    reloadCalendarFrames();
    const double w = scrollView_->frame().width();
    const double h = scrollView_->frame().height();
    // Puts the middle slot back in view, without animation.
    scrollView_->scrollRectToVisible({w, 0, w, h}, false);
}

// Used after a rotation in mid-drag. The views have changed slots by one page, so the offset moves
// by one page too and the picture stays under the finger: going back at width 320, offset 150
// becomes 470.
void BillsCalendarView::reloadFramesScrolling(bool forward) {
    // Read before the frames and content size are set again, since the correction is relative to
    // where the finger was.
    const fnd::Point offset = scrollView_->contentOffset();
    const double w = scrollView_->frame().width();
    const double h = scrollView_->frame().height();
    reloadCalendarFrames();
    if (!isStopScrollingFlag_) {
        scrollView_->scrollRectToVisible({forward ? offset.x - w : offset.x + w, offset.y, w, h}, false);
        return;
    }
    scrollView_->scrollRectToVisible({w, 0, w, h}, false);
}

void BillsCalendarView::reloadCalendarHeight(MonthView&) {
    fnd::Rect f = frame();
    // The height is the same for every month; only the month views inside differ. The frames are
    // laid out afterwards because the scroll view resizes with this view.
    f.size.height = height();
    setFrame(f);
    reloadCalendarFrames();
}

void BillsCalendarView::reloadMonthViewSize(MonthView& monthView) {
    // Height first, then centring, so that the scroll target uses the resized scroll view.
    reloadCalendarHeight(monthView);
    reloadFrames();
}

// MARK: Dates

std::optional<fnd::Date> BillsCalendarView::startDate() const {
    // Can fall in the neighbouring month: the grid for March 2025 starts on February 23.
    return currentMonthView_->firstVisibleDate();
}

std::optional<fnd::Date> BillsCalendarView::endDate() const {
    return currentMonthView_->lastVisibleDate();
}

bool BillsCalendarView::hasSelection() const {
    return currentMonthView_->selectionLength() != 0;
}

std::optional<fnd::Date> BillsCalendarView::filterStartDate() const {
    return hasSelection() ? currentMonthView_->selectionStartDate() : currentMonthView_->startMonthDay();
}

std::optional<fnd::Date> BillsCalendarView::filterEndDate() const {
    return hasSelection() ? currentMonthView_->selectionEndDate() : currentMonthView_->endMonthDay();
}

std::string BillsCalendarView::title() const {
    auto control = monthViewControl();
    if (!control || !control->titleLabel()) {
        return {};
    }
    return control->titleLabel()->text();
}

// MARK: Loading

void BillsCalendarView::setAllowLoadData(bool allow) {
    allowLoadData_ = allow;
    // Passes the flag on to the month views as well; reloadData here returns early while it is
    // false.
    for (const auto& month : {currentMonthView_, prevMonthView_, nextMonthView_}) {
        month->setAllowLoadData(allow);
    }
}

void BillsCalendarView::takeCurrentAsTableMonth() {
    tableMonthView_ = currentMonthView_;
    // The date is kept beside the pointer because a view can be recycled for another month. The
    // date then still tells which month the list shows.
    tableCalendarDate_ = currentMonthView_->startMonthDay();
}

void BillsCalendarView::reloadData() {
    if (!allowLoadData_) {
        return;
    }
    for (const auto& month : {currentMonthView_, nextMonthView_, prevMonthView_}) {
        month->updateDataSource();
    }
    reloadMonthViewSize(*currentMonthView_);
    if (auto listener = delegate()) {
        listener->billsCalendarViewSizeDidChanged(*this);
    }
    // Done after the delegate call, so the delegate still sees the previous list month during it.
    takeCurrentAsTableMonth();
}

void BillsCalendarView::showDay(std::optional<fnd::Date> date) {
    currentMonthView_->showDay(date);
    // The shown month may have changed without a rotation, so both neighbours must be derived
    // again.
    loadOtherMonthView();
}

void BillsCalendarView::applyTheme() {
    reloadData();
}

// MARK: Paging

double BillsCalendarView::scrollTableOffset() const {
    const double x = scrollView_->contentOffset().x;
    // At width 320 with the list's month in the middle slot, offset 500 gives 180. Once that month
    // is in the right slot, offset 470 gives -170.
    return tableMonthView_ ? x - tableMonthView_->frame().origin.x : x;
}

double BillsCalendarView::alphaValueForTableView() const {
    return tableMonthView_ ? tableMonthView_->alpha() : 0;
}

bool BillsCalendarView::isStopScrolling() const {
    const double x = scrollView_->contentOffset().x;
    const double w = scrollView_->frame().width();
    // True only when the offset is an exact multiple of the page width, so a drag crossing 0, w or
    // 2w also counts as rest.
    return x == w * std::trunc(x / w);
}

int64_t BillsCalendarView::selectedCalendar() const {
    // Truncates, so the page changes only when the offset reaches the next boundary. The width
    // must not be zero.
    return int64_t(std::trunc(scrollView_->contentOffset().x / scrollView_->frame().width()));
}

void BillsCalendarView::setAllAlpha(double alpha) {
    for (const auto& month : {currentMonthView_, prevMonthView_, nextMonthView_}) {
        month->setAlpha(alpha);
    }
}

void BillsCalendarView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const double w = scrollView.frame().width();
    // The page calculations below divide by the width.
    if (w <= 0) {
        return;
    }
    // Holds this view alive in case a delegate call releases the last outside reference.
    const auto keep = self<BillsCalendarView>();
    const double x = scrollView.contentOffset().x;
    if (isStopScrolling()) {
        setAllAlpha(1);
        const int64_t page = selectedCalendar();
        if (page == 1) {
            reloadMonthViewSize(*currentMonthView_);
            if (auto listener = delegate()) {
                listener->billsCalendarViewDidEndScroll(*this);
            }
        } else if (page == 0 || page == 2) {
            // Page 0 becomes direction -1 and page 2 becomes +1. The change is reported at once,
            // so the pending flag is cleared to keep the lift from reporting it again.
            scrollCalendarWithDirection(page - 1, true);
            needReloadDataWhenStop_ = false;
        }
        return;
    }
    const float d = float(x - w);
    const float c = std::fabs(d);
    const double width = currentMonthView_->frame().width();
    if (width > 0) {
        // Cross-fades by distance from the middle slot: at width 320 and offset 500 the distance
        // is 180, so the current month gets 140/320 and the next one 180/320.
        currentMonthView_->setAlpha((width - c) / width);
        const auto& toward = d > 0 ? nextMonthView_ : prevMonthView_;
        toward->setAlpha(c / toward->frame().width());
    }
    if (auto listener = delegate()) {
        listener->billsCalendarViewDidScroll(*this);
    }
    // After the lift, rotation waits until the pages come to rest on a boundary.
    if (isStopScrollingFlag_) {
        return;
    }
    const int64_t page = selectedCalendar();
    // Going back at width 320, offset 150 is on page 0 and below 160, so the roles rotate now and
    // the report waits for the lift. Offset 220 is also on page 0 but does not rotate.
    if ((x < w / 2 || x - w > w / 2) && page != 1) {
        scrollCalendarWithDirection(page - 1, false);
        needReloadDataWhenStop_ = true;
    }
}

void BillsCalendarView::scrollViewWillBeginDragging(ui::ScrollView&) {
    // Allows rotation in mid-drag, and makes reloadFramesScrolling keep the finger's position
    // instead of centring.
    isStopScrollingFlag_ = false;
}

void BillsCalendarView::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    isStopScrollingFlag_ = true;
    if (!needReloadDataWhenStop_) {
        return;
    }
    // Cleared even when returning early below; coming to rest on the right page then rotates back
    // and reports the month as unchanged.
    needReloadDataWhenStop_ = false;
    // Back over the month the list already shows: nothing to report.
    if (tableMonthView_ && tableMonthView_ == nextMonthView_ && tableMonthView_->alpha() >= 0.5) {
        return;
    }
    const auto keep = self<BillsCalendarView>();
    setAllAlpha(1);
    // Leaves the scroll offset alone, unlike reloadMonthViewSize, so the pages can go on settling.
    reloadCalendarHeight(*currentMonthView_);
    if (auto listener = delegate()) {
        listener->billsCalendarViewSizeDidChanged(*this);
        listener->billsCalendarViewMonthPeriodDidChanged(*this, true);
    }
    takeCurrentAsTableMonth();
}

// Any direction below 1, including 0, goes backward. The views are reused, never created: forward
// from March, the February view becomes May while March and April keep their content.
void BillsCalendarView::scrollCalendarWithDirection(int64_t direction, bool needReloadData) {
    for (const auto& month : {currentMonthView_, prevMonthView_, nextMonthView_}) {
        // Passing false clears without a period report; the month report covers the change.
        month->clearSelection(false);
    }
    direction_ = direction;
    std::shared_ptr<MonthView> recycled;
    if (direction >= 1) {
        recycled = prevMonthView_;
        prevMonthView_ = currentMonthView_;
        currentMonthView_ = nextMonthView_;
        nextMonthView_ = recycled;
        // Must follow the role swap, as the new month is counted from the new current view.
        recycled->setMonthDateComponents(monthOf(currentMonthView_->startMonthDay(), 1));
    } else {
        recycled = nextMonthView_;
        nextMonthView_ = currentMonthView_;
        currentMonthView_ = prevMonthView_;
        prevMonthView_ = recycled;
        recycled->setMonthDateComponents(monthOf(currentMonthView_->startMonthDay(), -1));
    }
    // Setting the month already rebuilds the days while loading is allowed.
    showMonthInControl();
    if (needReloadData) {
        reloadMonthViewSize(*currentMonthView_);
        // False when a drag went back and then forward again to the month the list already shows.
        const bool changed = !sameSeconds(tableCalendarDate_, currentMonthView_->startMonthDay());
        if (auto listener = delegate()) {
            listener->billsCalendarViewMonthPeriodDidChanged(*this, changed);
        }
        takeCurrentAsTableMonth();
        return;
    }
    reloadFramesScrolling(direction > 0);
    // Searches by date, because the roles have moved. If the list's month has been recycled away,
    // the pointer stays empty and scrollTableOffset returns the raw offset.
    tableMonthView_.reset();
    for (const auto& month : {currentMonthView_, prevMonthView_, nextMonthView_}) {
        if (sameSeconds(month->startMonthDay(), tableCalendarDate_)) {
            tableMonthView_ = month;
            break;
        }
    }
}

// MARK: Month views and the control

void BillsCalendarView::monthViewConfigureCell(MonthView& monthView, CalendarCollectionViewCell& cell,
                                               const fnd::DateComponents& day) {
    // Neighbouring months also use this view as delegate, but their cells are not passed to the
    // host.
    if (&monthView != currentMonthView_.get()) {
        return;
    }
    if (auto listener = delegate()) {
        listener->billsCalendarViewConfigureCell(*this, cell, day);
    }
}

void BillsCalendarView::monthViewSelectionDidChanged(MonthView& monthView) {
    if (&monthView != currentMonthView_.get()) {
        return;
    }
    showMonthInControl();
    if (auto listener = delegate()) {
        listener->billsCalendarViewPeriodDidChanged(*this);
    }
}

void BillsCalendarView::monthViewSizeDidChanged(MonthView&) {}

void BillsCalendarView::monthViewControlDidChanged(MonthViewControl& control) {
    if (control.calendarUnit() != MonthViewControl::kMonthUnit) {
        return;
    }
    if (hasSelection()) {
        // With a selection, the control's change only clears it. Passing true reports the
        // clearing, which comes back through monthViewSelectionDidChanged and sets the control to
        // the current month again.
        currentMonthView_->clearSelection(true);
        return;
    }
    const auto parts = OVCalendar::cachedCurrentCalendar()->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth, control.startDate());
    const auto& shown = currentMonthView_->monthDateComponents();
    // A running month count that orders correctly across years: December 2025 is 24312 and January
    // 2026 is 24313.
    const int64_t wanted = parts.year.value_or(0) * 12 + parts.month.value_or(0);
    const int64_t current = shown.year.value_or(0) * 12 + shown.month.value_or(0);
    if (wanted < current) {
        // Moves one page however large the difference is; the control is then set to the month
        // actually shown.
        scrollCalendarWithDirection(-1, true);
    } else if (wanted > current) {
        scrollCalendarWithDirection(1, true);
    } else {
        fnd::DateComponents month;
        month.year = parts.year;
        month.month = parts.month;
        currentMonthView_->setMonthDateComponents(month);
    }
}

// MARK: Gestures

void BillsCalendarView::requireGestureRecognizerToFail(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    if (!recognizer) {
        return;
    }
    scrollView_->panGestureRecognizer()->requireGestureRecognizerToFail(recognizer);
    // The list's month is usually one of the three, but a host can set another view. It is empty
    // before the first permitted reload, hence the null check.
    for (const auto& month : {currentMonthView_, prevMonthView_, nextMonthView_, tableMonthView_}) {
        if (month) {
            month->requireGestureRecognizerToFail(recognizer);
        }
    }
}

void BillsCalendarView::removeGestureRecognizers() {
    for (const auto& month : {currentMonthView_, prevMonthView_, nextMonthView_, tableMonthView_}) {
        if (month) {
            month->removeGestureRecognizers();
        }
    }
    // Only detaches the scroll view; scrollView_ still owns it, so later calls that use it stay
    // valid.
    scrollView_->removeFromSuperview();
}

}  // namespace orv
