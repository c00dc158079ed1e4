#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
}  // namespace ui

namespace orv {

class SwitchCell;
class UserAccount;

// The two switches of one profile's home-screen quick actions: planned transactions due soon
// (row 0) and frequent transactions (row 1), kept in the app-wide settings under the profile's
// key. A profile that never had them shows both off when it has a password, both on otherwise
// (the first read stores that). A flip is saved at once; leaving the screen of the last-opened
// profile rebuilds the quick actions (ApplicationShortcutController), leaving that of another
// profile rebuilds nothing.
//
// A profile screen pushes it through "ForceTouchSegue" and hands over the profile with
// setProfile in its prepareForSegue. Controls: "forceTouch.table", "forceTouch.planned",
// "forceTouch.recurring" (the switches).
class ForceTouchViewController : public ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ForceTouchViewController";
    static constexpr const char* kSegueIdentifier = "ForceTouchSegue";
    static constexpr const char* kPlannedCellIdentifier = "cellPl";
    static constexpr const char* kRecurringCellIdentifier = "cellR";
    // The gap between the bar and the list on a tablet.
    static constexpr double kPadHeaderHeight = 10;

    ~ForceTouchViewController() override;

    // Registers the class, its layout (the table, named after the class) and its segue (and
    // identifier); safe to run again.
    static void registerServices();

    // MARK: configuration
    const std::shared_ptr<UserAccount>& profile() const { return profile_; }
    void setProfile(std::shared_ptr<UserAccount> profile) { profile_ = std::move(profile); }

    // MARK: outlets and parts
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    const std::shared_ptr<ui::BarButtonItem>& backButton() const { return backButton_; }
    const std::shared_ptr<SwitchCell>& plannedCell() const { return plannedCell_; }
    const std::shared_ptr<SwitchCell>& recurringCell() const { return recurringCell_; }

    // MARK: actions
    void backButtonClick();

    // MARK: life cycle
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void applyTheme() override;

    // MARK: table
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    void localizeTexts();
    std::shared_ptr<SwitchCell> makeSwitchCell(bool planned);

    std::shared_ptr<UserAccount> profile_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> backButton_;
    std::shared_ptr<SwitchCell> plannedCell_;
    std::shared_ptr<SwitchCell> recurringCell_;
};

}  // namespace orv
