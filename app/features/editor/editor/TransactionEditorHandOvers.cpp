// What the editor hands to the screens it opens, and what it does with their answers: the
// category picker, the account picker and the account editor, the payee and class lists, the
// currency list, the repetition screens and a converter when one is registered.

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/editor/BalanceEditViewController.h"
#include "app/features/accounts/editor/BalanceListViewController.h"
#include "app/features/lists/guides/ReferenceListPickers.h"
#include "app/features/editor/editor/CategoryPickerViewController.h"
#include "app/features/editor/editor/CurrencyConverting.h"
#include "app/features/editor/editor/EndPeriodicityViewController.h"
#include "app/features/editor/editor/OVEditTransactionViewModel.h"
#include "app/features/editor/editor/PeriodicityViewController.h"
#include "app/features/editor/editor/TransactionViewController_v2.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TableView.h"

namespace orv {

namespace {

using V = TransactionViewController_v2;

// The screen a transition shows: its destination, or the top of a navigation controller.
std::shared_ptr<ui::ViewController> shownScreen(ui::StoryboardSegue& segue) {
    // Callers care about the screen the user will see, so a navigation controller around it is
    // looked through, one level deep. The result can be null, and prepareForSegue checks for that.
    auto destination = segue.destinationViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        return navigation->topViewController();
    }
    return destination;
}

// Gives null when no profile is open, so callers have to check the result before using it.
std::shared_ptr<BalanceLogic> balanceLogic() {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    return provider ? provider->getLogic<BalanceLogic>() : nullptr;
}

}  // namespace

// Turns the account row that was tapped into the selection type for the account picker. Both rows
// of a transfer share type 3, and any other identifier, an empty one included, falls through to 4.
int32_t TransactionViewController_v2::selectTypeForBalanceCellId(const std::string& cellId) {
    if (cellId == kAccountCell) {
        return 0;
    }
    if (cellId == kAssetsCell) {
        return 1;
    }
    if (cellId == kLiabilitiesCell) {
        return 2;
    }
    if (cellId == kAccountCellTransfer || cellId == kSecondAccountCell) {
        return 3;
    }
    return 4;
}

// Runs before the next screen appears, hands it the current values and installs the handler that
// receives its answer. The branches are told apart by the segue's identifier, and one whose screen
// is not of the expected kind leaves without doing anything. The handlers hold the editor weakly,
// so an answer that comes after the editor is gone is dropped.
void TransactionViewController_v2::prepareForSegue(ui::StoryboardSegue& segue,
                                                   const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    // Choosing a currency keeps amount entry as it is: the row reopens it on return.
    if (!cellForSelectedCurrency_) {
        view()->endEditing(true);
    }
    auto destination = shownScreen(segue);
    const std::string& identifier = segue.identifier();
    std::weak_ptr<V> weak = self<V>();
    if (!editingItem_ || !destination) {
        return;
    }

    if (identifier == CategoryPicking::kSegue) {
        auto picker = std::dynamic_pointer_cast<CategoryPicking>(destination);
        if (!picker) {
            return;
        }
        // A row in the amount section opened the picker. If its line already has a category, the
        // grid starts at that category's parent, so the current choice is among those shown.
        if (selectCategoryIndexPath_) {
            auto line = splitTransactionByIndexPath(*selectCategoryIndexPath_);
            auto category = line ? line->category() : nullptr;
            // Opening at a parent is a feature of the grid itself, not of the picking interface,
            // so another picker registered for this segue simply skips it.
            if (auto grid = std::dynamic_pointer_cast<CategoryPickerViewController>(destination);
                grid && category) {
                grid->setParentCategory(category->parentCategory());
            }
        }
        // Income asks for flow type 1, everything else for 2.
        picker->setFlowType(editingItem_->isIncome() ? 1 : 2);
        if (auto screen = std::dynamic_pointer_cast<ViewController>(destination)) {
            screen->setRootViewController(self<V>());
        }
        // The picker stores the handler, so a strong pointer to it in there would keep the picker
        // alive through itself.
        std::weak_ptr<CategoryPicking> weakPicker = picker;
        // Copied now, because the member can point to another row by the time the answer comes,
        // and the category has to reach the row that opened the picker.
        const std::optional<ui::IndexPath> openedFrom = selectCategoryIndexPath_;
        picker->setPickerAction([weak, weakPicker, openedFrom](const fnd::ObjectPtr& picked) {
            auto screen = weak.lock();
            auto category = std::dynamic_pointer_cast<Categories>(picked);
            if (!screen || !category) {
                return;
            }
            // Turned on by a pick and turned off below whenever the picker opens, so leaving the
            // picker without a choice leaves it off.
            screen->needCategoryAnimation_ = true;
            if (auto opened = weakPicker.lock()) {
                opened->stopLoading();
            }
            screen->categoryPicked(category, openedFrom);
        });
        needCategoryAnimation_ = false;
        needCheckDeletedCategory_ = true;
        return;
    }

    if (identifier == kBalanceSegue) {
        auto picker = std::dynamic_pointer_cast<AccountPicking>(destination);
        if (!picker) {
            return;
        }
        // Which row asked was noted in balanceCellId_ before the segue, and it decides both the
        // type and the account shown as selected.
        const int32_t kind = selectTypeForBalanceCellId(balanceCellId_);
        std::shared_ptr<Balance> chosen;
        if (balanceCellId_ == kAccountCell) {
            // The flag counts for a single opening: the list comes up with no account selected,
            // and the flag is cleared so that the next opening shows the current one again.
            chosen = openBalanceList_ ? nullptr : editingItem_->cashFlow();
            openBalanceList_ = false;
        } else if (balanceCellId_ == kAssetsCell) {
            chosen = editingItem_->assets();
        } else if (balanceCellId_ == kLiabilitiesCell) {
            chosen = editingItem_->liabilities();
        } else if (balanceCellId_ == kAccountCellTransfer) {
            chosen = editingItem_->cashFlow();
        } else if (balanceCellId_ == kSecondAccountCell) {
            chosen = editingItem_->secondCashFlow();
        }
        picker->setSelectType(kind);
        // The selection and the limit on online accounts belong to the app's own list. Another
        // picker gets just the type and the handler.
        if (auto list = std::dynamic_pointer_cast<BalanceListViewController>(destination)) {
            list->setSelectedBalances(chosen ? BalanceListViewController::AccountList{chosen}
                                             : BalanceListViewController::AccountList{});
            // The view model says whether online accounts are allowed for this type, while the
            // list wants to know whether to leave them out, hence the negation.
            list->setExceptOnlineAccounts(!viewModel_->canSelectBalanceWithOnlineAccount(kind));
        }
        picker->setSelectBalanceHandler([weak](const std::shared_ptr<Balance>& account) {
            if (auto screen = weak.lock()) {
                screen->accountPicked(account, false);
            }
        });
        return;
    }

    if (identifier == kAddBalanceSegue) {
        auto editor = std::dynamic_pointer_cast<BalanceEditViewController>(destination);
        if (!editor) {
            return;
        }
        editor->setBalance(addBalance_);
        editor->setIsNew(true);
        // The prepared account is handed over once. Without the reset, the next account to be
        // added would start from the same object.
        addBalance_.reset();
        // The flag true marks an account that was just created, which accountPicked treats
        // differently from one chosen in the list.
        editor->setSelectValueHandler([weak](const std::shared_ptr<Balance>& account) {
            if (auto screen = weak.lock()) {
                screen->accountPicked(account, true);
            }
        });
        return;
    }

    if (identifier == kPayeeSegue || identifier == kClassTypeSegue) {
        auto list = std::dynamic_pointer_cast<GuideListPicking>(destination);
        if (!list) {
            return;
        }
        // Payees and classes share one kind of list and differ in title, object class and selected
        // value, and in the search bar that is turned on for payees.
        const bool payee = identifier == kPayeeSegue;
        destination->setTitle(
            InterfaceLanguage::localizedString(payee ? "PayeeTitle" : "ClassTypeName"));
        list->setObjectClass(payee ? "Payee" : "ClassType");
        if (payee) {
            list->setShowSearchBar(true);
            list->setSelectedObject(editingItem_->payee());
        } else {
            list->setSelectedObject(editingItem_->classType());
        }
        // Kept by value in the handler, since the answer comes after this function has returned.
        const std::string row = payee ? kPayeeCell : kClassTypeCell;
        list->setReturnHandler([weak, row](const std::shared_ptr<BaseGuideObject>& item) {
            if (auto screen = weak.lock()) {
                screen->guideItemPicked(row, item);
            }
        });
        return;
    }

    if (identifier == kCurrencySegue) {
        auto list = std::dynamic_pointer_cast<CurrencyListPicking>(destination);
        if (!list) {
            return;
        }
        // The editor's general end of editing was skipped above for this case, so the edit is
        // ended here on the one amount row that asked for the currency.
        if (cellForSelectedCurrency_) {
            cellForSelectedCurrency_->endEditing(true);
        }
        list->setReturnValueHandler([weak](const std::shared_ptr<fnd::Object>& value) {
            auto screen = weak.lock();
            auto currency = std::dynamic_pointer_cast<Currency>(value);
            // The choice is noted here but not yet applied, and it counts only while the row that
            // asked for it is still remembered.
            if (screen && currency && screen->cellForSelectedCurrency_) {
                screen->selectedCurrency_ = currency;
            }
        });
        return;
    }

    if (identifier == CurrencyConverting::kSegue) {
        configureConverterSegue(segue);
        return;
    }

    if (identifier == kPeriodicitySegue) {
        auto list = std::dynamic_pointer_cast<PeriodicityViewController>(destination);
        if (!list) {
            return;
        }
        // The repetition screen changes an existing rule, so a transaction without one gets a
        // fresh rule first.
        if (!editingItem_->periodicity()) {
            editingItem_->setPeriodicity(Periodicity::create());
        }
        // The screen works directly on the editor's working transaction, so its handler brings no
        // value back and has only the form to refresh.
        list->setTransaction(editingItem_);
        list->setReturnHandler([weak] {
            auto screen = weak.lock();
            if (!screen || !screen->tableView_ || !screen->editingItem_) {
                return;
            }
            // This is a reference to the table's own list of rows. The date section at index 1 is
            // replaced before the reload, because a different repetition can add or remove rows
            // there, such as the one for the end date.
            auto& form = UITableViewOVReusableCell::cellArray(*screen->tableView_);
            if (form.size() > 1) {
                form[1] = screen->dateSectionForTransaction(*screen->editingItem_);
            }
            screen->tableView_->reloadData();
            screen->configureFooterView();
        });
        return;
    }

    if (identifier == kEndPeriodicitySegue) {
        auto end = std::dynamic_pointer_cast<EndPeriodicityViewController>(destination);
        if (!end) {
            return;
        }
        if (!editingItem_->periodicity()) {
            editingItem_->setPeriodicity(Periodicity::create());
        }
        end->setPeriodicity(editingItem_->periodicity());
        // An end on the transaction's own day has to be allowed, so a time of 9:00 on 15 March
        // gives the start of 15 March as the limit. Without a date, today is used.
        end->setMinimumDate(
            OVDateBounds::startOfDay(editingItem_->date().value_or(fnd::Date::now())));
        end->setReturnHandler([weak] {
            auto screen = weak.lock();
            if (!screen || !screen->tableView_) {
                return;
            }
            // The end date changes the text of a row but not the set of rows, so a reload is
            // enough and the section is not rebuilt.
            screen->tableView_->reloadData();
            screen->configureFooterView();
        });
    }
}

// MARK: answers

void TransactionViewController_v2::categoryPicked(const std::shared_ptr<Categories>& category,
                                                  const std::optional<ui::IndexPath>& openedFrom) {
    // This points to the working transaction itself, not to another copy, so the changes below
    // take effect at once.
    auto copy = editingItem_;
    if (!copy || !category) {
        return;
    }
    bool reload = true;
    if (openedFrom) {
        // The row that opened the picker still has its line, so the line's category is replaced.
        // If the path no longer leads to a line, the category is added as a new one instead.
        if (auto line = splitTransactionByIndexPath(*openedFrom)) {
            line->setCategory(category);
        } else {
            copy->addCategories(category);
        }
        checkCategoryCash(category);
    } else {
        // No row opened the picker, so the category is an extra one and the form needs another
        // amount row for it.
        copy->addCategories(category);
        auto first = tableView_ ? UITableViewOVReusableCell::indexPathForIdentifier(
                                      *tableView_, kCategoryAmountCell)
                                : std::nullopt;
        if (first) {
            auto& form = UITableViewOVReusableCell::cellArray(*tableView_);
            auto& section = form[size_t(first->section)];
            // The new row goes to the end of the section that holds the amount rows and is
            // remembered as the current one. With one row there before, the section grows to two
            // and the path points to row 1.
            section.push_back(kCategoryAmountCell);
            selectCategoryIndexPath_ =
                ui::IndexPath::forRow(int64_t(section.size()) - 1, first->section);
        } else {
            // The form has no amount row to extend, so there is nothing to refresh and the reload
            // below is skipped.
            reload = false;
        }
    }
    // A new transaction's account follows its first category unless the account was chosen,
    // is bound to the bank, or came from the opener.
    if (!item_ && !startBalance_ && !isBalanceSelectedManually_ && !isImported_ &&
        !openByBalance_) {
        auto logic = balanceLogic();
        // The suggestion follows the first category of the split, not the one just picked, so
        // adding further categories does not move the account.
        auto account =
            logic ? logic->substituteObjectForCategory(copy->firstCategoryInSplit()) : nullptr;
        // When nothing is suggested, this clears the account. The cleared mark changes only along
        // with an account that was found.
        copy->setCashFlow(account);
        if (account) {
            copy->setIsCleared(account->defaultCleared());
        }
    }
    if (reload && tableView_) {
        tableView_->reloadData();
        configureFooterView();
    }
    // Pops back to this screen rather than by one step, so any levels opened inside the picker go
    // as well.
    if (auto navigation = navigationController()) {
        navigation->popToViewController(self<V>(), true);
    }
    checkSaveButtonState();
}

// Receives an account both from the picker and from the account editor. It does nothing without an
// account or a working transaction, and balanceCellId_ then keeps its value.
void TransactionViewController_v2::accountPicked(const std::shared_ptr<Balance>& account,
                                                 bool fromAccountEditor) {
    if (!account || !editingItem_) {
        return;
    }
    // A copy, because the member is cleared further down while the identifier is still needed
    // until then.
    const std::string cellId = balanceCellId_;
    selectBalance(account, cellId);
    if (cellId == kAccountCell) {
        if (fromAccountEditor) {
            isBalanceSelected_ = true;
        }
        // From here on, categoryPicked leaves the account alone. Only the main account row sets
        // this, as that is the account a category could replace.
        isBalanceSelectedManually_ = true;
    }
    // The request is answered, so the row is forgotten and the next one has to name its own.
    balanceCellId_.clear();
    if (fromAccountEditor && tableView_) {
        tableView_->reloadData();
    }
    checkSaveButtonState();
}

// Stores the payee or class chosen from a list and makes sure that its row is showing. An answer
// that is null or of the wrong type changes nothing, so the earlier value stays.
void TransactionViewController_v2::guideItemPicked(const std::string& rowIdentifier,
                                                   const std::shared_ptr<BaseGuideObject>& item) {
    if (!editingItem_ || !tableView_) {
        return;
    }
    if (rowIdentifier == kPayeeCell) {
        auto payee = std::dynamic_pointer_cast<Payee>(item);
        if (!payee) {
            return;
        }
        editingItem_->setPayee(payee);
    } else {
        // Any identifier other than the payee row's is taken to mean the class, which fits the two
        // rows that prepareForSegue passes on.
        auto classType = std::dynamic_pointer_cast<ClassType>(item);
        if (!classType) {
            return;
        }
        editingItem_->setClassType(classType);
    }
    // The detail row is placed relative to the menu. In a form without a menu the value is still
    // stored, but no row is added.
    auto menu = UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, kMenuCell);
    if (!menu) {
        return;
    }
    tableView_->beginUpdates();
    auto shown =
        UITableViewOVReusableCell::showCellWithIdentifier(*tableView_, rowIdentifier, menu);
    tableView_->endUpdates();
    // Scrolls only if the call above gave back a position for the row.
    if (shown) {
        tableView_->scrollToRowAtIndexPath(*shown, ui::TableViewScrollPosition::Bottom, false);
    }
    // The menu's button reflects whether a value is set, so it has to be redrawn after the change.
    reloadMenuCell();
}

// Notes which amount row asks for a currency, then opens the list.
void TransactionViewController_v2::selectCurrencyForCell(
    const std::shared_ptr<AmountTextFieldCell>& cell) {
    if (!cell || !tableView_) {
        return;
    }
    // Has to be set before the segue: prepareForSegue reads it to leave amount entry alone, and
    // the list's handler drops its answer when it is empty.
    cellForSelectedCurrency_ = cell;
    // The position is kept along with the cell, since a table can reuse a cell for another row.
    currencyCellIndexPath_ = tableView_->indexPathForCell(*cell);
    performSegueWithIdentifier(kCurrencySegue, nullptr);
}

// Prepares a converter to turn an amount into the account's currency and takes the result back. It
// needs convertIndexPath_ to be set beforehand, as that says which row the amount belongs to.
void TransactionViewController_v2::configureConverterSegue(ui::StoryboardSegue& segue) {
    auto converter = std::dynamic_pointer_cast<CurrencyConverting>(shownScreen(segue));
    if (!converter || !editingItem_ || !convertIndexPath_) {
        return;
    }
    auto account = editingItem_->cashFlow();
    auto currency = account ? std::dynamic_pointer_cast<Currency>(account->currency()) : nullptr;
    // Without an account, or with one that has no usable currency, the app's default currency is
    // the target.
    if (!currency) {
        currency =
            std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    }
    converter->setToCurrency(currency);
    auto line = splitTransactionByIndexPath(*convertIndexPath_);
    // A path that leads to a split line converts that line's amount; otherwise the transaction's
    // whole sum is used.
    converter->setAmount(line ? line->sum() : editingItem_->sum());
    std::weak_ptr<V> weak = self<V>();
    converter->setReturnValueHandler([weak](double value) {
        auto screen = weak.lock();
        if (!screen || !screen->convertIndexPath_ || !screen->editingItem_) {
            return;
        }
        // The path is read when the answer comes, not when the converter opens, and the handler
        // gives up if it has been cleared in between.
        const ui::IndexPath path = *screen->convertIndexPath_;
        if (auto converted = screen->splitTransactionByIndexPath(path)) {
            converted->setSum(value);
            // A line's amount is part of the total, so the sum is worked out again from the split
            // before the total view is refreshed. With lines of 10 and 20, converting the first to
            // 12 gives a total of 32.
            screen->editingItem_->calculateSumFromSplit();
            if (screen->splitTotalView_) {
                screen->splitTotalView_->setItem(screen->editingItem_);
            }
        } else {
            screen->editingItem_->setSum(value);
        }
        if (screen->tableView_) {
            // Just the converted row is redrawn, without animation, so the rest of the form stays
            // as it is.
            screen->tableView_->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
        }
    });
}

}  // namespace orv
