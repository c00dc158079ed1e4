#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {
class View;
class ViewController;
}  // namespace ui

namespace orv {

class Balance;
class TransactionType;

// What the filter screens and the category editor need of the screens above this library.
// The accounts screens register the account picker and their section header, the transaction
// editor its type title view; until they do, the category editor's account row opens nothing,
// the account filter's headers are the kit's SectionHeaderView and the editor's title shows
// the type's name in a disabled label.
struct FilterScreensHooks {
    using AccountHandler = std::function<void(const std::shared_ptr<Balance>&)>;

    // Sets the select type (0: pick one account) and the handler on the screen the
    // ControllerRegistry made under "BalanceListViewController"; false when it is not the
    // account picker.
    std::function<bool(ui::ViewController& picker, int32_t selectType, AccountHandler handler)>
        configureAccountPicker;
    // The layout of the account sections' header and how to title it.
    std::string accountSectionHeaderLayout;
    std::function<void(ui::View& header, const std::string& title)> setAccountSectionHeaderTitle;
    // A title view showing the transaction type, disabled.
    std::function<std::shared_ptr<ui::View>(const std::shared_ptr<TransactionType>& type)>
        makeTypeSelectorTitleView;

    static const FilterScreensHooks& current();
    static void setCurrent(FilterScreensHooks hooks);
};

}  // namespace orv
