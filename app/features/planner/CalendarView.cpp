/*
 * Shows months as a strip of pages in a paging scroll view, across in portrait and down in
 * landscape, with the current month at index 2 of itemViews_. While the strip scrolls, pages that
 * drift too far are moved to the other end with a new month, and pages fade with distance. When
 * scrolling ends, updateCurrentItem shifts the strip back to its middle and makes the page at
 * index 2 current. Only the current page's grid has this view as delegate, and its questions and
 * selection changes are passed on to the host. Animated scrolls switch user interaction off until
 * their end callback.
 */
#include "app/features/planner/CalendarView.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Environment.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orv {

namespace {

// Upper bound for the span of a filter that counts as one day.
constexpr double kCalendarDaySeconds = 86400;
// Height of the compact portrait strip on the large tablet when the tab bar is narrower than 400.
constexpr double kCalendarNarrowProHeight = 375;
// Taken off the grid's height, not the page's, in landscape on the large tablet.
constexpr double kCalendarLandscapeProCut = 200;

// Gives 0 when there is no tab bar view, which then counts as narrower than 400.
double calendarTabBarWidth() {
    auto view = UIKitEnvironment::shared()->mainTabbarControllerView();
    return view ? view->bounds().width() : 0.0;
}

// Drops the day and time so that month arithmetic sees a year and a month only.
fnd::DateComponents calendarMonthOf(fnd::Date date) {
    const auto parts = OVCalendar::cachedCurrentCalendar()->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth, date);
    fnd::DateComponents month;
    month.year = parts.year;
    month.month = parts.month;
    return month;
}

}  // namespace

// MARK: Page

CalendarViewItem::CalendarViewItem(const fnd::Rect& frame, bool compactMode)
    : ui::View(frame), compactMode_(compactMode) {}

// No month is known yet, so the first grid is made without one and gets it from
// setMonthDateComponents.
void CalendarViewItem::didInit() {
    ui::View::didInit();
    initializeCalendarViewItem();
}

// Can be called again to swap the grid, which is how a change of compact mode takes effect. The
// page keeps only a weak pointer, its subviews hold the grid. The new grid has no delegate and no
// selection, so the caller has to restore both.
void CalendarViewItem::initializeCalendarViewItem() {
    if (auto old = monthView_.lock()) {
        old->setDelegate({});
        old->removeFromSuperview();
    }
    fnd::Rect frame = bounds();
    // A compact grid starts at a fixed size instead of the page's bounds, which are empty when the
    // page is first made.
    if (compactMode_) {
        frame = UIViewControllerOrvane::isiPadPro() ? fnd::Rect(0, 0, 678, 495)
                                                    : fnd::Rect(0, 0, 320, 320);
    }
    auto grid = ui::create<CalendarMonthView>(frame, compactMode_);
    addSubview(grid);
    monthView_ = grid;
    // Gives a replacement grid the month its predecessor showed.
    if (month_.year && month_.month) {
        grid->setMonthDateComponents(month_);
    }
}

// Keeps the month in the page as well as the grid, so it survives a rebuild of the grid.
void CalendarViewItem::setMonthDateComponents(const fnd::DateComponents& month) {
    month_ = {};
    month_.year = month.year;
    month_.month = month.month;
    if (auto grid = monthView_.lock()) {
        grid->setMonthDateComponents(month_);
    }
}

// MARK: Top bar

void BillsTopBar::didInit() {
    ui::View::didInit();
    separator_ = ui::create<ui::Layer>();
    separator_->setBackgroundColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    layer()->addSublayer(separator_);
}

void BillsTopBar::layoutSubviews() {
    ui::View::layoutSubviews();
    const fnd::Rect box = frame();
    // The line fills the bar's last point, so a bar 44 high has it at y = 43.
    separator_->setFrame(fnd::Rect(box.origin.x, box.height() - 1, box.width(), 1));
}

// MARK: Calendar

CalendarView::~CalendarView() = default;

// Order matters here: the pages must exist before one is made current, and the first layout in
// setOrientation needs both the scroll view and the pages.
void CalendarView::didInit() {
    ui::View::didInit();
    orientation_ = 0;
    compactMode_ = false;
    scrollView_ = ui::create<ui::ScrollView>(fnd::Rect());
    scrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(self<CalendarView>()));
    scrollView_->setPagingEnabled(true);
    scrollView_->setBounces(false);
    // Pages beyond the scroll view's own frame stay visible, faded, instead of being cut off at
    // its edge.
    scrollView_->setClipsToBounds(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setScrollsToTop(false);
    scrollView_->setAccessibilityIdentifier("planner.calendar.pages");
    addSubview(scrollView_);
    const auto today = calendarMonthOf(fnd::Date::now());
    for (int64_t index = 0; index < kPageCount; ++index) {
        auto page = ui::create<CalendarViewItem>(fnd::Rect(), false);
        // Index 2 gets today's month. In March 2025 index 0 gets January and index 3 gets April.
        page->setMonthDateComponents(addMonths(today, index - 2));
        scrollView_->addSubview(page);
        itemViews_.push_back(page);
    }
    makeCurrent(itemViews_[2]);
    // A drag anywhere on the calendar, also beside the pages, turns them.
    addGestureRecognizer(scrollView_->panGestureRecognizer());
    // The calendar owns the recogniser, so a strong pointer in its action would keep the calendar
    // alive for ever.
    std::weak_ptr<CalendarView> weakSelf = self<CalendarView>();
    tapGestureRecognizer_ = ui::create<ui::TapGestureRecognizer>();
    tapGestureRecognizer_->addAction([weakSelf](ui::GestureRecognizer& recognizer) {
        if (auto calendar = weakSelf.lock()) {
            calendar->handleTapAtPoint(recognizer.locationInView(calendar.get()));
        }
    });
    addGestureRecognizer(tapGestureRecognizer_);
    setOrientation(kPortrait);
    parentViewSize_ = {0, 0};
}

// Does not carry into the year: December 2025 plus one is month 13 of 2025, and January minus two
// is month -1. A missing month counts as January.
fnd::DateComponents CalendarView::addMonths(const fnd::DateComponents& month, int64_t months) {
    fnd::DateComponents moved;
    moved.year = month.year;
    moved.month = month.month.value_or(1) + months;
    return moved;
}

// Positive when `to` is later. November 2025 to February 2026 is 12 - 9 = 3. Months outside 1 to
// 12 work too: month 13 of 2025 to January 2026 is 12 - 12 = 0.
int64_t CalendarView::monthsBetween(const fnd::DateComponents& from, const fnd::DateComponents& to) {
    return 12 * (to.year.value_or(0) - from.year.value_or(0)) +
           (to.month.value_or(0) - from.month.value_or(0));
}

CalendarMonthView::Sizes CalendarView::pageGridSizes(int64_t orientation, bool compactMode,
                                                     bool largePad, fnd::Size pageSize) {
    CalendarMonthView::Sizes sizes{50, {62, 62}};
    // The small sizes are for compact portrait only, and a large tablet leaves them once the page
    // is 400 wide. A compact page of 678 there gets a header of 50 and days of 62. Landscape
    // ignores compact mode.
    if (orientation != kLandscape && compactMode && !(largePad && pageSize.width >= 400)) {
        return {30, {46, 44}};
    }
    // Strictly above 800: a page exactly 800 wide keeps days of 62.
    if (largePad && pageSize.width > 800) {
        sizes.itemSize = {80, 80};
    }
    return sizes;
}

// The page in the middle is opaque. One page length away the alpha is about 0.7 in portrait and
// 0.2 in landscape. Without a length, as before the first layout, it gives 1 instead of dividing
// by zero.
double CalendarView::fadeAlpha(double distance, double pageLength, int64_t orientation) {
    if (pageLength <= 0) {
        return 1;
    }
    const float factor = orientation == kLandscape ? 0.8f : 0.3f;
    return 1 - (std::fabs(distance) * double(factor)) / pageLength;
}

// Takes the delegate from the old page's grid before giving it to the new one, so two grids never
// report at once. The old selection is left alone here; updateCurrentItem clears it.
void CalendarView::makeCurrent(const std::shared_ptr<CalendarViewItem>& item) {
    if (auto old = currentMonthView_.lock(); old && old != item) {
        if (auto grid = old->monthView()) {
            grid->setDelegate({});
        }
    }
    currentMonthView_ = item;
    if (auto grid = item ? item->monthView() : nullptr) {
        grid->setDelegate(std::static_pointer_cast<CalendarMonthViewDelegate>(self<CalendarView>()));
    }
}

std::shared_ptr<CalendarMonthView> CalendarView::currentGrid() const {
    auto current = currentMonthView_.lock();
    return current ? current->monthView() : nullptr;
}

bool CalendarView::isCurrentGrid(const CalendarMonthView& view) const {
    auto grid = currentGrid();
    return grid && grid.get() == &view;
}

// Keeps the compact mode and the grids, and only lays them out again.
void CalendarView::setOrientation(int64_t orientation) {
    orientation_ = orientation;
    layoutSubviewsForOrientation();
}

void CalendarView::setOrientation(int64_t orientation, bool compactMode) {
    const bool modeChanged = compactMode != compactMode_;
    compactMode_ = compactMode;
    orientation_ = orientation;
    layoutSubviewsForOrientation();
    if (!modeChanged) {
        return;
    }
    // Compact mode is fixed when a grid is created, so each page needs a new one.
    for (const auto& page : itemViews_) {
        page->setCompactMode(compactMode);
        auto grid = page->monthView();
        // Read before the rebuild, because the selection lives in the grid that is about to be
        // dropped.
        const auto selected = grid ? grid->startDateOfSelection() : std::nullopt;
        const auto month = page->monthDateComponents();
        page->initializeCalendarViewItem();
        page->setMonthDateComponents(month);
        if (selected) {
            if (auto made = page->monthView()) {
                // The new grid has no delegate yet, so restoring the selection does not tell the
                // host of a change.
                made->selectDate(*selected);
            }
        }
    }
    // Forgetting the current page first makes makeCurrent skip the old grid, which has already
    // been replaced.
    currentMonthView_.reset();
    makeCurrent(itemViews_[2]);
    // Markers come through the delegate, so they can be asked for only after makeCurrent has set
    // it.
    reloadData();
}

// Stops drags only. Taps beside the pages and scrollToDate still move the strip.
void CalendarView::setGestureRecognizersEnabled(bool enabled) {
    scrollView_->panGestureRecognizer()->setEnabled(enabled);
}

// A page's size along the scrolling axis. It is 0 until the scroll view has a frame, so callers
// check it before dividing.
double CalendarView::pageLength() const {
    const fnd::Size size = scrollView_->bounds().size;
    return portrait() ? size.width : size.height;
}

double CalendarView::centreOf(const ui::View& view) const {
    const fnd::Rect frame = view.frame();
    return portrait() ? frame.origin.x + frame.width() / 2 : frame.origin.y + frame.height() / 2;
}

// The scroll view's bounds origin is its content offset, so this is in the same coordinates as
// centreOf and the two can be subtracted.
double CalendarView::visibleCentre() const {
    const fnd::Rect visible = scrollView_->bounds();
    return portrait() ? visible.origin.x + visible.width() / 2
                      : visible.origin.y + visible.height() / 2;
}

void CalendarView::updateScrollViewConstraints() {
    // The scroll view's place: centred across the calendar, as wide as it (portrait) or at its
    // top (landscape), with the sizes the host set for the device.
    const fnd::Rect box = bounds();
    fnd::Rect frame;
    if (portrait()) {
        double height = compactMode_ ? compactPortraitSize_.height : portraitSize_.height;
        if (compactMode_ && UIViewControllerOrvane::isiPadPro() && calendarTabBarWidth() < 400) {
            height = kCalendarNarrowProHeight;
        }
        // In a calendar 800 high, a strip of 500 starts at y = 150.
        frame = fnd::Rect(0, box.height() / 2 - height / 2, box.width(), height);
    } else {
        frame = fnd::Rect(box.width() / 2 - landscapeSize_.width / 2, 0, landscapeSize_.width,
                          landscapeSize_.height);
    }
    scrollView_->setFrame(frame);
}

// Puts the strip back in its resting place, with index 2 in view, whatever the offset was. It also
// passes new sizes to each grid, so it has to run after a change of orientation, mode or host
// sizes.
void CalendarView::layoutSubviewsForOrientation() {
    updateScrollViewConstraints();
    const double w = scrollView_->bounds().width();
    const double h = scrollView_->bounds().height();
    const bool large = UIViewControllerOrvane::isiPadPro();
    for (size_t index = 0; index < itemViews_.size(); ++index) {
        // Index 0 lies one page before the content, index 1 at its start and index 2 one page in,
        // where the offset set below points.
        const double shift = double(index) - 1;
        const auto& page = itemViews_[index];
        // A frame is worked out through the view's transform, so the transform is reset before the
        // frame is set.
        page->setTransform(cg::AffineTransform::identity());
        page->setFrame(portrait() ? fnd::Rect(w * shift, 0, w, h) : fnd::Rect(0, h * shift, w, h));
        auto grid = page->monthView();
        if (!grid) {
            continue;
        }
        // Needs the page's new bounds, so it comes after the page's frame is set.
        const auto sizes = pageGridSizes(orientation_, compactMode_, large, page->bounds().size);
        grid->setHeaderHeight(sizes.headerHeight);
        grid->setItemSize(sizes.itemSize);
        fnd::Rect gridFrame = page->bounds();
        if (!portrait() && large) {
            gridFrame.size.height -= kCalendarLandscapeProCut;
        }
        grid->setFrame(gridFrame);
        grid->setShowTitle(false);
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
    }
    if (portrait()) {
        // Three pages of content leave one page to scroll to on each side of the current one.
        scrollView_->setContentSize({3 * w, h});
        scrollView_->setContentOffset({w, 0});
    } else {
        scrollView_->setContentSize({w, 3 * h});
        scrollView_->setContentOffset({0, h});
    }
    updateMonthViewTransform();
}

void CalendarView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Lays the pages out once, and again only while the scroll view has no width. Other size
    // changes need a call to setOrientation to reach the pages.
    if (!laidOut_ || scrollView_->frame().width() == 0) {
        laidOut_ = true;
        layoutSubviewsForOrientation();
    }
}

// Keeps itemViews_ sorted by place and by month, which lets the front and back pages supply the
// next place and month.
void CalendarView::updateMonthViews() {
    const double length = pageLength();
    if (length <= 0) {
        return;
    }
    // A copy, because the loop reorders itemViews_ as it goes.
    const auto pages = itemViews_;
    for (const auto& page : pages) {
        // Distance in pages from the middle of the view, positive for pages further on.
        const double f = (centreOf(*page) - visibleCentre()) / length;
        if (std::fabs(f) < kRecyclingDistance) {
            continue;
        }
        fnd::Rect frame = page->frame();
        if (f > 0) {
            // A reference into itemViews_, so it must be read before the erase and insert below
            // change what it refers to.
            const auto& first = itemViews_.front();
            if (portrait()) {
                frame.origin.x = first->frame().origin.x - length;
            } else {
                frame.origin.y = first->frame().origin.y - length;
            }
            page->setFrame(frame);
            // If the strip starts at January, the page coming from the far end becomes December
            // before it.
            page->setMonthDateComponents(addMonths(first->monthDateComponents(), -1));
            itemViews_.erase(std::find(itemViews_.begin(), itemViews_.end(), page));
            itemViews_.insert(itemViews_.begin(), page);
        } else {
            const auto& last = itemViews_.back();
            if (portrait()) {
                frame.origin.x = last->frame().origin.x + length;
            } else {
                frame.origin.y = last->frame().origin.y + length;
            }
            page->setFrame(frame);
            page->setMonthDateComponents(addMonths(last->monthDateComponents(), 1));
            itemViews_.erase(std::find(itemViews_.begin(), itemViews_.end(), page));
            itemViews_.push_back(page);
        }
    }
}

void CalendarView::updateMonthViewTransform() {
    const double length = pageLength();
    for (const auto& page : itemViews_) {
        page->setAlpha(fadeAlpha(centreOf(*page) - visibleCentre(), length, orientation_));
    }
}

// Recycling runs before fading, so that a moved page gets the alpha of its new place.
void CalendarView::scrollViewDidScroll(ui::ScrollView&) {
    updateMonthViews();
    updateMonthViewTransform();
    auto current = currentMonthView_.lock();
    const double length = pageLength();
    if (!current || length <= 0) {
        return;
    }
    // Counted in pages from the current one: half a page towards later months gives 0.5.
    // Right-to-left layouts flip the sign in portrait only, as the vertical strip has no such
    // direction.
    float progress = float((visibleCentre() - centreOf(*current)) / length);
    if (portrait() && ui::Environment::current().isRightToLeft()) {
        progress = -progress;
    }
    if (auto host = delegate()) {
        host->calendarViewScrollingProgress(*this, progress);
    }
}

void CalendarView::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (auto host = delegate()) {
        host->calendarViewWillBeginScrolling(*this);
    }
}

void CalendarView::scrollViewWillEndDragging(ui::ScrollView&, const fnd::Point& velocity,
                                             fnd::Point& target) {
    // Pages snap: to the nearest page, or one page on in the direction of a flick.
    const double length = pageLength();
    if (length <= 0) {
        return;
    }
    const fnd::Point offset = scrollView_->contentOffset();
    const double position = portrait() ? offset.x : offset.y;
    const double speed = portrait() ? velocity.x : velocity.y;
    // With pages of 400 and an offset of 500 the position is 1.25. A slow release goes to page 1,
    // a forward flick to 2 and a backward flick to 1.
    double page = std::round(position / length);
    if (speed > 0.2) {
        // Floor plus one, not ceil, so that a flick starting exactly on a page still moves on.
        page = std::floor(position / length) + 1;
    } else if (speed < -0.2) {
        page = std::ceil(position / length) - 1;
    }
    if (portrait()) {
        target = {page * length, offset.y};
    } else {
        target = {offset.x, page * length};
    }
}

void CalendarView::scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) {
    // If the strip is still gliding, scrollViewDidEndDecelerating does this work, so the host
    // hears of the end once.
    if (decelerate) {
        return;
    }
    updateCurrentItem();
    if (auto host = delegate()) {
        host->calendarViewDidEndScrolling(*this);
    }
}

void CalendarView::scrollViewDidEndDecelerating(ui::ScrollView&) {
    updateCurrentItem();
    if (auto host = delegate()) {
        host->calendarViewDidEndScrolling(*this);
    }
}

// Ends the scrolls started by scrollToDate and by taps beside the pages.
void CalendarView::scrollViewDidEndScrollingAnimation(ui::ScrollView&) {
    updateCurrentItem();
    if (needSelectDate_) {
        const fnd::Date date = *needSelectDate_;
        // Cleared before selecting, as the selection calls out to the host. Interaction is still
        // off at that point, so a scrollToDate made from that callback is ignored.
        needSelectDate_.reset();
        if (auto grid = currentGrid()) {
            grid->selectDate(date);
        }
    }
    setUserInteractionEnabled(true);
}

// With pages of 400 and content of 1200, stopping at offset 800 gives d = 1000 - 600 = 400. Every
// page moves back by 400 and the offset returns to 400, so the picture does not change but there
// is room on both sides again.
void CalendarView::updateCurrentItem() {
    const double length = pageLength();
    const fnd::Size content = scrollView_->contentSize();
    const double half = portrait() ? content.width / 2 : content.height / 2;
    const double d = visibleCentre() - half;
    if (std::fabs(d) > 0) {
        for (const auto& page : itemViews_) {
            fnd::Rect frame = page->frame();
            if (portrait()) {
                frame.origin.x -= d;
            } else {
                frame.origin.y -= d;
            }
            page->setFrame(frame);
        }
        scrollView_->setContentOffset(portrait() ? fnd::Point(length, 0) : fnd::Point(0, length));
    }
    auto third = itemViews_[2];
    // The strip came back to the same month, so the selection stays and the host is not told.
    if (third == currentMonthView_.lock()) {
        return;
    }
    if (auto old = currentGrid()) {
        // Taken away before the clear, so that dropping the old month's selection does not reach
        // the host as a change.
        old->setDelegate({});
        old->clearSelection();
    }
    makeCurrent(third);
    if (auto host = delegate()) {
        // 1 means a move to later months, -1 to earlier ones.
        host->calendarViewCurrentMonthChangedInDirection(*this, d > 0 ? 1 : -1);
    }
}

void CalendarView::scrollToDate(fnd::Date date) {
    // Interaction is off while an animated scroll runs, so this also keeps a second jump from
    // starting in the middle of one.
    if (!isUserInteractionEnabled()) {
        return;
    }
    auto current = currentMonthView_.lock();
    if (!current) {
        return;
    }
    const auto target = calendarMonthOf(date);
    int64_t n = monthsBetween(current->monthDateComponents(), target);
    if (n == 0) {
        if (auto grid = currentGrid()) {
            grid->selectDate(date);
        }
        return;
    }
    setUserInteractionEnabled(false);
    // Long jumps are cut to kLongestJump pages, and the strip's end page is relabelled so that the
    // scroll still arrives at the right month.
    if (std::abs(n) >= kLongestJump) {
        if (n > 0) {
            // For a target of December the last page becomes November, and the next page recycled
            // behind it becomes December.
            itemViews_.back()->setMonthDateComponents(addMonths(target, -1));
            n = kLongestJump;
        } else {
            // Backwards the first page becomes the month after the target, and the page recycled
            // before it gets the target.
            itemViews_.front()->setMonthDateComponents(addMonths(target, 1));
            n = -kLongestJump;
        }
    }
    // The target's page becomes current only when the animation ends, so the day waits here until
    // then.
    needSelectDate_ = date;
    const double length = pageLength();
    const fnd::Point offset = scrollView_->contentOffset();
    scrollView_->setContentOffset(portrait() ? fnd::Point(offset.x + double(n) * length, offset.y)
                                             : fnd::Point(offset.x, offset.y + double(n) * length),
                                  true);
}

// Handles taps outside the scroll view only; a tap before it goes one page back, a tap after it
// one page on. With pages of 400 the second target is 1200 - 400 = 800.
void CalendarView::handleTapAtPoint(const fnd::Point& point) {
    const fnd::Rect frame = scrollView_->frame();
    const double length = pageLength();
    const fnd::Size content = scrollView_->contentSize();
    std::optional<fnd::Point> target;
    if (portrait()) {
        if (point.x < frame.origin.x) {
            target = fnd::Point(0, 0);
        } else if (point.x >= frame.origin.x + frame.width()) {
            target = fnd::Point(content.width - length, 0);
        }
    } else {
        if (point.y < frame.origin.y) {
            target = fnd::Point(0, 0);
        } else if (point.y >= frame.origin.y + frame.height()) {
            target = fnd::Point(0, content.height - length);
        }
    }
    if (!target) {
        return;
    }
    // Switched on again in scrollViewDidEndScrollingAnimation.
    setUserInteractionEnabled(false);
    scrollView_->setContentOffset(*target, true);
}

// Asks for the current grid only, since the others have no delegate to answer them.
void CalendarView::reloadData() {
    if (auto grid = currentGrid()) {
        grid->reloadData();
    }
}

void CalendarView::reloadToday() {
    if (auto grid = currentGrid()) {
        grid->reloadToday();
    }
}

std::optional<fnd::Date> CalendarView::startDateOfView() const {
    auto grid = currentGrid();
    return grid ? grid->startDateOfView() : std::nullopt;
}

std::optional<fnd::Date> CalendarView::endDateOfView() const {
    auto grid = currentGrid();
    auto end = grid ? grid->endDateOfView() : std::nullopt;
    // Moved to the end of the last day, so that the range takes in that whole day.
    return end ? std::optional<fnd::Date>(OVDateBounds::endOfDay(*end)) : std::nullopt;
}

std::optional<fnd::Date> CalendarView::startDateOfFilter() const {
    auto grid = currentGrid();
    if (!grid) {
        return std::nullopt;
    }
    // Without a selected day the filter covers the whole month.
    return grid->startDateOfSelection() ? grid->startDateOfSelection() : grid->startDateOfMonth();
}

std::optional<fnd::Date> CalendarView::endDateOfFilter() const {
    auto grid = currentGrid();
    if (!grid) {
        return std::nullopt;
    }
    auto end = grid->endDateOfSelection() ? grid->endDateOfSelection() : grid->endDateOfMonth();
    return end ? std::optional<fnd::Date>(OVDateBounds::endOfDay(*end)) : std::nullopt;
}

bool CalendarView::hasSelection() const {
    auto grid = currentGrid();
    return grid && grid->selectionStartIndex() != CalendarMonthView::kNone &&
           grid->startDateOfSelection();
}

bool CalendarView::isOneDaySelected() const {
    auto start = startDateOfFilter();
    auto end = endDateOfFilter();
    // With no selection the range is a whole month, far above the limit, so this also means that a
    // day is selected.
    return start && end && end->timeIntervalSinceDate(*start) < kCalendarDaySeconds;
}

bool CalendarView::isTodaySelected() const {
    auto start = startDateOfFilter();
    // The one-day check matters on the first of a month, when an unselected month also starts
    // today.
    return isOneDaySelected() && start && *start == OVDateBounds::startOfDay(fnd::Date::now());
}

std::string CalendarView::title() const {
    auto grid = currentGrid();
    auto first = grid ? grid->startDateOfMonth() : std::nullopt;
    return first ? OVDateFormatters::dateFormatterOnlyMonthAndYear()->stringFromDate(*first)
                 : std::string();
}

// MARK: The current grid's questions

void CalendarView::calendarMonthViewSelectionDidChanged(CalendarMonthView& view) {
    // Drops calls from a grid that is not the current one, so the host hears only about the month
    // in view.
    if (!isCurrentGrid(view)) {
        return;
    }
    if (auto host = delegate()) {
        host->calendarViewSelectinDidChanged(*this);
    }
}

std::optional<bool> CalendarView::calendarMonthViewIsDayContainOverdueTransactions(
    CalendarMonthView& view, fnd::Date date) {
    auto host = delegate();
    if (!host || !isCurrentGrid(view)) {
        // Without a host or for another grid the answer is a plain no. An empty answer from the
        // host becomes no as well.
        return false;
    }
    return host->calendarViewIsDayContainOverdueTransactions(*this, date).value_or(false);
}

std::optional<bool> CalendarView::calendarMonthViewIsDayContainPlannedTransactions(
    CalendarMonthView& view, fnd::Date date) {
    auto host = delegate();
    if (!host || !isCurrentGrid(view)) {
        return false;
    }
    return host->calendarViewIsDayContainPlannedTransactions(*this, date).value_or(false);
}

std::optional<bool> CalendarView::calendarMonthViewIsDayContainRegisteredTransactions(
    CalendarMonthView& view, fnd::Date date) {
    auto host = delegate();
    if (!host || !isCurrentGrid(view)) {
        return false;
    }
    return host->calendarViewIsDayContainRegisteredTransactions(*this, date).value_or(false);
}

}  // namespace orv
