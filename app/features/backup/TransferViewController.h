#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class UserAccount;

// The choice of profiles to hand to the other edition of the application: every profile in
// the profile store's order, a tap choosing or un-choosing one (kept in the order chosen); the
// transfer button, enabled with at least one choice, writes them into the transfer file behind
// wait view 19 and offers the file in the Open-in menu as "tesmarFree.data". The file is
// deleted once it was sent; the screen closes when the menu is dismissed or the file was sent.
// It is shown in a navigation controller of its own (the ControllerRegistry's
// "TransferViewController").
//
// Accessibility identifiers: "transfer.table", the rows "transfer.row.<i>", "transfer.go" (the
// transfer button) and "transfer.close".
class TransferViewController : public ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::DocumentInteractionControllerDelegate {
public:
    static constexpr const char* kClassName = "TransferViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kDocumentType = "tesmarFree.data";
    static constexpr int32_t kWaitViewType = 19;

    TransferViewController();
    ~TransferViewController() override;

    // MARK: outlets
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    const std::shared_ptr<ui::BarButtonItem>& transferButton() const { return transferButton_; }
    const std::shared_ptr<ui::BarButtonItem>& closeButton() const { return closeButton_; }

    // MARK: state
    const std::vector<std::shared_ptr<UserAccount>>& dataArray() const { return dataArray_; }
    const std::vector<std::shared_ptr<UserAccount>>& selectedArray() const {
        return selectedArray_;
    }
    const std::shared_ptr<ui::DocumentInteractionController>& documentController() const {
        return documentController_;
    }

    // MARK: operations
    void loadData();
    void checkEnabledTransferButton();
    void transferButtonClick();
    void showOpenIn();
    void closeButtonClick();

    // MARK: life cycle
    void viewDidLoad() override;
    // The navigation controller behind the screen takes the background of the orientation the
    // screen turns to (the background picture is drawn for one orientation).
    void viewWillTransitionToSize(
        const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    // Scrolling and the end of a drag fade the rows under the table's edges.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // MARK: Open-in menu
    void documentInteractionControllerDidEndSendingToApplication(
        ui::DocumentInteractionController& controller, const std::string& application) override;
    void documentInteractionControllerDidDismissOpenInMenu(
        ui::DocumentInteractionController& controller) override;

private:
    void localize();
    void toggle(const std::shared_ptr<UserAccount>& profile, const ui::IndexPath& path);
    void presentMessage(const std::optional<std::string>& title, const std::string& message);

    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> transferButton_;
    std::shared_ptr<ui::BarButtonItem> closeButton_;
    std::vector<std::shared_ptr<UserAccount>> dataArray_;
    std::vector<std::shared_ptr<UserAccount>> selectedArray_;
    std::shared_ptr<ui::DocumentInteractionController> documentController_;
};

}  // namespace orv
