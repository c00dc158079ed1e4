#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/kit/ledger/editing/TypeSelectorViewModelProtocol.h"
#include "app/kit/ledger/editing/TypeSelectorViewModelUIDelegate.h"

namespace orv {

class TransactionType;

// The list of transaction types: collapsed, the three common types and the more row
// [0, 1, 2, 9]; expanded, the common types and the asset and liability kinds [0 … 6]. The
// list expands through the more row or while one of the kinds 3 to 6 is selected, and
// collapses when it is closed from the title with a common type selected. A pick selects the
// item, hides the list, then calls pickerAction.
//
// Which items are enabled: the more row always; otherwise exactly the available identifiers
// when those are set, else the flow's (incomes and transfers, or expenses and transfers).
// Opening balances and balance adjustments (7, 8) keep their type: the title then offers no
// list.
//
// The view owns its model; the model keeps the view as its delegate weakly.
class TransactionTypeSelectorViewModel : public TypeSelectorViewModelProtocol {
public:
    using PickerAction = std::function<void(TypeSelectorItem item)>;

    explicit TransactionTypeSelectorViewModel(
        const std::shared_ptr<TypeSelectorViewModelUIDelegate>& uiDelegate);

    std::shared_ptr<TypeSelectorViewModelUIDelegate> uiDelegate() const {
        return uiDelegate_.lock();
    }
    FlowType flowType() const { return flowType_; }
    void setFlowType(FlowType flowType) { flowType_ = flowType; }
    void setPickerAction(PickerAction action) { pickerAction_ = std::move(action); }
    bool isEdit() const { return isEdit_; }
    void setIsEdit(bool isEdit) { isEdit_ = isEdit; }
    const std::vector<TypeSelectorItem>& items() const { return items_; }
    const std::vector<TypeSelectorItem>& primaryItems() const { return primaryItems_; }
    const std::vector<TypeSelectorItem>& moreItems() const { return moreItems_; }
    const std::shared_ptr<TransactionType>& transactionType() const { return transactionType_; }
    void setTransactionType(std::shared_ptr<TransactionType> type);
    const std::optional<std::vector<int64_t>>& availableTransactionTypeIdentifiers() const {
        return availableTransactionTypeIdentifiers_;
    }
    void setAvailableTransactionTypeIdentifiers(std::optional<std::vector<int64_t>> identifiers);
    TypeSelectorItem currentSelectedItem() const { return currentSelectedItem_; }
    void setCurrentSelectedItem(TypeSelectorItem item);

    // Whether an item may be picked (see the class comment).
    bool isItemEnabled(TypeSelectorItem item) const;

    int64_t numberOfRowsInSection(int64_t section) const override;
    std::string itemAtIndexPath(const ui::IndexPath& path) const override;
    TypeSelectorItem itemTypeAtIndexPath(const ui::IndexPath& path) const override;
    bool hasAccessoryMarkForRowAtIndexPath(const ui::IndexPath& path) const override;
    std::optional<std::string> customAccessoryImageNameForRowAtIndexPath(
        const ui::IndexPath& path) const override;
    bool hasNewMarkForRowAtIndexPath(const ui::IndexPath& path) const override;
    bool hasArrowDownForRowAtIndexPath(const ui::IndexPath& path) const override;
    bool isItemEnabledRowAtIndexPath(const ui::IndexPath& path) const override;
    void didSelectRowAtIndexPath(const ui::IndexPath& path) override;
    void itemsListHidden() override;
    bool canSelectOtherItem() const override;
    void viewInitialized() override;

private:
    void refresh();
    void tellSelectedTitle();
    void reload();
    std::vector<TypeSelectorItem> collapsed() const;
    std::vector<TypeSelectorItem> expanded() const;
    bool isMoreItem(TypeSelectorItem item) const;
    std::optional<TypeSelectorItem> itemAt(const ui::IndexPath& path) const;

    std::weak_ptr<TypeSelectorViewModelUIDelegate> uiDelegate_;
    FlowType flowType_ = FlowType::None;
    PickerAction pickerAction_;
    bool isEdit_ = false;
    std::vector<TypeSelectorItem> items_;
    std::vector<TypeSelectorItem> primaryItems_{0, 1, 2};
    std::vector<TypeSelectorItem> moreItems_{3, 4, 5, 6};
    std::shared_ptr<TransactionType> transactionType_;
    std::optional<std::vector<int64_t>> availableTransactionTypeIdentifiers_;
    TypeSelectorItem currentSelectedItem_ = 0;
};

}  // namespace orv
