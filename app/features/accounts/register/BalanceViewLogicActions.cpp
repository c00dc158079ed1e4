// What the register does with one row: open, copy, delete, clear, the category or account of an
// imported row, and the editor's answers.

#include <algorithm>

#include "app/core/journal/WriteOptions.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LastImportedLine.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/features/accounts/views/BalanceViewCell.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/TransactionActionSheets.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"

namespace orv {

// MARK: Taps

void BalanceViewLogic::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) {
    if (balanceTableView && &table == balanceTableView.get()) {
        if (infoCell_ && infoCell_->canOpenStatus()) {
            statusButtonClick();
        }
        table.deselectRowAtIndexPath(path, false);
        return;
    }
    if (!swipedCellIndexPaths_.empty()) {
        table.deselectRowAtIndexPath(path, false);
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    openRow(table, path);
}

void BalanceViewLogic::openRow(ui::TableView& table, const ui::IndexPath& path) {
    // The row is the one tapped, whatever a reload does before the deselection ends.
    auto row = objectAtIndexPath(path, table);
    auto cell = table.cellForRowAtIndexPath(path);
    const bool search = isSearchTable(table);
    std::weak_ptr<ui::TableView> weakTable =
        std::dynamic_pointer_cast<ui::TableView>(table.shared_from_this());
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections_.guarded([this, row, cell, search, weakTable] {
            if (search && searchBar_) {
                searchBar_->resignFirstResponder();
            }
            selectedItem_ = row;
            if (!row || row->isPendingBalanceTransaction()) {
                selectedItem_.reset();
                return;
            }
            selectedCell_ = cell;
            if (auto shown = weakTable.lock()) {
                tableContentOffset_ = shown->contentOffset();
            }
            if (auto owner = delegate()) {
                owner->openTransactionForEdit();
            }
        }));
}

// MARK: Swipe rows

std::optional<std::pair<std::shared_ptr<ui::TableView>, ui::IndexPath>> BalanceViewLogic::locate(
    const ui::TableViewCell& cell) const {
    for (const auto& table : {transactionTableView, std::shared_ptr<ui::TableView>(searchTableView_)}) {
        if (!table) {
            continue;
        }
        if (auto path = table->indexPathForCell(cell)) {
            return std::make_pair(table, *path);
        }
    }
    return std::nullopt;
}

std::optional<bool> BalanceViewLogic::newSwipeTableViewCellShouldBeginSwipe(
    NewSwipeTableViewCell& cell) {
    auto found = locate(cell);
    if (!found) {
        return false;
    }
    if (std::find(swipedCellIndexPaths_.begin(), swipedCellIndexPaths_.end(), found->second) ==
        swipedCellIndexPaths_.end()) {
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
    }
    return true;
}

void BalanceViewLogic::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    auto found = locate(cell);
    if (!found) {
        return;
    }
    auto at = std::find(swipedCellIndexPaths_.begin(), swipedCellIndexPaths_.end(), found->second);
    if (cell.currentState() != 0) {
        if (at == swipedCellIndexPaths_.end()) {
            swipedCellIndexPaths_.push_back(found->second);
        }
    } else if (at != swipedCellIndexPaths_.end()) {
        swipedCellIndexPaths_.erase(at);
    }
}

void BalanceViewLogic::hideUtilityButtonsOfSwipedCellWithCompletion(
    std::function<void()> completion) {
    std::vector<std::shared_ptr<NewSwipeTableViewCell>> open;
    for (const auto& path : swipedCellIndexPaths_) {
        std::shared_ptr<ui::TableViewCell> cell;
        if (transactionTableView) {
            cell = transactionTableView->cellForRowAtIndexPath(path);
        }
        if (!cell && searchTableView_) {
            cell = searchTableView_->cellForRowAtIndexPath(path);
        }
        if (auto swipe = std::dynamic_pointer_cast<NewSwipeTableViewCell>(cell)) {
            open.push_back(swipe);
        }
    }
    swipedCellIndexPaths_.clear();
    if (open.empty()) {
        if (completion) {
            completion();
        }
        return;
    }
    // The completion runs once, after the last panel has closed.
    auto remaining = std::make_shared<size_t>(open.size());
    auto shared = std::make_shared<std::function<void()>>(std::move(completion));
    for (const auto& cell : open) {
        cell->setCurrentState(0, true, [remaining, shared](bool) {
            if (--*remaining == 0 && *shared) {
                (*shared)();
            }
        });
    }
}

void BalanceViewLogic::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    swipeButtonClicked(cell, buttonType);
}

void BalanceViewLogic::swipeButtonClicked(NewSwipeTableViewCell& cell, int32_t buttonType) {
    auto table = tableInUse();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!table || !path) {
        return;
    }
    auto row = objectAtIndexPath(*path, *table);
    if (!row) {
        return;
    }
    auto shownCell = table->cellForRowAtIndexPath(*path);
    switch (buttonType) {
        case ButtonsPanelButtonTypeClear:
            // The toggle works on the transaction of the pressed row, whatever the list holds
            // once the panel has closed.
            hideUtilityButtonsOfSwipedCellWithCompletion(
                connections_.guarded([this, row] { toggleCleared(row); }));
            break;
        case ButtonsPanelButtonTypeCopy:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            isCopy_ = true;
            selectedItem_ = row->transactionCopy();
            selectedCell_ = shownCell;
            if (auto owner = delegate()) {
                owner->openTransactionForEdit();
            }
            break;
        case ButtonsPanelButtonTypeDelete: {
            std::shared_ptr<ui::View> button;
            if (cell.rightButtonsPanel) {
                for (const auto& candidate : cell.rightButtonsPanel->buttons()) {
                    if (candidate->tag() == buttonType) {
                        button = candidate;
                    }
                }
            }
            presentDeleteSheet(row, *path, button);
            break;
        }
        case ButtonsPanelButtonTypeInfo:
            UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
                *table, *path, connections_.guarded([this, row, shownCell] {
                    hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
                    selectedCell_ = shownCell;
                    selectedItem_ = row;
                    if (auto owner = delegate()) {
                        owner->openTransactionForEdit();
                    }
                }));
            break;
        default:
            break;
    }
}

void BalanceViewLogic::presentDeleteSheet(const std::shared_ptr<Transaction>& transaction,
                                          const ui::IndexPath& path,
                                          const std::shared_ptr<ui::View>& button) {
    auto screen = viewController();
    if (!screen) {
        return;
    }
    auto owner = delegate();
    if (owner) {
        owner->setIsMenuShowed(true);
    }
    std::weak_ptr<BalanceViewLogicDelegate> weakOwner = owner;
    TransactionActionSheets::presentDeleteSheet(
        *screen, *transaction, button,
        connections_.guarded([this, transaction, path, weakOwner](uint64_t) {
            if (auto shown = weakOwner.lock()) {
                shown->setIsMenuShowed(false);
            }
            deleteTransaction(transaction, path);
        }),
        connections_.guarded([this, weakOwner] {
            if (auto shown = weakOwner.lock()) {
                shown->setIsMenuShowed(false);
            }
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        }));
}

// MARK: Delete, clear

void BalanceViewLogic::removeRowFromLoadedList(const std::shared_ptr<Transaction>& transaction) {
    auto at = std::find(transactionArray_.begin(), transactionArray_.end(), transaction);
    if (at == transactionArray_.end()) {
        return;
    }
    transactionArray_.erase(at);
    if (filteredArray_) {
        auto filtered = std::find(filteredArray_->begin(), filteredArray_->end(), transaction);
        if (filtered != filteredArray_->end()) {
            filteredArray_->erase(filtered);
        }
    }
    swipedCellIndexPaths_.clear();
}

void BalanceViewLogic::deleteTransaction(const std::shared_ptr<Transaction>& transaction,
                                         const std::optional<ui::IndexPath>& path) {
    auto logic = transactionLogic_.lock();
    if (!logic || !transaction) {
        return;
    }
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    std::weak_ptr<TransactionLogic> weakLogic = logic;
    const bool local = path.has_value() && !isSearch_;
    fnd::DispatchQueue::main().async([weakSelf, weakLogic, transaction, local] {
        auto owner = weakLogic.lock();
        if (!owner) {
            return;
        }
        const fnd::Status status = owner->deleteRegisteredTransactionNow(transaction);
        auto self = std::dynamic_pointer_cast<BalanceViewLogic>(weakSelf.lock());
        if (!self || !local) {
            return;
        }
        if (!status.ok()) {
            // Nothing was stored: the list shows what the ledger holds.
            self->loadTransactionArray();
            return;
        }
        self->removeRowFromLoadedList(transaction);
        self->setNotCalcBalanceValues();
        self->reloadTransactionTable();
    });
}

void BalanceViewLogic::toggleCleared(const std::shared_ptr<Transaction>& transaction) {
    auto logic = transactionLogic_.lock();
    if (!logic || !transaction) {
        return;
    }
    ++countRemoveTarget_;
    removeTransactionLogicTarget();
    if (auto owner = delegate()) {
        owner->removeTargetTransactionLogic();
    }
    transaction->setIsCleared(!transaction->isCleared());
    logic->saveChangeCleared(transaction);
    if (infoCell_) {
        infoCell_->setBalance(balance_);
    }
    --countRemoveTarget_;
    if (countRemoveTarget_ == 0) {
        addTransactionLogicTarget();
    }
    if (auto owner = delegate()) {
        owner->addTargetTransactionLogic();
    }
    const bool uncleared = segmentControll && segmentControll->selectedSegmentIndex() == 1;
    if (!uncleared) {
        reloadTransactionTable();
        return;
    }
    // After the serial queue's queued work, the filtered list is built again on the main queue.
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    q_loadData().async([weakSelf] {
        fnd::DispatchQueue::main().async([weakSelf] {
            auto self = std::dynamic_pointer_cast<BalanceViewLogic>(weakSelf.lock());
            if (!self || !self->transactionTableView) {
                return;
            }
            self->filteredArray_.reset();
            self->swipedCellIndexPaths_.clear();
            self->loadMaxDisplayedSum(*self->transactionTableView);
            UITableViewOVReusableCell::reloadDataAndCheckOpened(*self->transactionTableView);
            UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*self->transactionTableView);
            self->checkEmptyTransactionArray();
        });
    });
}

// MARK: Category and account of imported rows

void BalanceViewLogic::categoryButtonClicked(BillsTableViewCell& cell) {
    auto row = cell.transaction();
    if (!row) {
        return;
    }
    if (row->transactionTypeIdentifier() == Transaction::kTransfer && row->isPending()) {
        return;
    }
    selectedItem_ = row;
    selectedCell_ = std::dynamic_pointer_cast<ui::TableViewCell>(cell.shared_from_this());
    auto owner = delegate();
    if (!owner) {
        return;
    }
    if (row->transactionTypeIdentifier() == Transaction::kTransfer) {
        owner->openBalanceForSelect();
    } else {
        owner->openCategoryForSelect();
    }
}

void BalanceViewLogic::setTransactionCategory(const std::shared_ptr<Categories>& category,
                                              int64_t categorizationAction) {
    auto transaction = selectedItem_;
    auto logic = transactionLogic_.lock();
    if (!transaction || !category || !logic) {
        selectedItem_.reset();
        return;
    }
    transaction->setSplitArray({});
    if (auto line = transaction->addCategories(category)) {
        line->setSum(transaction->sum());
    }
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    std::weak_ptr<TransactionLogic> weakLogic = logic;
    std::weak_ptr<BalanceLogic> weakAccounts = balanceLogic_;
    q_loadData().async([weakSelf, weakLogic, weakAccounts, transaction, category,
                        categorizationAction] {
        auto owner = weakLogic.lock();
        if (!owner) {
            return;
        }
        WriteOptions options;
        options.perform = false;
        options.sendICloud = true;
        (void)owner->editObject(transaction, options);
        fnd::DispatchQueue::main().async([weakSelf] {
            auto self = std::dynamic_pointer_cast<BalanceViewLogic>(weakSelf.lock());
            if (!self) {
                return;
            }
            self->reloadTransactionTable();
            if (self->isSearch_ && self->searchTableView_) {
                UITableViewOVReusableCell::reloadDataAndCellsTransparent(*self->searchTableView_);
            }
        });
        if (transaction->importType() < Transaction::kImportOnlineBanking) {
            auto accounts = weakAccounts.lock();
            if (accounts) {
                accounts->setShowLastImportedMode(true);
                if (!accounts->checkTransactionIfContainsLastImported(transaction)) {
                    owner->litePerform();
                }
            }
        } else {
            AccountsScreenHooks::shared()->manualSelectCategory(category, nullptr, transaction,
                                                                categorizationAction);
        }
    });
    selectedItem_.reset();
}

std::shared_ptr<Transaction> BalanceViewLogic::transferWithPickedBalance(
    const Transaction& transfer, const std::shared_ptr<Balance>& picked) {
    if (!picked) {
        return nullptr;
    }
    auto edited = std::dynamic_pointer_cast<Transaction>(transfer.copyObject());
    if (!edited) {
        return nullptr;
    }
    const bool hasSource = transfer.cashFlow() != nullptr;
    const auto known = hasSource ? transfer.cashFlow() : transfer.secondCashFlow();
    const auto from = known ? known->currency() : nullptr;
    const auto to = picked->currency();
    if (!known || !from || !to) {
        return nullptr;
    }
    const double knownSum = hasSource ? transfer.sum() : transfer.secondSum();
    // A zero or unknown rate leaves the amount as it is rather than dividing by it.
    const double converted = to->convertSum(knownSum, *from);
    const bool online = picked->onlineBankAccount() != nullptr;
    if (hasSource) {
        if (online) {
            edited->setObSecondCashFlow(picked);
            edited->setObSecondSum(converted);
        } else {
            edited->setSecondCashFlow(picked);
            edited->setSecondSum(converted);
        }
    } else if (online) {
        edited->setObCashFlow(picked);
        edited->setObSum(converted);
    } else {
        edited->setCashFlow(picked);
        edited->setSum(converted);
    }
    return edited;
}

void BalanceViewLogic::setOnlineBankingTransferBalance(const std::shared_ptr<Balance>& account) {
    auto transaction = selectedItem_;
    auto logic = transactionLogic_.lock();
    selectedItem_.reset();
    if (!transaction || !account || !logic) {
        return;
    }
    // The stored transaction stays as it is until the save has stored the edited copy.
    auto previous = std::dynamic_pointer_cast<Transaction>(transaction->copyObject());
    auto edited = transferWithPickedBalance(*transaction, account);
    if (!previous || !edited) {
        return;
    }
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    std::weak_ptr<TransactionLogic> weakLogic = logic;
    q_loadData().async([weakSelf, weakLogic, previous, edited, account] {
        auto owner = weakLogic.lock();
        if (!owner) {
            return;
        }
        // One user save: the previous value comes off the figures, the new one goes on, and a
        // failed write puts the previous value back.
        const bool saved = owner->saveTransaction(edited, previous);
        if (saved) {
            AccountsScreenHooks::shared()->manualSelectBalance(account, edited);
        }
        fnd::DispatchQueue::main().async([weakSelf] {
            if (auto self = std::dynamic_pointer_cast<BalanceViewLogic>(weakSelf.lock())) {
                self->loadTransactionArray();
            }
        });
    });
}

// MARK: Editor answers

void BalanceViewLogic::transactionViewControllerDidSaveTransaction(ui::ViewController& editor,
                                                                   const fnd::ObjectPtr& object,
                                                                   bool) {
    auto screen = viewController();
    if (screen) {
        if (onPadWithoutSplit()) {
            screen->dismissViewControllerAnimated(true, nullptr);
        } else if (auto navigation = screen->navigationController()) {
            UINavigationControllerOrvane::popToViewController(*navigation, screen, true, nullptr);
        }
    }
    (void)editor;
    auto saved = std::dynamic_pointer_cast<Transaction>(object);
    if (!saved || contentType_ == kContentRegister ||
        saved->transactionTypeIdentifier() == Transaction::kTransfer) {
        return;
    }
    auto before = std::find_if(transactionArray_.begin(), transactionArray_.end(),
                               [&](const auto& row) { return row && row->primaryKey() == saved->primaryKey(); });
    auto oldCategory = before != transactionArray_.end() ? (*before)->firstCategoryInSplit() : nullptr;
    auto newCategory = saved->firstCategoryInSplit();
    const bool changed = (oldCategory ? oldCategory->primaryKey() : std::string()) !=
                         (newCategory ? newCategory->primaryKey() : std::string());
    auto accounts = balanceLogic_.lock();
    if (!changed || !accounts) {
        return;
    }
    std::vector<LastImportedLine> lines;
    for (const auto& row : transactionArray_) {
        lines.push_back({row, LastImportedLine::Kind::Transaction, row && row->isIncome()});
    }
    if (accounts->checkTransactionIfContainsLastImported(saved, lines, true)) {
        fnd::DispatchQueue::main().async(
            connections_.guarded([this] { reloadTransactionTable(); }));
    }
}

void BalanceViewLogic::transactionViewControllerDidDeleteTransaction(ui::ViewController&,
                                                                     const fnd::ObjectPtr& object) {
    if (isSearch_) {
        return;
    }
    auto deleted = std::dynamic_pointer_cast<Transaction>(object);
    if (!deleted) {
        return;
    }
    removeRowFromLoadedList(deleted);
    setNotCalcBalanceValues();
    // The row count changed: the table reloads its data, not only its visible cells.
    reloadTransactionTable();
}

}  // namespace orv
