#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace fnd {
class DispatchQueue;
}

namespace ui {
class ActivityViewController;
class BarButtonItem;
}  // namespace ui

namespace orv {

class BackupFileInfo;
class BackupListFlowHost;
class DateRangeView;
class UserAccount;

// The screen of backups: the backups of every profile made within the chosen period (the last
// 30 days at first, both ends included), newest first, under a period chooser; the add button
// makes a user backup of the open profile; a row's swipe panel deletes or shares its file, and
// a tap on a row restores it. While it exists it hosts the backup flows (wait views, password
// screen, confirmations and alerts come from it) and is the application delegate's backup
// screen. The More tab opens it, hands it an opened backup file (pathToRestoreBackup, used once
// after it appeared) and asks it to share the newest backup of the open profile.
//
// Accessibility identifiers: "backups.add", "backups.table", "backups.period", the rows
// "backups.row.<i>" with their panel buttons "backups.row.<i>.delete" and ".share", and the share
// sheet's view "backups.shareSheet".
class BackupListViewController : public ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public NewSwipeTableViewCellDelegate,
                                 public BackupListScreen {
public:
    static constexpr const char* kClassName = "BackupListViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kRowHeight = 50;
    // The quick action's share waits for the screen to settle.
    static constexpr double kShareDelay = 0.25;
    // The period shown at first: the last 30 days.
    static constexpr int64_t kInitialPeriodType = 6;

    BackupListViewController();
    ~BackupListViewController() override;

    // MARK: outlets
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    std::shared_ptr<DateRangeView> dateRangeView() const { return dateRangeView_.lock(); }
    void setDateRangeView(const std::shared_ptr<DateRangeView>& view) { dateRangeView_ = view; }
    const std::shared_ptr<ui::BarButtonItem>& addButton() const { return addButton_; }

    // MARK: state
    const std::optional<std::string>& pathToRestoreBackup() const { return pathToRestoreBackup_; }
    void setPathToRestoreBackup(std::optional<std::string> path) override {
        pathToRestoreBackup_ = std::move(path);
    }
    const std::vector<std::shared_ptr<BackupFileInfo>>& dataArray() const { return dataArray_; }
    const std::vector<ui::IndexPath>& swipedCellIndexPaths() const { return swipedCellIndexPaths_; }
    const std::shared_ptr<BackupListFlowHost>& flowHost() const { return flowHost_; }
    // The share sheet shown last, while it lives.
    std::shared_ptr<ui::ActivityViewController> shareSheet() const { return shareSheet_.lock(); }
    // Called on the main queue each time new rows are shown (tests wait for it).
    void setRowsShownHandler(std::function<void()> handler) { rowsShown_ = std::move(handler); }
    int64_t loadsShown() const { return loadsShown_; }

    // MARK: operations
    // Lists the backups again on the screen's own queue and shows those of the period.
    void loadData();
    // A user backup of the open profile; then the rows again and the completion (may be null).
    void createBackup(std::function<void()> completion) override;
    // Offers the newest backup of the open profile to the share sheet, after kShareDelay.
    void shareBackup() override;
    // Checks an outside file and restores it when it is a backup with a profile and a date.
    void restoreBackupWithUrl(const std::optional<std::string>& path) override;
    // Restores one item; on success the profile reopens and the screen leaves.
    void restoreBackup(const std::shared_ptr<BackupFileInfo>& info);
    void addButtonTap();
    void closeButtonClick();
    void dateRangeViewValueChanged();
    // Closes every open swipe panel; the completion (may be null) runs at once.
    void hideUtilityButtonsOfSwipedCellWithCompletion(std::function<void()> completion);

    // MARK: life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void applyTheme() override;

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    // Scrolling and the end of a drag fade the rows under the table's edges.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // MARK: swipe rows
    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

private:
    void localize();
    void configureDateRangeView();
    std::vector<std::shared_ptr<BackupFileInfo>> rowsOfPeriod(
        const std::vector<std::shared_ptr<BackupFileInfo>>& all) const;
    void showRows(std::vector<std::shared_ptr<BackupFileInfo>> rows);
    std::shared_ptr<UserAccount> openProfile() const;
    void presentShareSheet(const std::string& filePath, const std::shared_ptr<ui::View>& source);
    void leaveAfterRestore();
    std::shared_ptr<fnd::DispatchQueue> loadQueue();

    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<DateRangeView> dateRangeView_;
    std::shared_ptr<ui::BarButtonItem> addButton_;
    std::shared_ptr<ui::BarButtonItem> closeButton_;
    std::optional<std::string> pathToRestoreBackup_;
    std::vector<std::shared_ptr<BackupFileInfo>> dataArray_;
    std::vector<ui::IndexPath> swipedCellIndexPaths_;
    std::shared_ptr<BackupListFlowHost> flowHost_;
    std::weak_ptr<ui::ActivityViewController> shareSheet_;
    std::shared_ptr<fnd::DispatchQueue> loadQueue_;
    std::function<void()> rowsShown_;
    int64_t loadsShown_ = 0;
};

}  // namespace orv
