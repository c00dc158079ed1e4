/*
 * Declares a table screen that is at once the data source and delegate of its table and the UI
 * delegate of its view model. It holds the view model and the close item strongly but the table
 * weakly, so code that uses the table has to lock it first. The usual order is to create the
 * screen, set the view model and then let the view load.
 */
#pragma once

// The cloud account screen over `OVCProfileViewModel`: the avatar and account row, the devices
// (a remove button for every one but this device), the online-banking section and sign-out.
// Registered as "AWS/AWSProfileViewController" ("account.user", "account.device.<n>.remove",
// "account.signOut", "account.back", "account.close").

#include <memory>

#include "app/features/account/profile/OVCProfileViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace ui {
// A forward declaration is enough, since the header only passes and stores shared pointers to this
// type.
class BarButtonItem;
}  // namespace ui

namespace orv {

class AWSProfileViewController : public BaseScreen,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public OVCProfileViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "AWSProfileViewController";
    static constexpr const char* kLayoutResource = "AWS";
    static constexpr double kAccountRowHeight = 50;
    static constexpr double kAvatarRowHeight = 77;
    // Header height for sections that have a title and rows; the pad uses the taller value below.
    // Sections without a header or footer get 1 point instead.
    static constexpr double kHeaderHeight = 26;
    static constexpr double kPadHeaderHeight = 36;
    static constexpr double kFooterHeight = 20;

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVCProfileViewModel>& viewModel() const { return viewModel_; }
    // Only stores the model. The UI delegate and the didLoad call follow in viewDidLoad, so call
    // this before the view loads.
    void setViewModel(std::shared_ptr<OVCProfileViewModel> model) { viewModel_ = std::move(model); }
    // Filled in by the layout closure, so it is empty until the view has been built.
    std::weak_ptr<ui::TableView> tableView;
    // Null unless the close button is currently installed.
    const std::shared_ptr<ui::BarButtonItem>& closeItem() const { return closeItem_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    void backButtonClick() override;
    // The close button of a popover shown full screen (a compact width).
    void setCloseBarButtonItem();
    void removeCloseBarButtonItem();

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table, int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table, int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void tableViewWillDisplayCell(ui::TableView& table, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
    void tableViewDidEndDisplayingCell(ui::TableView& table, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;

    void ovcProfileViewModelUIDelegateUpdateData() override;
    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    static void registerLayout();

protected:
    // Turns off the base class's back button, because viewDidLoad installs its own when the
    // navigation stack has more than one screen.
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;

private:
    bool hasHeader(int64_t section) const;
    // Null means "not a connection row", which is an ordinary answer and not an error.
    std::shared_ptr<TableCellViewModelProtocol> connectionRow(const ui::IndexPath& indexPath) const;
    // Expects a non-null row, as returned by connectionRow.
    ui::TableViewCellPtr connectionCell(ui::TableView& table, const ui::IndexPath& indexPath,
                                        const std::shared_ptr<TableCellViewModelProtocol>& row);
    void reload();

    std::shared_ptr<OVCProfileViewModel> viewModel_;
    std::shared_ptr<ui::BarButtonItem> closeItem_;
};

}  // namespace orv
