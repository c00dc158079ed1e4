/*
 * Serves the rows of the goal type list from items_ and keeps the current type. Queries that read
 * items_ ask isRowInList first, so a row outside the list gives an empty title, no mark or the
 * type -1 instead of an out-of-range read. Both ways of changing the type store it before they
 * lock the weak view pointer, so the model stays right when the view is gone.
 */
#include "app/features/goals/GoalsTypeSelectorViewModel.h"

#include "app/domain/goals/GoalLogic.h"
#include "app/domain/goals/GoalTypeStringRepresenter.h"
#include "app/kit/ledger/editing/TypeSelectorViewModelUIDelegate.h"

namespace orv {

GoalsTypeSelectorViewModel::GoalsTypeSelectorViewModel(
    const std::shared_ptr<TypeSelectorViewModelUIDelegate>& uiDelegate,
    std::shared_ptr<GoalLogic> goalLogic)
    : uiDelegate_(uiDelegate), goalLogic_(std::move(goalLogic)) {
    // Savings is also the value currentSelectedItem_ starts with, so the title and the check mark
    // agree before a type is set.
    if (uiDelegate) {
        uiDelegate->viewModelUIDelegateDidSelectItemWithTitle(titleOfType(GoalTypeSavings));
    }
}

std::string GoalsTypeSelectorViewModel::titleOfType(GoalType type) {
    return GoalTypeStringRepresenter(type).description();
}

void GoalsTypeSelectorViewModel::setCurrentSelectedItem(GoalType type) {
    currentSelectedItem_ = type;
    if (auto view = uiDelegate()) {
        view->viewModelUIDelegateDidSelectItemWithTitle(titleOfType(type));
        view->viewModelUIDelegateNeedsReloadTableView();
    }
}

// The row is signed, so the lower bound counts: -1 cast to size_t would be a huge index. With four
// items, rows 0 to 3 pass while -1 and 4 fail; the section is not looked at.
bool GoalsTypeSelectorViewModel::isRowInList(const ui::IndexPath& path) const {
    return path.row >= 0 && path.row < static_cast<int64_t>(items_.size());
}

int64_t GoalsTypeSelectorViewModel::numberOfRowsInSection(int64_t) const {
    return static_cast<int64_t>(items_.size());
}

std::string GoalsTypeSelectorViewModel::itemAtIndexPath(const ui::IndexPath& path) const {
    return isRowInList(path) ? titleOfType(items_[static_cast<size_t>(path.row)]) : std::string();
}

// The goal type's number is carried over unchanged, so the caller has to read the result as a
// GoalType.
TypeSelectorItem GoalsTypeSelectorViewModel::itemTypeAtIndexPath(const ui::IndexPath& path) const {
    // Rows outside the list name no goal type.
    return isRowInList(path) ? static_cast<TypeSelectorItem>(items_[static_cast<size_t>(path.row)])
                             : static_cast<TypeSelectorItem>(-1);
}

bool GoalsTypeSelectorViewModel::hasAccessoryMarkForRowAtIndexPath(
    const ui::IndexPath& path) const {
    return isRowInList(path) && items_[static_cast<size_t>(path.row)] == currentSelectedItem_;
}

std::optional<std::string> GoalsTypeSelectorViewModel::customAccessoryImageNameForRowAtIndexPath(
    const ui::IndexPath&) const {
    return std::nullopt;
}

bool GoalsTypeSelectorViewModel::hasNewMarkForRowAtIndexPath(const ui::IndexPath&) const {
    return false;
}

bool GoalsTypeSelectorViewModel::hasArrowDownForRowAtIndexPath(const ui::IndexPath&) const {
    return false;
}

bool GoalsTypeSelectorViewModel::isItemEnabledRowAtIndexPath(const ui::IndexPath&) const {
    return true;
}

// Does not ask isTypeSelectable_ itself; whoever shows the list checks canSelectOtherItem.
void GoalsTypeSelectorViewModel::didSelectRowAtIndexPath(const ui::IndexPath& path) {
    if (!isRowInList(path)) {
        return;
    }
    const GoalType chosen = items_[static_cast<size_t>(path.row)];
    // Stored before the view is told, so a reload that reads the marks at once finds the new one.
    currentSelectedItem_ = chosen;
    if (auto view = uiDelegate()) {
        view->viewModelUIDelegateDidSelectItemWithTitle(titleOfType(chosen));
        view->viewModelUIDelegateNeedsReloadTableView();
        view->viewModelUIDelegateNeedsHideTableView(true);
    }
    // Outside the view check, so the choice reaches the action even without a view.
    // setCurrentSelectedItem does not run it, so setting the type from code is not reported back
    // as a choice.
    if (pickerAction_) {
        pickerAction_(chosen);
    }
}

void GoalsTypeSelectorViewModel::viewInitialized() {
    if (auto view = uiDelegate()) {
        view->viewModelUIDelegateDidSelectItemWithTitle(titleOfType(currentSelectedItem_));
        view->viewModelUIDelegateNeedsReloadTableView();
    }
}

}  // namespace orv
