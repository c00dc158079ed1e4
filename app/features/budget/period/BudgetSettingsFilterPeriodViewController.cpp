/*
 * Runs the screen on which a budget's periodicity and begin date are chosen, shown full screen or
 * in a popover. Table callbacks edit the screen's own period: a new begin date only updates the
 * range row, while a new periodicity recomputes the period and closes the screen on the next
 * main-queue turn. The changed flag links editing to closing, where it decides between saving and
 * reporting the period and merely reporting the close. The picker flag feeds the row count, the
 * row positions and the preferred size, so all three must be refreshed together when it flips.
 */
#include "app/features/budget/period/BudgetSettingsFilterPeriodViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/Periodicity.h"
#include "app/features/budget/period/BudgetPeriodRows.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace orv {

namespace {

// The localised name of a periodicity type (half a year shows the month's).
std::string periodicityName(int64_t type) {
    return Periodicity::convertPeriodicityTypeToString(type == 7 ? 4 : type);
}

// The theme's tint is optional, while the code below needs a definite colour, so black stands in
// when there is none.
cg::Color settingsTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

// The screen's interface: the table filling its view.
struct BudgetSettingsFilterPeriodLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto screen = context.ownerAs<BudgetSettingsFilterPeriodViewController>();
        // The frame is only a starting size; the table's flexible width and height let it follow
        // the root when the root is resized.
        auto root = context.make<ui::View>(
            fnd::Rect(0, 0, BudgetSettingsFilterPeriodViewController::kPreferredWidth, 360));
        auto table = context.make<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
        table->setBackgroundColor(cg::Color::clear());
        table->setAccessibilityIdentifier("budgetPeriod.table");
        root->addSubview(table);
        if (screen) {
            screen->setView(root);
            // The screen keeps only a weak link to the table, so tableView() can return null and
            // its callers have to check.
            screen->tableView_ = table;
        }
        return {root};
    }
};

// Both items are created here and not in viewDidLoad because setPeriod writes to the custom
// navigation item without a null check and may be called before the view is loaded.
BudgetSettingsFilterPeriodViewController::BudgetSettingsFilterPeriodViewController()
    : ViewController(kClassName) {
    customNavigationItem_ = std::make_shared<ui::NavigationItem>();
    doneBarButtonItem_ = ui::BarButtonItem::itemWithTitle(localizedText("DoneButtonTitle"),
                                                          ui::BarButtonItemStyle::Done);
    doneBarButtonItem_->setAccessibilityIdentifier("budgetPeriod.done");
}

void BudgetSettingsFilterPeriodViewController::registerLayout() {
    // The name has to be the one the constructor passes to the base class, since it ties the
    // screen to this builder.
    ui::Layouts::add(kClassName, &BudgetSettingsFilterPeriodLayout::build);
}

// Prefers the titles stored on the table, so that cells and selection map rows through the same
// list. Before viewDidLoad has stored one, or with no table, the standard titles are used. Only
// the first section counts.
std::vector<std::string> BudgetSettingsFilterPeriodViewController::titles() const {
    auto table = tableView();
    if (!table) {
        return BudgetPeriodRows::periodicityTitles();
    }
    const auto& cells = UITableViewOVReusableCell::cellArray(*table);
    return cells.empty() ? BudgetPeriodRows::periodicityTitles() : cells.front();
}

void BudgetSettingsFilterPeriodViewController::setPeriod(const BudgetPeriod& period) {
    // The caller's period stays the caller's: this screen edits its own.
    BudgetPeriod copy = period;
    // The end date is read from a second copy, so whatever that call does to its object never
    // reaches the caller's period.
    BudgetPeriod source = period;
    copy.setPeriodicityType(period.periodicityType());
    copy.setStartDate(period.startDate());
    copy.setEndDate(source.endDate());
    // Assigned only after everything has been read, which lets viewDidLoad and the row selection
    // pass period_ itself as the argument.
    period_ = copy;
    // The periodicity's localised name.
    const std::string title = periodicityName(period_.periodicityType());
    customNavigationItem_->setTitle(title);
    navigationItem()->setTitle(title);
}

// MARK: - life cycle

void BudgetSettingsFilterPeriodViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    UIViewControllerOrvane::addThemeTarget(*this);
    std::weak_ptr<BudgetSettingsFilterPeriodViewController> weak =
        self<BudgetSettingsFilterPeriodViewController>();
    doneBarButtonItem_->setTitle(localizedText("DoneButtonTitle"));
    // The screen owns the button and the button owns this action, so a strong capture would keep
    // both alive for good.
    doneBarButtonItem_->setAction([weak](ui::BarButtonItem&) {
        if (auto screen = weak.lock()) {
            screen->doneButtonTap();
        }
    });
    const bool pad = ui::Environment::current().isPad();
    auto table = tableView();
    if (table) {
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        BudgetPeriodRows::registerCells(*table);
        // The outer list has one entry per section and the inner one holds that section's titles.
        // numberOfSectionsInTableView returns the size of the outer list, so it is stored before
        // the data source is attached.
        UITableViewOVReusableCell::setCellArray(*table, {BudgetPeriodRows::periodicityTitles()});
        // Its 10 points of height are the final 10 in updatePrefferedContentType; change the two
        // together.
        auto header = ui::create<ui::View>(fnd::Rect(0, 0, 320, 10));
        header->setBackgroundColor(cg::Color::clear());
        table->setTableHeaderView(header);
        table->setDataSource(weak);
        table->setDelegate(weak);
    }
    if (!pad) {
        view()->setBackgroundColor(UIColorOrvane::viewControllerBackgroundColor());
    }
    // Applies the current period again so that the navigation item gets its title even if nobody
    // called setPeriod before loading.
    setPeriod(period_);
    navigationItem()->setRightBarButtonItem(doneBarButtonItem_);
    // On a pad, Close on the left replaces the Done button set just above. It runs the same
    // doneButtonTap, so closing there still saves a change.
    if (pad) {
        auto close = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"),
                                                      ui::BarButtonItemStyle::Plain);
        close->setAccessibilityIdentifier("budgetPeriod.close");
        close->setAction([weak](ui::BarButtonItem&) {
            if (auto screen = weak.lock()) {
                screen->doneButtonTap();
            }
        });
        navigationItem()->setRightBarButtonItem(nullptr);
        navigationItem()->setLeftBarButtonItem(close);
        if (auto navigation = navigationController()) {
            // Hidden at first, as in a popover; viewDidLayoutSubviews shows the bar again when the
            // view turns out much taller than the popover would be.
            navigation->setNavigationBarHidden(true, false);
            if (navigation->presentingViewController()) {
                navigation->view()->setBackgroundColor(UIColorOrvane::popoverColor());
            }
        }
    }
    styleNavigationBar();
    if (auto navigation = navigationController()) {
        if (auto popover = navigation->popoverPresentationController()) {
            popover->setDelegate(weak);
        }
    }
    updatePrefferedContentType();
}

void BudgetSettingsFilterPeriodViewController::styleNavigationBar() {
    auto navigation = navigationController();
    if (!navigation || !navigation->navigationBar()) {
        return;
    }
    navigation->navigationBar()->setTintColor(settingsTint());
    navigation->navigationBar()->setShadowImage(UIImageOrvane::barShadowImage());
}

void BudgetSettingsFilterPeriodViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto navigation = navigationController();
    if (!ui::Environment::current().isPad() || !navigation) {
        return;
    }
    // More than 50 points beyond the preferred height means the screen is not shown at popover
    // size and needs its bar. With a preferred height of 400, a view of 450 keeps the bar hidden
    // and one of 451 shows it.
    const bool tall = view()->bounds().size.height > navigation->preferredContentSize().height + 50;
    navigation->setNavigationBarHidden(!tall, false);
}

void BudgetSettingsFilterPeriodViewController::updatePrefferedContentType() {
    const double form = UITableViewOVReusableCell::defaultRowHeight();
    // Six periodicity rows and the range row, the picker when it is open, and the table header.
    // With a row height of 44 and the picker closed this gives 44 * 7 + 10 = 318.
    const double height =
        form * (6 + 1) + (isPickerOpened_ ? BudgetPeriodRows::kPickerRowHeight : 0) + 10;
    const fnd::Size size(kPreferredWidth, height);
    setPreferredContentSize(size);
    if (auto navigation = navigationController()) {
        // The navigation controller needs the size too: it is the presented controller, and
        // viewDidLayoutSubviews compares the view's height with its value.
        navigation->setPreferredContentSize(size);
    }
}

void BudgetSettingsFilterPeriodViewController::applyTheme() {
    ViewController::applyTheme();
    if (auto table = tableView()) {
        table->reloadData();
    }
    styleNavigationBar();
    doneBarButtonItem_->setTintColor(settingsTint());
}

// MARK: - closing

void BudgetSettingsFilterPeriodViewController::prepereClose() {
    // The flag is not cleared here, so another call after a change saves and reports again. With a
    // change, the return handler runs and the close handler is skipped in this method.
    if (changed_) {
        if (savesToSettings_) {
            period_.saveToSettings();
        }
        if (returnValueHandler_) {
            // Calling a local copy keeps the function alive if the handler replaces or clears the
            // stored one while it runs.
            auto handler = returnValueHandler_;
            handler(period_);
        }
        return;
    }
    if (closeHandler_) {
        auto handler = closeHandler_;
        handler();
    }
}

void BudgetSettingsFilterPeriodViewController::doneButtonTap() {
    prepereClose();
    dismiss();
}

// Leaves without saving and without calling either handler, whatever has been changed.
void BudgetSettingsFilterPeriodViewController::cancelButtonTap() {
    dismiss();
}

// MARK: - table

int64_t BudgetSettingsFilterPeriodViewController::numberOfSectionsInTableView(
    ui::TableView& table) {
    return static_cast<int64_t>(UITableViewOVReusableCell::cellArray(table).size());
}

int64_t BudgetSettingsFilterPeriodViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                                 int64_t) {
    // Must agree with the row that toggleDatePicker inserts or deletes: 7 rows with the picker
    // closed, 8 with it open.
    return 6 + 1 + (isPickerOpened_ ? 1 : 0);
}

std::optional<double> BudgetSettingsFilterPeriodViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    return BudgetPeriodRows::heightForRow(path.row, isPickerOpened_);
}

ui::TableViewCellPtr BudgetSettingsFilterPeriodViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    std::weak_ptr<BudgetSettingsFilterPeriodViewController> weak =
        self<BudgetSettingsFilterPeriodViewController>();
    BudgetPeriodRows::Actions actions;
    // The actions are handed over to the cell code, so they hold the screen weakly and do nothing
    // once it has gone.
    actions.toggleDatePicker = [weak] {
        if (auto screen = weak.lock()) {
            screen->toggleDatePicker();
        }
    };
    actions.pickStartDate = [weak](fnd::Date start) {
        if (auto screen = weak.lock()) {
            screen->pickStartDate(start);
        }
    };
    const auto list = titles();
    auto cell = BudgetPeriodRows::cellForRow(table, path.row, isPickerOpened_, period_, list,
                                             actions, false);
    if (auto type = BudgetPeriodRows::typeForRow(list, path.row, isPickerOpened_);
        type && *type == period_.periodicityType()) {
        // Remembers where the current periodicity was last drawn, so that choosing another one can
        // redraw this row as well.
        selectedIndexPath_ = path;
    }
    if (cell && ui::Environment::current().isPad() &&
        table.style() == ui::TableViewStyle::Grouped) {
        cell->setBackgroundColor(cg::Color::clear());
    }
    return cell;
}

void BudgetSettingsFilterPeriodViewController::toggleDatePicker() {
    auto table = tableView();
    // Type 1 gets no begin-date picker, so the tap is ignored for it, as it is while there is no
    // table.
    if (!table || period_.periodicityType() == 1) {
        return;
    }
    const ui::IndexPath pickerRow = ui::IndexPath::forRow(1, 0);
    table->performBatchUpdates([&] {
        if (isPickerOpened_) {
            table->deleteRowsAtIndexPaths({pickerRow}, ui::TableViewRowAnimation::Fade);
        } else {
            table->insertRowsAtIndexPaths({pickerRow}, ui::TableViewRowAnimation::Fade);
        }
        // Flipped inside the batch: the table compares its row count before and after the updates,
        // and 7 plus one inserted row must be answered with 8. Flipping it outside would make the
        // counts disagree.
        isPickerOpened_ = !isPickerOpened_;
    });
    table->setScrollEnabled(!isPickerOpened_);
    // Comes after the flip, because the wanted height includes the picker only while the flag is
    // set.
    updatePrefferedContentType();
}

void BudgetSettingsFilterPeriodViewController::pickStartDate(fnd::Date start) {
    // Only marks the change. The new date reaches the settings and the handler when prepereClose
    // runs, and the screen stays open for further picks.
    changed_ = true;
    period_.setStartDate(start);
    if (auto table = tableView()) {
        table->performBatchUpdates([&] {
            // Row 0 shows the date range. Reloading it alone leaves the picker row in place while
            // it is being used.
            table->reloadRowsAtIndexPaths({ui::IndexPath::forRow(0, 0)},
                                          ui::TableViewRowAnimation::Fade);
        });
    }
}

void BudgetSettingsFilterPeriodViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    const auto type = BudgetPeriodRows::typeForRow(titles(), path.row, isPickerOpened_);
    // A row without a periodicity type, such as the picker, ends here and does not count as a
    // change.
    if (!type) {
        return;
    }
    // Set before the comparison, so tapping the current periodicity also counts as a choice: the
    // screen stays open, but a later Done saves and reports the period.
    changed_ = true;
    if (*type == period_.periodicityType()) {
        return;
    }
    period_.configurePeriodForType(static_cast<int32_t>(*type));
    // Passes the period through setPeriod again so that both navigation items take the new
    // periodicity's name.
    setPeriod(period_);
    // The tapped row gets its new look and row 0 its new dates. The previously selected row is
    // added only when it differs, so no path is listed twice.
    std::vector<ui::IndexPath> reload = {path, ui::IndexPath::forRow(0, 0)};
    if (selectedIndexPath_ && *selectedIndexPath_ != path) {
        reload.push_back(*selectedIndexPath_);
    }
    table.reloadRowsAtIndexPaths(reload, ui::TableViewRowAnimation::None);
    std::weak_ptr<BudgetSettingsFilterPeriodViewController> weak =
        self<BudgetSettingsFilterPeriodViewController>();
    // Closes on the next turn, once the rows show the new choice.
    fnd::DispatchQueue::main().async([weak] {
        // The screen may have been released between queuing the block and running it.
        if (auto screen = weak.lock()) {
            screen->doneButtonTap();
        }
    });
}

// MARK: - popover

std::optional<ui::ModalPresentationStyle>
BudgetSettingsFilterPeriodViewController::adaptivePresentationStyleForPresentationController(
    ui::PresentationController&) {
    // Where the popover has to adapt, it becomes a full-screen presentation; the next method then
    // adjusts the bar and the background to that style.
    return ui::ModalPresentationStyle::FullScreen;
}

void BudgetSettingsFilterPeriodViewController::presentationControllerWillPresentWithAdaptiveStyle(
    ui::PresentationController& controller, ui::ModalPresentationStyle style,
    const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(controller.presentedViewController());
    // Only a popover that presents a navigation controller has a bar to adjust; any other
    // presentation is left as it is.
    if (!dynamic_cast<ui::PopoverPresentationController*>(&controller) || !navigation) {
        return;
    }
    const bool fullScreen = style == ui::ModalPresentationStyle::FullScreen;
    // Full screen leaves no outside area to tap, so the bar with its buttons must be visible; the
    // popover hides it.
    navigation->setNavigationBarHidden(!fullScreen, false);
    if (fullScreen) {
        styleNavigationBar();
    }
    std::weak_ptr<ui::NavigationController> weakNavigation = navigation;
    // One closure serves both the animated and the immediate path, and its weak reference allows
    // for a controller that has gone before the transition runs it.
    const auto background = [weakNavigation, fullScreen] {
        if (auto presented = weakNavigation.lock()) {
            presented->view()->setBackgroundColor(
                fullScreen ? UIColorOrvane::viewControllerBackgroundColor()
                           : std::optional<cg::Color>(cg::Color::clear()));
        }
    };
    // With no coordinator, or when it does not accept the animation, the background is set at
    // once, so the colour is applied either way.
    if (!coordinator ||
        !coordinator->animateAlongsideTransition(
            [background](const ui::TransitionCoordinator&) { background(); }, nullptr)) {
        background();
    }
}

bool BudgetSettingsFilterPeriodViewController::popoverPresentationControllerShouldDismissPopover(
    ui::PopoverPresentationController&) {
    // Without a change, prepereClose already calls the close handler, the lines below call it
    // again and the did-dismiss callback makes a third call. After a change, the return handler
    // runs once here and the close handler twice in all.
    prepereClose();
    if (closeHandler_) {
        auto handler = closeHandler_;
        handler();
    }
    return true;
}

void BudgetSettingsFilterPeriodViewController::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController&) {
    // Reports the close only. Saving belongs to the should-dismiss step, which comes before the
    // popover disappears.
    if (closeHandler_) {
        auto handler = closeHandler_;
        handler();
    }
}

}  // namespace orv
