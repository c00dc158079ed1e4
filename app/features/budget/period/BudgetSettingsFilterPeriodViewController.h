#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class NavigationItem;
}  // namespace ui

namespace orv {

// The budget periodicity and the day its periods begin, chosen on a private
// copy of a period. Leaving after a change saves it (`saveToSettings`) and
// hands it to `returnValueHandler`; leaving without one calls `closeHandler`.
// Handlers may run more than once for one dismissal (a tap outside the
// popover reaches three of its paths), so callers make them idempotent.
class BudgetSettingsFilterPeriodViewController : public ViewController,
                                                 public ui::TableViewDataSource,
                                                 public ui::TableViewDelegate,
                                                 public ui::PopoverPresentationControllerDelegate {
public:
    static constexpr const char* kClassName = "BudgetSettingsFilterPeriodViewController";
    static constexpr double kPreferredWidth = 330;

    using ReturnValueHandler = std::function<void(const BudgetPeriod& period)>;
    using CloseHandler = std::function<void()>;

    BudgetSettingsFilterPeriodViewController();
    static void registerLayout();

    bool changed() const { return changed_; }
    bool isPickerOpened() const { return isPickerOpened_; }
    const BudgetPeriod& period() const { return period_; }
    // Keeps a copy of the type, start and end; retitles the screen.
    void setPeriod(const BudgetPeriod& period);
    void setReturnValueHandler(ReturnValueHandler handler) {
        returnValueHandler_ = std::move(handler);
    }
    void setCloseHandler(CloseHandler handler) { closeHandler_ = std::move(handler); }
    // Whether closing after a change stores the period as the budget period (YES unless the
    // opener keeps the period elsewhere, as the transaction-list period).
    bool savesToSettings() const { return savesToSettings_; }
    void setSavesToSettings(bool saves) { savesToSettings_ = saves; }
    const std::shared_ptr<ui::NavigationItem>& customNavigationItem() const {
        return customNavigationItem_;
    }
    const std::shared_ptr<ui::BarButtonItem>& doneBarButtonItem() const {
        return doneBarButtonItem_;
    }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }

    void doneButtonTap();
    void cancelButtonTap();
    // Saves and reports when changed, else reports the close.
    void prepereClose();
    void updatePrefferedContentType();
    // The date-range button's action: opens or closes the begin-date picker.
    void toggleDatePicker();
    // A begin date chosen in the picker row.
    void pickStartDate(fnd::Date start);

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    // MARK: popover
    std::optional<ui::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        ui::PresentationController& controller) override;
    void presentationControllerWillPresentWithAdaptiveStyle(
        ui::PresentationController& controller, ui::ModalPresentationStyle style,
        const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    bool popoverPresentationControllerShouldDismissPopover(
        ui::PopoverPresentationController& controller) override;
    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& controller) override;

    // MARK: life cycle
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

private:
    friend struct BudgetSettingsFilterPeriodLayout;
    std::vector<std::string> titles() const;
    void styleNavigationBar();

    bool changed_ = false;
    bool isPickerOpened_ = false;
    bool savesToSettings_ = true;
    ReturnValueHandler returnValueHandler_;
    BudgetPeriod period_;
    CloseHandler closeHandler_;
    std::shared_ptr<ui::NavigationItem> customNavigationItem_;
    std::shared_ptr<ui::BarButtonItem> doneBarButtonItem_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::weak_ptr<ui::TableView> tableView_;
};

}  // namespace orv
