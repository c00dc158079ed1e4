/*
 * Drives the drop-down list of transaction types: it holds the rows and the selection, and tells
 * its delegate when the title, the rows or the list's visibility must change. Rows are looked up
 * through itemAt, so the answers about titles, marks and enabled state follow whatever `items_`
 * holds at the moment. Changes from outside go through refresh, which chooses between the short
 * and the full list; taps go through didSelectRowAtIndexPath. The delegate is held weakly, and
 * notifications are dropped once it is gone.
 */
#include "app/kit/ledger/editing/TransactionTypeSelectorViewModel.h"

#include <algorithm>

#include "app/core/model/TransactionType.h"
#include "app/kit/ledger/editing/TypeSelectorItemStringRepresenter.h"
#include "app/kit/ledger/editing/TypeSelectorItemToTransactionTypeConverter.h"

namespace orv {
namespace {

constexpr int64_t kTransferIdentifier = 2;

}  // namespace

TransactionTypeSelectorViewModel::TransactionTypeSelectorViewModel(
    const std::shared_ptr<TypeSelectorViewModelUIDelegate>& uiDelegate)
    : uiDelegate_(uiDelegate) {
    // The item lists are members declared after `items_`: they exist only in the body.
    items_ = collapsed();
}

std::vector<TypeSelectorItem> TransactionTypeSelectorViewModel::collapsed() const {
    std::vector<TypeSelectorItem> list = primaryItems_;
    list.push_back(kTypeSelectorItemMore);
    return list;
}

// The more row is left out here, since there is nothing further to open.
std::vector<TypeSelectorItem> TransactionTypeSelectorViewModel::expanded() const {
    std::vector<TypeSelectorItem> list = primaryItems_;
    list.insert(list.end(), moreItems_.begin(), moreItems_.end());
    return list;
}

bool TransactionTypeSelectorViewModel::isMoreItem(TypeSelectorItem item) const {
    return std::find(moreItems_.begin(), moreItems_.end(), item) != moreItems_.end();
}

void TransactionTypeSelectorViewModel::tellSelectedTitle() {
    if (auto delegate = uiDelegate()) {
        delegate->viewModelUIDelegateDidSelectItemWithTitle(
            TypeSelectorItemStringRepresenter(currentSelectedItem_).description());
    }
}

void TransactionTypeSelectorViewModel::reload() {
    if (auto delegate = uiDelegate()) {
        delegate->viewModelUIDelegateNeedsReloadTableView();
    }
}

void TransactionTypeSelectorViewModel::refresh() {
    // A set transaction type overrides the selection on each refresh, including an item picked by
    // tap, because a pick does not change `transactionType_`. Without a type the selection stays.
    if (transactionType_) {
        currentSelectedItem_ =
            TypeSelectorItemToTransactionTypeConverter::convertWithTransactionType(
                transactionType_.get());
        tellSelectedTitle();
        reload();
    }
    // The rows depend on the selection, so they are rebuilt after it is settled and before the
    // final reload. Type 4 gives 0 to 6; types 1 and 7 both give 0, 1, 2, 9.
    items_ = isMoreItem(currentSelectedItem_) ? expanded() : collapsed();
    tellSelectedTitle();
    reload();
}

// The constructor notifies nobody, so this is where the view gets its first title and rows.
void TransactionTypeSelectorViewModel::viewInitialized() {
    refresh();
}

void TransactionTypeSelectorViewModel::setTransactionType(std::shared_ptr<TransactionType> type) {
    transactionType_ = std::move(type);
    refresh();
}

void TransactionTypeSelectorViewModel::setAvailableTransactionTypeIdentifiers(
    std::optional<std::vector<int64_t>> identifiers) {
    availableTransactionTypeIdentifiers_ = std::move(identifiers);
    refresh();
}

// Leaves the rows as they are: setting 5 while the list is collapsed changes the title, but no row
// carries the mark until the list expands.
void TransactionTypeSelectorViewModel::setCurrentSelectedItem(TypeSelectorItem item) {
    currentSelectedItem_ = item;
    tellSelectedTitle();
    reload();
}

bool TransactionTypeSelectorViewModel::isItemEnabled(TypeSelectorItem item) const {
    if (item == kTypeSelectorItemMore) {
        return true;
    }
    auto type = TypeSelectorItemToTransactionTypeConverter::convertWithItemType(item);
    // An item whose type can't be found, for example with no profile open, is disabled.
    if (!type) {
        return false;
    }
    const int64_t identifier = type->identifier();
    // A set list wins over the flow: with {0, 2} item 1 stays disabled even for an income flow. A
    // list that is set but empty disables everything except the more row.
    if (availableTransactionTypeIdentifiers_) {
        const auto& available = *availableTransactionTypeIdentifiers_;
        return std::find(available.begin(), available.end(), identifier) != available.end();
    }
    switch (flowType_) {
        case FlowType::None:
            return true;
        case FlowType::Income:
            // Transfers are named explicitly in both flows, so they stay enabled whatever isIncome
            // says of them.
            return type->isIncome() || identifier == kTransferIdentifier;
        case FlowType::Expense:
            return !type->isIncome() || identifier == kTransferIdentifier;
    }
    return true;
}

std::optional<TypeSelectorItem> TransactionTypeSelectorViewModel::itemAt(
    const ui::IndexPath& path) const {
    // Only the row counts; the section is ignored. Collapsed, rows 0 to 3 are valid and row 3 is
    // the more row.
    if (path.row < 0 || static_cast<size_t>(path.row) >= items_.size()) {
        return std::nullopt;
    }
    return items_[static_cast<size_t>(path.row)];
}

int64_t TransactionTypeSelectorViewModel::numberOfRowsInSection(int64_t /*section*/) const {
    return static_cast<int64_t>(items_.size());
}

std::string TransactionTypeSelectorViewModel::itemAtIndexPath(const ui::IndexPath& path) const {
    auto item = itemAt(path);
    return item ? TypeSelectorItemStringRepresenter(*item).description() : std::string();
}

TypeSelectorItem TransactionTypeSelectorViewModel::itemTypeAtIndexPath(
    const ui::IndexPath& path) const {
    // A path outside the list gives 10, which has an empty title, is never enabled and can't be
    // mistaken for the more row.
    return itemAt(path).value_or(kTypeSelectorItemMore + 1);
}

bool TransactionTypeSelectorViewModel::hasAccessoryMarkForRowAtIndexPath(
    const ui::IndexPath& path) const {
    auto item = itemAt(path);
    return item && *item == currentSelectedItem_;
}

std::optional<std::string>
TransactionTypeSelectorViewModel::customAccessoryImageNameForRowAtIndexPath(
    const ui::IndexPath& /*path*/) const {
    return std::nullopt;
}

bool TransactionTypeSelectorViewModel::hasNewMarkForRowAtIndexPath(
    const ui::IndexPath& /*path*/) const {
    return false;
}

bool TransactionTypeSelectorViewModel::hasArrowDownForRowAtIndexPath(
    const ui::IndexPath& path) const {
    auto item = itemAt(path);
    return item && *item == kTypeSelectorItemMore;
}

bool TransactionTypeSelectorViewModel::isItemEnabledRowAtIndexPath(
    const ui::IndexPath& path) const {
    auto item = itemAt(path);
    return item && isItemEnabled(*item);
}

void TransactionTypeSelectorViewModel::didSelectRowAtIndexPath(const ui::IndexPath& path) {
    auto item = itemAt(path);
    if (!item || !isItemEnabled(*item)) {
        return;
    }
    if (*item == kTypeSelectorItemMore) {
        // Opening the full list changes neither the title nor the selection, and the picker action
        // is not called.
        items_ = expanded();
        reload();
        if (auto delegate = uiDelegate()) {
            delegate->viewModelUIDelegateNeedsHideTableView(false);
        }
        return;
    }
    const TypeSelectorItem picked = *item;
    currentSelectedItem_ = picked;
    tellSelectedTitle();
    reload();
    if (auto delegate = uiDelegate()) {
        delegate->viewModelUIDelegateNeedsHideTableView(true);
    }
    // Called last, so the action finds the new selection in place and may itself set a type.
    if (pickerAction_) {
        pickerAction_(picked);
    }
}

void TransactionTypeSelectorViewModel::itemsListHidden() {
    // With 1 selected, a list opened through the more row goes back to 0, 1, 2, 9; with 4 selected
    // it stays open, or the selected row would vanish from it.
    if (std::find(primaryItems_.begin(), primaryItems_.end(), currentSelectedItem_) !=
        primaryItems_.end()) {
        items_ = collapsed();
        reload();
    }
}

bool TransactionTypeSelectorViewModel::canSelectOtherItem() const {
    return currentSelectedItem_ != 7 && currentSelectedItem_ != 8;
}

}  // namespace orv
