#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/features/import/statements/OpenSwipePanels.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableView.h"

namespace fnd {
class DispatchQueue;
class OperationQueue;
}  // namespace fnd

namespace orv {

class Balance;
class OfxFile;

// The first step of a CSV import, made from the controller registry by
// "CsvSelectParameterSegue" once the CSV import registers it; until then a CSV file opens
// nothing.
class CsvImportFirstStep {
public:
    static constexpr const char* kControllerID = "CsvSelectParameterSegue";
    virtual ~CsvImportFirstStep() = default;
    // The documents-folder path of the CSV file.
    virtual void setFilePath(const std::string& path) = 0;
    virtual void setIsMain(bool isMain) = 0;
    virtual void setColumnIndex(int64_t index) = 0;
    virtual void setSelectedBalance(const std::shared_ptr<Balance>& account) = 0;
    virtual void setImportHandler(std::function<void(bool)> handler) = 0;
    virtual void setErrorHandler(std::function<void()> handler) = 0;
    virtual void setCancelHandler(std::function<void()> handler) = 0;
};

// The statement files of the documents folder for import into one account, in two groups (new,
// imported): an OFX or QFX file opens the import preview, a CSV file the first CSV step; a swipe
// deletes a file; the help opens by the bar's help button and by itself when there is no file.
// A file handed to the application (`fileToOpen`) opens at once instead of the list.
// Accessibility ids: "statements.row.S.R", "statements.help", "statements.cancel",
// "statements.delete.S.R" (a row's swipe button).
class MainOfxViewController : public StatementImportScreen,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public NewSwipeTableViewCellDelegate,
                              public ui::PopoverPresentationControllerDelegate {
public:
    static constexpr const char* kClassName = "MainOfxViewController";
    static constexpr const char* kNavigationID = "MainOfxViewControllerNavID";
    static constexpr const char* kSegue = "OfxViewControllerSegue";
    static constexpr const char* kPreviewSegue = "OfxTransactionViewControllerSegue";
    static constexpr const char* kHelpSegue = "OfxHelpViewControllerSegue";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeight = 25;
    static constexpr double kEmptyHeight = 0.01;
    static constexpr int32_t kDeleteButtonType = 7;

    using ListItem = OfxFileLogic::ListItem;

    using StatementImportScreen::StatementImportScreen;
    ~MainOfxViewController() override;

    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }
    const std::optional<std::string>& fileToOpen() const { return fileToOpen_; }
    void setFileToOpen(std::optional<std::string> name) { fileToOpen_ = std::move(name); }
    void setEndImportHandler(std::function<void(bool)> handler) {
        endImportHandler_ = std::move(handler);
    }
    // Called on the phone when Cancel leaves the list (with NO: nothing was imported here).
    void setCloseReturnHandler(std::function<void(bool)> handler) {
        closeReturnHandler_ = std::move(handler);
    }
    const std::vector<OfxFileLogic::List>& sourceArray() const { return sourceArray_; }
    bool allowDismissPopup() const { return allowDismissPopup_; }
    const std::shared_ptr<OfxFile>& openedFile() const { return openedFile_; }
    bool isLoaded() const { return loaded_; }

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> table) { tableView_ = std::move(table); }

    // Actions.
    void cancelButtonClick();
    void ofxInfoButtonClick();
    // Opens the file of the row (the preview or the first CSV step).
    void openFileAtIndexPath(const ui::IndexPath& path);
    // Removes the row's file from the list and from the documents folder.
    void deleteFileAtIndexPath(const ui::IndexPath& path);
    // Whether a tap outside the tablet's popover may close it: not while an import flow started
    // here runs; when it may, the root screen's fade goes first.
    bool popoverShouldDismiss();
    bool popoverPresentationControllerShouldDismissPopover(
        ui::PopoverPresentationController&) override {
        return popoverShouldDismiss();
    }

    // Waits until the list's loading, queued off the main thread, has come back (tests).
    void waitForLoads();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    bool canClose() const override { return false; }

    // Table.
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

    // Swipe rows.
    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

private:
    void localize();
    void loadData();
    void showList(std::vector<OfxFileLogic::List> list);
    bool listIsEmpty() const;
    void openCsvFile(const std::string& name);
    void closeSwipes();
    const ListItem* itemAt(const ui::IndexPath& path) const;
    void importEnded(bool imported);

    std::shared_ptr<Balance> balance_;
    std::optional<std::string> fileToOpen_;
    std::function<void(bool)> endImportHandler_;
    std::function<void(bool)> closeReturnHandler_;
    std::vector<OfxFileLogic::List> sourceArray_{2};
    std::optional<ui::IndexPath> selectedFileIndexPath_;
    std::shared_ptr<OfxFile> openedFile_;
    bool allowDismissPopup_ = true;
    bool loaded_ = false;
    bool loading_ = false;
    OpenSwipePanels openSwipes_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<OfxFileLogic> files_;
    std::shared_ptr<fnd::DispatchQueue> loadQueue_;
    std::shared_ptr<fnd::OperationQueue> operations_;
};

}  // namespace orv
