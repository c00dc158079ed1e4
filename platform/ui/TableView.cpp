/*
 * Turns the row counts, heights, cells and titles given by a data source and a delegate into a
 * scrolling list that holds views just for the rows in sight. Geometry is loaded lazily: a reload
 * throws the sections away, and the next question or layout asks for counts and heights, stacks
 * the sections and sets the content size. Layout then retires cells that left the bounds, asks for
 * the missing ones and measures automatic rows. Selection, the swiped row and the visible cells
 * are keyed by index path, so a batch update or a user's move must carry them to the new paths
 * before the geometry is rebuilt. Touches and swipes end in the same selection, editing and swipe
 * methods.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {

// The identifier under which the table keeps the plain views it makes for
// section titles; no registration can clash with it.
const std::string kTableTitleViewIdentifier = "\x01table-title";
const BatchUpdate::Wording kTableWording{"table view", "row"};
// How far a swipe must travel before it uncovers a row's buttons.
constexpr double kTableSwipeThreshold = 30;

}  // namespace

// MARK: - swipe actions

ContextualAction::ContextualAction(Style style, std::string title, Handler handler)
    : style_(style), title_(std::move(title)), handler_(std::move(handler)) {}

std::shared_ptr<ContextualAction> ContextualAction::contextualActionWithStyle(Style style,
                                                                              std::string title,
                                                                              Handler handler) {
    return create<ContextualAction>(style, std::move(title), std::move(handler));
}

// The default is worked out at the call and not stored, so it follows the style until a colour of
// its own is set.
cg::Color ContextualAction::backgroundColor() const {
    if (backgroundColor_) {
        return *backgroundColor_;
    }
    return style_ == Style::Destructive ? cg::Color(1, 0.23, 0.19) : cg::Color(0.78, 0.78, 0.8);
}

SwipeActionsConfiguration::SwipeActionsConfiguration(
    std::vector<std::shared_ptr<ContextualAction>> actions)
    : actions_(std::move(actions)) {}

std::shared_ptr<SwipeActionsConfiguration> SwipeActionsConfiguration::configurationWithActions(
    std::vector<std::shared_ptr<ContextualAction>> actions) {
    return create<SwipeActionsConfiguration>(std::move(actions));
}

// MARK: - geometry

namespace {

// A row's height as asked; automatic (negative) gives the estimate until the row's cell is
// measured.
double automaticOrHeight(double height, double estimate) {
    // Zero is a real height and passes through; a negative one stands for automatic. With an
    // estimate of 60, a height of -1 gives 60, 0 gives 0 and 50 gives 50. An estimate of 0 or less
    // falls back to kDefaultRowHeight.
    if (height < 0) {
        return estimate > 0 ? estimate : TableView::kDefaultRowHeight;
    }
    return height;
}

}  // namespace

// Summed afresh at each call, so a row height changed by measuring counts at once. The cost grows
// with the number of rows.
double TableView::Section::height() const {
    double total = headerHeight + footerHeight;
    for (double h : rowHeights) {
        total += h;
    }
    return total;
}

// Needs top to be set by updateTops first. With top 100, a header of 28 and rows of 44 and 60, row
// 0 starts at 128, row 1 at 172 and row 2, one past the end, at 232, which is where the footer
// begins. Larger row numbers give that same 232.
double TableView::Section::rowTop(int64_t row) const {
    double y = top + headerHeight;
    for (int64_t r = 0; r < row && r < rows; ++r) {
        y += rowHeights[static_cast<size_t>(r)];
    }
    return y;
}

// Both queues get a function that writes the reuse identifier into a view's private field, since
// the queues themselves are shared between view types. The batch gets applyUpdate as the step that
// carries out the changes it has gathered.
TableView::TableView(const fnd::Rect& frame, TableViewStyle style)
    : ScrollView(frame),
      style_(style),
      cellQueues_([](TableViewCell& cell, const std::string& id) { cell.reuseIdentifier_ = id; },
                  {"unable to dequeue a cell", "a class or a layout for the identifier"}),
      headerQueues_(
          [](HeaderFooterView& view, const std::string& id) { view.reuseIdentifier_ = id; },
          {"unable to dequeue a header or footer view", "a class or a layout for the identifier"}),
      batch_([this](BatchUpdate& update) { applyUpdate(update); }) {}

void TableView::buildParts() {
    ScrollView::buildParts();
    setAlwaysBounceVertical(true);
    setBackgroundColor(style_ == TableViewStyle::Plain ? cg::Color::white()
                                                       : cg::Color(0.95, 0.95, 0.97));
    // Kept in a member because gestureRecognizerShouldBegin compares recognizers by address to
    // tell this sideways swipe from the scroll view's own pan.
    swipe_ = create<PanGestureRecognizer>();
    swipe_->setName("TableViewSwipe");
    swipe_->addTarget(self<TableView>(), &TableView::handleSwipe);
    addGestureRecognizer(swipe_);
}

// Reloads whether or not anything was loaded, so rows and cells from the former data source do not
// stay behind.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    reloadData();
}

// The delegate is held twice: with its table type here and as a plain scroll delegate in the base
// class. Both are weak, so the table does not keep it alive. Heights come from the delegate, hence
// the reload; a table not loaded yet will ask the new delegate anyway when it loads.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    tableDelegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    if (loaded_) {
        reloadData();
    }
}

// A negative height makes rows automatic. The change goes through a full reload, so it also clears
// the selection and covers any swipe buttons.
void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    reloadData();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = height;
    reloadData();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    reloadData();
}

// Separators take no part in the geometry, so the visible cells are configured again without a
// reload and the selection stays.
void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    updateCellStates();
}

void TableView::setSeparatorColor(const cg::Color& color) {
    separatorColor_ = color;
    updateCellStates();
}

void TableView::setSeparatorInset(const cg::EdgeInsets& insets) {
    separatorInset_ = insets;
    updateCellStates();
}

// The view's height at this moment shifts the tops of the sections. If nothing is loaded yet, the
// shift is left to loadGeometry, which ends in updateTops. Passing null removes the old view and
// gives its space back.
void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (tableHeaderView_) {
        tableHeaderView_->removeFromSuperview();
    }
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) {
        addSubview(tableHeaderView_);
    }
    if (loaded_) {
        updateTops();
    }
    setNeedsLayout();
}

// Here the footer just adds its height to the content size. Its position is set in layoutSubviews,
// once the visible rows have their measured heights.
void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_) {
        tableFooterView_->removeFromSuperview();
    }
    tableFooterView_ = std::move(view);
    if (tableFooterView_) {
        addSubview(tableFooterView_);
    }
    if (loaded_) {
        updateTops();
    }
    setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) {
        backgroundView_->removeFromSuperview();
    }
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        // Index 0 puts it behind everything; layoutVisibleViews counts on this when it inserts new
        // cells at index 1.
        insertSubview(backgroundView_, 0);
    }
    setNeedsLayout();
}

void TableView::setFrame(const fnd::Rect& frame) {
    // Read before the base class takes the new frame, as the old width could not be told
    // afterwards. A change of height alone keeps the loaded geometry and the selection.
    const double oldWidth = bounds().width();
    ScrollView::setFrame(frame);
    // Heights that depend on the width (automatic rows) are measured again.
    if (loaded_ && frame.width() != oldWidth) {
        reloadData();
    }
}

// MARK: - cells

bool TableView::registerCellClassNamed(const std::string& className,
                                       const std::string& identifier) {
    return cellQueues_.registerClassNamed(className, identifier);
}

void TableView::registerCellLayout(const std::string& layoutName, const std::string& identifier) {
    cellQueues_.registerLayout(layoutName, identifier);
}

void TableView::registerHeaderFooterLayout(const std::string& layoutName,
                                           const std::string& identifier) {
    headerQueues_.registerLayout(layoutName, identifier);
}

TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    return cellQueues_.dequeue(identifier);
}

// The index path has no influence on which cell is handed out; the identifier alone decides. The
// difference from the overload above is the queue call, which is the one for registered
// identifiers.
TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                              const IndexPath& /*indexPath*/) {
    return cellQueues_.dequeueRegistered(identifier);
}

HeaderFooterViewPtr TableView::dequeueReusableHeaderFooterViewWithIdentifier(
    const std::string& identifier) {
    return headerQueues_.dequeue(identifier);
}

// MARK: - loading

void TableView::reloadData() {
    // Both ways put the cells back into the queue. Keeping them also leaves them as subviews, so a
    // cell that shows again after the reload need not be removed and added; those not used again
    // are removed at the end of the next layout.
    if (keepsCellsAcrossReload_) {
        keepCellsForReuse();
    } else {
        visible_.retireAll(retirer());
    }
    retireSectionViews();
    // By now the cells are out of visible_ and their buttons were cleared on the way, so this
    // resets the swipe state and tells the delegate, while the old sections are still in place.
    hideSwipeActions();
    selection_.clear();
    // The data source is not asked here. Several reloads in a row with no question or layout
    // between them therefore cost one load.
    loaded_ = false;
    sections_.clear();
    setNeedsLayout();
}

// Without a data source there are no sections. Negative answers count as zero, so answers of 3 and
// -1 give {3, 0}, and the counts can be used as vector sizes without a further check.
std::vector<int64_t> TableView::askRowCounts() {
    std::vector<int64_t> rows;
    auto source = dataSource();
    if (!source) {
        return rows;
    }
    const int64_t count = std::max<int64_t>(0, source->numberOfSectionsInTableView(*this));
    for (int64_t s = 0; s < count; ++s) {
        rows.push_back(std::max<int64_t>(0, source->tableViewNumberOfRowsInSection(*this, s)));
    }
    return rows;
}

void TableView::loadIfNeeded() {
    if (loaded_) {
        return;
    }
    // Set before the data source and delegate are asked: they may call methods such as
    // numberOfSections from their answers, which come back here and would otherwise load again
    // without end. Such a call sees whatever has been loaded so far.
    loaded_ = true;
    // Holds the table while outside code runs, in case an answer drops the last reference to it.
    const auto keep = self<TableView>();
    loadGeometry(askRowCounts());
    // Selections outside the new data go.
    selection_.keepValid([this](const IndexPath& path) { return isValid(path); });
}

// Rebuilds all heights from the given counts, which need not come straight from the data source:
// an empty batch and a user's move pass counts worked out here. Expects loaded_ to be true, so
// that a delegate asking back does not start a second load.
void TableView::loadGeometry(const std::vector<int64_t>& rows) {
    sections_.assign(rows.size(), {});
    for (size_t s = 0; s < rows.size(); ++s) {
        Section& section = sections_[s];
        const auto index = static_cast<int64_t>(s);
        section.rows = rows[s];
        section.headerHeight = headerHeightFor(index, false);
        section.footerHeight = headerHeightFor(index, true);
        section.rowHeights.resize(static_cast<size_t>(section.rows));
        // Marks the rows as holding an estimate at best. Layout measures an automatic row when its
        // cell is first shown and sets its flag, so rows that were measured before a rebuild are
        // measured again.
        section.measured.assign(static_cast<size_t>(section.rows), false);
        // The delegate is taken once for all the rows of the section, not once a row.
        const auto d = delegate();
        for (int64_t r = 0; r < section.rows; ++r) {
            double height = rowHeight_;
            if (d) {
                // No answer leaves the table's own rowHeight_ in force. A negative answer does
                // replace it and makes this one row automatic, even if rowHeight_ is a fixed
                // height.
                if (auto answer = d->tableViewHeightForRowAtIndexPath(*this, {index, r})) {
                    height = *answer;
                }
            }
            section.rowHeights[static_cast<size_t>(r)] = automaticOrHeight(height, estimatedRowHeight_);
        }
    }
    updateTops();
}

// Must run after any change to a header view, footer view or row height, since the rectangles and
// hit tests start from section.top. With a header view of 50, sections of 200 and 100 and a footer
// view of 30, the tops are 50 and 250 and the content is 380 high.
void TableView::updateTops() {
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    for (Section& section : sections_) {
        section.top = y;
        y += section.height();
    }
    if (tableFooterView_) {
        y += tableFooterView_->frame().height();
    }
    setContentSize({bounds().width(), y});
}

// The first source with something to say wins: the delegate's height, the table's set height, the
// height of the delegate's view, a title, then the style. Negative heights mean no opinion and
// fall through. For a plain table with no heights or view set, a title gives
// kDefaultSectionHeaderHeight and no title gives 0, for which layoutSectionViews makes no view.
double TableView::headerHeightFor(int64_t section, bool footer) {
    auto d = delegate();
    if (d) {
        auto answer = footer ? d->tableViewHeightForFooterInSection(*this, section)
                             : d->tableViewHeightForHeaderInSection(*this, section);
        if (answer && *answer >= 0) {
            return *answer;
        }
    }
    const double set = footer ? sectionFooterHeight_ : sectionHeaderHeight_;
    if (set >= 0) {
        return set;
    }
    bool hasContent = false;
    if (d) {
        auto view = footer ? d->tableViewViewForFooterInSection(*this, section)
                           : d->tableViewViewForHeaderInSection(*this, section);
        if (view) {
            // The view is asked for here just to be measured and is not kept; makeSectionView asks
            // again when the section shows. A view without a height yet gets the default, as a
            // height of 0 would keep it from being shown at all.
            return view->frame().height() > 0 ? view->frame().height()
                                              : kDefaultSectionHeaderHeight;
        }
    }
    if (auto source = dataSource()) {
        auto title = footer ? source->tableViewTitleForFooterInSection(*this, section)
                            : source->tableViewTitleForHeaderInSection(*this, section);
        hasContent = title.has_value();
    }
    if (hasContent) {
        return kDefaultSectionHeaderHeight;
    }
    return style_ == TableViewStyle::Plain ? 0 : kDefaultGroupedSpacing;
}

// Follows the same rule as loadGeometry for a single row. For an automatic row this is the
// estimate, not the measured height held in the section.
double TableView::rowHeightFor(const IndexPath& path) {
    double height = rowHeight_;
    if (auto d = delegate()) {
        if (auto answer = d->tableViewHeightForRowAtIndexPath(*this, path)) {
            height = *answer;
        }
    }
    return automaticOrHeight(height, estimatedRowHeight_);
}

// Checks against the loaded sections and does not load them, so callers load first; before a load
// every path is invalid.
bool TableView::isValid(const IndexPath& path) const {
    return path.section >= 0 && path.section < static_cast<int64_t>(sections_.size()) &&
           path.row >= 0 && path.row < sections_[static_cast<size_t>(path.section)].rows;
}

// MARK: - questions about rows

int64_t TableView::numberOfSections() {
    // The answer comes from the loaded sections, not from a fresh question to the data source, so
    // it agrees with the rectangles and cells until the next reload or update.
    loadIfNeeded();
    return static_cast<int64_t>(sections_.size());
}

int64_t TableView::numberOfRowsInSection(int64_t section) {
    loadIfNeeded();
    if (section < 0 || section >= static_cast<int64_t>(sections_.size())) {
        return 0;
    }
    return sections_[static_cast<size_t>(section)].rows;
}

// A section out of range gives an empty rectangle and no error, as in the header, footer and row
// methods below. The rectangle takes in the header, the rows and the footer.
fnd::Rect TableView::rectForSection(int64_t section) {
    loadIfNeeded();
    if (section < 0 || section >= static_cast<int64_t>(sections_.size())) {
        return {};
    }
    const Section& s = sections_[static_cast<size_t>(section)];
    return fnd::Rect(0, s.top, bounds().width(), s.height());
}

fnd::Rect TableView::rectForHeaderInSection(int64_t section) {
    loadIfNeeded();
    if (section < 0 || section >= static_cast<int64_t>(sections_.size())) {
        return {};
    }
    const Section& s = sections_[static_cast<size_t>(section)];
    return fnd::Rect(0, s.top, bounds().width(), s.headerHeight);
}

fnd::Rect TableView::rectForFooterInSection(int64_t section) {
    loadIfNeeded();
    if (section < 0 || section >= static_cast<int64_t>(sections_.size())) {
        return {};
    }
    const Section& s = sections_[static_cast<size_t>(section)];
    // The footer is measured back from the section's end: with top 100, height 200 and a footer of
    // 20 it starts at 280.
    return fnd::Rect(0, s.top + s.height() - s.footerHeight, bounds().width(), s.footerHeight);
}

fnd::Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) {
    loadIfNeeded();
    if (!isValid(indexPath)) {
        return {};
    }
    const Section& s = sections_[static_cast<size_t>(indexPath.section)];
    return fnd::Rect(0, s.rowTop(indexPath.row), bounds().width(),
                     s.rowHeights[static_cast<size_t>(indexPath.row)]);
}

// Rows include their top edge and exclude their bottom one. With rows of 44 from 0, y 43.9 hits
// row 0 and y 44 hits row 1, so a point cannot belong to two rows. Points on headers, footers or
// beside the table give nothing, and a row of height 0 cannot be hit.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(const fnd::Point& point) {
    loadIfNeeded();
    if (point.x < 0 || point.x >= bounds().width()) {
        return std::nullopt;
    }
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        double y = section.top + section.headerHeight;
        for (int64_t r = 0; r < section.rows; ++r) {
            const double h = section.rowHeights[static_cast<size_t>(r)];
            if (point.y >= y && point.y < y + h) {
                return IndexPath{static_cast<int64_t>(s), r};
            }
            y += h;
        }
    }
    return std::nullopt;
}

// Searches the cells on show without running a layout first, so a cell that is queued or was never
// shown gives nothing.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    return visible_.pathOf(cell);
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const fnd::Rect& rect) {
    loadIfNeeded();
    std::vector<IndexPath> paths;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        double y = section.top + section.headerHeight;
        // Heights are never negative: once a row begins at the rectangle's bottom or below,
        // so do all that follow, in this section and the next.
        if (y >= cg::maxY(rect)) {
            break;
        }
        for (int64_t r = 0; r < section.rows && y < cg::maxY(rect); ++r) {
            const double h = section.rowHeights[static_cast<size_t>(r)];
            // A row that merely touches the rectangle's top edge is left out. For a rectangle from
            // 50 to 100 and rows of 44 from 0, row 0 ends at 44 and is skipped, rows 1 and 2 are
            // taken, and row 3 at 132 ends the loop. A row of height 0 strictly inside the
            // rectangle is taken too.
            if (y + h > cg::minY(rect)) {
                paths.push_back({static_cast<int64_t>(s), r});
            }
            y += h;
        }
    }
    return paths;
}

TableViewCellPtr TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
    // Brings the cells up to date with the data and the scroll offset before looking. Called from
    // within a layout, it reports the cells placed so far. A row out of sight gives null.
    layoutIfNotLayingOut();
    return visible_.cellAt(indexPath);
}

std::vector<TableViewCellPtr> TableView::visibleCells() {
    layoutIfNotLayingOut();
    return visible_.cells();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNotLayingOut();
    return visible_.paths();
}

std::shared_ptr<View> TableView::headerViewForSection(int64_t section) {
    layoutIfNotLayingOut();
    // Looks up with find, as indexing the map would leave an empty entry behind for a section that
    // shows nothing.
    auto found = sectionViews_.find(section);
    return found == sectionViews_.end() ? nullptr : found->second.header;
}

std::shared_ptr<View> TableView::footerViewForSection(int64_t section) {
    layoutIfNotLayingOut();
    auto found = sectionViews_.find(section);
    return found == sectionViews_.end() ? nullptr : found->second.footer;
}

// An invalid path throws here, unlike the question methods, which return something empty. Callers
// that cannot vouch for the path must check it first, as selectRowAtIndexPath does.
void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                                       bool animated) {
    loadIfNeeded();
    if (!isValid(indexPath)) {
        throw InternalInconsistencyError("attempt to scroll to invalid index path: " +
                                         indexPath.description());
    }
    const fnd::Rect row = rectForRowAtIndexPath(indexPath);
    const cg::EdgeInsets inset = adjustedContentInset();
    // The height between the insets, where a row is not covered. Take bounds 600 high, insets of
    // 64 and 50 and a row from 400 to 444: 486 remain. Top then gives 400 - 64 = 336, Middle 422 -
    // 64 - 243 = 115 and Bottom 444 - 64 - 486 = -106, before the clamp.
    const double visibleHeight = bounds().height() - inset.top - inset.bottom;
    double y = contentOffset().y;
    switch (position) {
        case TableViewScrollPosition::Top:
            y = row.origin.y - inset.top;
            break;
        case TableViewScrollPosition::Middle:
            y = cg::midY(row) - inset.top - visibleHeight / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = cg::maxY(row) - inset.top - visibleHeight;
            break;
        case TableViewScrollPosition::None:
            // Leaves the choice of offset to the scroll view, so the clamp and the call at the end
            // are not for this case.
            scrollRectToVisible(row, animated);
            return;
    }
    // The inner max keeps the upper bound from falling below the lower one, as it could when the
    // content is shorter than the view; std::clamp has undefined behaviour with crossed bounds.
    y = std::clamp(y, minimumContentOffset().y,
                   std::max(minimumContentOffset().y, maximumContentOffset().y));
    setContentOffset({contentOffset().x, y}, animated);
}

// MARK: - layout of the visible views

void TableView::layoutIfNotLayingOut() {
    // Guards the question methods above: when the data source or delegate calls one during a
    // layout, no further layout may start inside the running one.
    if (!inLayout_) {
        layoutIfNeeded();
    }
}

// This is how scrolling changes the cells: a new offset asks for a layout, and the layout compares
// the rows in the new bounds with the cells on show.
void TableView::contentOffsetDidChange() {
    setNeedsLayout();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The data source and delegate, called from here, may ask about the
    // visible cells: they get what is there so far, without a second pass
    // starting inside this one.
    if (inLayout_) {
        return;
    }
    const auto keep = self<TableView>();
    inLayout_ = true;
    // Clears the flag on each way out, including the exception thrown when the data source returns
    // no cell; a flag left set would stop all later layouts. It is declared after keep and so
    // destroyed before it, while the table that holds the flag still exists.
    struct LayoutFlag {
        bool& flag;
        ~LayoutFlag() { flag = false; }
    } flag{inLayout_};
    loadIfNeeded();
    if (backgroundView_) {
        // The origin of the bounds is the scroll offset, so following the bounds keeps the
        // background in place while the rows move over it.
        backgroundView_->setFrame(bounds());
    }
    if (tableHeaderView_) {
        const fnd::Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame(fnd::Rect(0, 0, bounds().width(), f.height()));
    }
    layoutVisibleViews();
    // Placed after the visible views, because measuring rows there can change the section heights
    // that the footer's position is summed from.
    if (tableFooterView_) {
        const fnd::Rect f = tableFooterView_->frame();
        double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
        for (const Section& section : sections_) {
            y += section.height();
        }
        tableFooterView_->setFrame(fnd::Rect(0, y, bounds().width(), f.height()));
    }
}

void TableView::layoutVisibleViews() {
    auto source = dataSource();
    const double width = bounds().width();
    // Measuring an automatic row changes the rows below it: go round again
    // until every visible row has its height (each round measures at least
    // one more row, so this ends).
    for (;;) {
        const fnd::Rect visible = bounds();
        // A sorted set, so cells are asked for from the top row down. The order in which
        // keepCellsForReuse fills the queue relies on this.
        std::set<IndexPath> wanted;
        for (const IndexPath& path : indexPathsForRowsInRect(visible)) {
            wanted.insert(path);
        }
        // Rows that left the bounds give up their cells before new ones are asked for, so a cell
        // scrolled out at one end can serve a row coming in at the other in the same pass.
        visible_.keepOnly([&wanted](const IndexPath& path) { return wanted.count(path) != 0; },
                          retirer());
        bool remeasured = false;
        for (const IndexPath& path : wanted) {
            TableViewCellPtr cell = visible_.cellAt(path);
            if (!cell) {
                if (!source) {
                    break;
                }
                cell = source->tableViewCellForRowAtIndexPath(*this, path);
                if (!cell) {
                    throw InternalInconsistencyError(
                        "table view dataSource returned no cell for row " + path.description());
                }
                // Recorded before the cell is configured and the delegate hears of it, so that a
                // callback asking for this row's cell or for the cell's path finds it.
                visible_.show(path, cell);
                // A cell kept across a reload is still a subview and stays where it is. A new one
                // goes in just above the background; its exact place among the cells is put right
                // further down.
                if (cell->superview().get() != this) {
                    insertSubview(cell, backgroundView_ ? 1 : 0);
                }
                configureCell(*cell, path);
                // Gives the delegate a cell with a sensible frame to look at. The height may still
                // be an estimate; the final frame is set after the measuring rounds.
                cell->setFrame(rectForRowAtIndexPath(path));
                if (auto d = delegate()) {
                    d->tableViewWillDisplayCell(*this, *cell, path);
                }
            }
            Section& section = sections_[static_cast<size_t>(path.section)];
            const auto r = static_cast<size_t>(path.row);
            if (!section.measured[r]) {
                // Set before measuring and whatever the outcome, so a row is measured once per
                // loadGeometry. This is what makes the rounds come to an end.
                section.measured[r] = true;
                // The wish is asked for again because the stored row height cannot tell an
                // estimate from a fixed height of the same size.
                double asked = rowHeight_;
                if (auto d = delegate()) {
                    if (auto answer = d->tableViewHeightForRowAtIndexPath(*this, path)) {
                        asked = *answer;
                    }
                }
                if (asked < 0) {
                    const double height = cell->sizeThatFits({width, 0}).height;
                    // If an estimate of 44 turns out to be 60, the rows below move down by 16 and
                    // the last ones may leave the bounds. The set of wanted rows is then out of
                    // date, so the round is given up and begun again with the new tops. An
                    // estimate that was right costs no extra round.
                    if (height != section.rowHeights[r]) {
                        section.rowHeights[r] = height;
                        updateTops();
                        remeasured = true;
                        break;
                    }
                }
            }
        }
        if (remeasured) {
            continue;
        }
        // Waits for the round in which nothing changed: until then a further row might still take
        // one of the kept cells from the queue.
        removeUnusedKeptCells();
        // Cells stay in row order, behind the section views (reordered
        // only when out of order: moving a subview asks for layout again).
        std::vector<View*> shown;
        for (const auto& subview : subviews()) {
            if (dynamic_cast<TableViewCell*>(subview.get())) {
                shown.push_back(subview.get());
            }
        }
        std::vector<View*> ordered;
        for (const auto& [path, cell] : visible_) {
            ordered.push_back(cell.get());
        }
        if (shown != ordered) {
            // Goes from the last row to the first, as the cell sent back last ends up rearmost.
            // For rows A, B, C it sends C, B, A, which leaves A, B, C from back to front. The
            // background has to follow, or the cells would lie behind it.
            for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
                sendSubviewToBack(*it);
            }
            if (backgroundView_) {
                sendSubviewToBack(backgroundView_.get());
            }
        }
        for (const auto& [path, cell] : visible_) {
            // Cells already on show need this as well: their rows may have moved because a row
            // above them was measured or the geometry was rebuilt.
            cell->setFrame(rectForRowAtIndexPath(path));
        }
        layoutSectionViews(visible);
        break;
    }
}

// Headers and footers lie at their place in the content and scroll away with their section;
// nothing pins them to the edge. Runs after the cells, when the row heights are final for this
// layout.
void TableView::layoutSectionViews(const fnd::Rect& visible) {
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto index = static_cast<int64_t>(s);
        for (bool footer : {false, true}) {
            const fnd::Rect rect =
                footer ? rectForFooterInSection(index) : rectForHeaderInSection(index);
            const bool shows = rect.height() > 0 && cg::maxY(rect) > cg::minY(visible) &&
                               rect.origin.y < cg::maxY(visible);
            // Indexing the map creates an entry for a section that has none, even if it shows
            // nothing; such empty entries are erased at the end of the section's turn.
            auto& slot = footer ? sectionViews_[index].footer : sectionViews_[index].header;
            if (!shows) {
                if (slot) {
                    // Views of other types, which a delegate may return, carry no reuse identifier
                    // and are simply let go.
                    if (auto view = std::dynamic_pointer_cast<HeaderFooterView>(slot)) {
                        headerQueues_.enqueue(view);
                    }
                    slot->removeFromSuperview();
                    slot = nullptr;
                }
                continue;
            }
            if (!slot) {
                slot = makeSectionView(index, footer);
                // A section can have a height but neither a view nor a title. Its space then stays
                // blank, and the question is put again at the next layout.
                if (!slot) {
                    continue;
                }
                addSubview(slot);
                slot->setFrame(rect);
                if (auto d = delegate()) {
                    if (footer) {
                        d->tableViewWillDisplayFooterView(*this, *slot, index);
                    } else {
                        d->tableViewWillDisplayHeaderView(*this, *slot, index);
                    }
                }
            }
            slot->setFrame(rect);
        }
        auto found = sectionViews_.find(index);
        if (found != sectionViews_.end() && !found->second.header && !found->second.footer) {
            sectionViews_.erase(found);
        }
    }
}

// The delegate's view comes before the data source's title, in step with headerHeightFor, so the
// space reserved there fits what is shown.
std::shared_ptr<View> TableView::makeSectionView(int64_t section, bool footer) {
    if (auto d = delegate()) {
        auto view = footer ? d->tableViewViewForFooterInSection(*this, section)
                           : d->tableViewViewForHeaderInSection(*this, section);
        if (view) {
            return view;
        }
    }
    auto source = dataSource();
    if (!source) {
        return nullptr;
    }
    auto title = footer ? source->tableViewTitleForFooterInSection(*this, section)
                        : source->tableViewTitleForHeaderInSection(*this, section);
    if (!title) {
        return nullptr;
    }
    auto view = headerQueues_.dequeue(kTableTitleViewIdentifier);
    if (!view) {
        // Made with the private identifier, so once it is retired it can be found again by the
        // dequeue above.
        view = create<HeaderFooterView>(kTableTitleViewIdentifier);
    }
    // Set for recycled views too, as they still carry the title of the section they showed before.
    view->textLabel()->setText(*title);
    return view;
}

// Sets everything the table decides about a cell, and not just what changed, because a reused cell
// comes with the state of another row. Runs when a cell is first shown and again from
// updateCellStates.
void TableView::configureCell(TableViewCell& cell, const IndexPath& path) {
    cell.setSelected(selection_.isSelected(path), false);
    cell.setHighlighted(false, false);
    cell.editingStyle_ =
        editing_ ? editingStyleForRowAtIndexPath(path) : TableViewCellEditingStyle::None;
    if (editing_) {
        if (auto d = delegate();
            d && !d->tableViewShouldIndentWhileEditingRowAtIndexPath(*this, path)) {
            // A row the delegate wants unindented is treated as having no editing control, so
            // userTappedRow will not take a tap near its left edge for one.
            cell.editingStyle_ = TableViewCellEditingStyle::None;
        }
    }
    auto source = dataSource();
    cell.movable_ = editing_ && source && source->tableViewCanMoveRowAtIndexPath(*this, path);
    cell.setEditing(editing_, false);
    // With no swiped row the empty optional equals no path, so the buttons are cleared. A swiped
    // row that scrolls back into sight gets its buttons again here.
    showSwipeButtonsOnCell(cell, swipedRow_ == path);
    cell.drawsSeparator_ = separatorStyle_ != TableViewCellSeparatorStyle::None;
    cell.separatorColor_ = separatorColor_;
    cell.separatorInset_ = separatorInset_;
    cell.setNeedsLayout();
    cell.setNeedsDisplay();
}

// The button list is built from nothing at each call, so repeated calls do not pile up buttons.
// Asking to show them without a configuration leaves the cell with none.
void TableView::showSwipeButtonsOnCell(TableViewCell& cell, bool shows) {
    cell.swipeButtons_.clear();
    if (shows && swipeConfig_) {
        for (const auto& action : swipeConfig_->actions()) {
            cell.swipeButtons_.push_back({action->title(), action->backgroundColor(), action->image()});
        }
    }
    cell.swipeFromTrailing_ = swipedEdge_ == SwipeEdge::Trailing;
    cell.setNeedsLayout();
    cell.setNeedsDisplay();
}

// Rows out of sight need nothing: they are configured from the current settings when they next
// show.
void TableView::updateCellStates() {
    for (const auto& [path, cell] : visible_) {
        configureCell(*cell, path);
    }
}

// Clears just the look of the cell; selection_ keeps the row, and configureCell marks it again
// when it comes back. The delegate is told before the cell enters the queue, so it still sees the
// cell with the content of this path.
void TableView::retireCell(const IndexPath& path, const TableViewCellPtr& cell) {
    cell->removeFromSuperview();
    cell->setHighlighted(false, false);
    cell->setSelected(false, false);
    showSwipeButtonsOnCell(*cell, false);
    if (auto d = delegate()) {
        d->tableViewDidEndDisplayingCell(*this, *cell, path);
    }
    cellQueues_.enqueue(cell);
}

void TableView::keepCellsForReuse() {
    std::vector<std::pair<IndexPath, TableViewCellPtr>> shown;
    // Collects first and leaves visible_ empty, so a delegate called in the loop below finds none
    // of the old cells under the old paths.
    visible_.retireAll([&shown](const IndexPath& path, const TableViewCellPtr& cell) {
        shown.emplace_back(path, cell);
    });
    const auto d = delegate();
    // The last row's cell waits first: the queue hands out the last cell it was given, and the
    // rows are laid out from the top, so each row that shows again is handed its own cell.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const auto& [path, cell] = *it;
        cell->setHighlighted(false, false);
        cell->setSelected(false, false);
        showSwipeButtonsOnCell(*cell, false);
        if (d) {
            d->tableViewDidEndDisplayingCell(*this, *cell, path);
        }
        cellQueues_.enqueue(cell);
        // Remembered because these cells are in the queue and still subviews at the same time.
        // removeUnusedKeptCells settles that after the next layout.
        keptCells_.push_back(cell);
    }
}

void TableView::removeUnusedKeptCells() {
    if (keptCells_.empty()) {
        return;
    }
    // Works on a local list; the clear is there because a moved-from vector has no guaranteed
    // content.
    auto kept = std::move(keptCells_);
    keptCells_.clear();
    for (const auto& cell : kept) {
        // Tells the leftovers from the reused: a cell used again has a path in visible_. Leftovers
        // go from the view but stay in the queue for later rows.
        if (cell->superview().get() == this && !visible_.pathOf(*cell)) {
            cell->removeFromSuperview();
        }
    }
}

VisibleCells<TableViewCell>::Retire TableView::retirer() {
    return [this](const IndexPath& path, const TableViewCellPtr& cell) { retireCell(path, cell); };
}

// The map is keyed by section number, which can mean another section once the data has changed.
// All views are therefore dropped, and the next layout makes those it needs, with fresh titles.
void TableView::retireSectionViews() {
    for (auto& [section, views] : sectionViews_) {
        for (auto* slot : {&views.header, &views.footer}) {
            if (*slot) {
                (*slot)->removeFromSuperview();
                if (auto view = std::dynamic_pointer_cast<HeaderFooterView>(*slot)) {
                    headerQueues_.enqueue(view);
                }
            }
        }
    }
    sectionViews_.clear();
}

// MARK: - batch updates

void TableView::beginUpdates() {
    batch_.begin();
}

void TableView::endUpdates() {
    batch_.end();
}

void TableView::performBatchUpdates(const std::function<void()>& updates,
                                    std::function<void(bool finished)> completion) {
    batch_.perform(updates, std::move(completion));
}

// The animation asked for is not used, here and in the methods below: changes appear with the next
// layout. The lambda refers to the caller's arguments and so is good just for the length of this
// call.
void TableView::insertSections(const IndexSet& sections, TableViewRowAnimation /*animation*/) {
    batch_.add([&](BatchUpdate& u) { u.insertSections(sections); });
}

void TableView::deleteSections(const IndexSet& sections, TableViewRowAnimation /*animation*/) {
    batch_.add([&](BatchUpdate& u) { u.deleteSections(sections); });
}

void TableView::reloadSections(const IndexSet& sections, TableViewRowAnimation /*animation*/) {
    batch_.add([&](BatchUpdate& u) { u.reloadSections(sections); });
}

void TableView::moveSection(int64_t section, int64_t newSection) {
    batch_.add([&](BatchUpdate& u) { u.moveSection(section, newSection); });
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                       TableViewRowAnimation /*animation*/) {
    batch_.add([&](BatchUpdate& u) { u.insertRows(paths); });
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                       TableViewRowAnimation /*animation*/) {
    batch_.add([&](BatchUpdate& u) { u.deleteRows(paths); });
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                       TableViewRowAnimation /*animation*/) {
    batch_.add([&](BatchUpdate& u) { u.reloadRows(paths); });
}

void TableView::moveRowAtIndexPath(const IndexPath& from, const IndexPath& to) {
    batch_.add([&](BatchUpdate& u) { u.moveRow(from, to); });
}

void TableView::applyUpdate(BatchUpdate& update) {
    if (!loaded_) {
        // Nothing was shown from the old data: the new data is simply loaded
        // when next needed.
        return;
    }
    // Uses the counts already loaded, so the data source is not asked. The rebuild clears the
    // measured flags, so automatic rows on show are measured again, while cells and selection stay
    // as they are.
    if (update.empty()) {
        // As on the platform, a batch without changes still asks for the
        // rows' heights again: rows grow and shrink this way.
        std::vector<int64_t> rows;
        for (const Section& section : sections_) {
            rows.push_back(section.rows);
        }
        loadGeometry(rows);
        setNeedsLayout();
        return;
    }
    const auto keep = self<TableView>();
    // The counts the table has been showing, against which the changes are checked. The data
    // source must already answer with the new ones: after inserting one row into a section of 3 it
    // has to report 4.
    std::vector<int64_t> before;
    for (const Section& section : sections_) {
        before.push_back(section.rows);
    }
    const std::vector<int64_t> after = askRowCounts();
    // Throws, with nothing changed yet, when the counts do not add up.
    update.resolve(before, after, kTableWording);

    // The cells, the selection and the swiped row move to their new paths before the sections are
    // rebuilt, so that all of them speak of the new data when updateCellStates looks them up.
    visible_.follow(update, retirer());
    selection_.follow(update);
    // If row 5 is swiped and row 2 of the same section is deleted, the buttons go on as row 4. A
    // deleted or reloaded row loses its buttons, and the delegate hears that its editing ended.
    if (swipedRow_) {
        auto target = update.newIndexPath(*swipedRow_);
        if (target && !update.isReloaded(*swipedRow_)) {
            swipedRow_ = target;
        } else {
            hideSwipeActions();
        }
    }
    retireSectionViews();
    loadGeometry(after);
    // Cells that stay may have a new path, and the answers about editing and moving depend on the
    // path.
    updateCellStates();
    setNeedsLayout();
}

// MARK: - selection

void TableView::setAllowsSelection(bool allows) {
    selection_.setAllowsSelection(allows);
    if (!allows) {
        // No path means deselect everything. The cells are updated, but the delegate is not told,
        // as the change does not come from the user.
        selectRowAtIndexPath(std::nullopt, false, TableViewScrollPosition::None);
    }
}

void TableView::setAllowsMultipleSelection(bool allows) {
    selection_.setAllowsMultipleSelection(allows);
    // With several rows selected none is preferred, so all are deselected; a single selected row
    // stays.
    if (!allows && selection_.count() > 1) {
        selectRowAtIndexPath(std::nullopt, false, TableViewScrollPosition::None);
    }
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    return selection_.first();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return selection_.paths();
}

// The programmatic way to select: the delegate is not called, in contrast to userSelectRow. A
// position of None means no scrolling at all here, while scrollToRowAtIndexPath takes it as a
// request to bring the row into view.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition position) {
    loadIfNeeded();
    const auto shown = [this, animated](const IndexPath& path, bool selected) {
        showSelection(path, selected, animated);
    };
    if (!indexPath) {
        selection_.deselectAll(shown);
        return;
    }
    // The check comes first for a second reason: scrollToRowAtIndexPath below throws for an
    // invalid path.
    if (!isValid(*indexPath) || !selection_.select(*indexPath, shown)) {
        return;
    }
    if (position != TableViewScrollPosition::None) {
        scrollToRowAtIndexPath(*indexPath, position, animated);
    }
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    // The cell is set unselected even when the row was not selected: a
    // screen may have selected the cell itself.
    selection_.deselect(indexPath);
    showSelection(indexPath, false, animated);
}

void TableView::showSelection(const IndexPath& path, bool selected, bool animated) {
    // A row out of sight needs no update, as configureCell reads the selection when the row shows.
    if (auto cell = visible_.cellAt(path)) {
        cell->setSelected(selected, animated);
    }
}

// The delegate may refuse by returning nothing or name another row, which is why the target is
// checked and not the tapped path. With row 1 selected and a tap on row 3, it hears will select 3,
// will deselect 1, did deselect 1, did select 3.
void TableView::userSelectRow(const IndexPath& path) {
    auto d = delegate();
    std::optional<IndexPath> target = path;
    if (d) {
        target = d->tableViewWillSelectRowAtIndexPath(*this, path);
    }
    if (!target || !isValid(*target)) {
        return;
    }
    if (!selection_.allowsMultipleSelection()) {
        for (const IndexPath& other : selection_.paths()) {
            if (other != *target) {
                userDeselectRow(other);
            }
        }
    }
    selectRowAtIndexPath(*target, false, TableViewScrollPosition::None);
    if (d) {
        d->tableViewDidSelectRowAtIndexPath(*this, *target);
    }
}

// Here too the delegate can refuse or redirect. A target that is not selected ends the matter, so
// no deselection is reported for a row that had none.
void TableView::userDeselectRow(const IndexPath& path) {
    auto d = delegate();
    std::optional<IndexPath> target = path;
    if (d) {
        target = d->tableViewWillDeselectRowAtIndexPath(*this, path);
    }
    if (!target || !selection_.isSelected(*target)) {
        return;
    }
    deselectRowAtIndexPath(*target, false);
    if (d) {
        d->tableViewDidDeselectRowAtIndexPath(*this, *target);
    }
}

// MARK: - editing

void TableView::setEditing(bool editing, bool /*animated*/) {
    if (editing == editing_) {
        return;
    }
    // Done while the old mode is still in force, so the delegate hears that the swiped row is
    // finished before the table changes mode.
    hideSwipeActions();
    editing_ = editing;
    if (editing_ && !allowsSelectionDuringEditing_) {
        // Empties the selection without touching the cells or telling the delegate;
        // updateCellStates below takes the mark off the visible ones.
        selection_.clear();
    }
    updateCellStates();
    setNeedsLayout();
}

// The data source decides whether a row can be edited at all, the delegate just how. Without a
// data source the style is None; an editable row for which the delegate gives no style gets
// Delete.
TableViewCellEditingStyle TableView::editingStyleForRowAtIndexPath(const IndexPath& indexPath) {
    if (auto source = dataSource();
        !source || !source->tableViewCanEditRowAtIndexPath(*this, indexPath)) {
        return TableViewCellEditingStyle::None;
    }
    if (auto d = delegate()) {
        if (auto style = d->tableViewEditingStyleForRowAtIndexPath(*this, indexPath)) {
            return *style;
        }
    }
    return TableViewCellEditingStyle::Delete;
}

std::shared_ptr<SwipeActionsConfiguration> TableView::swipeActionsConfigurationForRowAtIndexPath(
    const IndexPath& indexPath, SwipeEdge edge) {
    loadIfNeeded();
    if (!isValid(indexPath)) {
        return nullptr;
    }
    auto d = delegate();
    if (d) {
        auto configuration =
            edge == SwipeEdge::Trailing
                ? d->tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(*this, indexPath)
                : d->tableViewLeadingSwipeActionsConfigurationForRowAtIndexPath(*this, indexPath);
        if (configuration) {
            // An empty configuration is an answer of its own: it means no actions and also rules
            // out the Delete button below. Null means the delegate has no opinion and lets the
            // fallback apply.
            return configuration->actions().empty() ? nullptr : configuration;
        }
    }
    // The fallback is a single Delete button, offered on the trailing edge and for rows whose
    // editing style is Delete.
    if (edge != SwipeEdge::Trailing ||
        editingStyleForRowAtIndexPath(indexPath) != TableViewCellEditingStyle::Delete) {
        return nullptr;
    }
    std::string title = "Delete";
    if (d) {
        title = d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, indexPath)
                    .value_or(title);
    }
    // The action ends up in swipeConfig_, which the table owns. A strong reference in its handler
    // would make a cycle that keeps the table alive.
    std::weak_ptr<TableView> weak = self<TableView>();
    auto remove = ContextualAction::contextualActionWithStyle(
        ContextualAction::Style::Destructive, title,
        [weak, indexPath](ContextualAction&, View&, const ContextualAction::Completion& done) {
            auto table = weak.lock();
            auto source = table ? table->dataSource() : nullptr;
            if (source) {
                // The table does not remove the row itself: the data source is expected to change
                // its data and then report the deletion.
                source->tableViewCommitEditingStyle(*table, TableViewCellEditingStyle::Delete,
                                                    indexPath);
            }
            // Called even if the table or data source is gone, so the caller's completion runs. If
            // the data source has already deleted the row, the update has covered the buttons and
            // the completion finds nothing left to hide.
            done(true);
        });
    return SwipeActionsConfiguration::configurationWithActions({remove});
}

bool TableView::showSwipeActionsForRowAtIndexPath(const IndexPath& indexPath, SwipeEdge edge) {
    // While editing, buttons come from a tap on a row's delete control and not from a swipe. Such
    // a tap is recognised by pressed_, which touchesEnded keeps set until userTappedRow returns.
    if (editing_ && !pressed_) {
        return false;
    }
    auto configuration = swipeActionsConfigurationForRowAtIndexPath(indexPath, edge);
    if (!configuration) {
        return false;
    }
    // One row at a time has buttons. The former row is covered after the new configuration is
    // known, so a row without actions leaves it as it was, and the delegate hears the end of one
    // before the start of the next.
    hideSwipeActions();
    swipedRow_ = indexPath;
    swipedEdge_ = edge;
    swipeConfig_ = configuration;
    if (auto d = delegate()) {
        d->tableViewWillBeginEditingRowAtIndexPath(*this, indexPath);
    }
    // A row out of sight has no cell to change; configureCell adds the buttons when it shows.
    if (auto cell = visible_.cellAt(indexPath)) {
        showSwipeButtonsOnCell(*cell, true);
    }
    setNeedsDisplay();
    return true;
}

void TableView::hideSwipeActions() {
    if (!swipedRow_) {
        return;
    }
    // Copied and reset before the cell and the delegate are touched, so that a delegate calling
    // back into this method finds nothing swiped and returns at once.
    const IndexPath path = *swipedRow_;
    swipedRow_.reset();
    swipeConfig_.reset();
    if (auto cell = visible_.cellAt(path)) {
        showSwipeButtonsOnCell(*cell, false);
    }
    setNeedsDisplay();
    if (auto d = delegate()) {
        d->tableViewDidEndEditingRowAtIndexPath(*this, path);
    }
}

bool TableView::performSwipeAction(size_t index) {
    if (!swipedRow_ || !swipeConfig_ || index >= swipeConfig_->actions().size()) {
        return false;
    }
    const auto keep = self<TableView>();
    // Held by its own pointer, because the handler may hide the buttons or reload the table, and
    // either resets swipeConfig_.
    auto action = swipeConfig_->actions()[index];
    std::shared_ptr<View> source = cellForRowAtIndexPath(*swipedRow_);
    // The swiped row may be out of sight; the table itself then stands in as the view handed to
    // the action.
    if (!source) {
        source = keep;
    }
    std::weak_ptr<TableView> weak = keep;
    if (action->handler()) {
        // The buttons stay until the handler calls its completion, at once or later. The
        // completion holds the table weakly, as the handler may keep it longer than the table
        // lives.
        action->handler()(*action, *source, [weak](bool /*performed*/) {
            if (auto table = weak.lock()) {
                table->hideSwipeActions();
            }
        });
    }
    return true;
}

bool TableView::moveRowByUser(const IndexPath& from, const IndexPath& proposed) {
    loadIfNeeded();
    auto source = dataSource();
    if (!source || !isValid(from) || !source->tableViewCanMoveRowAtIndexPath(*this, from)) {
        return false;
    }
    IndexPath to = proposed;
    if (auto d = delegate()) {
        // The delegate may send the row elsewhere, so the range checks below apply to its answer
        // and not to the proposed path.
        to = d->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*this, from, proposed);
    }
    std::vector<int64_t> before;
    for (const Section& section : sections_) {
        before.push_back(section.rows);
    }
    std::vector<int64_t> after = before;
    if (to.section < 0 || to.section >= static_cast<int64_t>(after.size())) {
        return false;
    }
    // The new counts are worked out here because the data source has not heard of the move yet.
    // With sections of 3 and 2, a move from the first to the second gives 2 and 3, so target rows
    // 0 to 2 are good. Within one section the two steps cancel out, and the last valid row is the
    // present last one.
    --after[static_cast<size_t>(from.section)];
    ++after[static_cast<size_t>(to.section)];
    if (to.row < 0 || to.row >= after[static_cast<size_t>(to.section)]) {
        return false;
    }
    // The cell moves first, as the person's finger already put it there;
    // then the data source hears of it.
    BatchUpdate update;
    update.moveRow(from, to);
    update.resolve(before, after, kTableWording);
    // A move keeps every row, so no cell is retired here.
    visible_.follow(update, retirer());
    selection_.follow(update);
    retireSectionViews();
    loadGeometry(after);
    // The table has already taken the move in, so the data source should just reorder its data;
    // reporting the move back as an update would apply it twice.
    source->tableViewMoveRowAtIndexPath(*this, from, to);
    setNeedsLayout();
    return true;
}

// MARK: - touches

void TableView::touchesBegan(const TouchSet& touches) {
    pressed_.reset();
    if (touches.empty()) {
        return;
    }
    auto path = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (!path) {
        return;
    }
    // Set even if the row cannot be selected, since the tap may still be meant for a swipe button,
    // an editing control or an accessory. The conditions below concern the highlight alone.
    pressed_ = path;
    const bool selectable = editing_ ? allowsSelectionDuringEditing_ : selection_.allowsSelection();
    // While a row shows its buttons, a tap chooses one or covers them and selects nothing, so no
    // row lights up.
    if (!selectable || swipedRow_) {
        return;
    }
    auto d = delegate();
    if (d && !d->tableViewShouldHighlightRowAtIndexPath(*this, *path)) {
        return;
    }
    if (auto cell = visible_.cellAt(*path)) {
        cell->setHighlighted(true, false);
    }
}

void TableView::touchesEnded(const TouchSet& touches) {
    if (!pressed_ || touches.empty()) {
        pressed_.reset();
        return;
    }
    const IndexPath path = *pressed_;
    if (auto cell = visible_.cellAt(path)) {
        cell->setHighlighted(false, false);
    }
    const fnd::Point point = touches.front()->locationInView(this);
    const fnd::Rect row = rectForRowAtIndexPath(path);
    // The tap is passed on in the row's own coordinates: a touch at (300, 190) on a row starting
    // at 176 becomes (300, 14). pressed_ is cleared after the call because
    // showSwipeActionsForRowAtIndexPath needs it while editing.
    userTappedRow(path, {point.x - row.origin.x, point.y - row.origin.y});
    pressed_.reset();
}

void TableView::touchesCancelled(const TouchSet& /*touches*/) {
    if (pressed_) {
        if (auto cell = visible_.cellAt(*pressed_)) {
            cell->setHighlighted(false, false);
        }
    }
    pressed_.reset();
}

// Decides what a tap means, in a fixed order: swipe buttons, the editing control, the detail
// button, and last the selection. A step that claims the tap ends the method, so a tap has one
// effect.
void TableView::userTappedRow(const IndexPath& path, const fnd::Point& pointInCell) {
    const auto keep = self<TableView>();
    if (swipedRow_) {
        // A tap on a shown button chooses it; any other tap covers them.
        if (path == *swipedRow_ && swipeConfig_) {
            const double width = bounds().width();
            const auto count = static_cast<double>(swipeConfig_->actions().size());
            // The distance from the edge the buttons came from, so action 0 lies nearest to that
            // edge. If buttons were 80 wide in a table of 320, a tap at x 200 on a trailing swipe
            // would be 120 from the edge and choose action 1.
            const double fromEdge =
                swipedEdge_ == SwipeEdge::Trailing ? width - pointInCell.x : pointInCell.x;
            if (fromEdge >= 0 && fromEdge < count * TableViewCell::kSwipeButtonWidth) {
                performSwipeAction(
                    static_cast<size_t>(fromEdge / TableViewCell::kSwipeButtonWidth));
                return;
            }
        }
        hideSwipeActions();
        return;
    }
    auto cell = cellForRowAtIndexPath(path);
    if (editing_ && cell && cell->editingStyle() != TableViewCellEditingStyle::None &&
        pointInCell.x < TableViewCell::kEditingIndent) {
        // The delete control does not delete yet; it uncovers the row's buttons as a second step.
        // The insert control is committed at once.
        if (cell->editingStyle() == TableViewCellEditingStyle::Delete) {
            showSwipeActionsForRowAtIndexPath(path, SwipeEdge::Trailing);
        } else if (auto source = dataSource()) {
            source->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Insert, path);
        }
        return;
    }
    // Concerns the built-in accessory; a row with a view of its own there skips this. Other
    // accessory types fall through, so a tap on them selects the row like any other spot.
    if (cell && !cell->accessoryView() &&
        pointInCell.x >= bounds().width() - TableViewCell::kAccessoryWidth) {
        const auto type = cell->shownAccessoryType();
        if (type == TableViewCellAccessoryType::DetailButton ||
            type == TableViewCellAccessoryType::DetailDisclosureButton) {
            if (auto d = delegate()) {
                d->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, path);
            }
            return;
        }
    }
    const bool selectable = editing_ ? allowsSelectionDuringEditing_ : selection_.allowsSelection();
    if (!selectable) {
        return;
    }
    // The same question as for the highlight: a row that may not light up may not be selected by a
    // tap either.
    if (auto d = delegate(); d && !d->tableViewShouldHighlightRowAtIndexPath(*this, path)) {
        return;
    }
    // With multiple selection a second tap takes the row out again. With single selection it runs
    // through userSelectRow once more, and the delegate is asked and told again.
    if (selection_.allowsMultipleSelection() && selection_.isSelected(path)) {
        userDeselectRow(path);
    } else {
        userSelectRow(path);
    }
}

bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    const bool scrollPan = &recognizer == panGestureRecognizer().get();
    const bool swipe = &recognizer == swipe_.get();
    if (scrollPan || swipe) {
        const fnd::Point moved =
            static_cast<PanGestureRecognizer&>(recognizer).translationInView(this);
        // A drag at exactly 45 degrees counts as vertical and goes to scrolling.
        const bool horizontal = std::abs(moved.x) > std::abs(moved.y);
        if (swipe) {
            if (!horizontal || editing_) {
                return false;
            }
            auto path = indexPathForRowAtPoint(recognizer.locationInView(this));
            // The configuration is fetched just to learn whether there is one, so a swipe over a
            // row without actions does not begin. A finger moving left uncovers the trailing edge,
            // one moving right the leading edge.
            return path && swipeActionsConfigurationForRowAtIndexPath(
                               *path, moved.x < 0 ? SwipeEdge::Trailing : SwipeEdge::Leading);
        }
        // A sideways drag belongs to the rows unless the content is wider.
        if (horizontal && contentSize().width <= bounds().width()) {
            return false;
        }
    }
    return ScrollView::gestureRecognizerShouldBegin(recognizer);
}

void TableView::handleSwipe() {
    if (swipe_->state() != GestureRecognizerState::Ended) {
        return;
    }
    const fnd::Point moved = swipe_->translationInView(this);
    // Measured without regard to direction: a drag of 29 either way is ignored and one of 30
    // uncovers the buttons.
    if (std::abs(moved.x) < kTableSwipeThreshold) {
        return;
    }
    // Subtracting the travel from the present position gives the point where the swipe started, so
    // the row under the finger at the start is chosen even if it drifted onto another. At (200,
    // 100) after moving (-60, 4) the start is (260, 96).
    const fnd::Point start = {swipe_->locationInView(this).x - moved.x,
                              swipe_->locationInView(this).y - moved.y};
    auto path = indexPathForRowAtPoint(start);
    if (path) {
        showSwipeActionsForRowAtIndexPath(*path,
                                          moved.x < 0 ? SwipeEdge::Trailing : SwipeEdge::Leading);
    }
}

// MARK: - drawing and dump

void TableView::describeForDump(DumpAttributes& attributes) const {
    // The attributes below are added when they differ from the resting state, so a table with no
    // selection, editing or swipe adds nothing to the base description.
    ScrollView::describeForDump(attributes);
    if (!selection_.empty()) {
        attributes.emplace_back("selectedRows", selection_.description());
    }
    if (editing_) {
        attributes.emplace_back("editing", "YES");
    }
    if (swipedRow_) {
        attributes.emplace_back("swipedRow", swipedRow_->description());
    }
}

}  // namespace ui
