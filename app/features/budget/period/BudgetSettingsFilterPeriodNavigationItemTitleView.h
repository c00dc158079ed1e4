/*
 * Declares the closed title button and the drop-down it controls, with the same object serving as
 * the table's data source and delegate. An owner supplies a navigation item, a content view, a
 * period and two callbacks, then leaves opening and closing to the title. While the list is open,
 * the navigation item's left button is swapped for the fake one and the right button is removed;
 * closing brings both back. The content view and the navigation item are held weakly, so the title
 * keeps neither alive.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarItemViewProvider.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class ImageView;
class NavigationItem;
}  // namespace ui

namespace orv {

// The budget tab's title: closed, a button with the period's title and a
// down arrow; tapped, a table dropped over the screen's content with the
// rows of the period settings (date range, begin-date picker, the six
// periodicities) on a snapshot of the themed background. A changed choice is
// saved and handed to `pickerAction`; every close ends with `closeAction`.
class BudgetSettingsFilterPeriodNavigationItemTitleView : public ui::Button,
                                                          public ui::TableViewDataSource,
                                                          public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "BudgetSettingsFilterPeriodNavigationItemTitleView";
    static constexpr double kArrowWidth = 22;
    static constexpr double kTransitionDuration = 0.3;
    // Seven open rows make a table 350 points high at y 0. Closed, the same rows at 44 points make
    // 308, and the table waits at y -308, just above the content view's top edge.
    static constexpr double kOpenRowHeight = 50;
    static constexpr double kClosedRowHeight = 44;

    using PickerAction = std::function<void(const BudgetPeriod& period)>;
    using CloseAction = std::function<void()>;

    using ui::Button::Button;
    ~BudgetSettingsFilterPeriodNavigationItemTitleView() override;

    bool changed() const { return changed_; }
    bool isPickerOpened() const { return isPickerOpened_; }
    const BudgetPeriod& period() const { return period_; }
    void setPeriod(const BudgetPeriod& period);
    void setPickerAction(PickerAction action) { pickerAction_ = std::move(action); }
    void setCloseAction(CloseAction action) { closeAction_ = std::move(action); }
    // Empty until a value is picked, and still set after the list has closed, so it can be read
    // once the close action has run.
    const std::optional<BudgetPeriod>& pickedValue() const { return pickedValue_; }
    // Null when no content view was set or when it has already gone, because only a weak reference
    // is kept.
    std::shared_ptr<ui::View> contentView() const { return contentView_.lock(); }
    // Places the drop-down over the content view.
    void setContentView(const std::shared_ptr<ui::View>& contentView);
    void setNavigationItem(std::weak_ptr<ui::NavigationItem> item) {
        navigationItem_ = std::move(item);
    }
    const std::vector<std::string>& periodicityTypes() const { return periodicityTypes_; }
    const std::shared_ptr<ui::ImageView>& arrowView() const { return arrowView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::View>& overlapView() const { return overlapView_; }
    const std::shared_ptr<ui::ImageView>& overlapContentView() const { return overlapContentView_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelButtonItem() const { return cancelButtonItem_; }
    const std::shared_ptr<ui::BarButtonItem>& fakeButtonItem() const { return fakeButtonItem_; }

    void titleButtonClicked();
    void doneClicked();
    void overlapViewClicked();
    void setTableViewHidden(bool hidden, bool animated);
    void setPeriodicityType(int64_t type);
    // The answer depends on the picker: type 4 is at row 4 while the picker is closed and at row 5
    // while it is open. Ask again after toggleDatePicker instead of keeping a path.
    std::optional<ui::IndexPath> indexPathForPeriodicityType(int64_t type) const;
    void pickValue(const BudgetPeriod& value);
    bool isOpened() const;
    void setTitle(const std::string& title);
    // Also dims the arrow and the title label to 0.2 when disabled, and restores the arrow to full
    // strength when enabled.
    void setEnabled(bool enabled) override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void layoutSubviews() override;
    void applyTheme();
    cg::ImagePtr imageForOverlap() const;
    // The date-range button's action.
    void toggleDatePicker();

    // MARK: table
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;

    std::string className() const override { return kClassName; }

protected:
    void didInit() override;

private:
    void initializeBudgetSettingsFilterPeriodNavigationItemTitleView();
    std::string periodicityName() const;

    // Set as soon as a begin date is picked, even if the list is then closed without saving, so it
    // does not mean that the settings were written.
    bool changed_ = false;
    // Adds one row at index 1, which takes the table from 7 rows to 8. It stays false for
    // periodicity type 1, whose range button is disabled.
    bool isPickerOpened_ = false;
    BudgetPeriod period_;
    PickerAction pickerAction_;
    CloseAction closeAction_;
    std::optional<BudgetPeriod> pickedValue_;
    std::weak_ptr<ui::View> contentView_;
    std::weak_ptr<ui::NavigationItem> navigationItem_;
    std::vector<std::string> periodicityTypes_;
    std::shared_ptr<ui::ImageView> arrowView_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> overlapView_;
    std::shared_ptr<ui::ImageView> overlapContentView_;
    std::shared_ptr<ui::BarButtonItem> cancelButtonItem_;
    std::shared_ptr<ui::BarButtonItem> fakeButtonItem_;
    ui::BarItemPtr leftButtonItem_;
    ui::BarItemPtr rightButtonItem_;
    fnd::NotificationObserverToken changeLanguageObserver_;
};

}  // namespace orv
