/*
 * Shows a month as a seven-column collection view and lets the user select a day or a run of days
 * by touch. Setting a month computes its bounds, fills items_ with one entry per visible day and
 * reloads the grid; cells are then configured from items_ by index. The gestures turn points into
 * those same indices, kept in selectionStart_ and selectionEnd_. markRange paints that range in
 * the grid, while updateSelection orders the ends, derives the dates and length, and tells the
 * delegate. Loading waits until allowLoadData_ is set, so a host that sets it later has to call
 * updateDataSource or set a month again.
 */
#include "app/features/planner/MonthView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/features/planner/CalendarCollectionViewCell.h"
#include "app/features/planner/MonthHeaderView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orv {

// Zero padding keeps the id's width steady: March 2024 gives "calendar.month.2024-03". A year or
// month the components lack is printed as zeros.
std::string calendarMonthIdentifier(fnd::Date day) {
    const auto month = OVDateBounds::components(day);
    char text[32];
    std::snprintf(text, sizeof text, "calendar.month.%04lld-%02lld",
                  static_cast<long long>(month.year.value_or(0)),
                  static_cast<long long>(month.month.value_or(0)));
    return text;
}

namespace {

constexpr int64_t kDaysInWeek = 7;

cg::Color gridTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// Ignores the remaining fields, so an item that also carries a weekday can match components taken
// from elsewhere.
bool sameDay(const fnd::DateComponents& a, const fnd::DateComponents& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Drops the weekday that items_ entries carry, leaving a plain day for the date conversion and for
// the delegate.
fnd::DateComponents dayOnly(const fnd::DateComponents& day) {
    fnd::DateComponents out;
    out.year = day.year;
    out.month = day.month;
    out.day = day.day;
    return out;
}

}  // namespace

MonthView::MonthView(const fnd::Rect& frame, bool archived)
    : ui::View(frame), allowLoadData_(archived) {}

double MonthView::cellHeight() {
    return ui::Environment::current().isPad() ? 54 : 44;
}

// On a phone this is 6 * 44 + 20 + 6 = 290, on a tablet 6 * 54 + 26 = 350. It is the grid's first
// height, before a loaded month sets its own.
double MonthView::height() {
    return 6 * cellHeight() + kHeaderHeight + kTopInset;
}

// Counts rows by integer division, which relies on items_ holding whole weeks. On a phone 35 items
// give 5 * 44 + 26 = 246; with no items the header and top inset remain, 26.
double MonthView::heightOfMonth() const {
    return double(int64_t(items_.size()) / kDaysInWeek) * cellHeight() + kHeaderHeight + kTopInset;
}

// The grid is built before the month is set, because loading a month reloads that grid and resizes
// it.
void MonthView::didInit() {
    ui::View::didInit();
    buildGrid();
    // The view owns the recognisers and they own their actions, so a strong capture here would
    // form a cycle and keep the view alive.
    std::weak_ptr<MonthView> weakSelf = self<MonthView>();
    auto delegate = std::static_pointer_cast<ui::GestureRecognizerDelegate>(self<MonthView>());
    tap_ = ui::create<ui::TapGestureRecognizer>();
    tap_->addAction([weakSelf](ui::GestureRecognizer& recognizer) {
        if (auto view = weakSelf.lock()) {
            view->tapAt(recognizer.locationInView(view.get()));
        }
    });
    longPress_ = ui::create<ui::LongPressGestureRecognizer>();
    longPress_->setMinimumPressDuration(kLongPressDuration);
    longPress_->addAction([weakSelf](ui::GestureRecognizer& recognizer) {
        if (auto view = weakSelf.lock()) {
            view->longPressAt(recognizer.state(), recognizer.locationInView(view.get()));
        }
    });
    pan_ = ui::create<ui::PanGestureRecognizer>();
    pan_->setDelaysTouchesBegan(true);
    pan_->addAction([weakSelf](ui::GestureRecognizer& recognizer) {
        if (auto view = weakSelf.lock()) {
            view->panAt(recognizer.state(), recognizer.locationInView(view.get()));
        }
    });
    for (const auto& recognizer :
         std::vector<std::shared_ptr<ui::GestureRecognizer>>{tap_, longPress_, pan_}) {
        recognizer->setDelegate(delegate);
        addGestureRecognizer(recognizer);
    }
    auto today = OVDateBounds::components(OVDateBounds::today());
    fnd::DateComponents month;
    month.year = today.year;
    month.month = today.month;
    setMonthDateComponents(month);
}

// Runs at init and on every layout pass, but does its work only when the width differs from the
// last one built. builtWidth_ starts at -1, so even a zero width builds the grid once.
void MonthView::buildGrid() {
    const double width = bounds().size.width;
    if (width == builtWidth_) {
        return;
    }
    builtWidth_ = width;
    // Columns get a whole-number width and the remainder goes to the sides, the larger part on the
    // left. Width 320 gives columns of 45 and a remainder of 5, split into 3 on the left and 2 on
    // the right.
    cellWidth_ = std::floor(float(width / kDaysInWeek));
    leftInset_ = std::ceil(float((width - kDaysInWeek * cellWidth_) / 2));
    const double rightInset = width - kDaysInWeek * cellWidth_ - leftInset_;
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setItemSize({cellWidth_, cellHeight()});
    layout->setMinimumInteritemSpacing(0);
    layout->setMinimumLineSpacing(0);
    layout->setSectionInset({0, leftInset_, 0, rightInset});
    layout->setHeaderReferenceSize({width, kHeaderHeight});
    auto grid = collectionView();
    if (!grid) {
        auto made = ui::create<ui::CollectionView>(fnd::Rect(0, 0, width, height()), layout);
        made->setBackgroundColor(cg::Color::clear());
        made->setScrollEnabled(false);
        made->setAllowsSelection(true);
        made->setAllowsMultipleSelection(true);
        // The grid takes no touches itself. The recognisers on this view handle them and find the
        // day through indexAtPoint.
        made->setUserInteractionEnabled(false);
        // heightOfMonth and indexAtPoint add the same inset, so the three must change together.
        made->setContentInset({kTopInset, 0, 0, 0});
        made->registerCellClass<CalendarCollectionViewCell>(kCellIdentifier);
        made->registerSupplementaryViewClass<MonthHeaderView>(ui::kCollectionElementKindSectionHeader,
                                                             kHeaderIdentifier);
        made->setDataSource(self<MonthView>());
        made->setDelegate(self<MonthView>());
        // The view hierarchy keeps the grid alive; collectionView_ is a weak reference, which is
        // why the other methods check for null.
        addSubview(made);
        collectionView_ = made;
        grid = made;
    } else {
        // A new width swaps the layout but keeps the grid and its height, which reloadData adjusts
        // to the number of weeks.
        grid->setCollectionViewLayout(layout, false);
        grid->setFrame({0, 0, width, grid->frame().size.height});
    }
    // The grid reads left to right in every language.
    if (effectiveUserInterfaceLayoutDirection() == ui::UserInterfaceLayoutDirection::RightToLeft) {
        // indexAtPoint counts columns from the left edge, so a mirrored grid would report the
        // wrong day under the finger.
        grid->setSemanticContentAttribute(ui::SemanticContentAttribute::ForceLeftToRight);
    }
}

void MonthView::layoutSubviews() {
    ui::View::layoutSubviews();
    buildGrid();
}

// Moves to the month of the given components, whatever day they hold. If the calendar can't make a
// date from them, the month shown stays as it was. The argument is copied before
// monthDateComponents_ is reset, so passing monthDateComponents() back in works.
void MonthView::setMonthDateComponents(const fnd::DateComponents& components) {
    auto calendar = OVCalendar::cachedCurrentCalendar();
    fnd::DateComponents first;
    first.year = components.year;
    first.month = components.month;
    first.day = 1;
    const auto date = calendar->dateFromComponents(first);
    if (!date) {
        return;
    }
    // Year and month are read back from the resulting date rather than copied from the argument,
    // as isInShownMonth compares them with components read from dates.
    const auto stored = OVDateBounds::components(*date);
    monthDateComponents_ = {};
    monthDateComponents_.year = stored.year;
    monthDateComponents_.month = stored.month;
    startMonthDay_ = OVDateBounds::startOfMonth(*date);
    endMonthDay_ = OVDateBounds::endOfMonth(*date);
    setAccessibilityIdentifier(calendarMonthIdentifier(*date));
    updateDataSource();
}

// Rebuilds items_ from the start of the week holding the first of the month to the end of the week
// holding its last day. Nothing happens until loading is allowed and a month has been set.
void MonthView::updateDataSource() {
    if (!allowLoadData_ || !startMonthDay_ || !endMonthDay_) {
        return;
    }
    auto grid = collectionView();
    // The day has to be read from the old items_ before they are replaced, since its index can
    // stand for another date in the new list.
    std::optional<fnd::DateComponents> remembered;
    if (grid) {
        auto selected = grid->indexPathsForSelectedItems();
        if (!selected.empty() && size_t(selected.back().item()) < items_.size()) {
            remembered = items_[size_t(selected.back().item())];
        }
    }
    firstVisibleDate_ = OVDateBounds::startOfWeek(*startMonthDay_);
    lastVisibleDate_ = OVDateBounds::endOfWeek(*endMonthDay_);
    auto calendar = OVCalendar::cachedCurrentCalendar();
    const int64_t days =
        calendar->components(fnd::CalendarUnitDay, *firstVisibleDate_, *lastVisibleDate_).day.value_or(0);
    items_.clear();
    // The bound is inclusive because the difference between first and last day is one less than
    // the number of cells: five weeks give 34 and so 35 items.
    for (int64_t i = 0; i <= days; ++i) {
        // Steps by calendar days from the first date instead of adding fixed seconds, so a
        // daylight saving change inside the range doesn't repeat or skip a day.
        const fnd::Date day =
            OVDateBounds::dateByAddingCalendarUnit(*firstVisibleDate_, fnd::CalendarUnitDay, i);
        items_.push_back(calendar->components(fnd::CalendarUnitYear | fnd::CalendarUnitMonth |
                                                  fnd::CalendarUnitDay | fnd::CalendarUnitWeekday,
                                              day));
    }
    reloadData();
    if (remembered && grid) {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (sameDay(items_[i], *remembered)) {
                grid->selectItemAtIndexPath(ui::IndexPath::forItem(int64_t(i), 0), true,
                                            ui::CollectionViewScrollPosition::None);
                break;
            }
        }
    }
}

// Reloads the grid and fits this view's height to the number of weeks. Selected paths are read
// beforehand and set again afterwards, except those past the end: going from 42 to 35 items drops
// path 38.
void MonthView::reloadData() {
    auto grid = collectionView();
    if (!grid) {
        return;
    }
    const auto selected = grid->indexPathsForSelectedItems();
    grid->reloadData();
    for (const auto& path : selected) {
        if (path.item() < int64_t(items_.size())) {
            grid->selectItemAtIndexPath(path, false, ui::CollectionViewScrollPosition::None);
        }
    }
    const double shown = heightOfMonth();
    // Comparing first limits the delegate call to real changes, such as 246 to 290 on a phone when
    // a six-week month follows a five-week one. Both frames are set before the call, so the
    // listener reads the new height.
    if (shown != frame().size.height) {
        fnd::Rect f = frame();
        f.size.height = shown;
        setFrame(f);
        grid->setFrame({0, 0, grid->frame().size.width, shown});
        if (auto listener = delegate()) {
            listener->monthViewSizeDidChanged(*this);
        }
    }
}

// MARK: Cells

int64_t MonthView::collectionViewNumberOfItemsInSection(ui::CollectionView&, int64_t) {
    return int64_t(items_.size());
}

// False for the leading and trailing days that fill the first and last week from neighbouring
// months.
bool MonthView::isInShownMonth(const fnd::DateComponents& day) const {
    return day.year == monthDateComponents_.year && day.month == monthDateComponents_.month;
}

// An index outside items_ gives no date, and callers pass that on as an empty value.
std::optional<fnd::Date> MonthView::dateOfItem(int64_t index) const {
    if (index < 0 || size_t(index) >= items_.size()) {
        return std::nullopt;
    }
    return OVCalendar::cachedCurrentCalendar()->dateFromComponents(dayOnly(items_[size_t(index)]));
}

ui::CollectionViewCellPtr MonthView::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& indexPath) {
    auto cell = collection.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    if (auto day = std::dynamic_pointer_cast<CalendarCollectionViewCell>(cell)) {
        configureCell(*day, indexPath.item());
    }
    return cell;
}

// Fills a cell from its item. The listener is called midway, so the day alpha and the selection
// colour set after it replace whatever it gave them.
void MonthView::configureCell(CalendarCollectionViewCell& cell, int64_t index) {
    if (index < 0 || size_t(index) >= items_.size()) {
        return;
    }
    const auto& day = items_[size_t(index)];
    cell.setDateComponents(day);
    const int64_t weekday = day.weekday.value_or(0);
    // Weekdays count from 1 for Sunday to 7 for Saturday, so the two weekend days are inactive. An
    // item without a weekday counts as 0 and stays active.
    cell.setIsActive(weekday != 1 && weekday != 7);
    const bool shownMonth = isInShownMonth(day);
    // Today is marked in its own month only; when it appears as a filler day of a neighbouring
    // month it gets no mark.
    cell.setIsToday(shownMonth && dateOfItem(index) == std::optional<fnd::Date>(OVDateBounds::today()));
    if (auto listener = delegate()) {
        listener->monthViewConfigureCell(*this, cell, dayOnly(day));
    }
    cell.setDayAlpha(shownMonth ? 1 : 0.5);
    if (auto selected = cell.selectedBackgroundView()) {
        selected->setBackgroundColor(gridTint().colorWithAlphaComponent(shownMonth ? 0.25 : 0.5));
    }
    cell.setNeedsDisplay();
    // A cell may be configured after its range was marked, so its corners are set here too. The
    // ends are sorted because a drag backwards leaves the end before the start.
    if (selectionStart_ && selectionEnd_) {
        applySelectionShape(cell, index, std::min(*selectionStart_, *selectionEnd_),
                            std::max(*selectionStart_, *selectionEnd_));
    }
}

std::shared_ptr<ui::CollectionReusableView> MonthView::collectionViewViewForSupplementaryElementOfKind(
    ui::CollectionView& collection, const std::string& kind, const ui::IndexPath& indexPath) {
    auto view = collection.dequeueReusableSupplementaryViewOfKind(kind, kHeaderIdentifier, indexPath);
    if (auto header = std::dynamic_pointer_cast<MonthHeaderView>(view)) {
        // These are the same column width and side insets the flow layout uses, which keeps the
        // weekday names above their columns.
        header->setItemWidth(cellWidth_);
        header->setMinimumInteritemSpacing(0);
        header->setSectionInset({0, leftInset_, 0, bounds().size.width - 7 * cellWidth_ - leftInset_});
        header->updateLabels();
    }
    return view;
}

// MARK: Selection

cg::RectCorners MonthView::selectionCorners(int64_t p, int64_t s, int64_t e) {
    if (p == s && p == e) {
        return cg::kRectCornerAll;
    }
    // Positions become rows and columns by dividing by 7. A run from 9 to 11 stays in row 1, and
    // one from 12 to 15 ends in column 1, left of its start in column 5, so both are closed. A run
    // from 9 to 17 ends in column 3, past its start in column 2; the rows touch, and just the top
    // left of 9 and the bottom right of 17 are rounded.
    const int64_t rowS = s / kDaysInWeek;
    const int64_t rowE = e / kDaysInWeek;
    // Both ends take two rounded corners when nothing selected lies under the first day.
    const bool closed = rowS == rowE || (rowE == rowS + 1 && e % kDaysInWeek < s % kDaysInWeek);
    if (p == s) {
        return closed ? (cg::kRectCornerTopLeft | cg::kRectCornerBottomLeft) : cg::kRectCornerTopLeft;
    }
    if (p == e) {
        return closed ? (cg::kRectCornerTopRight | cg::kRectCornerBottomRight)
                      : cg::kRectCornerBottomRight;
    }
    return 0;
}

void MonthView::applySelectionShape(CalendarCollectionViewCell& cell, int64_t index, int64_t lo,
                                    int64_t hi) {
    auto background = cell.selectedBackgroundView();
    if (!background) {
        return;
    }
    // The old mask goes first: the cell may have been an end of an earlier range and now lie
    // inside the range or outside it, where no mask is wanted.
    background->layer()->setMask(nullptr);
    if (index < lo || index > hi) {
        return;
    }
    const cg::RectCorners corners = selectionCorners(index, lo, hi);
    if (corners == 0) {
        return;
    }
    const double scale = ui::Environment::current().screenScale;
    // The mask reaches half a device pixel past the cell on each side, 0.25 points at scale 2. A
    // scale of 0 would divide by zero, so it adds nothing.
    const double grow = scale == 0 ? 0 : 0.5 / scale;
    const fnd::Rect b = cell.bounds();
    auto mask = ui::create<ui::ShapeLayer>();
    mask->setFrame(b);
    mask->setFillColor(cg::Color::white());
    mask->setPath(cg::Path::roundedRect(
        {b.origin.x - grow, b.origin.y - grow, b.size.width + 2 * grow, b.size.height + 2 * grow},
        corners, {kSelectionRadius, kSelectionRadius}));
    background->layer()->setMask(mask);
}

// Empty means there is no cell to ask or it has no selected background; 0 means the cell exists
// but shows no rounding.
std::optional<cg::RectCorners> MonthView::maskedCornersAtIndex(int64_t index) {
    auto grid = collectionView();
    auto cell = grid ? std::dynamic_pointer_cast<CalendarCollectionViewCell>(
                           grid->cellForItemAtIndexPath(ui::IndexPath::forItem(index, 0)))
                     : nullptr;
    if (!cell || !cell->selectedBackgroundView()) {
        return std::nullopt;
    }
    if (!selectionStart_ || !selectionEnd_) {
        return cg::RectCorners{0};
    }
    auto mask = std::dynamic_pointer_cast<ui::ShapeLayer>(cell->selectedBackgroundView()->layer()->mask());
    if (!mask) {
        return cg::RectCorners{0};
    }
    // Read back from the stored range: the mask is the shape of these corners.
    const int64_t lo = std::min(*selectionStart_, *selectionEnd_);
    const int64_t hi = std::max(*selectionStart_, *selectionEnd_);
    return selectionCorners(index, lo, hi);
}

// Inverts the grid's layout. With columns of 45, a left inset of 3 and phone cells of 44, the
// point (120, 80) falls in column 117 / 45 = 2 and row (80 - 26) / 44 = 1, which is index 9.
std::optional<int64_t> MonthView::indexAtPoint(const fnd::Point& point) const {
    const double top = kHeaderHeight + kTopInset;
    if (cellWidth_ <= 0 || point.x < leftInset_ || point.y < top) {
        return std::nullopt;
    }
    const int64_t column = int64_t(std::floor((point.x - leftInset_) / cellWidth_));
    const int64_t row = int64_t(std::floor((point.y - top) / cellHeight()));
    // Without this check a point in the right inset would count as column 7 and land on the first
    // day of the next row.
    if (column >= kDaysInWeek) {
        return std::nullopt;
    }
    const int64_t index = row * kDaysInWeek + column;
    if (index < 0 || size_t(index) >= items_.size()) {
        return std::nullopt;
    }
    return index;
}

// Makes the grid's selection match the stored ends. It starts from nothing selected, so a drag
// that shrinks the range releases the days it leaves. Without both ends it just clears. The ends
// may be in either order and are not changed here.
void MonthView::markRange() {
    auto grid = collectionView();
    if (!grid) {
        return;
    }
    for (const auto& path : grid->indexPathsForSelectedItems()) {
        grid->deselectItemAtIndexPath(path, false);
    }
    if (!selectionStart_ || !selectionEnd_) {
        return;
    }
    const int64_t lo = std::min(*selectionStart_, *selectionEnd_);
    const int64_t hi = std::max(*selectionStart_, *selectionEnd_);
    for (int64_t i = lo; i <= hi; ++i) {
        const auto path = ui::IndexPath::forItem(i, 0);
        grid->selectItemAtIndexPath(path, false, ui::CollectionViewScrollPosition::None);
        // Positions without a cell at the moment are shaped by configureCell when one is made for
        // them.
        if (auto cell = std::dynamic_pointer_cast<CalendarCollectionViewCell>(
                grid->cellForItemAtIndexPath(path))) {
            applySelectionShape(*cell, i, lo, hi);
        }
    }
}

// Commits the stored ends: sorts them, derives length and dates, then notifies. Ends 12 and 9
// become 9 and 12 with a length of 4, running from the start of day 9 to the end of day 12. It
// doesn't touch the grid's marks; markRange does that.
void MonthView::updateSelection() {
    if (items_.empty()) {
        updateDataSource();
    }
    if (!selectionStart_ || !selectionEnd_) {
        return;
    }
    if (*selectionEnd_ < *selectionStart_) {
        std::swap(selectionStart_, selectionEnd_);
    }
    selectionLength_ = *selectionEnd_ - *selectionStart_ + 1;
    const auto start = dateOfItem(*selectionStart_);
    const auto end = dateOfItem(*selectionEnd_);
    selectionStartDate_ = start ? std::optional<fnd::Date>(OVDateBounds::startOfDay(*start)) : std::nullopt;
    selectionEndDate_ = end ? std::optional<fnd::Date>(OVDateBounds::endOfDay(*end)) : std::nullopt;
    if (auto listener = delegate()) {
        listener->monthViewSelectionDidChanged(*this);
    }
}

void MonthView::clearSelection(bool notify) {
    if (auto grid = collectionView()) {
        for (const auto& path : grid->indexPathsForSelectedItems()) {
            grid->deselectItemAtIndexPath(path, false);
            if (auto cell = std::dynamic_pointer_cast<CalendarCollectionViewCell>(
                    grid->cellForItemAtIndexPath(path));
                cell && cell->selectedBackgroundView()) {
                // The rounded mask belongs to the background layer and outlasts deselection, so it
                // is removed separately.
                cell->selectedBackgroundView()->layer()->setMask(nullptr);
            }
        }
    }
    selectionStartDate_.reset();
    selectionEndDate_.reset();
    selectionLength_ = 0;
    // The ends go too, so that a later tap on the same day selects it again.
    selectionStart_.reset();
    selectionEnd_.reset();
    // The listener is called after the ends, dates and length are reset, so it reads an empty
    // selection.
    if (notify) {
        if (auto listener = delegate()) {
            listener->monthViewSelectionDidChanged(*this);
        }
    }
}

// Switches to the date's month and selects that day as a run of one. The month has to come first,
// because the index is looked up in the rebuilt items_. While items_ is empty, as before loading
// is allowed, the month changes but nothing is selected.
void MonthView::showDay(std::optional<fnd::Date> date) {
    if (!date) {
        return;
    }
    const auto day = OVDateBounds::components(*date);
    fnd::DateComponents month;
    month.year = day.year;
    month.month = day.month;
    setMonthDateComponents(month);
    for (size_t i = 0; i < items_.size(); ++i) {
        if (sameDay(items_[i], day)) {
            selectionStart_ = int64_t(i);
            selectionEnd_ = int64_t(i);
            // The delegate hears of the selection before the grid is marked here, whereas tapAt
            // marks first.
            updateSelection();
            markRange();
            return;
        }
    }
}

void MonthView::tapAt(const fnd::Point& point) {
    const auto index = indexAtPoint(point);
    if (!index) {
        return;
    }
    // Both ends have to equal the tapped day. A tap on a day inside a longer run therefore narrows
    // the selection to that day instead of clearing it.
    if (selectionStart_ == index && selectionEnd_ == index) {
        clearSelection(true);
        return;
    }
    selectionStart_ = index;
    selectionEnd_ = index;
    markRange();
    updateSelection();
}

// Starts a range and opens the way for the pan. Both ends are set to the pressed day and marked,
// but the dates, length and delegate wait for updateSelection, which panAt calls when the drag
// ends.
void MonthView::longPressAt(ui::GestureRecognizerState state, const fnd::Point& point) {
    switch (state) {
        case ui::GestureRecognizerState::Began:
            if (const auto index = indexAtPoint(point)) {
                showCurrentSelectionAtIndex(*index);
                selectionStart_ = index;
                selectionEnd_ = index;
                markRange();
            }
            allowPanGesture_ = true;
            break;
        case ui::GestureRecognizerState::Changed:
            allowPanGesture_ = true;
            break;
        case ui::GestureRecognizerState::Ended:
        case ui::GestureRecognizerState::Cancelled:
        case ui::GestureRecognizerState::Failed:
            // Once the press is over the pan may no longer begin, so a plain drag doesn't select
            // days.
            allowPanGesture_ = false;
            hideCurrentSelection();
            break;
        default:
            break;
    }
}

// Extends the range begun by longPressAt. Only selectionEnd_ follows the finger; the start stays
// on the pressed day, so dragging back from 12 to 9 leaves the ends reversed until updateSelection
// sorts them.
void MonthView::panAt(ui::GestureRecognizerState state, const fnd::Point& point) {
    const auto index = indexAtPoint(point);
    switch (state) {
        case ui::GestureRecognizerState::Changed:
            // A finger outside the days keeps the last day reached, both during the drag and at
            // its end.
            if (index) {
                showCurrentSelectionAtIndex(*index);
                selectionEnd_ = index;
                markRange();
            }
            break;
        case ui::GestureRecognizerState::Ended:
        case ui::GestureRecognizerState::Cancelled:
            if (index) {
                selectionEnd_ = index;
                markRange();
            }
            updateSelection();
            // Marks again because updateSelection may load items and its listener may change the
            // selection. If the finger lifts outside the days, this is the one marking done at the
            // end.
            markRange();
            hideCurrentSelection();
            break;
        default:
            break;
    }
}

// Keeps the pan from beginning until a long press has set allowPanGesture_.
bool MonthView::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    if (&recognizer == pan_.get()) {
        return allowPanGesture_;
    }
    return true;
}

// The long press is still running while the pan tracks the drag, so those two must work together.
// Tap and long press may also overlap, but tap and pan may not. Either recogniser can be the one
// asking, so pairs match in both orders.
bool MonthView::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) {
    const auto pair = [&](const ui::GestureRecognizer* a, const ui::GestureRecognizer* b) {
        return (&recognizer == a && &other == b) || (&recognizer == b && &other == a);
    };
    return pair(pan_.get(), longPress_.get()) || pair(tap_.get(), longPress_.get());
}

// Makes the view's own gestures wait for a recogniser of the host to fail first.
void MonthView::requireGestureRecognizerToFail(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    for (const auto& own : {std::static_pointer_cast<ui::GestureRecognizer>(tap_),
                            std::static_pointer_cast<ui::GestureRecognizer>(longPress_),
                            std::static_pointer_cast<ui::GestureRecognizer>(pan_)}) {
        if (own && recognizer) {
            own->requireGestureRecognizerToFail(recognizer);
        }
    }
}

// Detaches the gestures from the view and undoes the delegate and touch delay set in didInit. The
// members keep the objects, so the accessors still return them.
void MonthView::removeGestureRecognizers() {
    for (const auto& own : {std::static_pointer_cast<ui::GestureRecognizer>(tap_),
                            std::static_pointer_cast<ui::GestureRecognizer>(longPress_),
                            std::static_pointer_cast<ui::GestureRecognizer>(pan_)}) {
        if (!own) {
            continue;
        }
        removeGestureRecognizer(own.get());
        own->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>());
        own->setDelaysTouchesBegan(false);
    }
}

// MARK: Bubble

void MonthView::showCurrentSelectionAtIndex(int64_t index) {
    // Removing the old bubble first means at most one is shown, and none remains if the checks
    // below fail.
    hideCurrentSelection();
    auto grid = collectionView();
    auto shownWindow = window();
    auto root = shownWindow ? shownWindow->rootViewController() : nullptr;
    auto host = root ? root->view() : nullptr;
    auto cell = grid ? grid->cellForItemAtIndexPath(ui::IndexPath::forItem(index, 0)) : nullptr;
    auto day = std::dynamic_pointer_cast<CalendarCollectionViewCell>(cell);
    if (!host || !day) {
        return;
    }
    const fnd::Rect b = day->bounds();
    // The bubble goes into the root view, so the cell's rectangle is converted to that view's
    // coordinates. It is then raised by the cell's height plus the gap: 44 + 6 = 50 points above a
    // phone cell.
    fnd::Rect frame = day->convertRectToView(b, host.get());
    frame.origin.y -= b.size.height + kBubbleGap;
    auto bubble = ui::create<ui::View>(frame);
    bubble->setAccessibilityIdentifier("monthView.bubble");
    const double midX = b.size.width / 2;
    cg::Path path = cg::Path::roundedRect(b, 3);
    // Adds the pointer below the box, its tip reaching the top edge of the day cell. For a cell 45
    // wide it runs from 16.5 to 28.5 with the tip at 22.5; max and min keep its base inside a
    // narrow cell.
    path.moveTo({std::max(midX - kBubbleGap, 0.0), b.size.height});
    path.lineTo({midX, b.size.height + kBubbleGap});
    path.lineTo({std::min(midX + kBubbleGap, b.size.width), b.size.height});
    path.close();
    auto shape = ui::create<ui::ShapeLayer>();
    shape->setFrame(b);
    shape->setLineWidth(1);
    shape->setFillColor(gridTint());
    shape->setStrokeColor(gridTint());
    shape->setContentsScale(ui::Environment::current().screenScale);
    shape->setPath(path);
    bubble->layer()->addSublayer(shape);
    const fnd::Font font = UIFontOrvane::lineChartPopupFont();
    const fnd::Size size = fnd::TextMeasurer::shared()->sizeOfString(day->dayString(), font);
    auto text = ui::create<ui::TextLayer>();
    text->setString(day->dayString());
    text->setFont(font);
    text->setFontSize(font.pointSize());
    text->setAlignmentMode(ui::TextAlignmentMode::Center);
    text->setForegroundColor(UIColorOrvane::dateRangeFocusedTextColor());
    text->setBackgroundColor(cg::Color::clear());
    // Centres the text. The origin is rounded down and the size up, so the layer sits on whole
    // points and is no smaller than the measured text.
    text->setFrame({std::floor((b.size.width - size.width) / 2), std::floor((b.size.height - size.height) / 2),
                    std::ceil(size.width), std::ceil(size.height)});
    bubble->layer()->addSublayer(text);
    host->addSubview(bubble);
    currentSelectedView_ = bubble;
}

// Does nothing when no bubble is shown, so the ends of the long press and of the pan can both call
// it in either order.
void MonthView::hideCurrentSelection() {
    if (currentSelectedView_) {
        currentSelectedView_->removeFromSuperview();
        currentSelectedView_.reset();
    }
}

}  // namespace orv
