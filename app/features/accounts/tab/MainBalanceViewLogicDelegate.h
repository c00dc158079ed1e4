#pragma once

#include <cstdint>
#include <memory>

namespace cg {
class Image;
}

namespace ui {
class BarButtonItem;
class ViewController;
}  // namespace ui

namespace orv {

class Balance;

// What the accounts tab's logic tells its screen. The optional operations have empty default
// bodies: a screen overrides those it serves.
class MainBalanceViewLogicDelegate {
public:
    virtual ~MainBalanceViewLogicDelegate() = default;

    // A row was chosen in the statement-import selection mode.
    virtual void selectBalanceForOfx(const std::shared_ptr<Balance>& account) = 0;
    // Asked before a row selection is processed outside that mode.
    virtual bool canDeselectBalance() = 0;
    // The picture behind the report presentation.
    virtual std::shared_ptr<cg::Image> createBackgroundChartView() = 0;
    virtual std::shared_ptr<ui::ViewController> rootChartViewController() = 0;

    virtual void reloadChartViewSize() {}
    // A new account is to be created (`isEditing` false) or a row opened (true).
    virtual void openEditViewControllerForBalance(const std::shared_ptr<Balance>& /*account*/,
                                                  bool /*isEditing*/) {}
    virtual void addOnlineAccounts() {}
    // On a tablet, the account (or none) to show in the detail area.
    virtual void showBalanceTransactions(const std::shared_ptr<Balance>& /*account*/) {}
    // A load was applied on the main thread.
    virtual void dataDidChanged() {}
    // The empty state was entered.
    virtual void clearData() {}
    // A light refresh ran.
    virtual void loadBalanceData() {}
    // A load found no visible account while the tab is not editing.
    virtual void setEditState() {}
    virtual void setEditButtonEnabled(bool /*enabled*/) {}
    // The bar item the add menu is anchored at.
    virtual std::shared_ptr<ui::BarButtonItem> addBarButtonItem() { return nullptr; }
    virtual void setHidenWidgetIndicator(bool /*hidden*/) {}
    // The number of visible accounts after each applied load.
    virtual void balanceCountChange(int64_t /*count*/) {}
};

}  // namespace orv
