#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/kit/ledger/editing/TypeSelectorViewModelProtocol.h"
#include "app/shared/goals/GoalType.h"

namespace orv {

class GoalLogic;
class TypeSelectorViewModelUIDelegate;

// The goal editor's title list: the four goal types in a fixed order (savings, liabilities,
// reduce expenses, increase income) with a check mark on the current one. Another type can be
// chosen only while isTypeSelectable; a choice re-titles the view, reloads and closes its list,
// then goes to pickerAction. The title view owns this model, so the model holds it weakly.
// Main thread.
class GoalsTypeSelectorViewModel : public TypeSelectorViewModelProtocol {
public:
    using PickerAction = std::function<void(GoalType type)>;

    // Tells the view the title of savings at once.
    GoalsTypeSelectorViewModel(const std::shared_ptr<TypeSelectorViewModelUIDelegate>& uiDelegate,
                               std::shared_ptr<GoalLogic> goalLogic);

    std::shared_ptr<TypeSelectorViewModelUIDelegate> uiDelegate() const {
        return uiDelegate_.lock();
    }
    const PickerAction& pickerAction() const { return pickerAction_; }
    void setPickerAction(PickerAction action) { pickerAction_ = std::move(action); }
    bool isTypeSelectable() const { return isTypeSelectable_; }
    // Set before currentSelectedItem: setting the item re-titles the view, which takes its
    // enabled state from canSelectOtherItem.
    void setIsTypeSelectable(bool selectable) { isTypeSelectable_ = selectable; }
    const std::shared_ptr<GoalLogic>& goalLogic() const { return goalLogic_; }
    const std::vector<GoalType>& items() const { return items_; }
    GoalType currentSelectedItem() const { return currentSelectedItem_; }
    // Stores the type; a set view is told its title and reloads its list.
    void setCurrentSelectedItem(GoalType type);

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
    void itemsListHidden() override {}
    bool canSelectOtherItem() const override { return isTypeSelectable_; }
    void viewInitialized() override;

    static std::string titleOfType(GoalType type);

private:
    bool isRowInList(const ui::IndexPath& path) const;

    std::weak_ptr<TypeSelectorViewModelUIDelegate> uiDelegate_;
    PickerAction pickerAction_;
    bool isTypeSelectable_ = false;
    std::shared_ptr<GoalLogic> goalLogic_;
    std::vector<GoalType> items_{GoalTypeSavings, GoalTypeLiabilities, GoalTypeReduceExpenses,
                                 GoalTypeIncreaseIncome};
    GoalType currentSelectedItem_ = GoalTypeSavings;
};

}  // namespace orv
