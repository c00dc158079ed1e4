#pragma once

// The older flow's list at the sign-in limit: the explanation, the devices with their remove
// buttons and the hint, and Cancel at the left of a white, opaque bar over dark status-bar
// content. Built by its layout in "AWS"; every observer and action in the screen's connections.

#include <memory>

#include "app/features/account/devices/OVAuthorizationDeviceListViewModel.h"
#include "app/features/account/signin/OVAAuthenticationScreen.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace orv {

class OVAuthorizationDeviceListViewController : public OVAAuthenticationScreen,
                                                public ui::TableViewDataSource,
                                                public ui::TableViewDelegate,
                                                public OVAuthorizationDeviceListViewModelViewDelegate {
public:
    static constexpr const char* kClassName = "OVAuthorizationDeviceListViewController";
    static constexpr const char* kLayoutResource = "AWS";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVAuthorizationDeviceListViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVAuthorizationDeviceListViewModel> viewModel);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::DarkContent; }

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    // Room for a device's name and the current device's subtitle under it.
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

    void viewModelStartActivity(OVViewModelProtocol& viewModel) override;
    void viewModelStopActivity(OVViewModelProtocol& viewModel) override;
    void viewModelPresentAlert(OVViewModelProtocol& viewModel, const std::shared_ptr<OVAlertModel>& alert) override;
    void authorizationDeviceListViewModelDidChange(OVAuthorizationDeviceListViewModel& viewModel) override;

    std::weak_ptr<ui::TableView> tableView;
    std::weak_ptr<ui::Label> titleLabel;

    static void registerLayout();

protected:
    void relabel() override;

private:
    std::shared_ptr<OVAuthorizationDeviceListViewModel> viewModel_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
};

}  // namespace orv
