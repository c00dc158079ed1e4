/*
 * Draws the view model's rows in a single table and keeps that table in step as pages arrive and
 * entries leave. The model announces a change either as a whole, which reloads, or as row indexes,
 * which are sorted into inserts, deletes and reloads by comparing the table's count with the
 * model's. The model must therefore have changed its own state before it calls here. Cells are
 * chosen by the type of the row model, not by position, and taps go back to the model. The view
 * model has to be set before the view loads, because viewDidLoad is where it is connected and
 * started.
 */
#include "app/features/banking/matching/OVOBDuplicateTransactionsViewController.h"

#include <algorithm>

#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/OVBillsTableCellViewModel.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

constexpr const char* kEntryReuse = "Entry";
constexpr const char* kLoadingReuse = "Loading";
constexpr const char* kNextReuse = "Next";
// The spinner of the loading row, found again on a reused cell.
constexpr int64_t kSpinnerTag = 0x5d01;

}  // namespace

// The lambdas run later, when a screen loads its view or the registry is asked for the class; this
// call only stores them.
void OVOBDuplicateTransactionsViewController::registerLayout() {
    ui::Layouts::add(kLayoutName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVOBDuplicateTransactionsViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto table = context.make<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
        table->setAccessibilityIdentifier("duplicates.list");
        root->addSubview(table);
        // Without an owner of this class the views are still built, but no outlet, data source or
        // delegate is connected.
        if (owner) {
            // The outlet is weak; the table is kept alive by the root view it was added to.
            owner->tableView = table;
            // The layout's connections: the screen answers the table.
            const auto self = owner->self<OVOBDuplicateTransactionsViewController>();
            table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
            table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
            owner->setView(root);
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(kClassName,
                            [] { return ui::create<OVOBDuplicateTransactionsViewController>(); });
}

std::shared_ptr<OVOBDuplicateTransactionsViewController>
OVOBDuplicateTransactionsViewController::instantiate() {
    // A registry that returns nothing, or a controller of another class, makes the cast null, and
    // the screen is then created directly. The caller gets a screen either way.
    auto screen = std::dynamic_pointer_cast<OVOBDuplicateTransactionsViewController>(
        ControllerRegistry::instantiate(kClassName));
    return screen ? screen : ui::create<OVOBDuplicateTransactionsViewController>();
}

void OVOBDuplicateTransactionsViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    if (auto table = tableView.lock()) {
        table->setRowHeight(BillsTableViewCell::kRowHeight);
        table->setBackgroundColor(cg::Color::clear());
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        // The three reuse names are registered before applyTheme() reloads the table, since
        // tableViewCellForRowAtIndexPath dequeues by them.
        table->registerCellLayout(BillsTableViewCell::kClassName, kEntryReuse);
        table->registerCellClass<ui::TableViewCell>(kLoadingReuse);
        table->registerCellClass<ui::TableViewCell>(kNextReuse);
    }
    applyTheme();
    if (viewModel_) {
        // The delegate goes in before start(): loading the first page announces the spinner row at
        // once, and that call would find no screen otherwise.
        viewModel_->setViewDelegate(
            std::static_pointer_cast<OVOBDuplicateTransactionsViewModelViewDelegate>(
                self<OVOBDuplicateTransactionsViewController>()));
        viewModel_->start();
    }
}

// The next-page title and the empty text are looked up while the table asks for its rows, so a
// reload is enough to bring them into the current language.
void OVOBDuplicateTransactionsViewController::relabel() {
    setTitle(LocalizationServiceFacade::localizedStringForKey("DuplicateTransactionsTitle"));
    if (auto table = tableView.lock()) {
        table->reloadData();
    }
}

// Cells and the empty label read the tint when they are configured, so visible ones take a new
// theme only through a reload.
void OVOBDuplicateTransactionsViewController::applyTheme() {
    BaseScreen::applyTheme();
    if (auto table = tableView.lock()) {
        table->reloadData();
    }
}

// MARK: Updates

void OVOBDuplicateTransactionsViewController::baseViewModelUIDelegateShowAlert(
    const std::shared_ptr<OVAlertModel>& alert) {
    if (alert) {
        UIViewControllerOVAlertModel::presentAlert(*this, alert);
    }
}

// The reload makes the table ask for its row count again, and that answer also shows or hides the
// empty text.
void OVOBDuplicateTransactionsViewController::baseViewModelUIDelegateUpdateTable() {
    if (auto table = tableView.lock()) {
        table->reloadData();
    }
}

// Works out what each index means from two counts: the rows the table still holds and the rows the
// model has now. The indexes alone do not say whether a row is new, gone or changed.
void OVOBDuplicateTransactionsViewController::baseViewModelUIDelegateUpdateTableRows(
    const std::vector<int64_t>& rows) {
    auto table = tableView.lock();
    if (!table || rows.empty() || !viewModel_) {
        return;
    }
    // The count the table holds now (it asks again first when a reload is pending).
    shownRows_ = table->numberOfRowsInSection(0);
    const int64_t before = shownRows_;
    const int64_t now = viewModel_->numberOfRowsInSection(0);
    // Repeated indexes are dropped because each would be counted again below: {5, 5} on a table of
    // 5 rows would look like two inserts and spoil the comparison with the model's count.
    std::vector<int64_t> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<ui::IndexPath> inserted, deleted, reloaded;
    // A first page of 20 entries with no further page: the table holds 1 row (the spinner), the
    // model 20, and rows 0 to 19 are named. Row 0 is reloaded from spinner to entry, rows 1 to 19
    // are inserted, and 1 + 19 = 20. Removing entry 3 from 21 rows: the model has 20, so row 3 is
    // a delete, and 21 - 1 = 20. With equal counts, as when the next-page row turns into the
    // spinner, the row is reloaded.
    for (const int64_t row : sorted) {
        if (row < 0) {
            continue;
        }
        const ui::IndexPath path{0, row};
        if (row >= before) {
            inserted.push_back(path);
        } else if (now < before) {
            deleted.push_back(path);
        } else {
            reloaded.push_back(path);
        }
    }
    // A batch that would not leave the table at the model's count (an index set that does not
    // describe the change) is replaced by a reload.
    const int64_t after = before + int64_t(inserted.size()) - int64_t(deleted.size());
    // For example, rows {3, 4} named while the count fell only from 21 to 20 would give two
    // deletes and 19 rows, so the table is reloaded instead.
    if (after != now) {
        table->reloadData();
        return;
    }
    table->performBatchUpdates(
        [&] {
            if (!deleted.empty()) {
                table->deleteRowsAtIndexPaths(deleted, ui::TableViewRowAnimation::Fade);
            }
            if (!inserted.empty()) {
                table->insertRowsAtIndexPaths(inserted, ui::TableViewRowAnimation::Fade);
            }
            if (!reloaded.empty()) {
                table->reloadRowsAtIndexPaths(reloaded, ui::TableViewRowAnimation::Fade);
            }
        },
        {});
    shownRows_ = now;
    if (!deleted.empty()) {
        // Rows below a deleted one keep their cells: their identifiers follow the new index.
        for (const auto& cell : table->visibleCells()) {
            const auto path = table->indexPathForCell(*cell);
            // Only entry rows carry a numbered identifier; the spinner and next-page cells keep
            // their fixed ones. A cell without an index path is no longer a row and is passed
            // over.
            if (path && dynamic_cast<BillsTableViewCell*>(cell.get())) {
                cell->setAccessibilityIdentifier(kRowIdentifierPrefix + std::to_string(path->row));
            }
        }
    }
    showEmptyTextIfNeeded(now);
}

// Takes the total row count, so a spinner or next-page row is enough to hide the text: it never
// appears beside a page that is still loading.
void OVOBDuplicateTransactionsViewController::showEmptyTextIfNeeded(int64_t rows) {
    auto table = tableView.lock();
    if (!table) {
        return;
    }
    if (rows > 0) {
        UIViewActivity::hideEmptyLabel(*table);
        return;
    }
    auto label = UIViewActivity::emptyLabel(*table);
    label->setText(LocalizationServiceFacade::localizedStringForKey("NoTransactionsTitle"));
    // Without a tint the label keeps the colour it has.
    if (const auto tint = AppearanceView::tintColor()) {
        label->setTextColor(tint->colorWithAlphaComponent(kEmptyTextAlpha));
    }
    UIViewActivity::showEmptyLabelOnTop(*table);
}

// MARK: Table

int64_t OVOBDuplicateTransactionsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return viewModel_ ? viewModel_->numberOfSections() : 0;
}

// Answering the count has a side effect: for section 0 it also stores the count and updates the
// empty text. Reloads from anywhere in this class rely on that and do not touch the label
// themselves.
int64_t OVOBDuplicateTransactionsViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                                int64_t section) {
    const int64_t rows = viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
    if (section == 0) {
        shownRows_ = rows;
        // The empty text only once the model has started (its list exists).
        if (viewModel_ && viewModel_->dataArray()) {
            showEmptyTextIfNeeded(rows);
        }
    }
    return rows;
}

ui::TableViewCellPtr OVOBDuplicateTransactionsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // Null when there is no view model or the index lies outside its rows; the casts below then
    // all fail and the plain cell at the end is returned.
    const auto model = viewModel_ ? viewModel_->viewModelForRowAtIndexPath(indexPath) : nullptr;
    const auto tint = AppearanceView::tintColor();
    if (const auto row = std::dynamic_pointer_cast<OVBillsTableCellViewModel>(model)) {
        auto cell = table.dequeueReusableCellWithIdentifier(kEntryReuse, indexPath);
        if (auto* bills = dynamic_cast<BillsTableViewCell*>(cell.get())) {
            // A reused cell may have served another row, so its settings, identifier and
            // separators are written every time rather than only on creation.
            bills->setDisabledSwipe(true);
            // Goes with the column width the view model measures, which allows for the decimals.
            bills->setAlwaysDisplayDecimalFractionPart(true);
            bills->setSelectCategoryMode(false);
            bills->configureForViewModel(*row);
            bills->setAccessibilityIdentifier(kRowIdentifierPrefix + std::to_string(indexPath.row));
            // A line above every entry but the first, none below.
            if (indexPath.row == 0) {
                UITableViewCellExtensions::removeCenterTopSeparator(*bills);
            } else {
                UITableViewCellExtensions::addCenterTopSeparator(*bills);
            }
            UITableViewCellExtensions::removeCenterBottomSeparator(*bills);
            return cell;
        }
    }
    if (std::dynamic_pointer_cast<OVActivityCellViewModel>(model)) {
        auto cell = table.dequeueReusableCellWithIdentifier(kLoadingReuse, indexPath);
        cell->setBackgroundColor(cg::Color::clear());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setAccessibilityIdentifier(kLoadingIdentifier);
        // A reused loading cell already contains its spinner. Finding it by tag keeps a second one
        // from being stacked on top.
        auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(
            cell->contentView()->viewWithTag(kSpinnerTag));
        if (!spinner) {
            spinner = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Medium);
            spinner->setTag(kSpinnerTag);
            cell->contentView()->addSubview(spinner);
        }
        // Centres the spinner: in a content view 320 wide, a spinner 20 wide starts at (320 - 20)
        // / 2 = 150. The vertical position uses the fixed row height given to the table in
        // viewDidLoad, not the cell's current bounds.
        const fnd::Rect bounds = cell->contentView()->bounds();
        const fnd::Size size = spinner->intrinsicContentSize();
        spinner->setFrame(fnd::Rect((bounds.width() - size.width) / 2,
                                    (BillsTableViewCell::kRowHeight - size.height) / 2, size.width,
                                    size.height));
        // Flexible side margins keep it centred if the cell's width changes after this.
        spinner->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                     ui::Autoresizing::FlexibleRightMargin);
        spinner->setColor(tint);
        // Started on every pass, so a reused cell does not depend on the state its spinner was
        // left in.
        spinner->startAnimating();
        return cell;
    }
    if (const auto row = std::dynamic_pointer_cast<OVCellViewModel>(model)) {
        auto cell = table.dequeueReusableCellWithIdentifier(kNextReuse, indexPath);
        cell->setBackgroundColor(cg::Color::clear());
        cell->setAccessibilityIdentifier(kNextIdentifier);
        cell->textLabel()->setText(row->title());
        cell->textLabel()->setTextAlignment(fnd::TextAlignment::Center);
        if (tint) {
            cell->textLabel()->setTextColor(*tint);
        }
        return cell;
    }
    // Not a row of the model (asked past its end while a batch runs).
    return table.dequeueReusableCellWithIdentifier(kNextReuse, indexPath);
}

void OVOBDuplicateTransactionsViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // The highlight is cleared for every tapped row, including ones the model ignores, such as the
    // spinner.
    table.deselectRowAtIndexPath(indexPath, true);
    if (viewModel_) {
        viewModel_->didSelectRowAtIndexPath(indexPath);
    }
}

}  // namespace orv
