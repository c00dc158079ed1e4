#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/import/statements/OpenSwipePanels.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

namespace fnd {
class DispatchQueue;
class OperationQueue;
}  // namespace fnd

namespace ui {
class TextView;
}

namespace orv {

class OfxFileLogic;

// The CSV files of the documents folder in two groups, new and imported (rows 50, headers 25 or
// 0.01 for an empty group): a tap opens the file's first step, a swipe deletes the file after
// asking. With no file the table hides and the help ("csvHelp", closing this list) opens. A
// file named by the opener (`fileToOpen`) opens once it is found among the new files, then the
// imported ones; a name in neither stays set. Cancel (phone only) pops the list.
// Accessibility ids: "csvFiles.row.S.R", "csvFiles.help", "csvFiles.cancel",
// "csvFiles.delete.S.R".
class CsvFileListViewController : public StatementImportScreen,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public NewSwipeTableViewCellDelegate {
public:
    static constexpr const char* kClassName = "CsvFileListViewController";
    static constexpr const char* kHelpSegue = "OfxHelpViewControllerSegue";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeight = 25;
    static constexpr double kEmptyHeight = 0.01;
    static constexpr int32_t kDeleteButtonType = 7;

    using StatementImportScreen::StatementImportScreen;
    ~CsvFileListViewController() override;

    // Two groups once loaded: new, imported; none before.
    const std::optional<std::vector<std::vector<std::string>>>& sourceArray() const {
        return sourceArray_;
    }
    const std::optional<std::string>& fileToOpen() const { return fileToOpen_; }
    void setFileToOpen(std::optional<std::string> name) { fileToOpen_ = std::move(name); }
    const std::optional<ui::IndexPath>& selectedFileIndexPath() const {
        return selectedFileIndexPath_;
    }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    std::shared_ptr<ui::TextView> noDataLabel() const { return noDataLabel_.lock(); }
    void setNoDataLabel(std::weak_ptr<ui::TextView> label) { noDataLabel_ = std::move(label); }

    void loadArray();
    std::optional<std::string> fileForIndexPath(const ui::IndexPath& path) const;
    void selectFileAtIndexPath(const ui::IndexPath& path);
    void deleteOfxFileAtIndexPath(const ui::IndexPath& path);
    void ofxInfoButtonClick();
    void cancelButtonClick();
    void hideUtilityButtonsOfSwipedCellWithCompletion(std::function<void()> completion);
    bool hasOpenSwipes() const { return !openSwipes_.empty(); }

    // Waits until loading, queued off the main thread, has come back (tests).
    void waitForLoads();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

protected:
    void didInit() override;

private:
    void localize();
    void showFiles(std::vector<std::vector<std::string>> files);
    bool listIsEmpty() const;

    std::shared_ptr<OfxFileLogic> logic_;
    std::optional<std::vector<std::vector<std::string>>> sourceArray_;
    std::optional<std::string> fileToOpen_;
    std::optional<ui::IndexPath> selectedFileIndexPath_;
    OpenSwipePanels openSwipes_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<ui::TextView> noDataLabel_;
    std::shared_ptr<fnd::DispatchQueue> q_loadData_;
    std::shared_ptr<fnd::OperationQueue> loadOperations_;
    bool loading_ = false;
};

}  // namespace orv
