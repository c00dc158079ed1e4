// The plan table of the category open in the category container: the rollover carried in, one
// row per repetition of each plan line that falls into the period (latest first), the button
// that plans a category without plan, and the row that opens its transactions. A plan row swipes
// open to delete the plan of its period, or from its period on.
#include <algorithm>
#include <cmath>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Money.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/RoundingMethods.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/BudgetPlanTableViewCell.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableView.h"

namespace orv {

namespace {

// These identifiers are the table's row kinds. The same strings are registered with the table,
// stored in its cell array, and compared when a cell is built or tapped, so a new kind of row has
// to be handled in each of those places.
constexpr const char* kRolloverRow = "rolloverSumCell";
constexpr const char* kPlanRow = "periodPlanSumCell";
constexpr const char* kPlannedRow = "plannedCell";
constexpr const char* kTransactionsRow = "transactionsCell";
constexpr double kFirstHeaderHeight = 3;
constexpr double kOtherHeightsOfPlanTable = 0.01;

std::string planAmountText(double amount, const std::shared_ptr<Currency>& currency) {
    return RoundingMethods::bankingRoundingString(
        amount, currency.get(), AppWideSettings::alwaysDisplayDecimalFractionPartOnBudget());
}

// Asks the cell array, which describes the rows the table has at present, and not the open record,
// whose rollover may have changed since. Callers use the answer to shift between table rows and
// positions in planItemArray_.
bool holdsRolloverRow(ui::TableView& table) {
    const auto& form = UITableViewOVReusableCell::cellArray(table);
    for (const auto& section : form) {
        if (std::find(section.begin(), section.end(), kRolloverRow) != section.end()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// MARK: - rows

void BaseMainBudgetViewController::registerTableViewCell() {
    auto table = categoryTableView();
    if (!table) {
        return;
    }
    table->registerCellLayout(ButtonCell::kClassName, kPlannedRow);
    table->registerCellLayout(TitleTextCell::kClassName, kRolloverRow);
    table->registerCellLayout(BudgetPlanTableViewCell::kClassName, kPlanRow);
    table->registerCellClass<BaseTableCell>(kTransactionsRow);
    // The table starts with an empty form, so numberOfSectionsInTableView answers 0 until
    // configureTableViewDataSource stores the first rows. It is set before the data source is
    // attached.
    UITableViewOVReusableCell::setCellArray(*table, {});
    auto me = self<BaseMainBudgetViewController>();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
}

// The record comes from the category container, so the rows follow whatever
// setBudgetCategoryProperty last gave it. Without a container the result is null, which callers
// treat as having no category.
std::shared_ptr<BudgetInfo> BaseMainBudgetViewController::openPlanRecord() const {
    auto container = categoryContainer();
    return container ? container->budgetInfo() : nullptr;
}

void BaseMainBudgetViewController::changePlanItem() {
    auto record = openPlanRecord();
    auto category = record ? record->category() : nullptr;
    auto plans = planItemLogic();
    // Without a category, plan logic or start date the old rows are dropped, so that plans of a
    // previously open category do not stay in the table.
    if (!category || !plans || !period_ || !period_->startDate()) {
        planItemArray_.clear();
        return;
    }
    const auto end = period_->endDate();
    // Both bounds are widened to whole days. A period without an end date covers its start day: a
    // start of 10 March at 15:00 gives a range from the beginning to the end of 10 March.
    const fnd::Date from =
        OVDateBounds::toGlobalTime(OVDateBounds::startOfDay(*period_->startDate()));
    const fnd::Date to =
        OVDateBounds::toGlobalTime(OVDateBounds::endOfDay(end ? *end : *period_->startDate()));
    planItemArray_ = plans->changePlanItemArray(category, from, to);
}

// Lists the rows in the order other methods rely on: rollover first if there is one, then one row
// for each plan item, and the transactions row last. With a rollover and two plan items that makes
// four rows; with neither, it is the planning button and the transactions row.
std::vector<std::string> BaseMainBudgetViewController::firstSectionShowArray() const {
    std::vector<std::string> rows;
    auto record = openPlanRecord();
    auto category = record ? record->category() : nullptr;
    // The rollover row needs both the category's rollover setting and an amount that is not zero
    // as Money, so an amount of zero takes up no row.
    if (category && category->rollover() && !Money(record->rolloverSum()).isZero()) {
        rows.emplace_back(kRolloverRow);
    }
    for (size_t i = 0; i < planItemArray_.size(); ++i) {
        rows.emplace_back(kPlanRow);
    }
    // The planning button appears when nothing precedes it. A rollover row alone is enough to
    // leave it out.
    if (rows.empty()) {
        rows.emplace_back(kPlannedRow);
    }
    rows.emplace_back(kTransactionsRow);
    return rows;
}

void BaseMainBudgetViewController::configureTableViewDataSource(bool) {
    auto table = categoryTableView();
    if (!table || !isViewLoaded()) {
        return;
    }
    // The plan items are loaded first because the row list is counted from them, and the row list
    // is stored before reloadData because the table then asks this class for its rows. The swiped
    // paths are forgotten, as they refer to positions in the old rows.
    changePlanItem();
    UITableViewOVReusableCell::setCellArray(*table, {firstSectionShowArray()});
    swipedCellIndexPaths_.clear();
    table->reloadData();
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
}

std::shared_ptr<PlanItem> BaseMainBudgetViewController::planItemAtIndexPath(
    const ui::IndexPath& path) {
    auto table = categoryTableView();
    int64_t index = path.row;
    // With a rollover row on top, table row 1 is plan item 0, and the rollover row itself becomes
    // -1 and gives null. With two plan items the transactions row is row 3, which becomes 2 and is
    // rejected as past the end.
    if (table && holdsRolloverRow(*table)) {
        index -= 1;
    }
    if (index < 0 || static_cast<size_t>(index) >= planItemArray_.size()) {
        return nullptr;
    }
    return planItemArray_[static_cast<size_t>(index)];
}

std::optional<ui::IndexPath> BaseMainBudgetViewController::indexPathForPlanRow(
    const std::string& identifier) const {
    auto table = categoryTableView();
    return table ? UITableViewOVReusableCell::indexPathForIdentifier(*table, identifier)
                 : std::nullopt;
}

std::shared_ptr<ui::View> BaseMainBudgetViewController::plannedButton(
    ui::TableViewCell& cell) const {
    // The cast gives null for a cell of another kind, so the caller receives no button for it.
    auto* row = dynamic_cast<ButtonCell*>(&cell);
    return row ? row->button() : nullptr;
}

// MARK: - cells

void BaseMainBudgetViewController::configureRolloverSumCell(TitleTextCell& cell) {
    auto record = openPlanRecord();
    if (auto title = cell.titleLabel()) {
        title->setText(localizedText("Rollover"));
    }
    if (auto detail = cell.detailLabel()) {
        detail->setTextAlignment(fnd::TextAlignment::Right);
    }
    // The text is set even when there is no record, because a reused cell would otherwise keep the
    // amount it displayed before.
    cell.setDetailText(record ? planAmountText(record->rolloverSum(), record->currency()) : "");
}

void BaseMainBudgetViewController::configurePeriodPlanSumCell(BudgetPlanTableViewCell& cell,
                                                              const ui::IndexPath& path) {
    auto row = planItemAtIndexPath(path);
    if (!row) {
        return;
    }
    if (auto label = cell.periodicityLabel()) {
        // A plan item without a periodicity writes an empty text, again so that a reused cell does
        // not show the text of another row.
        label->setText(row->periodicity() ? row->periodicity()->descriptionShort() : "");
    }
    if (auto label = cell.dateLabel()) {
        label->setText(row->periodDescription());
        label->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    if (auto label = cell.sumLabel()) {
        label->setText(planAmountText(row->sum(), row->currency()));
    }
    cell.setDelegate(std::static_pointer_cast<NewSwipeTableViewCellDelegate>(
        self<BaseMainBudgetViewController>()));
    if (cell.rightButtonsPanel) {
        // Cells are reused, so the panel may still hold the delete button from an earlier use.
        // Emptying it first keeps the buttons from piling up.
        cell.rightButtonsPanel->removeAllButtons();
        cell.rightButtonsPanel->addImageButtonWithType(ButtonsPanelButtonTypeDelete);
    }
    auto table = categoryTableView();
    // The identifier numbers plan rows from 0 regardless of the rollover row. The first plan item
    // is budget.plan.0 both at table row 0 and, below a rollover row, at table row 1.
    const int64_t index = path.row - (table && holdsRolloverRow(*table) ? 1 : 0);
    cell.setAccessibilityIdentifier("budget.plan." + std::to_string(index));
}

void BaseMainBudgetViewController::configurePlannedCell(ButtonCell& cell) {
    auto record = openPlanRecord();
    auto category = record ? record->category() : nullptr;
    const bool uncategorized = category && category->forUncategorized();
    const bool deleted = category && category->isDeleted();
    cell.setStyle(2);
    cell.setAligment(ui::Environment::current().isRightToLeft() ? 0 : 2);
    if (auto button = cell.button()) {
        button->setTitle(localizedText("InOutcomePageTitle"), ui::ControlStates::Normal);
        button->setAlpha(uncategorized || deleted ? 0.5 : 1.0);
        button->setAccessibilityIdentifier("budget.planned");
    }
    cell.setUserInteractionEnabled(!uncategorized);
    // The cell keeps its tap handler, so a strong capture of the cell in that handler would be a
    // cycle that prevents the cell from being freed.
    std::weak_ptr<ButtonCell> weakCell = cell.self<ButtonCell>();
    cell.setButtonTap(connections_.guarded([this, weakCell] {
        // The cell is recorded before editButtonTap, so that the edit flow finds it already set
        // when it starts.
        showPopoverCell_ = weakCell;
        editButtonTap();
    }));
}

void BaseMainBudgetViewController::configureTransactionsCell(ui::TableViewCell& cell) {
    auto label = cell.textLabel();
    if (!label) {
        return;
    }
    label->setText(localizedText("ShowTransactionList"));
    // Puts the text at the trailing edge in both layout directions: left when the interface runs
    // right to left, right otherwise.
    label->setTextAlignment(ui::Environment::current().isRightToLeft() ? fnd::TextAlignment::Left
                                                                       : fnd::TextAlignment::Right);
    label->setTextColor(UIColorOrvane::budgetLightTextColor());
    label->setFont(UIFontOrvane::smallAmountCellFont());
    cell.setAccessibilityIdentifier("budget.plan.transactions");
}

// MARK: - data source and delegate

int64_t BaseMainBudgetViewController::numberOfSectionsInTableView(ui::TableView& table) {
    return static_cast<int64_t>(UITableViewOVReusableCell::cellArray(table).size());
}

// The count comes from the stored form and not from planItemArray_, so the two must be shortened
// together when plan rows are deleted. A section outside the form has 0 rows.
int64_t BaseMainBudgetViewController::tableViewNumberOfRowsInSection(ui::TableView& table,
                                                                     int64_t section) {
    const auto& form = UITableViewOVReusableCell::cellArray(table);
    return section >= 0 && static_cast<size_t>(section) < form.size()
               ? static_cast<int64_t>(form[static_cast<size_t>(section)].size())
               : 0;
}

// The identifier stored for the path decides both which cell is dequeued and how it is filled. A
// path without an identifier still returns a plain cell, since the table has to be given one. Each
// cast leaves the cell unfilled when its type does not match.
ui::TableViewCellPtr BaseMainBudgetViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    const auto identifier = UITableViewOVReusableCell::cellIdentifierForIndexPath(table, path);
    if (!identifier) {
        return ui::create<ui::TableViewCell>();
    }
    auto cell = table.dequeueReusableCellWithIdentifier(*identifier, path);
    if (*identifier == kRolloverRow) {
        if (auto row = std::dynamic_pointer_cast<TitleTextCell>(cell)) {
            configureRolloverSumCell(*row);
        }
    } else if (*identifier == kPlanRow) {
        if (auto row = std::dynamic_pointer_cast<BudgetPlanTableViewCell>(cell)) {
            configurePeriodPlanSumCell(*row, path);
        }
    } else if (*identifier == kPlannedRow) {
        if (auto row = std::dynamic_pointer_cast<ButtonCell>(cell)) {
            configurePlannedCell(*row);
        }
    } else if (*identifier == kTransactionsRow) {
        configureTransactionsCell(*cell);
    }
    // Both branches act on the separator because a reused cell may arrive in the opposite state:
    // the button and transactions rows have it removed, the rollover and plan rows have it added.
    if (std::dynamic_pointer_cast<ButtonCell>(cell) || *identifier == kTransactionsRow) {
        UITableViewCellExtensions::removeCenterBottomSeparator(*cell);
    } else {
        UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    }
    return cell;
}

std::optional<double> BaseMainBudgetViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

std::optional<double> BaseMainBudgetViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    return section == 0 ? kFirstHeaderHeight : kOtherHeightsOfPlanTable;
}

std::optional<double> BaseMainBudgetViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t) {
    return kOtherHeightsOfPlanTable;
}

void BaseMainBudgetViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    auto table = categoryTableView();
    // The handler can be called for a scroll view other than the plan table, so the addresses are
    // compared and scrolling elsewhere leaves the table's cells alone.
    if (table && &scrollView == table.get()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

void BaseMainBudgetViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    scrollViewDidScroll(scrollView);
}

void BaseMainBudgetViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    // While a row is swiped open, a tap anywhere in the table just closes it. The tapped row's own
    // action is not run, so it takes a second tap to edit a plan or to open the transactions.
    if (!swipedCellIndexPaths_.empty()) {
        table.deselectRowAtIndexPath(path, false);
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    table.deselectRowAtIndexPath(path, true);
    table.endEditing(true);
    // The cell is remembered before the row's action runs, as the actions below present their
    // screens starting from it.
    showPopoverCell_ = table.cellForRowAtIndexPath(path);
    const auto identifier = UITableViewOVReusableCell::cellIdentifierForIndexPath(table, path);
    if (!identifier) {
        return;
    }
    if (*identifier == kPlannedRow) {
        editButtonTap();
    } else if (*identifier == kTransactionsRow) {
        openShowTransactionsController_ = true;
        updateAnchorPopoverView();
        openTransactions();
    } else if (*identifier == kPlanRow) {
        // The chosen plan item is stored before the edit controller is opened. planItemAtIndexPath
        // has already taken the rollover row into account.
        editedPlanItem_ = planItemAtIndexPath(path);
        updateAnchorPopoverView();
        openBudgetEditController();
    }
}

// MARK: - swiping

std::optional<bool> BaseMainBudgetViewController::newSwipeTableViewCellShouldBeginSwipe(
    NewSwipeTableViewCell& cell) {
    auto table = categoryTableView();
    const auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path) {
        return false;
    }
    // Starting a swipe on a new row first closes the ones that are open. A swipe on a row already
    // in the list leaves it open, so the user can go on dragging it. A cell the table cannot
    // locate is refused above.
    if (std::find(swipedCellIndexPaths_.begin(), swipedCellIndexPaths_.end(), *path) ==
        swipedCellIndexPaths_.end()) {
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
    }
    return true;
}

// Keeps the list of open rows in step with the cells. State 0 is closed, the state
// hideUtilityButtonsOfSwipedCellWithCompletion sets, and takes the path out. Another state adds
// the path unless it is there already, so the list holds no duplicates.
void BaseMainBudgetViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    auto table = categoryTableView();
    const auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path) {
        return;
    }
    auto at = std::find(swipedCellIndexPaths_.begin(), swipedCellIndexPaths_.end(), *path);
    if (cell.currentState() != 0) {
        if (at == swipedCellIndexPaths_.end()) {
            swipedCellIndexPaths_.push_back(*path);
        }
    } else if (at != swipedCellIndexPaths_.end()) {
        swipedCellIndexPaths_.erase(at);
    }
}

void BaseMainBudgetViewController::hideUtilityButtonsOfSwipedCellWithCompletion(
    std::function<void()> completion) {
    auto table = categoryTableView();
    for (const auto& path : swipedCellIndexPaths_) {
        // A row scrolled out of view has no cell to close and is skipped here; its path is still
        // dropped by the clearing below.
        auto cell = table ? std::dynamic_pointer_cast<NewSwipeTableViewCell>(
                                table->cellForRowAtIndexPath(path))
                          : nullptr;
        if (cell) {
            cell->setCurrentState(0, true, nullptr);
        }
    }
    swipedCellIndexPaths_.clear();
    // The completion is called at once, after the closing animations have been started and without
    // waiting for them. It also runs when no row was open.
    if (completion) {
        completion();
    }
}

void BaseMainBudgetViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    auto table = categoryTableView();
    const auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (buttonType != ButtonsPanelButtonTypeDelete || !path) {
        return;
    }
    // The plan item is looked up now and captured by the handlers together with its path, so the
    // user's later choice in the sheet applies to the row that was swiped.
    auto row = planItemAtIndexPath(*path);
    auto plans = planItemLogic();
    if (!row || !plans) {
        return;
    }
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    const ui::IndexPath at = *path;
    // Builds the handler for either kind of deletion. The open row is closed before anything is
    // removed, because the remembered swipe paths fit the table only as long as its rows have not
    // moved.
    const auto deleting = [this, row, at](bool onwards) {
        return connections_.guarded([this, row, at, onwards](ui::AlertAction&) {
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            if (onwards) {
                deleteAllNextPlanItem(row, at);
            } else {
                deleteOnlyPlanItem(row, at);
            }
        });
    };
    // A choice between this plan and the following ones makes sense when a later plan item exists.
    // Without one, a single delete action is offered, and it removes just this row.
    if (plans->existPlanItemAfterPlanItem(row)) {
        sheet->addAction(ui::AlertAction::actionWithTitle(
            localizedText("DeleteOnlyThisBudget"), ui::AlertActionStyle::Default, deleting(false)));
        sheet->addAction(ui::AlertAction::actionWithTitle(localizedText("DeleteAllNextBudget"),
                                                          ui::AlertActionStyle::Destructive,
                                                          deleting(true)));
    } else {
        sheet->addAction(ui::AlertAction::actionWithTitle(localizedText("DeleteShortButtonTitle"),
                                                          ui::AlertActionStyle::Destructive,
                                                          deleting(false)));
    }
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"), ui::AlertActionStyle::Cancel,
        connections_.guarded(
            [this](ui::AlertAction&) { hideUtilityButtonsOfSwipedCellWithCompletion(nullptr); })));
    // On iPad an action sheet appears as a popover and needs an anchor, here the bounds of the
    // swiped cell. The anchor has to be set before the sheet is presented.
    if (ui::Environment::current().isPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(cell.self<ui::View>());
            popover->setSourceRect(cell.bounds());
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up |
                                                 ui::PopoverArrowDirections::Down);
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

// MARK: - deleting plans

void BaseMainBudgetViewController::deleteOnlyPlanItem(const std::shared_ptr<PlanItem>& row,
                                                      const ui::IndexPath& path) {
    auto table = categoryTableView();
    if (!row || !table) {
        return;
    }
    // Removes the item by pointer identity, so another row with the same sum or dates is not
    // affected. The array is shortened before the table drops the row, so that positions and
    // identifiers agree when the table asks for its rows again.
    auto rows = planItemArray_;
    rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
    planItemArray_ = rows;
    UITableViewOVReusableCell::deleteCellIdentifierAtIndexPath(
        *table, path, ui::TableViewRowAnimation::Automatic);
    // Passing both dates limits the removal to this row's own period.
    removePlanOnNextTurn(row->beginDate(), row->endDate());
}

// Picks the rows by begin date and not by position. With a rollover row and the plan items March,
// February, January, choosing February collects table rows 1 and 2 and keeps January. An item
// without a begin date is kept.
void BaseMainBudgetViewController::deleteAllNextPlanItem(const std::shared_ptr<PlanItem>& row,
                                                         const ui::IndexPath&) {
    auto table = categoryTableView();
    if (!row || !table || !row->beginDate()) {
        return;
    }
    const int64_t offset = holdsRolloverRow(*table) ? 1 : 0;
    std::vector<ui::IndexPath> paths;
    std::vector<std::shared_ptr<PlanItem>> kept;
    for (size_t i = 0; i < planItemArray_.size(); ++i) {
        const auto& each = planItemArray_[i];
        if (each->beginDate() && *each->beginDate() >= *row->beginDate()) {
            paths.push_back(ui::IndexPath{0, static_cast<int64_t>(i) + offset});
        } else {
            kept.push_back(each);
        }
    }
    // The paths refer to positions before the deletion, so the section is rebuilt by old index;
    // erasing entries one at a time would shift the later ones. In the example above, the five
    // identifiers become rollover, one plan row and transactions.
    auto& form = UITableViewOVReusableCell::cellArray(*table);
    if (!form.empty()) {
        std::vector<std::string> section;
        for (size_t i = 0; i < form[0].size(); ++i) {
            const bool gone = std::any_of(paths.begin(), paths.end(), [i](const ui::IndexPath& p) {
                return p.row == static_cast<int64_t>(i);
            });
            if (!gone) {
                section.push_back(form[0][i]);
            }
        }
        form[0] = std::move(section);
    }
    planItemArray_ = kept;
    // The form and planItemArray_ are already updated here because the table compares its row
    // count before and after the deletion. Five rows less two deleted must equal the three the
    // data source now reports.
    table->deleteRowsAtIndexPaths(paths, ui::TableViewRowAnimation::Automatic);
    // Without an end date the removal is open-ended and runs from this row's begin date onwards.
    removePlanOnNextTurn(row->beginDate(), std::nullopt);
}

void BaseMainBudgetViewController::removePlanOnNextTurn(std::optional<fnd::Date> from,
                                                        std::optional<fnd::Date> to) {
    auto main = collectionView();
    // The category is taken now and captured by the block, so the removal still applies to it if
    // the container is closed or shows another category by the next turn.
    auto category = main && main->containerBudget ? main->containerBudget->category() : nullptr;
    if (!category || !from) {
        return;
    }
    // The rows go first; the store changes (and its observers reload the plan) a turn later.
    dispatchAsyncOnMainQueue(connections_.guarded([this, category, from, to] {
        // The plan logic is looked up again when the block runs, since it may have gone away in
        // the meantime.
        auto plans = planItemLogic();
        if (!plans) {
            return;
        }
        if (auto removed = plans->deletePlanForCategory(category, *from, to); !removed.ok()) {
            OV_LOG_ERROR("the plan was not removed: " + removed.error().localizedDescription());
        }
    }));
}

}  // namespace orv
