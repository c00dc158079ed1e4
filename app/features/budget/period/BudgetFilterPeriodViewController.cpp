/*
 * Lists consecutive periods of one length around the chosen one and extends the list at either end
 * as the user drags near it. Periods are computed in queued operations from copies; dataArray_ and
 * the table are then changed on the main queue. A full load cancels whatever is queued, whereas an
 * extension gives way if anything is. Picking a row or returning from the custom-period screen
 * replaces period_ and reports it through periodChanged_, whose flag tells the two apart.
 */
#include "app/features/budget/period/BudgetFilterPeriodViewController.h"

#include <algorithm>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodViewController.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

// The height is shared out as 315 points of table, a 1-point line and a 44-point button: 360 - 44
// - 1 = 315.
constexpr double kListWidth = 280;
constexpr double kListHeight = 360;
constexpr double kButtonHeight = 44;

// Steps by a calendar day rather than a fixed number of seconds, because days differ in length
// where clocks change.
fnd::Date previousDay(fnd::Date date) {
    return OVDateBounds::dateByAddingCalendarUnit(date, fnd::CalendarUnitDay, -1);
}

fnd::Date nextDay(fnd::Date date) {
    return OVDateBounds::dateByAddingCalendarUnit(date, fnd::CalendarUnitDay, 1);
}

// What an operation needs of the chosen period, taken on the main thread
// when it is queued.
BudgetPeriod kindOf(const BudgetPeriod& period) {
    return period;
}

}  // namespace

// The screen's interface: a rounded container holding the table, a
// separator line and the custom-period button.
struct BudgetFilterPeriodLayout {
    // Without a matching owner the views are still built and returned, but no outlet or button
    // action is connected.
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto screen = context.ownerAs<BudgetFilterPeriodViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, kListWidth, kListHeight));
        auto content = context.make<ui::View>(root->bounds());
        content->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                     ui::Autoresizing::FlexibleHeight);
        auto table = context.make<ui::TableView>(
            fnd::Rect(0, 0, kListWidth, kListHeight - kButtonHeight - 1),
            ui::TableViewStyle::Plain);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
        table->setAccessibilityIdentifier("budgetPeriodList.table");
        auto line =
            context.make<ui::View>(fnd::Rect(0, kListHeight - kButtonHeight - 1, kListWidth, 1));
        // The flexible top margin keeps the line, and the button below it, at the bottom edge when
        // the container grows; the table takes up the extra height.
        line->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                  ui::Autoresizing::FlexibleTopMargin);
        auto button = context.make<ui::Button>(
            fnd::Rect(0, kListHeight - kButtonHeight, kListWidth, kButtonHeight));
        button->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleTopMargin);
        button->setAccessibilityIdentifier("budgetPeriodList.custom");
        content->addSubview(table);
        content->addSubview(line);
        content->addSubview(button);
        root->addSubview(content);
        if (screen) {
            // The screen takes the root first, which keeps the whole tree alive; the line and
            // content outlets are weak and would otherwise be left empty.
            screen->setView(root);
            screen->tableView_ = table;
            screen->lineVIew_ = line;
            screen->customButton_ = button;
            screen->contentView_ = content;
            // The button keeps its action and the screen keeps the button, so a strong capture
            // would form a cycle that is never freed.
            std::weak_ptr<BudgetFilterPeriodViewController> weak = screen;
            button->addAction(ui::ControlEvent::TouchUpInside, [weak] {
                if (auto list = weak.lock()) {
                    list->performSegueWithIdentifier(
                        BudgetFilterPeriodViewController::kSettingsSegue, nullptr);
                }
            });
        }
        return {root};
    }
};

BudgetFilterPeriodViewController::BudgetFilterPeriodViewController() : ViewController(kClassName) {}

// The layout is filed under the same name that the constructor passes to its base, so the two must
// change together.
void BudgetFilterPeriodViewController::registerLayout() {
    ui::Layouts::add(kClassName, &BudgetFilterPeriodLayout::build);
}

// Null when no profile is open or when the provider or its settings are of another class; callers
// then skip reading or storing.
std::shared_ptr<SettingsHandler> BudgetFilterPeriodViewController::openSettings() {
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    return provider ? std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler())
                    : nullptr;
}

// Turning the flag on also replaces period_ with the stored transaction-list period; turning it
// off leaves period_ as it is. The list is not rebuilt here, so the call belongs before the view
// loads.
void BudgetFilterPeriodViewController::setShowOnBalance(bool show) {
    showOnBalance_ = show;
    if (!show) {
        return;
    }
    auto settings = openSettings();
    if (!settings) {
        return;
    }
    // The periodicity type goes in first, because the default length filled in at the end depends
    // on it.
    period_.setPeriodicityType(static_cast<int32_t>(settings->transactionFiltrPeriod()));
    period_.setStartDate(settings->transactionPeriodBeginDate());
    period_.setDefaultDaysForPerioidicityType();
}

// MARK: - life cycle

void BudgetFilterPeriodViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    initializeView();
}

void BudgetFilterPeriodViewController::initializeView() {
    // The shadow belongs to the outer view and the clipping to the inner content view. One layer
    // cannot do both, since clipping to its bounds would cut off its own shadow.
    auto layer = view()->layer();
    layer->setShadowColor(cg::Color::black());
    layer->setShadowOffset({0, 8});
    layer->setShadowOpacity(0.5);
    layer->setShadowRadius(10);
    layer->setCornerRadius(3);
    if (auto content = contentView_.lock()) {
        content->layer()->setCornerRadius(3);
        content->setClipsToBounds(true);
    }
    if (auto line = lineVIew_.lock()) {
        line->setBackgroundColor(UIColorOrvane::barShadowColor());
    }
    if (auto button = customButton()) {
        button->setTitle(localizedText("CustomPeriodTitle"), ui::ControlStates::Normal);
    }
    if (auto table = tableView()) {
        // The identifier must match the one used when a cell is dequeued, and it is registered
        // before the table gets its data source.
        table->registerCellClass<BaseTableCell>("Cell");
        std::weak_ptr<BudgetFilterPeriodViewController> weak =
            self<BudgetFilterPeriodViewController>();
        table->setDataSource(weak);
        table->setDelegate(weak);
    }
    // Comes last, so that the table is already connected when the result arrives.
    loadData();
}

// MARK: - building the list

void BudgetFilterPeriodViewController::addPeriodFrom(const BudgetPeriod& kind, fnd::Date start,
                                                     int count, std::vector<BudgetPeriod>& target) {
    // Unit and length come from the pattern period. For one month from 1 March, the start plus a
    // month is 1 April, a day less is 31 March, and its end of day closes the period; the next one
    // opens on 1 April, so there is no gap or overlap.
    const uint64_t unit = kind.calendarUnit();
    const int64_t length = kind.calendarLength();
    fnd::Date current = start;
    for (int i = 0; i < count; ++i) {
        // Starts from a copy of the pattern, so the new period keeps its kind and gets new dates
        // only.
        BudgetPeriod period = kind;
        const fnd::Date from = OVDateBounds::startOfDay(current);
        const fnd::Date to = OVDateBounds::endOfDay(
            previousDay(OVDateBounds::dateByAddingCalendarUnit(from, unit, length)));
        period.setStartDate(from);
        period.setEndDate(to);
        target.push_back(period);
        // This is the last moment of the next period's first day; startOfDay at the top of the
        // loop turns it into the opening midnight.
        current = nextDay(to);
    }
}

void BudgetFilterPeriodViewController::loadData() {
    auto queue = loadDataQueue();
    // A reload makes earlier results worthless. Cancelling does not stop a block that is already
    // running, which is why the block tests the flag itself, twice.
    queue->cancelAllOperations();
    // The chosen period is replaced on the main thread: the operation works
    // on the copy taken here.
    const BudgetPeriod kind = kindOf(period_);
    auto operation = std::make_shared<fnd::BlockOperation>();
    // The operation owns its block, so the block refers back to it weakly; a strong reference
    // would keep both alive for good.
    std::weak_ptr<fnd::BlockOperation> weakOperation = operation;
    std::weak_ptr<BudgetFilterPeriodViewController> weak = self<BudgetFilterPeriodViewController>();
    operation->addExecutionBlock([weak, weakOperation, kind] {
        // Without a start date there is nothing to count from, and the list on screen stays
        // unchanged.
        if (!kind.startDate()) {
            return;
        }
        // Goes back kPeriodsPerExtension periods, so the chosen one lands at exactly that row. If
        // the constant were 10, a month chosen from 1 November would give a list starting on 1
        // January, with November in row 10.
        const fnd::Date start = OVDateBounds::dateByAddingCalendarUnit(
            *kind.startDate(), kind.calendarUnit(), -kPeriodsPerExtension * kind.calendarLength());
        std::vector<BudgetPeriod> list;
        addPeriodFrom(kind, start, kPeriodsOnLoad, list);
        // Checked before the hop to the main queue, so a cancelled load posts nothing.
        auto op = weakOperation.lock();
        if (!op || op->isCancelled()) {
            return;
        }
        // The operation is captured strongly here, so its cancelled flag can still be read after
        // the queue has let go of it.
        fnd::DispatchQueue::main().async([weak, op, list = std::move(list)]() mutable {
            auto screen = weak.lock();
            // Tested again because the screen may have closed, or a newer load may have started,
            // while this block was waiting.
            if (!screen || op->isCancelled()) {
                return;
            }
            screen->dataArray_ = std::move(list);
            auto table = screen->tableView();
            if (!table) {
                return;
            }
            table->reloadData();
            // Scrolls only if the row of the chosen period exists; a shorter list is left where it
            // is.
            if (static_cast<int64_t>(screen->dataArray_.size()) > kPeriodsPerExtension) {
                table->scrollToRowAtIndexPath(ui::IndexPath::forRow(kPeriodsPerExtension, 0),
                                              ui::TableViewScrollPosition::Middle, false);
            }
        });
    });
    queue->addOperation(operation);
}

void BudgetFilterPeriodViewController::addPeriodToEnd() {
    auto queue = loadDataQueue();
    // Two extensions started from the same copy would append the same periods twice, so a request
    // is dropped while work is queued; a later drag can ask again.
    if (queue->operationCount() > 0) {
        return;
    }
    const BudgetPeriod kind = kindOf(period_);
    const std::vector<BudgetPeriod> copy = dataArray_;
    auto operation = std::make_shared<fnd::BlockOperation>();
    std::weak_ptr<fnd::BlockOperation> weakOperation = operation;
    std::weak_ptr<BudgetFilterPeriodViewController> weak = self<BudgetFilterPeriodViewController>();
    operation->addExecutionBlock([weak, weakOperation, kind, copy] {
        std::vector<BudgetPeriod> list = copy;
        // This refers into the vector that is about to grow. It must not be read after
        // addPeriodFrom, whose push_back can move the elements.
        const BudgetPeriod& anchor = list.empty() ? kind : list.back();
        if (!anchor.startDate()) {
            return;
        }
        // One length after the last period's start: if that is 1 March and periods last a month,
        // the new ones begin on 1 April.
        const fnd::Date start = OVDateBounds::dateByAddingCalendarUnit(
            *anchor.startDate(), kind.calendarUnit(), kind.calendarLength());
        addPeriodFrom(kind, start, kPeriodsPerExtension, list);
        auto op = weakOperation.lock();
        if (!op || op->isCancelled()) {
            return;
        }
        fnd::DispatchQueue::main().async([weak, op, list = std::move(list)]() mutable {
            auto screen = weak.lock();
            if (!screen || op->isCancelled()) {
                return;
            }
            screen->dataArray_ = std::move(list);
            auto table = screen->tableView();
            if (!table) {
                return;
            }
            const auto n = static_cast<int64_t>(screen->dataArray_.size());
            std::vector<ui::IndexPath> rows;
            // The new periods sit at the tail, so their rows are the last kPeriodsPerExtension
            // indexes of the enlarged list.
            for (int64_t row = n - kPeriodsPerExtension; row < n; ++row) {
                rows.push_back(ui::IndexPath::forRow(row, 0));
            }
            // dataArray_ is already replaced at this point: the table asks for its row count on
            // insertion, and that must include the new rows.
            table->insertRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Bottom);
            // Moves on just far enough to reveal new rows: in a list of 30, row 21 comes to rest
            // at the bottom edge.
            table->scrollToRowAtIndexPath(ui::IndexPath::forRow(n - 9, 0),
                                          ui::TableViewScrollPosition::Bottom, true);
        });
    });
    queue->addOperation(operation);
}

void BudgetFilterPeriodViewController::addPeriodToBegin() {
    auto queue = loadDataQueue();
    if (queue->operationCount() > 0) {
        return;
    }
    const BudgetPeriod kind = kindOf(period_);
    const std::vector<BudgetPeriod> copy = dataArray_;
    auto operation = std::make_shared<fnd::BlockOperation>();
    std::weak_ptr<fnd::BlockOperation> weakOperation = operation;
    std::weak_ptr<BudgetFilterPeriodViewController> weak = self<BudgetFilterPeriodViewController>();
    operation->addExecutionBlock([weak, weakOperation, kind, copy] {
        std::vector<BudgetPeriod> added;
        // A copy, not a reference, because the loop below moves it back by one period at a time.
        std::optional<fnd::Date> anchor =
            copy.empty() ? kind.startDate() : copy.front().startDate();
        if (!anchor) {
            return;
        }
        // Walks backwards: from 1 March the first pass makes 1 February to the end of that month,
        // then 1 February becomes the anchor for January.
        for (int i = 0; i < kPeriodsPerExtension; ++i) {
            BudgetPeriod period = kind;
            const fnd::Date from = OVDateBounds::startOfDay(OVDateBounds::dateByAddingCalendarUnit(
                *anchor, kind.calendarUnit(), -kind.calendarLength()));
            period.setStartDate(from);
            // The end is taken from the day before the anchor, so the new period always meets the
            // one that follows it.
            period.setEndDate(OVDateBounds::endOfDay(previousDay(*anchor)));
            added.push_back(period);
            anchor = from;
        }
        // The loop produced the newest period first; reversing restores ascending dates before the
        // existing list is joined on.
        std::reverse(added.begin(), added.end());
        added.insert(added.end(), copy.begin(), copy.end());
        auto op = weakOperation.lock();
        if (!op || op->isCancelled()) {
            return;
        }
        fnd::DispatchQueue::main().async([weak, op, list = std::move(added)]() mutable {
            auto screen = weak.lock();
            if (!screen || op->isCancelled()) {
                return;
            }
            screen->dataArray_ = std::move(list);
            auto table = screen->tableView();
            if (!table) {
                return;
            }
            std::vector<ui::IndexPath> rows;
            // The added periods occupy the first rows, and the rows already shown move down by the
            // same number.
            for (int64_t row = 0; row < kPeriodsPerExtension; ++row) {
                rows.push_back(ui::IndexPath::forRow(row, 0));
            }
            table->insertRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Top);
            // Stops among the earliest rows instead of at the very top, which leaves some of the
            // added periods above to scroll to.
            table->scrollToRowAtIndexPath(ui::IndexPath::forRow(9, 0),
                                          ui::TableViewScrollPosition::Top, true);
        });
    });
    queue->addOperation(operation);
}

// Also the final step of choosing a row.
void BudgetFilterPeriodViewController::closeButtonTap() {
    dismissViewControllerAnimated(true, nullptr);
}

// MARK: - table

int64_t BudgetFilterPeriodViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(dataArray_.size());
}

ui::TableViewCellPtr BudgetFilterPeriodViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    // A row outside the list gets a plain cell, and a failed dequeue is returned as null; in both
    // cases no period is read.
    if (!cell || path.row < 0 || path.row >= static_cast<int64_t>(dataArray_.size())) {
        return cell;
    }
    BudgetPeriod& period = dataArray_[static_cast<size_t>(path.row)];
    if (auto label = cell->textLabel()) {
        label->setText(period.shortTitle().value_or(""));
        label->setTextColor(cg::Color::white());
        label->setNumberOfLines(2);
    }
    // Periods are rebuilt on each load, so the chosen one is recognised by its start date, not by
    // its position or identity.
    if (period.startDate() == period_.startDate()) {
        auto mark = ui::create<ui::ImageView>(cg::Image::imageNamed("checkMark-left"));
        cell->setAccessoryView(mark);
        // Remembers where the mark was drawn, so that a later choice can redraw that row without
        // it.
        selectedIndexPath_ = path;
    } else {
        // Cells are reused, so a mark left over from another row has to be removed explicitly.
        cell->setAccessoryView(nullptr);
    }
    return cell;
}

void BudgetFilterPeriodViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                        const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || path.row >= static_cast<int64_t>(dataArray_.size())) {
        return;
    }
    // Must come before the reload, because the cells compare their period with period_ to decide
    // who gets the mark.
    period_ = dataArray_[static_cast<size_t>(path.row)];
    std::vector<ui::IndexPath> reload = {path};
    // The previously marked row is redrawn too. It is skipped when it is the tapped row, which
    // would put one path in the list twice, or when it lies past the end.
    if (selectedIndexPath_ && *selectedIndexPath_ != path &&
        selectedIndexPath_->row < static_cast<int64_t>(dataArray_.size())) {
        reload.push_back(*selectedIndexPath_);
    }
    table.reloadRowsAtIndexPaths(reload, ui::TableViewRowAnimation::None);
    if (periodChanged_) {
        // Called through a copy, so the callable survives even if the handler replaces
        // periodChanged_ while it runs.
        auto handler = periodChanged_;
        // The flag is true for a row picked in this list and false for a period returned by the
        // settings screen.
        handler(period_, true);
    }
    closeButtonTap();
}

// Notes where a drag begins; its end is compared with this point to find the direction.
void BudgetFilterPeriodViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    lastContentOffset_ = scrollView.contentOffset();
}

void BudgetFilterPeriodViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    const fnd::Point offset = scrollView.contentOffset();
    // A drag that ends where it began has no direction and extends nothing.
    if (offset == lastContentOffset_) {
        return;
    }
    const double before = lastContentOffset_.y;
    lastContentOffset_ = offset;
    auto table = tableView();
    if (!table) {
        return;
    }
    const auto visible = table->indexPathsForVisibleRows();
    if (visible.empty()) {
        return;
    }
    // Smallest and largest rows are searched for, so the result does not depend on the order in
    // which the table reports its visible rows.
    int64_t first = visible.front().row;
    int64_t last = first;
    for (const auto& path : visible) {
        first = std::min(first, path.row);
        last = std::max(last, path.row);
    }
    const auto count = static_cast<int64_t>(dataArray_.size());
    // Near the end means one of the last two rows: with 20 rows, row 18 or 19 must be visible. At
    // the top the first three rows, 0 to 2, count.
    if (offset.y > before && last > count - 3) {
        addPeriodToEnd();
    } else if (offset.y < before && first <= 2) {
        addPeriodToBegin();
    }
}

// MARK: - the settings screen

void BudgetFilterPeriodViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                       const std::shared_ptr<ui::Object>& sender) {
    // The base class sees every segue; the code after the identifier check concerns the settings
    // screen alone.
    ViewController::prepareForSegue(segue, sender);
    if (segue.identifier() != kSettingsSegue) {
        return;
    }
    auto settings = std::dynamic_pointer_cast<BudgetSettingsFilterPeriodViewController>(
        segue.destinationViewController());
    if (!settings) {
        return;
    }
    // The settings screen starts from the current choice, so the user adjusts that period instead
    // of an empty one.
    settings->setPeriod(period_);
    // The transaction-list period is stored by this screen; the budget period stays as it is.
    settings->setSavesToSettings(!showOnBalance_);
    std::weak_ptr<BudgetFilterPeriodViewController> weak = self<BudgetFilterPeriodViewController>();
    // A weak capture, so a settings screen that outlives this one does not keep it alive; its
    // result is then dropped.
    settings->setReturnValueHandler([weak](const BudgetPeriod& period) {
        if (auto screen = weak.lock()) {
            screen->settingsReturned(period);
        }
    });
}

// Stores the period in one of two places: the transaction-list settings when showOnBalance_ is
// set, otherwise the period's own saved settings. Without an open profile the first case stores
// nothing, yet the screen and its listener still take the new period.
void BudgetFilterPeriodViewController::settingsReturned(const BudgetPeriod& period) {
    period_ = period;
    if (showOnBalance_) {
        if (auto settings = openSettings()) {
            settings->setTransactionFiltrPeriod(period_.periodicityType());
            settings->setTransactionPeriodBeginDate(period_.startDate());
            settings->setTransactionPeriodEndDate(period_.endDate());
        }
    } else {
        period_.saveToSettings();
    }
    if (periodChanged_) {
        auto handler = periodChanged_;
        handler(period_, false);
    }
    // The new period can have another length, so the list is rebuilt around it. Unlike a row pick,
    // this path leaves the screen open.
    loadData();
}

}  // namespace orv
