// Starting a budget for a category, a tile for a category's first transaction, deleting a
// category from the budget screen, closing the three containers and the info popover.
#include <algorithm>
#include <exception>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/grid/CategoryRepair.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"

namespace orv {

namespace {

constexpr const char* kDeleteErrorDomain = "BudgetDelete";
constexpr const char* kInfoControllerIdentifier = "InfoViewController";
// Seconds allowed for the parent grid to scroll to its top before the header container starts to
// close.
constexpr double kHeaderCloseScrollWait = 0.25;

// Without a period the record keeps the dates it has.
void datedByPeriod(BudgetInfo& record, const std::shared_ptr<BudgetPeriod>& period) {
    if (period) {
        record.setBeginDate(period->startDate());
        record.setEndDate(period->endDate());
    }
}

// A missing container counts as not shown, so callers need no null check of their own before using
// one that passed.
bool shows(const std::shared_ptr<BudgetCategoryContainer>& container) {
    return container && !container->isHidden();
}

}  // namespace

// MARK: - adding

void BaseMainBudgetViewController::addCategoryAction(const std::shared_ptr<Categories>& category) {
    auto main = collectionView();
    if (!main || !category) {
        return;
    }
    // The new record exists only in memory here. It replaces the main grid's containerBudget and
    // gets the dates of the current period before the editor opens.
    auto record = std::make_shared<BudgetInfo>(category);
    datedByPeriod(*record, period_);
    main->containerBudget = record;
    if (auto container = categoryContainer()) {
        // The container's chart is emptied so that the values of the category shown before do not
        // stay beside the new one.
        container->setChartArray({});
    }
    openBudgetEditController();
}

// Moves a category from the grid's unbudgeted list to its budgeted one and rebuilds the sections
// to match. A subcategory gets no tile of its own: it joins its parent's record, which is created
// if needed. Nothing here asks the grid to reload.
void BaseMainBudgetViewController::newCategoryBudgetAction(const Record& record,
                                                           BudgetCollectionView& grid) {
    auto category = record ? record->category() : nullptr;
    if (!category) {
        return;
    }
    datedByPeriod(*record, period_);
    auto& sections = grid.dataArray();
    // Returns a copy, and an index out of range gives an empty section, so a stale section index
    // cannot read past the array.
    const auto sectionAt = [&sections](int64_t index) {
        return index >= 0 && static_cast<size_t>(index) < sections.size()
                   ? sections[static_cast<size_t>(index)]
                   : BudgetGridSection{};
    };
    // An index below zero means that the grid has no such section. Expenses come first whenever
    // they exist, so income is at position 1 beside them and at 0 when alone.
    const bool hasExpense = grid.indexSectionExpense >= 0;
    const bool hasIncome = grid.indexSectionIncome >= 0;
    BudgetGridSection expense = hasExpense ? sectionAt(0) : BudgetGridSection{};
    BudgetGridSection incomeSection =
        hasIncome ? sectionAt(hasExpense ? 1 : 0) : BudgetGridSection{};

    const bool income = category->isIncome();
    auto& budgeted = income ? grid.budgetArrayIncome() : grid.budgetArray();
    auto& notBudgeted = income ? grid.notBudgetArrayIncome() : grid.notBudgetArray();
    // This refers to the local copy of the section, not to the grid's own. The changes reach the
    // grid only through setDataArray() at the end.
    auto& section = income ? incomeSection : expense;
    auto parent = category->parentCategory();
    if (!parent) {
        budgeted.push_back(record);
        section.emplace_back(record);
    } else {
        bool joined = false;
        // The parent is looked up by primary key, because two category objects may stand for the
        // same row. When it is found the section needs no new tile, as the parent already has a
        // budgeted record.
        for (const auto& listed : budgeted) {
            auto owner = listed ? listed->category() : nullptr;
            if (owner && owner->primaryKey() == parent->primaryKey()) {
                listed->addSubItem(record);
                joined = true;
            }
        }
        // The first budgeted subcategory of a parent brings in a new parent record for the same
        // period, with this record as its only sub-item.
        if (!joined) {
            auto parentRecord = std::make_shared<BudgetInfo>(parent);
            datedByPeriod(*parentRecord, period_);
            parentRecord->setSubItems({record});
            budgeted.push_back(parentRecord);
            section.emplace_back(parentRecord);
        }
    }
    // The unbudgeted list is cleared by the parent's key for a subcategory, since it is the parent
    // that has just gained a budgeted record.
    const std::string key = parent ? parent->primaryKey() : category->primaryKey();
    notBudgeted.erase(std::remove_if(notBudgeted.begin(), notBudgeted.end(),
                                     [&key](const Record& listed) {
                                         auto owner = listed ? listed->category() : nullptr;
                                         return owner && owner->primaryKey() == key;
                                     }),
                      notBudgeted.end());

    // Indexes are assigned again from scratch, because a new expense section pushes income along.
    // A grid with only income at 0 that gains an expense ends with expense at 0 and income at 1.
    std::vector<BudgetGridSection> rebuilt;
    grid.indexSectionExpense = -1;
    grid.indexSectionIncome = -1;
    if (!expense.empty()) {
        grid.indexSectionExpense = static_cast<int64_t>(rebuilt.size());
        rebuilt.push_back(std::move(expense));
    }
    if (!incomeSection.empty()) {
        grid.indexSectionIncome = static_cast<int64_t>(rebuilt.size());
        rebuilt.push_back(std::move(incomeSection));
    }
    // An empty third section is added only when both flows are present, and indexSectionTotal
    // below then points to it: max(0, 1) + 1 = 2. With a single flow the total index is 1, and
    // with none it is 0.
    if (grid.indexSectionExpense >= 0 && grid.indexSectionIncome >= 0) {
        rebuilt.emplace_back();
    }
    grid.setDataArray(std::move(rebuilt));
    grid.indexSectionTotal = std::max(grid.indexSectionExpense, grid.indexSectionIncome) + 1;
}

// MARK: - deleting

void BaseMainBudgetViewController::deleteCategory(const Record& record,
                                                  BudgetCollectionView& grid) {
    // Asks before deleting. A category without transactions can be deleted at once; one that is
    // used, itself or through a subcategory, first needs a replacement to take over its
    // transactions.
    auto category = record ? record->category() : nullptr;
    auto logic = categoryLogic();
    auto root = view();
    if (!category || !logic || !root) {
        return;
    }
    const bool pad = ui::Environment::current().isPad();
    const bool used = logic->checkForUseInTransactionsWithSubCategory(category);
    std::optional<std::string> message;
    if (used) {
        // The record is kept in a member because the choice of a replacement happens on another
        // screen, after this call has returned. removeCategoryRows() clears it when the work ends.
        deletedBudgetInfo_ = record;
        message = localizedText("HasTransactionsWithCategory");
    }
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, message, ui::AlertControllerStyle::ActionSheet);
    // The handler runs after this method has returned, so it holds the grid by shared pointer
    // instead of using the reference.
    auto gridHeld = grid.self<BudgetCollectionView>();
    if (used) {
        sheet->addAction(ui::AlertAction::actionWithTitle(
            localizedText("ChangeCategoryButtonTitle"), ui::AlertActionStyle::Destructive,
            connections_.guarded([this](ui::AlertAction&) {
                // The replacement picker calls deleteCategoryFromDatabase with its pick.
                disableReload_ = true;
                openCategoryReplacement();
            })));
    } else {
        sheet->addAction(ui::AlertAction::actionWithTitle(
            localizedText("DeleteShortButtonTitle"), ui::AlertActionStyle::Destructive,
            connections_.guarded([this, record, gridHeld](ui::AlertAction&) {
                deleteCategoryFromDatabase(record, nullptr, *gridHeld);
            })));
    }
    // In a popover UIKit leaves out an action of the Cancel style, so a tablet uses the Default
    // style to keep the button visible.
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"),
        pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel, nullptr));
    if (pad) {
        // On a tablet an action sheet needs a source view and rectangle before it is presented, or
        // UIKit raises an exception.
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            fnd::Rect rect = grid.frame();
            if (auto path = grid.indexPathForItem(category)) {
                if (auto attributes = grid.layoutAttributesForItemAtIndexPath(*path)) {
                    // The tile's layout frame is in the grid's coordinates, while the popover
                    // expects those of its source view, the root.
                    rect = grid.convertRectToView(attributes->frame, root.get());
                }
            } else if (grid.superview()) {
                rect = grid.superview()->convertRectToView(rect, root.get());
            }
            popover->setSourceView(root);
            popover->setSourceRect(rect);
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up |
                                                 ui::PopoverArrowDirections::Down);
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void BaseMainBudgetViewController::deleteCategoryFromDatabase(
    const Record& record, const std::shared_ptr<Categories>& replacement,
    BudgetCollectionView& grid) {
    auto category = record ? record->category() : nullptr;
    auto main = collectionView();
    if (!category || !main) {
        return;
    }
    // The position is taken before any list changes, since the removals below shift the rows. A
    // category the grid does not show ends the call here, before totals or database are touched.
    const auto path = grid.indexPathForItem(category);
    if (!path) {
        return;
    }
    // 2. The flow's totals lose the record's figures.
    if (category->isIncome()) {
        // The totals are lowered by hand so that they match the remaining tiles: with a planned
        // income of 500 and a record planned at 120, 380 is left.
        grid.planIncomeSum -= record->planDefaultCurrencySum();
        grid.factIncomeSum -= record->factDefaultCurrencySum();
    } else {
        grid.planExpenseSum -= record->planDefaultCurrencySum();
        grid.factExpenseSum -= record->factDefaultCurrencySum();
    }
    // 3.
    auto& section = grid.dataArray()[static_cast<size_t>(path->section)];
    section.erase(section.begin() + path->row);
    // The tile at the path is already gone from the given grid. The main grid is cleaned as well,
    // because a category deleted from the parent grid may still be listed there.
    removeBudgetInfo(record, *main);
    if (&grid != main.get()) {
        removeBudgetInfo(record, grid);
    }
    // 4. The tile goes; the database follows on the main queue.
    auto keep = self<BaseMainBudgetViewController>();
    auto gridHeld = grid.self<BudgetCollectionView>();
    const ui::IndexPath removed = *path;
    try {
        gridHeld->performBatchUpdates(
            [gridHeld, removed] { gridHeld->deleteItemsAtIndexPaths({removed}); },
            [keep, gridHeld, category, replacement](bool) {
                if (gridHeld != keep->collectionView()) {
                    gridHeld->reloadData();
                }
                keep->removeCategoryRows(category, replacement, gridHeld);
            });
    } catch (const std::exception& error) {
        // If the batch update throws, the grid is reloaded as a whole and the deletion goes on, so
        // a failed animation does not leave the category in the database.
        OV_LOG_DEBUG(error.what());
        gridHeld->reloadData();
        removeCategoryRows(category, replacement, gridHeld);
    }
}

void BaseMainBudgetViewController::removeCategoryRows(
    const std::shared_ptr<Categories>& category, const std::shared_ptr<Categories>& replacement,
    const std::shared_ptr<BudgetCollectionView>& grid) {
    auto logic = categoryLogic();
    auto transactions = transactionLogic();
    if (!logic || !transactions) {
        return;
    }
    auto keep = self<BaseMainBudgetViewController>();
    Categories::List doomed;
    // Subcategories come first and the category itself last, so a category with two of them gives
    // a list of three.
    if (category->hasSubcategoriesStrong()) {
        doomed = category->categoryArrayForBudget();
    }
    doomed.push_back(category);
    // On the main thread, which owns the category records: deleting them writes those records
    // (flags, the parent's children), which the tiles read here.
    fnd::OperationQueue::mainQueue().addOperationWithBlock([keep, logic, transactions, doomed,
                                                            replacement, grid] {
        auto owner = logic->provider();
        // Moving the transactions and deleting the categories is one change.
        const fnd::Status status =
            ledger_statements::inSavepoint(owner, kDeleteErrorDomain, [&]() -> fnd::Status {
                // For each category the transactions move before the row is deleted. The first
                // failure is returned at once, which ends the loop and makes the whole savepoint
                // fail. Single deletions are told not to perform; one perform() follows for the
                // whole list.
                for (const auto& each : doomed) {
                    if (replacement) {
                        if (auto moved =
                                transactions->replaceInTransactionsCategory(each, replacement);
                            !moved.ok()) {
                            return moved;
                        }
                    }
                    if (auto deleted = logic->deleteObject(each, {.perform = false});
                        !deleted.ok()) {
                        return deleted;
                    }
                }
                return fnd::Status();
            });
        // Queued separately, so it runs after the block with the savepoint has finished. It takes
        // the status by value, as that block's locals are gone by then.
        fnd::OperationQueue::mainQueue().addOperationWithBlock(
            [keep, logic, transactions, doomed, replacement, grid, status, owner] {
                keep->deletedBudgetInfo_.reset();
                keep->disableReload_ = false;
                if (!status.ok()) {
                    OV_LOG_ERROR("the category was not deleted: " +
                                 status.error().localizedDescription());
                    // The tile has already left the screen although the rows are still stored. The
                    // category records are repaired first, then the screen is loaded again from
                    // them.
                    repairCategories(*logic, owner, doomed);
                    keep->reloadData();
                    return;
                }
                grid->reloadData();
                if (replacement) {
                    transactions->perform();
                } else {
                    logic->perform();
                }
            });
    });
}

// Sections are searched by the category's primary key and lose at most one entry, the first match.
// The four lists are matched by pointer, so they lose only this very record object.
void BaseMainBudgetViewController::removeBudgetInfo(const Record& record,
                                                    BudgetCollectionView& grid) {
    auto category = record ? record->category() : nullptr;
    const std::string key = category ? category->primaryKey() : record ? record->primaryKey() : "";
    bool found = false;
    for (auto& section : grid.dataArray()) {
        for (auto at = section.begin(); at != section.end(); ++at) {
            auto listed = BudgetCollectionView::recordOf(*at);
            auto owner = listed ? listed->category() : nullptr;
            if (owner && owner->primaryKey() == key) {
                // Erasing invalidates the iterator, so the loop has to stop right here.
                section.erase(at);
                found = true;
                break;
            }
        }
        if (found) {
            break;
        }
    }
    for (auto* list : {&grid.notBudgetArray(), &grid.notBudgetArrayIncome(), &grid.budgetArray(),
                       &grid.budgetArrayIncome()}) {
        list->erase(std::remove(list->begin(), list->end(), record), list->end());
    }
}

// MARK: - closing

void BaseMainBudgetViewController::parentCategoryContainerCloseHandler() {
    recordOpened("close parent");
    // The earlier type is restored only if its value is below the current one. An equal or higher
    // value gives kContentNone, so closing never leaves the parent's own type in force.
    setBudgetContentType(previousParentCategoryBudgetContentType_ < budgetContentType_
                             ? previousParentCategoryBudgetContentType_
                             : kContentNone);
    auto parent = parentCategoryContainer();
    if (parent) {
        parent->setChartArray({});
    }
    loadHistogramArray();
    if (auto category = categoryContainer(); shows(category)) {
        category->setHidden(true);
        setCategoryTableViewHidden(true);
    }
    if (!shows(parent)) {
        return;
    }
    // What follows waits for the container to be hidden and then for another pass of the main
    // queue. The content type is read at that point, not now, so a change made in between is
    // respected.
    setParentCategoryContainerHidden(true, connections_.guarded([this] {
        dispatchAsyncOnMainQueue(connections_.guarded([this] {
            if (budgetContentType_ != kContentNone) {
                setConstraints();
                setParentCategoryCollectionViewHidden(false);
            }
            checkEditButtonEnabled();
        }));
    }));
}

// Closing the header ends every deeper level too: the category and parent containers are hidden
// first, and their records are cleared on the main grid.
void BaseMainBudgetViewController::headerContainerCloseHandler() {
    recordOpened("close header");
    setBudgetContentType(kContentNone);
    auto main = collectionView();
    if (auto category = categoryContainer(); shows(category)) {
        category->setHidden(true);
        if (main) {
            main->containerBudget.reset();
        }
        setCategoryTableViewHidden(true);
    }
    if (auto parent = parentCategoryContainer(); shows(parent)) {
        parent->setHidden(true);
        if (main) {
            main->parentContainerBudget.reset();
        }
        setParentCategoryCollectionViewHidden(true);
    }
    auto header = headerCategoryContainer();
    if (!shows(header)) {
        setConstraints();
    } else {
        double wait = 0;
        auto parentGrid = parentCategoryCollectionView();
        if (parentGrid && parentGrid->contentOffset().y > 0) {
            // A strip one point high at the top brings the grid back to its start. The header
            // closes only after that scroll has had time to run; a grid already at the top needs
            // no wait.
            parentGrid->scrollRectToVisible(fnd::Rect(0, 0, parentGrid->frame().size.width, 1),
                                            true);
            wait = kHeaderCloseScrollWait;
        }
        dispatchAfterOnMainQueue(wait, connections_.guarded([this] {
            setHeaderContainerHidden(true, connections_.guarded([this] {
                checkEditButtonEnabled();
                setConstraints();
            }));
        }));
    }
    loadHistogramArray();
}

void BaseMainBudgetViewController::categoryContainerCloseHandler() {
    recordOpened("close category");
    // The earlier type is restored first, because the checks below and the completion all decide
    // by it.
    setBudgetContentType(previousCategoryBudgetContentType_);
    auto category = categoryContainer();
    if (category) {
        category->setChartArray({});
    }
    // The parent container stays only if the screen returns to parent content; otherwise it is
    // hidden together with its grid.
    if (auto parent = parentCategoryContainer();
        shows(parent) && budgetContentType_ != kContentParent) {
        parent->setHidden(true);
        setParentCategoryCollectionViewHidden(true);
    }
    if (!shows(category)) {
        return;
    }
    loadHistogramArray();
    setCategoryContainerHidden(true, connections_.guarded([this] {
        // Back at an expense or income header, the parent grid is shown again. The constraints are
        // set before it appears, so it comes up in its place.
        if (budgetContentType_ == kContentExpenseHeader ||
            budgetContentType_ == kContentIncomeHeader) {
            setConstraints();
            setParentCategoryCollectionViewHidden(false);
        }
        checkEditButtonEnabled();
    }));
}

// MARK: - the info popover

void BaseMainBudgetViewController::infoButtonClick() {
    recordOpened("info");
    if (!ControllerRegistry::contains(kInfoControllerIdentifier)) {
        return;
    }
    auto info = ControllerRegistry::instantiate(kInfoControllerIdentifier);
    if (!info) {
        return;
    }
    info->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    if (auto popover = info->popoverPresentationController()) {
        // While editing on a full-screen tablet the right item is the info button that
        // configureBarButtonItem() put there, so the popover points at the button tapped.
        popover->setBarButtonItem(navigationItem()->rightBarButtonItem());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up);
        infoPopover_ = popover;
    }
    presentViewController(info, true, nullptr);
}

}  // namespace orv
