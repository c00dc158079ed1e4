#pragma once

#include <string>

namespace orv {

// What a type list tells its view.
class TypeSelectorViewModelUIDelegate {
public:
    virtual ~TypeSelectorViewModelUIDelegate() = default;

    virtual void viewModelUIDelegateNeedsReloadTableView() = 0;
    // Hide (true) or show the list, animated.
    virtual void viewModelUIDelegateNeedsHideTableView(bool hide) = 0;
    virtual void viewModelUIDelegateDidSelectItemWithTitle(const std::string& title) = 0;
};

}  // namespace orv
